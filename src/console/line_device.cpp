#include "console/line_device.h"

#include "console/text_console.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

Terminal terminal;

namespace {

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
        !now && !terminal.output.dead && lineStillToSend(terminal.output.fd, terminal.socket) > 0;
    if (terminal.frameHeld) return;
    terminal.framePending = false;
    renderFrame(terminal.screen, terminal.lastFrame, terminal.output.pending);
    flushOutput(terminal.output);
}

// How often a held frame looks whether the line has room.
constexpr int kHeldFrameLookMs = 10;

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
        terminal.querySize();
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
        if (terminal.answerSignals != nullptr) terminal.answerSignals();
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
            if (terminal.suspend != nullptr) terminal.suspend();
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
        std::fwrite(w.data(), 1, w.size(), stderr);
        std::fflush(stderr);
    }
}

// How long a caller's terminal has to answer the probe.
constexpr int kProbeWaitMs = 500;

} // namespace

long long (*lineStillToSend)(int fd, bool socket) = lineBacklog;

const Device kLineDevice{
    .present = present,
    .readKey = readKey,
    .nowMs = nowMs,
    .bell = bell,
    .plainLine = plainLine,
    .finish = finish,
    .busyWait = busyWait,
    .lineAfterScreen = lineAfterScreen,
};

std::string restoreBytes() {
    std::string bytes = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h";
    if (terminal.profile.doorway) bytes += "\x1b[=255l";
    return bytes;
}

void sizeFromProbe() {
    terminal.screen.columns = terminal.probedColumns > 0 ? terminal.probedColumns : kScreenColumns;
    terminal.screen.rows = terminal.probedRows > 0 ? terminal.probedRows : kScreenRows;
}

void enterScreenMode() {
    if (terminal.enterRaw != nullptr) terminal.enterRaw();
    if (!terminal.drawsScreen) return;
    terminal.querySize();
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
    if (terminal.leaveRaw != nullptr) terminal.leaveRaw();
}

void presentNow(const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    terminal.framePending = true;
    showFrame(true);
}

void repaint() {
    terminal.screen.known = false;
    terminal.screen.notice = false;
    presentNow(terminal.lastFrame);
}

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

bool chooseLineProfile(const LineSetup& line) {
    const bool probes = line.remote && std::getenv("QUILMOR_TERMINAL") == nullptr;
    terminal.profile = probes ? kBbsProfile : profileFromEnvironment(terminal.warning);
    terminal.screen.profile = terminal.profile;
    terminal.input.decoder.profile = terminal.profile;
    // A sequence's bytes can come far apart over a network.
    if (line.remote || line.socketFd >= 0 || terminal.profile.ansiBbs ||
        std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr)
        terminal.input.escapeTimeoutMs = kRemoteEscapeTimeoutMs;
    return probes;
}
