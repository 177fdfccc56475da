/*
 * Runs a command on a pseudo-terminal and trades bytes with it through the master end. startPty
 * fills the session the other functions use and starts the clock their times are measured from.
 * Sending and collecting may then alternate; waitEnd comes last, since it reaps the child and
 * closes the master.
 */
#include "pty_session.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

bool startPty(PtySession& s, const std::vector<std::string>& argv, const std::string& dir, int cols,
              int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    // Taken before the fork, so times since the start include fork and exec.
    s.started = std::chrono::steady_clock::now();
    s.pid = ::forkpty(&s.master, nullptr, nullptr, &ws);
    if (s.pid < 0) return false;
    if (s.pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // True means only that the fork worked; a failed chdir or exec shows later as exit code 126 or
    // 127 in waitEnd's status.
    return true;
}

double msSinceStart(const PtySession& s) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s.started)
        .count();
}

void sendBytes(PtySession& s, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(s.master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

namespace {

// One read of whatever is there within waitMs; false when nothing came.
bool readSome(PtySession& s, std::string& out, int waitMs) {
    pollfd p{s.master, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::read(s.master, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<std::size_t>(n));
    s.lastByteMs = msSinceStart(s);
    return true;
}

} // namespace

// Waits up to the whole timeout for the first byte, then quietMs for each further read: with 150
// and 2500, a lone byte at 40 ms returns near 190 ms.
std::string collect(PtySession& s, int quietMs, int timeoutMs) {
    std::string out;
    const double end = msSinceStart(s) + timeoutMs;
    while (msSinceStart(s) < end) {
        const int wait = out.empty() ? static_cast<int>(end - msSinceStart(s)) : quietMs;
        if (!readSome(s, out, wait > 0 ? wait : 0) && !out.empty()) break;
    }
    return out;
}

std::string collectUntil(PtySession& s, std::string_view marker, int timeoutMs, bool& found) {
    std::string out;
    const double end = msSinceStart(s) + timeoutMs;
    found = false;
    while (msSinceStart(s) < end) {
        readSome(s, out, 5);
        // The search covers all output so far, so a marker split between two reads is still found.
        if (out.find(marker) != std::string::npos) {
            found = true;
            break;
        }
    }
    return out;
}

int waitEnd(PtySession& s, rusage& usage, int timeoutMs) {
    int status = 0;
    const double end = msSinceStart(s) + timeoutMs;
    std::string drain;
    for (;;) {
        const pid_t r = ::wait4(s.pid, &status, WNOHANG, &usage);
        if (r == s.pid) break;
        // Past the limit the child is killed, and the blocking wait4 then reaps it and fills
        // usage.
        if (msSinceStart(s) > end) {
            ::kill(s.pid, SIGKILL);
            ::wait4(s.pid, &status, 0, &usage);
            break;
        }
        readSome(s, drain, 5); // keep the terminal's buffer from filling
    }
    ::close(s.master);
    return status;
}
