// Runs a command in a tmux pane of its own server, types into it with
// send-keys and reads the screen back with capture-pane, as a user would
// see it. Each session has its own socket, so tests can run side by side.
#pragma once

#include "../process_waits.h"
#include "../terminal_model.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

inline std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs a shell command and returns what it printed.
inline std::string output(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int s = ::pclose(p);
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

struct Cursor {
    int x = -1, y = -1; // 0-based, as tmux reports them
    bool visible = false;
};

class TmuxSession {
  public:
    // Starts command in directory cwd on a pane of cols x rows.
    TmuxSession(const std::filesystem::path& cwd, const std::string& command, int cols = 80,
                int rows = 25)
        : socket_("quilmor-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(next()++)),
          status_(std::filesystem::temp_directory_path() / (socket_ + ".status")) {
        std::filesystem::remove(status_);
        const std::string wrapped =
            command + "; echo $? > " + shellQuote(status_.string()) + "; exec sleep 600";
        int s = 0;
        output("LC_ALL=C.UTF-8 tmux " + base() + " new-session -d -s q -x " + std::to_string(cols) +
                   " -y " + std::to_string(rows) + " -c " + shellQuote(cwd.string()) + " " +
                   shellQuote(wrapped) + " 2>&1",
               &s);
        started_ = s == 0;
    }
    // Ends the server and everything it started, whatever ran in the pane:
    // a program that keeps a pty of its own (script, a telnet client) would
    // otherwise outlive the server's hang-up and wait for good.
    ~TmuxSession() {
        const int server =
            std::atoi(output("tmux " + base() + " display -p '#{pid}' 2>/dev/null").c_str());
        const std::vector<int> started = server > 0 ? descendantsOf(server) : std::vector<int>{};
        for (const int pid : started)
            ::kill(pid, SIGKILL);
        output("tmux " + base() + " kill-server 2>/dev/null");
        waitUntilGone(started);
        std::filesystem::remove(status_);
    }

    bool started() const { return started_; }

    // Key names as tmux knows them: Enter, Escape, Down, F6, C-c, ...
    void keys(const std::vector<std::string>& names) {
        std::string cmd = "tmux " + base() + " send-keys -t q";
        for (const std::string& k : names)
            cmd += " " + shellQuote(k);
        output(cmd);
    }
    void key(const std::string& name) { keys({name}); }
    // Text typed as it stands, UTF-8 included.
    void type(const std::string& text) {
        output("tmux " + base() + " send-keys -t q -l " + shellQuote(text));
    }
    void resize(int cols, int rows) {
        output("tmux " + base() + " resize-window -t q -x " + std::to_string(cols) + " -y " +
               std::to_string(rows));
    }

    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::istringstream in(output("tmux " + base() + " capture-pane -p -t q"));
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    std::string line(int row) { // 1-based
        const auto ls = lines();
        return row >= 1 && row <= static_cast<int>(ls.size()) ? ls[row - 1] : std::string();
    }
    // The screen with its colours, as a terminal model shows them.
    TerminalModel colours(int cols = 80, int rows = 25) {
        TerminalModel m(cols, rows);
        m.feed("\x1b[?7l");
        std::istringstream in(output("tmux " + base() + " capture-pane -e -p -t q"));
        int y = 1;
        for (std::string l; std::getline(in, l); ++y)
            m.feed("\x1b[" + std::to_string(y) + "H" + l);
        return m;
    }
    Cursor cursor() {
        Cursor c;
        int visible = 0;
        std::istringstream in(
            output("tmux " + base() + " display -p -t q '#{cursor_x} #{cursor_y} #{cursor_flag}'"));
        in >> c.x >> c.y >> visible;
        c.visible = visible == 1;
        return c;
    }
    // The pid of the command (the child of the pane's shell).
    int commandPid() {
        const int shell =
            std::atoi(output("tmux " + base() + " display -p -t q '#{pane_pid}'").c_str());
        return std::atoi(output("pgrep -P " + std::to_string(shell) + " | head -1").c_str());
    }

    bool waitFor(const std::function<bool()>& done, int ms = 5000) { return waitUntil(done, ms); }
    bool waitForText(const std::string& text, int ms = 5000) {
        return waitFor(
            [&] {
                for (const std::string& l : lines())
                    if (l.find(text) != std::string::npos) return true;
                return false;
            },
            ms);
    }
    // Until the screen has not changed for quietMs.
    bool waitForQuietScreen(int quietMs, int ms = 10000) {
        return waitForQuiet([&] { return lines(); }, quietMs, ms);
    }
    // Until the command has read every byte typed and then slept for
    // quietMs (past its wait for the rest of a key sequence): keys that
    // change nothing on the screen have been taken.
    bool waitUntilTaken(int quietMs) {
        const int pid = commandPid();
        if (pid <= 0) return false;
        const int terminal = ::open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(),
                                    O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (terminal < 0) return false;
        const bool read = waitUntil([&] { return unreadBytes(terminal) == 0; }, kTakenWithinMs);
        ::close(terminal);
        return read && waitUntilAsleep(pid, quietMs, kTakenWithinMs);
    }
    // Esc, then answer at the editor's save question: false where the
    // question did not come (and nothing was answered).
    bool leave(const std::string& answer) {
        key("Escape");
        if (!waitForText("Save LNG-file ? (Y/n)")) return false;
        key(answer);
        return true;
    }
    // The command's exit status once it has ended, or -1.
    int exitStatus(int ms = 5000) {
        int status = -1;
        waitFor(
            [&] {
                std::ifstream in(status_);
                return static_cast<bool>(in >> status);
            },
            ms);
        return status;
    }

  private:
    static int& next() {
        static int n = 0;
        return n;
    }
    std::string base() const { return "-L " + socket_ + " -f /dev/null"; }

    std::string socket_;
    std::filesystem::path status_;
    bool started_ = false;
};
