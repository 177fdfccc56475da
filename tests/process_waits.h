// Waits for what a test expects of another process: a condition, a state
// in /proc, or quiet (nothing new) for a stated time. A busy machine may
// take long to get there; each wait ends at its deadline, never earlier
// than what it waits for.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Until done() holds, for at most ms; whether it holds.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Until what look() returns has stayed the same for quietMs (and, where
// given, first became other than from), for at most ms.
template <typename Look> bool waitForQuiet(Look look, int quietMs, int ms = 10000) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    auto last = look();
    auto since = Clock::now();
    while (Clock::now() - since < std::chrono::milliseconds(quietMs)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto now = look();
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        }
    }
    return true;
}

// A file's size now (0 where there is none).
inline std::uintmax_t sizeOf(const std::filesystem::path& p) {
    std::error_code e;
    const std::uintmax_t n = std::filesystem::file_size(p, e);
    return e ? 0 : n;
}

// Until a file has grown past from and then stayed its size for quietMs:
// a writer that has written what it had to.
inline bool waitForQuietFile(const std::filesystem::path& p, std::uintmax_t from, int quietMs,
                             int ms = 10000) {
    return waitUntil([&] { return sizeOf(p) > from; }, ms) &&
           waitForQuiet([&] { return sizeOf(p); }, quietMs, ms);
}

// A field of /proc/PID/stat after the command's name: 0 the state, 1 the
// parent, ...; "" where the process is gone.
inline std::string procStat(int pid, int field) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return "";
    // pid (comm) state ppid ...: comm may hold blanks and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return "";
    std::istringstream rest(line.substr(close + 1));
    std::string value;
    for (int i = 0; i <= field && rest >> value; ++i) {
    }
    return value;
}

// The process's state letter: R running, S asleep, T stopped, Z a zombie;
// 0 where it is gone.
inline char processState(int pid) {
    const std::string s = procStat(pid, 0);
    return s.empty() ? '\0' : s[0];
}

inline bool waitForProcessState(int pid, char state, int ms = 5000) {
    return waitUntil([&] { return processState(pid) == state; }, ms);
}

// Until the process has been asleep, without a moment running, for quietMs:
// it has done what it was woken for and waits. A program that waits a
// while for the rest of a key sequence is past that wait once quietMs is
// longer than it.
// How long a program may take to read what it was sent.
constexpr int kTakenWithinMs = 60000;

inline bool waitUntilAsleep(int pid, int quietMs, int ms = 10000) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // The CPU time tells a run between two looks apart.
    const auto cpu = [&] { return procStat(pid, 11) + " " + procStat(pid, 12); };
    std::string last = cpu();
    auto since = Clock::now();
    while (Clock::now() - since < std::chrono::milliseconds(quietMs)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::string now = cpu();
        if (processState(pid) != 'S' || now != last) {
            last = now;
            since = Clock::now();
        }
    }
    return true;
}

// Bytes in a terminal's or a pipe's queue that no one has read yet; -1
// where that cannot be told.
inline int unreadBytes(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// The sleeping function of a process (/proc/PID/wchan): where in the
// kernel it waits, such as for a FIFO's other end.
inline std::string waitingIn(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string s;
    std::getline(in, s);
    return s;
}

// Every process below pid, as /proc shows them now.
inline std::vector<int> descendantsOf(int pid) {
    std::vector<std::pair<int, int>> parents; // (pid, parent)
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int child = std::atoi(name.c_str());
        const std::string parent = procStat(child, 1);
        if (!parent.empty()) parents.emplace_back(child, std::atoi(parent.c_str()));
    }
    std::vector<int> out{pid};
    for (std::size_t i = 0; i < out.size(); ++i)
        for (const auto& [child, parent] : parents)
            if (parent == out[i]) out.push_back(child);
    out.erase(out.begin());
    return out;
}

// Until each process has ended (a zombie its new parent has not yet reaped
// counts as ended), five seconds at most.
inline bool waitUntilGone(const std::vector<int>& pids, int ms = 5000) {
    return waitUntil(
        [&] {
            for (const int pid : pids) {
                const char s = processState(pid);
                if (s != '\0' && s != 'Z') return false;
            }
            return true;
        },
        ms);
}

// A program whose standard input is a pipe the test writes keys into, and
// whose standard output is a pipe the test reads at the end: the keys
// sent in parts, each part once the program has taken the last.
struct PipedProgram {
    pid_t pid = -1;
    int keys = -1;   // the write end of its standard input
    int shown = -1;  // the read end of its standard output
    std::string out; // what it wrote, once finished

    // Runs command with sh -c; command should exec the program, so that
    // pid is the program's own.
    explicit PipedProgram(const std::string& command) {
        int in[2], outPipe[2];
        if (::pipe(in) != 0) return;
        if (::pipe(outPipe) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(outPipe[1], 1);
            for (const int fd : {in[0], in[1], outPipe[0], outPipe[1]})
                ::close(fd);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(outPipe[1]);
        keys = in[1];
        shown = outPipe[0];
    }
    ~PipedProgram() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (keys >= 0) ::close(keys);
        if (shown >= 0) ::close(shown);
    }
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    bool send(const std::string& bytes) {
        return keys >= 0 &&
               ::write(keys, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Until the program has read every byte sent and then slept for quietMs
    // (longer than its wait for the rest of a sequence).
    // A program started under an emulator on a busy machine may take many
    // seconds to read its first key: the bound is generous, the wait ends
    // as soon as the keys are taken.
    bool waitUntilTaken(int quietMs) {
        return waitUntil([&] { return unreadBytes(keys) == 0; }, kTakenWithinMs) &&
               waitUntilAsleep(pid, quietMs, kTakenWithinMs);
    }
    // Ends the input and waits for the program's end: its exit status, or
    // -1 (killed after ms).
    int finish(int ms = 10000) {
        ::close(keys);
        keys = -1;
        ::fcntl(shown, F_SETFL, ::fcntl(shown, F_GETFL) | O_NONBLOCK);
        int status = 0;
        const bool ended = waitUntil(
            [&] {
                char buf[4096];
                for (ssize_t n; (n = ::read(shown, buf, sizeof buf)) > 0;)
                    out.append(buf, static_cast<std::size_t>(n));
                return ::waitpid(pid, &status, WNOHANG) == pid;
            },
            ms);
        if (!ended) return -1;
        pid = -1;
        char buf[4096];
        for (ssize_t n; (n = ::read(shown, buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<std::size_t>(n));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};
