// The POSIX terminal as a device: the screen rendered as escape sequences,
// keys decoded from the bytes typed, the signals a full-screen program
// answers. Built from the modes, the signals, the input reader and the
// output buffer beside it. A door's caller on a telnet socket is the same
// device without the tty: telnet's framing on both ways, the window's size
// as the client reports it, no job control.
#include "console/terminal_device.h"

#include "console/key_decoder.h"
#include "console/posix/input_reader.h"
#include "console/posix/output_buffer.h"
#include "console/posix/signals.h"
#include "console/posix/terminal_modes.h"
#include "console/renderer.h"
#include "console/terminal_profile.h"
#include "console/text_console.h"

#include <cstdlib>
#include <deque>
#include <string>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Terminal {
    bool drawsScreen = false; // a terminal or a socket, not a pipe or a file
    bool socket = false;      // a caller's telnet socket
    TerminalModes modes;
    InputReader input;
    OutputBuffer output;
    TerminalScreen screen; // what the terminal shows now
    ScreenFrame lastFrame;
    bool framePending = false;
    bool frameHeld = false; // pending while the line still sends an earlier one
    // Sizes the client reported, each with the keys still ahead of it; the
    // one the screen was last drawn for.
    std::deque<std::pair<std::size_t, TelnetSize>> resizes;
    TelnetSize appliedSize;
    std::deque<KeyEvent> keys;
    TerminalProfile profile; // what the terminal speaks
    std::string warning;     // for standard error once the screen is left
    // The caller's window as the probe found it, where the client reports
    // no size of its own; 0 when not known.
    int probedColumns = 0, probedRows = 0;
};

Terminal terminal;

long long queuedBytes(int fd, bool socket) {
    int n = 0;
#ifdef SIOCOUTQNSD
    // Not yet sent, not merely not yet acknowledged: a long round trip on a
    // fast line holds nothing back.
    if (socket) return ::ioctl(fd, SIOCOUTQNSD, &n) == 0 ? n : 0;
#else
    if (socket) return 0;
#endif
    return ::ioctl(fd, TIOCOUTQ, &n) == 0 ? n : 0;
}

// What puts the terminal's output modes back: at the end, and from a fatal
// signal's handler.
std::string restoreBytes() {
    std::string bytes = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h";
    if (terminal.profile.doorway) bytes += "\x1b[=255l";
    return bytes;
}

void querySize() {
    if (terminal.socket) {
        // Until the client says otherwise, what the probe found, else the
        // screen a BBS terminal has. NAWS's 0 is "not known": the default.
        const TelnetSize& reported = terminal.appliedSize;
        const int columns = terminal.probedColumns > 0 ? terminal.probedColumns : kScreenColumns;
        const int rows = terminal.probedRows > 0 ? terminal.probedRows : kScreenRows;
        terminal.screen.columns =
            reported.reported && reported.columns > 0 ? reported.columns : columns;
        terminal.screen.rows = reported.reported && reported.rows > 0 ? reported.rows : rows;
        return;
    }
    if (!terminalSize(terminal.output.fd, terminal.screen.columns, terminal.screen.rows) ||
        terminal.screen.columns <= 0 || terminal.screen.rows <= 0) {
        // A pty without a size (a board's): what the probe found, else 80×25.
        terminal.screen.columns =
            terminal.probedColumns > 0 ? terminal.probedColumns : kScreenColumns;
        terminal.screen.rows = terminal.probedRows > 0 ? terminal.probedRows : kScreenRows;
    }
}

// Raw mode and the output modes are set up and put back here, and only here.
void enterScreenMode() {
    enterRawMode(terminal.modes);
    if (!terminal.drawsScreen) return;
    querySize();
    terminal.screen.known = false;
    terminal.screen.notice = false;
    terminal.output.pending += "\x1b[?7l"; // no autowrap: the last column never scrolls
    if (terminal.profile.doorway)
        terminal.output.pending += "\x1b[=255h"; // control glyphs as NUL pairs
}

