// A caller on a modem line, for the tests: the door on one pty (raw, echo
// off, as a board hands a DOOR.SYS door its line) with a DOOR.SYS in the
// current directory, the caller's terminal on another, and the bytes
// between them relayed at the line's rate in bytes a second (0: as fast as
// they come, in the reads they came in).
//   modem_line RATE TTYFILE PROGRAM ARGS...
// The caller's tty is named in TTYFILE; the door starts once a file GO
// appears in the current directory (the caller's terminal is listening).
// The caller's terminal closing its end hangs up the door's; the door's
// exit status is written to a file STATUS.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int openRaw(int& slave) {
    int master = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(slave, TCSANOW, &t);
    return master;
}

struct Direction {
    int from, to;
    std::string pending;
    Clock::time_point next = Clock::now();
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: modem_line RATE TTYFILE PROGRAM ARGS...\n");
        return 2;
    }
    const int rate = std::atoi(argv[1]);
    int doorSide = -1, callerSide = -1;
    const int door = openRaw(doorSide), caller = openRaw(callerSide);
    if (door < 0 || caller < 0) {
        std::perror("modem_line");
        return 1;
    }
    std::ofstream("DOOR.SYS")
        << "COM1:\r\n2400\r\n8\r\n1\r\n2400\r\nY\r\nN\r\nN\r\nN\r\nJo Caller\r\n"
           "Here\r\n\r\n\r\n\r\n10\r\n1\r\n01/01/26\r\n3600\r\n60\r\nGR\r\n24\r\n";
    {
        const std::string part = std::string(argv[2]) + ".part";
        std::ofstream(part) << ::ttyname(callerSide) << "\n";
        std::rename(part.c_str(), argv[2]);
    }
    struct stat st {};
    while (::stat("GO", &st) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(doorSide, 0);
        ::dup2(doorSide, 1);
        for (const int fd : {doorSide, callerSide, door, caller})
            ::close(fd);
        std::vector<char*> args(argv + 3, argv + argc);
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(doorSide);
    Direction ways[2] = {{door, caller, {}, Clock::now()}, {caller, door, {}, Clock::now()}};
    const auto gap = std::chrono::microseconds(rate > 0 ? 1'000'000 / rate : 0);
    int status = -1;
    for (;;) {
        if (status < 0 && ::waitpid(pid, &status, WNOHANG) != pid) status = -1;
        if (status >= 0 && ways[0].pending.empty()) break;
        pollfd p[2] = {{door, POLLIN, 0}, {caller, POLLIN, 0}};
        ::poll(p, 2, 2);
        for (int i = 0; i < 2; ++i) {
            Direction& w = ways[i];
            if (p[i].revents & (POLLIN | POLLHUP)) {
                char buf[4096];
                const ssize_t n = ::read(w.from, buf, sizeof buf);
                if (n > 0) {
                    w.pending.append(buf, static_cast<std::size_t>(n));
                } else if (i == 1 && status < 0) { // the caller hung up
                    ::kill(pid, SIGHUP);
                    ::waitpid(pid, &status, 0);
                    ways[0].pending.clear();
                }
            }
            // One byte at a time at the line's rate; otherwise as it came.
            while (!w.pending.empty() && Clock::now() >= w.next) {
                const std::size_t n = rate > 0 ? 1 : w.pending.size();
                const ssize_t put = ::write(w.to, w.pending.data(), n);
                if (put <= 0) break;
                w.pending.erase(0, static_cast<std::size_t>(put));
                w.next = Clock::now() + gap;
                if (rate == 0) break;
            }
        }
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ofstream("STATUS.part") << code << "\n";
    std::rename("STATUS.part", "STATUS");
    return code;
}
