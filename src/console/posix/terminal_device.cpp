// The POSIX terminal as a device: the screen rendered as escape sequences,
// keys decoded from the bytes typed, the signals a full-screen program
// answers. Built from the modes, the signals, the input reader and the
// output buffer beside it.
#include "console/terminal_device.h"

#include "console/key_decoder.h"
#include "console/posix/input_reader.h"
#include "console/posix/output_buffer.h"
#include "console/posix/signals.h"
#include "console/posix/terminal_modes.h"
#include "console/renderer.h"
#include "console/terminal_profile.h"
#include "console/text_console.h"

#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Terminal {
    bool outputIsTty = false;
    TerminalModes modes;
    InputReader input;
    OutputBuffer output;
    TerminalScreen screen; // what the terminal shows now
    ScreenFrame lastFrame;
    bool framePending = false;
    std::deque<KeyEvent> keys;
    TerminalProfile profile; // what the terminal speaks
    std::string warning;     // for standard error once the screen is left
};

Terminal terminal;

// What puts the terminal's output modes back: at the end, and from a fatal
// signal's handler.
std::string restoreBytes() {
    std::string bytes = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h";
    if (terminal.profile.doorway) bytes += "\x1b[=255l";
    return bytes;
}

void querySize() {
    if (!terminalSize(terminal.output.fd, terminal.screen.columns, terminal.screen.rows)) {
        terminal.screen.columns = kScreenColumns;
        terminal.screen.rows = kScreenRows;
    }
}

// Raw mode and the output modes are set up and put back here, and only here.
void enterScreenMode() {
    enterRawMode(terminal.modes);
    if (!terminal.outputIsTty) return;
    querySize();
    terminal.screen.known = false;
    terminal.screen.notice = false;
    terminal.output.pending += "\x1b[?7l"; // no autowrap: the last column never scrolls
    if (terminal.profile.doorway)
        terminal.output.pending += "\x1b[=255h"; // control glyphs as NUL pairs
}

void leaveScreenMode(bool moveBelowScreen) {
    if (terminal.outputIsTty) {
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

void showFrame() {
    if (!terminal.framePending) return;
    terminal.framePending = false;
    if (!terminal.outputIsTty) return;
    renderFrame(terminal.screen, terminal.lastFrame, terminal.output.pending);
    flushOutput(terminal.output);
}

void presentNow(const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    terminal.framePending = true;
    showFrame();
}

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
        suspend();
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

// Waits for input and decodes it into terminal.keys. False when the input
// has ended for good.
bool fillKeys() {
    std::vector<KeyEvent> decoded;
    while (decoded.empty()) {
        if (pendingInterrupt != 0 || terminal.output.dead) return false;
        answerSignals();
        if (terminal.input.ended) {
            expireKeys(terminal.input.decoder, decoded);
            break;
        }
        const int escapeWait = escapeWaitMs(terminal.input);
        if (escapeWait == 0) {
            expireKeys(terminal.input.decoder, decoded);
            continue;
        }
        showFrame(); // nothing more to read now: the screen catches up
        waitForInput(terminal.input, escapeWait, decoded);
    }
    terminal.keys.insert(terminal.keys.end(), decoded.begin(), decoded.end());
    return !terminal.keys.empty();
}

void present(void*, const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    terminal.framePending = true;
    if (!inputWaiting()) showFrame();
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
            (terminal.screen.columns < kScreenColumns || terminal.screen.rows < kMinimumRows))
            continue;
        return true;
    }
}

void bell(void*) {
    if (terminal.outputIsTty) terminal.output.pending += '\a';
}

void plainLine(void*, std::span<const std::uint8_t> text) {
    if (terminal.outputIsTty) return;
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
        terminal.keys.insert(terminal.keys.end(), decoded.begin(), decoded.end());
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
    .bell = bell,
    .plainLine = plainLine,
    .finish = finish,
    .busyWait = busyWait,
    .lineAfterScreen = lineAfterScreen,
};

} // namespace

Device openTerminalDevice() {
    terminal.profile = profileFromEnvironment(terminal.warning);
    terminal.screen.profile = terminal.profile;
    terminal.input.decoder.profile = terminal.profile;
    terminal.input.fd = STDIN_FILENO;
    terminal.output.fd = STDOUT_FILENO;
    takeModes(terminal.modes, STDIN_FILENO);
    terminal.outputIsTty = ::isatty(STDOUT_FILENO) == 1;
    installSignalHandlers(terminal.outputIsTty ? STDOUT_FILENO : -1, restoreBytes(),
                          &terminal.modes);
    enterScreenMode();
    return kTerminalDevice;
}