void leaveScreenMode(bool moveBelowScreen) {
    if (terminal.drawsScreen) {
        if (moveBelowScreen && !terminal.screen.notice) {
            // Below the screen where there is room, on its blank row 25 where
            // that is the last; only a 24-row terminal has to scroll.
            const int rows = terminal.screen.rows;
            if (rows > kScreenRows)
                terminal.output.pending += "\x1b[26H";
            else if (rows == kScreenRows)
                terminal.output.pending += "\x1b[25H";
            else
                terminal.output.pending += "\x1b[" + std::to_string(rows) + "H\r\n";
        }
        terminal.output.pending += restoreBytes();
        flushOutput(terminal.output);
    }
    leaveRawMode(terminal.modes);
}

// A frame waits while more input does: a burst of keys costs what its end
// state differs from its start, not a frame a key.
bool inputWaiting() {
    if (!terminal.keys.empty()) return true;
    return inputReady(terminal.input);
}

// A frame behind a slow line would only queue there: it waits, and the
// latest state goes once the line has room (now, where it must).
void showFrame(bool now = false) {
    if (!terminal.framePending) return;
    if (!terminal.drawsScreen) {
        terminal.framePending = false;
        return;
    }
    terminal.frameHeld =
        !now && !terminal.output.dead &&
        lineStillToSend(terminal.output.fd, terminal.socket) > 0;
    if (terminal.frameHeld) return;
    terminal.framePending = false;
    renderFrame(terminal.screen, terminal.lastFrame, terminal.output.pending);
    flushOutput(terminal.output);
}

void presentNow(const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    terminal.framePending = true;
    showFrame(true);
}

// How often a held frame looks whether the line has room.
constexpr int kHeldFrameLookMs = 10;

void repaint() {
    terminal.screen.known = false;
    terminal.screen.notice = false;
    presentNow(terminal.lastFrame);
}

void suspend() {
    presentNow(terminal.lastFrame);
    leaveScreenMode(true);
    stopForSuspend();
    waitForForeground(terminal.modes.fd);
    signalFlags.continued = 0;
    enterScreenMode();
    repaint();
}

// What the signals asked for since the last look.
void answerSignals() {
    if (signalFlags.suspendRequested) {
        signalFlags.suspendRequested = 0;
        if (!terminal.socket) suspend(); // a caller has no shell to go back to
    }
    if (signalFlags.continued) { // continued after a stop we did not make ourselves
        signalFlags.continued = 0;
        waitForForeground(terminal.modes.fd);
        enterScreenMode();
        repaint();
    }
    if (signalFlags.resized) {
        signalFlags.resized = 0;
        querySize();
        repaint();
    }
}

// Keys and sizes as read, in their order: each size after the keys that
// came before it, counted as the keys still ahead of it.
void queueInput(std::vector<KeyEvent>& decoded) {
    for (const InputReader::SizeChange& c : terminal.input.sizeChanges)
        terminal.resizes.push_back(
            {terminal.keys.size() + c.afterKeys, TelnetSize{true, c.columns, c.rows}});
    terminal.input.sizeChanges.clear();
    terminal.keys.insert(terminal.keys.end(), decoded.begin(), decoded.end());
    decoded.clear();
}

bool resizeDue() {
    return !terminal.resizes.empty() && terminal.resizes.front().first == 0;
}

// A size the client reported, once the keys before it are taken: the
// screen is drawn anew for it (or the notice, when it is too small).
void applyDueResizes() {
    while (resizeDue()) {
        terminal.appliedSize = terminal.resizes.front().second;
        terminal.resizes.pop_front();
        const int columns = terminal.screen.columns, rows = terminal.screen.rows;
        querySize();
        if (terminal.screen.columns != columns || terminal.screen.rows != rows) repaint();
    }
}

