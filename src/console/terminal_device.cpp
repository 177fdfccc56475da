#include "console/terminal_device.h"

#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/terminal_profile.h"
#include "console/text_console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct Terminal {
    int in = STDIN_FILENO;
    int out = STDOUT_FILENO;
    bool inputIsTty = false;
    bool outputIsTty = false;
    bool raw = false;
    bool savedValid = false;
    termios saved{}; // the modes found at start, put back at every exit
    TerminalScreen shown;
    ScreenFrame lastFrame;
    KeyDecoder decoder;
    std::deque<KeyEvent> keys;
    bool inputEnded = false;
    bool outputDead = false;
    long long lastByteMs = 0; // when the last input byte came, for the escape timeout
    std::string pending;      // bytes for the terminal, written at the next flush
    TerminalProfile profile;  // what the terminal speaks
    std::string warning;      // for standard error once the screen is left
};

Terminal terminal;

int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t suspendRequested = 0;
volatile std::sig_atomic_t continued = 0;

void wake() {
    const int saved = errno;
    const char b = 0;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &b, 1);
    errno = saved;
}

void onSignal(int sig) {
    switch (sig) {
    case SIGWINCH: resized = 1; break;
    case SIGTSTP: suspendRequested = 1; break;
    case SIGCONT: continued = 1; break;
    default:
        // A termination request outranks a break; a second break changes nothing.
        if (pendingInterrupt == 0 || sig != SIGINT) pendingInterrupt = sig;
        break;
    }
    wake();
}

// What a fatal signal writes to put the terminal back: prepared at start,
// so that the handler makes only async-signal-safe calls.
char fatalRestore[64];
std::size_t fatalRestoreLength = 0;

void onFatalSignal(int sig) {
    if (terminal.outputIsTty) {
        [[maybe_unused]] const ssize_t n = ::write(terminal.out, fatalRestore, fatalRestoreLength);
    }
    if (terminal.raw) ::tcsetattr(terminal.in, TCSANOW, &terminal.saved);
    // The handler was reset on entry: the signal now does what it would
    // have done without us.
    ::raise(sig);
}

void prepareFatalRestore() {
    std::string bytes = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h";
    if (terminal.profile.doorway) bytes += "\x1b[=255l";
    fatalRestoreLength = std::min(bytes.size(), sizeof fatalRestore);
    std::copy_n(bytes.begin(), fatalRestoreLength, fatalRestore);
}

