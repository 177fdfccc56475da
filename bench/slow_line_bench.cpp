// What forty Downs cost a caller on a slow line, against the same keys on a
// fast one measured in the same run: the door on a loopback socket, the
// caller's receive buffer at its minimum and read at 240 bytes a second (a
// 2400 bit/s line), the keys typed at that line's pace. A frame drawn behind
// a line that is still sending would queue there; the door draws the latest
// state once the line has room instead. Reports the bytes of each, their
// ratio, and whether the slow line's last screen is the fast one's.
#include "cterm_model.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kDowns = 40;
constexpr int kKeyGapMs = 13; // three bytes of ESC [ B at 2400 bit/s
constexpr int kSlowBytesPerSec = 240;

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Door {
    int caller = -1;
    pid_t pid = -1;
};

// The door started for a caller whose socket is connected to it; slow sets
// the caller's receive buffer to its least.
Door startDoor(const std::string& binary, const fs::path& dir, bool slow) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    Door d;
    d.caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (slow) {
        const int least = 1; // the kernel rounds it up to its minimum
        ::setsockopt(d.caller, SOL_SOCKET, SO_RCVBUF, &least, sizeof least);
    }
    ::connect(d.caller, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int bbs = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    std::ofstream(dir / "DOOR32.SYS") << "2\r\n"
                                      << bbs
                                      << "\r\n38400\r\nBench BBS\r\n1\r\nSys Op\r\nsysop\r\n255\r\n"
                                         "60\r\n1\r\n1\r\n";
    d.pid = ::fork();
    if (d.pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::setenv("QUILMOR_TERMINAL", "bbs", 1); // no probe: the same start for both
        ::execl(binary.c_str(), binary.c_str(), "--door", "DOOR32.SYS", "5", nullptr);
        ::_exit(127);
    }
    ::close(bbs);
    const std::string negotiation("\xFF\xFD\x03\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0",
                                  15);
    [[maybe_unused]] const ssize_t n = ::write(d.caller, negotiation.data(), negotiation.size());
    return d;
}

// Reads what has come, at most limit bytes (0: all there is), into wire.
std::size_t readSome(int fd, std::string& wire, std::size_t limit) {
    char buf[4096];
    const std::size_t want = limit == 0 ? sizeof buf : std::min(limit, sizeof buf);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return 0;
    const ssize_t n = ::read(fd, buf, want);
    if (n <= 0) return 0;
    wire.append(buf, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

struct Run {
    std::size_t firstScreen = 0, downs = 0;
    double seconds = 0;
    CtermModel screen;
};

// The first screen, then forty Downs at the line's pace, read as the line
// lets the caller read, until the line has been quiet for a while.
Run run(const std::string& binary, bool slow) {
    const fs::path dir = fs::temp_directory_path() / ("quilmor-slow-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    Door d = startDoor(binary, dir, slow);
    std::string wire;
    const std::size_t perTick = slow ? kSlowBytesPerSec / 50 : 0; // every 20 ms
    const auto pump = [&](long long quietMs) {
        long long last = nowMs();
        while (nowMs() - last < quietMs) {
            if (readSome(d.caller, wire, perTick) > 0) last = nowMs();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    pump(slow ? 3000 : 600);
    Run r;
    r.firstScreen = wire.size();
    const long long start = nowMs();
    long long nextKey = nowMs();
    for (int k = 0; k < kDowns;) {
        if (nowMs() >= nextKey) {
            [[maybe_unused]] const ssize_t n = ::write(d.caller, "\x1b[B", 3);
            nextKey += kKeyGapMs;
            ++k;
        }
        readSome(d.caller, wire, slow ? 3 : 0); // 240 bytes a second, near enough
        std::this_thread::sleep_for(std::chrono::milliseconds(slow ? 12 : 2));
    }
    pump(slow ? 3000 : 600);
    r.seconds = static_cast<double>(nowMs() - start) / 1000.0;
    r.downs = wire.size() - r.firstScreen;
    std::string undoubled;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        undoubled += wire[i];
        if (wire[i] == '\xFF' && i + 1 < wire.size() && wire[i + 1] == '\xFF') ++i;
    }
    r.screen.feed(undoubled);
    int status = 0;
    if (::waitpid(d.pid, &status, WNOHANG) == d.pid)
        std::fprintf(stderr, "the door ended early (status %d)\n", status);
    ::kill(d.pid, SIGKILL);
    ::waitpid(d.pid, nullptr, 0);
    ::close(d.caller);
    fs::remove_all(dir);
    return r;
}

bool sameScreen(const CtermModel& a, const CtermModel& b) {
    bool same = true;
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        // A blank's foreground shows nowhere.
        const int mask = a.cells[i].glyph == U' ' ? 0x70 : 0xFF;
        if (a.cells[i].glyph == b.cells[i].glyph &&
            (a.cells[i].attr & mask) == (b.cells[i].attr & mask))
            continue;
        if (std::getenv("SLOW_LINE_DUMP") != nullptr)
            std::fprintf(stderr, "row %zu column %zu: %x/%x against %x/%x\n", i / 80 + 1,
                         i % 80 + 1, unsigned(a.cells[i].glyph), unsigned(a.cells[i].attr),
                         unsigned(b.cells[i].glyph), unsigned(b.cells[i].attr));
        same = false;
    }
    return same;
}

} // namespace

int main(int argc, char** argv) {
    const std::string binary = fs::absolute(argc > 1 ? argv[1] : "build/quilmor").string();
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("forty Downs, one every %d ms, on a door's socket\n", kKeyGapMs);
    const Run fast = run(binary, false);
    const Run slow = run(binary, true);
    std::printf("  fast line:        first screen %5zu bytes, the Downs %5zu bytes (%.1f a Down)\n",
                fast.firstScreen, fast.downs, static_cast<double>(fast.downs) / kDowns);
    std::printf("  2400 bit/s line:  first screen %5zu bytes, the Downs %5zu bytes, %.1f s\n",
                slow.firstScreen, slow.downs, slow.seconds);
    std::printf("  ratio slow/fast:  %.2f (at most 0.50 wanted)\n",
                fast.downs > 0 ? static_cast<double>(slow.downs) / fast.downs : 0.0);
    std::printf("  last screen:      %s\n", sameScreen(fast.screen, slow.screen)
                                                ? "the same on both lines"
                                                : "DIFFERS from the fast line's");
    return 0;
}