// Waits up to timeoutMs (-1: without end) for input and decodes it into
// terminal.keys. A sequence begun is waited for to its end first.
KeyWait fillKeys(int timeoutMs) {
    const long long until = timeoutMs < 0 ? -1 : monotonicMs() + timeoutMs;
    std::vector<KeyEvent> decoded;
    while (terminal.keys.empty() && !resizeDue()) {
        if (pendingInterrupt != 0) return KeyWait::Break;
        if (terminal.output.dead) return KeyWait::LineLost;
        answerSignals();
        if (terminal.input.ended) {
            expireKeys(terminal.input.decoder, decoded);
            queueInput(decoded);
            break;
        }
        int wait = escapeWaitMs(terminal.input);
        if (wait == 0) {
            expireKeys(terminal.input.decoder, decoded);
            queueInput(decoded);
            continue;
        }
        if (wait < 0 && until >= 0) {
            const long long left = until - monotonicMs();
            if (left <= 0) return KeyWait::TimedOut;
            wait = static_cast<int>(left);
        }
        showFrame(); // nothing more to read now: the screen catches up
        if (terminal.frameHeld && (wait < 0 || wait > kHeldFrameLookMs)) {
            // The line is busy: look again soon, a key or not.
            waitForInput(terminal.input, kHeldFrameLookMs, decoded);
            queueInput(decoded);
            if (until >= 0 && monotonicMs() >= until && terminal.keys.empty() && !resizeDue())
                return KeyWait::TimedOut;
            continue;
        }
        waitForInput(terminal.input, wait, decoded);
        queueInput(decoded);
    }
    return terminal.keys.empty() && !resizeDue() ? KeyWait::LineLost : KeyWait::Key;
}

void present(void*, const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    terminal.framePending = true;
    if (!inputWaiting()) showFrame();
}

KeyWait readKey(void*, KeyEvent& key, int timeoutMs) {
    for (;;) {
        applyDueResizes();
        if (terminal.keys.empty()) {
            const KeyWait got = fillKeys(timeoutMs);
            if (got != KeyWait::Key) return got;
            continue;
        }
        key = terminal.keys.front();
        terminal.keys.pop_front();
        for (auto& r : terminal.resizes)
            --r.first;
        if (key.charCode == kBreakChar) return KeyWait::Break;
        if (key.charCode == kSuspendChar) {
            if (!terminal.socket) suspend();
            continue;
        }
        // While the notice hides the screen, no key acts unseen.
        if (terminal.drawsScreen &&
            (terminal.screen.columns < kScreenColumns || terminal.screen.rows < kMinimumRows))
            continue;
        return KeyWait::Key;
    }
}

long long nowMs(void*) {
    return monotonicMs();
}

void bell(void*) {
    if (terminal.drawsScreen) terminal.output.pending += '\a';
}

void plainLine(void*, std::span<const std::uint8_t> text) {
    if (terminal.drawsScreen) return;
    terminal.output.pending += lineForTerminal(terminal.profile, text);
    terminal.output.pending += '\n';
    flushOutput(terminal.output);
}

bool busyWait(void*, int ms) {
    const long long until = monotonicMs() + ms;
    for (;;) {
        if (pendingInterrupt != 0 || terminal.output.dead) return false;
        for (const KeyEvent& k : terminal.keys)
            if (k.charCode == kBreakChar) return false;
        const long long left = until - monotonicMs();
        if (left <= 0 || terminal.input.ended) return true;
        showFrame();
        std::vector<KeyEvent> decoded;
        waitForInput(terminal.input, static_cast<int>(left), decoded);
        queueInput(decoded);
    }
}