void installHandlers() {
    if (::pipe(wakePipe) == 0) {
        for (int fd : wakePipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT})
        ::sigaction(sig, &sa, nullptr);
    prepareFatalRestore();
    struct sigaction fatal {};
    fatal.sa_handler = onFatalSignal;
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&fatal.sa_mask);
    for (int sig : {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        ::sigaction(sig, &fatal, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void flush() {
    std::size_t done = 0;
    while (done < terminal.pending.size() && !terminal.outputDead) {
        const ssize_t n =
            ::write(terminal.out, terminal.pending.data() + done, terminal.pending.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{terminal.out, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            terminal.outputDead = true; // the terminal has gone away
        }
    }
    terminal.pending.clear();
}

void querySize() {
    winsize ws{};
    if (::ioctl(terminal.out, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        terminal.shown.columns = ws.ws_col;
        terminal.shown.rows = ws.ws_row;
    } else {
        terminal.shown.columns = kScreenColumns;
        terminal.shown.rows = kScreenRows;
    }
}

// Whether the terminal is another's now: a continue from outside may come
// while the shell has it, and then the program stops again until it is
// brought back to the foreground.
bool inBackground() {
    if (!terminal.outputIsTty) return false;
    const pid_t foreground = ::tcgetpgrp(terminal.in);
    return foreground >= 0 && foreground != ::getpgrp();
}

void waitForForeground() {
    while (inBackground())
        ::raise(SIGSTOP);
}

// Modes set with tcsetattr are set again when a signal cut the call short.
int setModes(const termios& modes, int when) {
    int r;
    do {
        r = ::tcsetattr(terminal.in, when, &modes);
    } while (r != 0 && errno == EINTR);
    return r;
}

// Raw mode and the output modes are set up and put back here, and only here.
void enterScreenMode() {
    if (terminal.savedValid) {
        termios raw = terminal.saved;
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
        raw.c_cflag |= CS8;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        terminal.raw = setModes(raw, TCSADRAIN) == 0; // keys typed ahead stay
    }
    if (terminal.outputIsTty) {
        querySize();
        terminal.shown.known = false;
        terminal.shown.notice = false;
        terminal.pending += "\x1b[?7l"; // no autowrap: the last column never scrolls
        if (terminal.profile.doorway)
            terminal.pending += "\x1b[=255h"; // control glyphs as NUL pairs
    }
}

void leaveScreenMode(bool moveBelowScreen) {
    if (terminal.outputIsTty) {
        if (moveBelowScreen && !terminal.shown.notice) {
            // Below the screen where there is room, on its blank row 25 where
            // that is the last; only a 24-row terminal has to scroll.
            const int rows = terminal.shown.rows;
            if (rows > kScreenRows)
                terminal.pending += "\x1b[26H";
            else if (rows == kScreenRows)
                terminal.pending += "\x1b[25H";
            else
                terminal.pending += "\x1b[" + std::to_string(rows) + "H\r\n";
        }
        terminal.pending += "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h";
        if (terminal.profile.doorway) terminal.pending += "\x1b[=255l";
        flush();
    }
    if (terminal.raw) {
        setModes(terminal.saved, TCSADRAIN);
        terminal.raw = false;
    }
}

// A frame waits while more input does: a burst of keys costs what its end
// state differs from its start, not a frame a key.
bool framePending = false;

bool inputWaiting() {
    if (!terminal.keys.empty()) return true;
    if (terminal.inputEnded) return false;
    pollfd p{terminal.in, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

void showFrame() {
    if (!framePending) return;
    framePending = false;
    if (!terminal.outputIsTty) return;
    renderFrame(terminal.shown, terminal.lastFrame, terminal.pending);
    flush();
}

void presentNow(const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    framePending = true;
    showFrame();
}

void present(void*, const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    framePending = true;
    if (!inputWaiting()) showFrame();
}

void repaint() {
    terminal.shown.known = false;
    terminal.shown.notice = false;
    presentNow(terminal.lastFrame);
}

void suspend() {
    presentNow(terminal.lastFrame);
    leaveScreenMode(true);
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP); // stops here until the shell continues us
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTSTP, &sa, nullptr);
    waitForForeground();
    continued = 0;
    enterScreenMode();
    repaint();
}

long long nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void drainWakePipe() {
    char buf[64];
    while (::read(wakePipe[0], buf, sizeof buf) > 0) {
    }
}

// Waits for input and decodes it into terminal.keys. False when the input
// has ended for good.
bool fillKeys() {
    std::vector<KeyEvent> decoded;
    while (decoded.empty()) {
        if (pendingInterrupt != 0 || terminal.outputDead) return false;
        if (suspendRequested) {
            suspendRequested = 0;
            suspend();
        }
        if (continued) { // continued after a stop we did not make ourselves
            continued = 0;
            waitForForeground();
            enterScreenMode();
            repaint();
        }
        if (resized) {
            resized = 0;
            querySize();
            repaint();
        }
        if (terminal.inputEnded) {
            expireKeys(terminal.decoder, decoded);
            break;
        }
        int timeout = -1;
        if (keysPending(terminal.decoder)) {
            timeout = static_cast<int>(terminal.lastByteMs + kEscapeTimeoutMs - nowMs());
            if (timeout <= 0) {
                expireKeys(terminal.decoder, decoded);
                continue;
            }
        }
        showFrame(); // nothing more to read now: the screen catches up
        pollfd fds[2] = {{terminal.in, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, wakePipe[0] >= 0 ? 2 : 1, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            terminal.inputEnded = true;
            continue;
        }
        if (ready == 0) continue; // the escape timeout is checked above
        if (fds[1].revents & POLLIN) drainWakePipe();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            std::uint8_t buf[256];
            const ssize_t n = ::read(terminal.in, buf, sizeof buf);
            if (n > 0) {
                decodeKeys(terminal.decoder, buf, static_cast<std::size_t>(n), decoded);
                terminal.lastByteMs = nowMs();
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                terminal.inputEnded = true; // end of file, or the line hung up
            }
        }
    }
    terminal.keys.insert(terminal.keys.end(), decoded.begin(), decoded.end());
    return !terminal.keys.empty();
}

bool readKey(void*, KeyEvent& key) {
    for (;;) {
        if (terminal.keys.empty() && !fillKeys()) return false;
        key = terminal.keys.front();
        terminal.keys.pop_front();
        if (key.charCode == kBreakChar) return false;
        if (key.charCode == kSuspendChar) {
            suspend();
            continue;
        }
        // While the notice hides the screen, no key acts unseen.
        if (terminal.outputIsTty &&
            (terminal.shown.columns < kScreenColumns || terminal.shown.rows < kMinimumRows))
            continue;
        return true;
    }
}

void bell(void*) {
    if (terminal.outputIsTty) terminal.pending += '\a';
}

void line(void*, std::span<const std::uint8_t> text) {
    if (terminal.outputIsTty) return;
    terminal.pending += lineForTerminal(terminal.profile, text);
    terminal.pending += '\n';
    flush();
}

bool idle(void*, int ms) {
    const long long until = nowMs() + ms;
    for (;;) {
        if (pendingInterrupt != 0 || terminal.outputDead) return false;
        for (const KeyEvent& k : terminal.keys)
            if (k.charCode == kBreakChar) return false;
        const long long left = until - nowMs();
        if (left <= 0 || terminal.inputEnded) return true;
        showFrame();
        pollfd fds[2] = {{terminal.in, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (::poll(fds, wakePipe[0] >= 0 ? 2 : 1, static_cast<int>(left)) <= 0) continue;
        if (fds[1].revents & POLLIN) drainWakePipe();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            std::uint8_t buf[256];
            const ssize_t n = ::read(terminal.in, buf, sizeof buf);
            if (n > 0) {
                std::vector<KeyEvent> decoded;
                decodeKeys(terminal.decoder, buf, static_cast<std::size_t>(n), decoded);
                terminal.lastByteMs = nowMs();
                terminal.keys.insert(terminal.keys.end(), decoded.begin(), decoded.end());
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                terminal.inputEnded = true;
            }
        }
    }
}

// Once the terminal is back as it was found: a plain line.
void after(void*, std::span<const std::uint8_t> text) {
    terminal.pending += lineForTerminal(terminal.profile, text);
    terminal.pending += '\n';
    flush();
}

void finish(void*, const ScreenFrame& frame, int status) {
    presentNow(frame);
    // After a break or a signal the screen stays as it was; the shell's
    // prompt then goes below it instead of into it.
    leaveScreenMode(status != 0);
    if (!terminal.warning.empty()) {
        const std::string w = terminal.warning + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, w.data(), w.size());
    }
}

} // namespace

Device openTerminalDevice() {
    terminal.profile = profileFromEnvironment(terminal.warning);
    terminal.shown.profile = terminal.profile;
    terminal.decoder.profile = terminal.profile;
    terminal.inputIsTty = ::isatty(terminal.in) == 1;
    // The modes to put back are taken once: a continue, ours or another's,
    // finds the terminal raw and must not take that for how it was found.
    terminal.savedValid = terminal.inputIsTty && ::tcgetattr(terminal.in, &terminal.saved) == 0;
    terminal.outputIsTty = ::isatty(terminal.out) == 1;
    installHandlers();
    enterScreenMode();
    Device d;
    d.present = present;
    d.readKey = readKey;
    d.bell = bell;
    d.line = line;
    d.finish = finish;
    d.idle = idle;
    d.after = after;
    return d;
}
