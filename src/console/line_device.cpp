#include "console/line_device.h"

#include "base/text.h"

#include "console/line_input.h"
#include "console/line_pacing.h"
#include "console/text_console.h"

#include <cstdio>

Terminal terminal;

namespace {

void present(void*, const ScreenFrame& frame) {
    presentFrame(frame);
}

KeyWait readKey(void*, KeyEvent& key, int timeoutMs) {
    return nextKey(key, timeoutMs);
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
    return waitKeepingKeys(ms);
}

void lineAfterScreen(void*, std::span<const std::uint8_t> text) {
    terminal.output.pending += lineForTerminal(terminal.profile, text);
    // A telnet line ends in CR LF: a board's next line starts at the left.
    terminal.output.pending += terminal.output.telnet ? "\r\n" : "\n";
    flushOutput(terminal.output);
}

void finish(void*, const ScreenFrame& frame, int status) {
    presentNow(frame);
    // After a break or a signal the screen stays as it was; the shell's
    // prompt then goes below it instead of into it.
    leaveScreenMode(status != 0);
    if (!terminal.warning.empty()) {
        const std::string w = withControlsEscaped(terminal.warning) + "\n";
        std::fwrite(w.data(), 1, w.size(), stderr);
        std::fflush(stderr);
    }
}

} // namespace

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

void takeLineChoice(const LineChoice& choice) {
    terminal.profile = choice.profile;
    terminal.warning = choice.warning;
    terminal.screen.profile = terminal.profile;
    terminal.input.decoder.profile = terminal.profile;
    if (choice.farLine) terminal.input.escapeTimeoutMs = kRemoteEscapeTimeoutMs;
}

std::string restoreBytes() {
    std::string bytes = "\x1b[0m";
    if (terminal.profile.cursorShapes) bytes += "\x1b[0 q";
    bytes += "\x1b[?25h\x1b[?7h";
    if (terminal.profile.doorway) bytes += "\x1b[=255l";
    return bytes;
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