void lineAfterScreen(void*, std::span<const std::uint8_t> text) {
    terminal.output.pending += lineForTerminal(terminal.profile, text);
    terminal.output.pending += '\n';
    flushOutput(terminal.output);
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

constexpr Device kTerminalDevice{
    .present = present,
    .readKey = readKey,
    .nowMs = nowMs,
    .bell = bell,
    .plainLine = plainLine,
    .finish = finish,
    .busyWait = busyWait,
    .lineAfterScreen = lineAfterScreen,
};

// How long a caller's terminal has to answer the probe.
constexpr int kProbeWaitMs = 500;

// On a caller's line, without asking the caller: one two-byte UTF-8
// character where the screen will overdraw it, and the cursor's place asked
// for after it (one column on: UTF-8; two: one byte a cell), then the
// window's corner. Keys typed meanwhile keep their place; a report after
// the wait is swallowed, never read as a key.
void probeCaller() {
    terminal.output.pending += "\x1b[1;1H\xC3\xA9\x1b[6n\x1b[999;999H\x1b[6n\x1b[1;1H  \x1b[1;1H";
    flushOutput(terminal.output);
    KeyDecoder& d = terminal.input.decoder;
    d.reportsExpected = 2;
    d.reportCount = 0;
    const long long until = monotonicMs() + kProbeWaitMs;
    std::vector<KeyEvent> typed;
    while (d.reportCount < 2 && !terminal.input.ended) {
        const long long left = until - monotonicMs();
        if (left <= 0) break;
        waitForInput(terminal.input, static_cast<int>(left), typed);
        queueInput(typed);
    }
    if (d.reportCount >= 1 && d.reports[0].row == 1 && d.reports[0].column == 2)
        terminal.profile = kUnicodeProfile;
    if (d.reportCount >= 2 && d.reports[1].column >= 1 && d.reports[1].row >= 1) {
        terminal.probedColumns = d.reports[1].column;
        terminal.probedRows = d.reports[1].row;
    }
    terminal.screen.profile = terminal.profile;
    d.profile = terminal.profile;
    // A size the client reported before any key counts for the first screen.
    while (resizeDue()) {
        terminal.appliedSize = terminal.resizes.front().second;
        terminal.resizes.pop_front();
    }
}

} // namespace

long long (*lineStillToSend)(int fd, bool socket) = queuedBytes;

Device openTerminalDevice(const LineSetup& line) {
    // A caller's terminal is asked what it takes, unless the sysop decided.
    const bool probes = line.remote && std::getenv("QUILMOR_TERMINAL") == nullptr;
    if (probes)
        terminal.profile = kBbsProfile;
    else
        terminal.profile = profileFromEnvironment(terminal.warning);
    terminal.screen.profile = terminal.profile;
    terminal.input.decoder.profile = terminal.profile;
    // A sequence's bytes can come far apart over a network.
    if (line.remote || line.socketFd >= 0 || terminal.profile.ansiBbs ||
        std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr)
        terminal.input.escapeTimeoutMs = kRemoteEscapeTimeoutMs;
    if (line.socketFd >= 0) {
        terminal.socket = true;
        terminal.input.fd = terminal.output.fd = line.socketFd;
        terminal.input.telnet = terminal.output.telnet = true;
        // A caller who vanishes without a word is noticed in time.
        const int on = 1;
        ::setsockopt(line.socketFd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        terminal.drawsScreen = true;
        installSignalHandlers(-1, {}, nullptr);
        enterScreenMode();
        if (probes) {
            probeCaller();
            querySize();
        }
        return kTerminalDevice;
    }
    terminal.input.fd = STDIN_FILENO;
    terminal.output.fd = STDOUT_FILENO;
    takeModes(terminal.modes, STDIN_FILENO);
    terminal.drawsScreen = ::isatty(STDOUT_FILENO) == 1;
    installSignalHandlers(terminal.drawsScreen ? STDOUT_FILENO : -1, restoreBytes(),
                          &terminal.modes);
    enterScreenMode();
    if (probes && terminal.drawsScreen) {
        probeCaller();
        querySize();
    }
    return kTerminalDevice;
}
