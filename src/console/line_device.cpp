#include "console/line_device.h"

#include "base/text.h"

#include "console/line_input.h"
#include "console/line_pacing.h"
#include "console/text_console.h"

#include <cstdio>

namespace {

Terminal& lineOf(void* self) {
    return *static_cast<Terminal*>(self);
}

void present(void* self, const ScreenFrame& frame) {
    presentFrame(lineOf(self), frame);
}

KeyWait readKey(void* self, KeyEvent& key, int timeoutMs) {
    return nextKey(lineOf(self), key, timeoutMs);
}

long long nowMs(void*) {
    return monotonicMs();
}

void bell(void* self) {
    Terminal& terminal = lineOf(self);
    if (terminal.drawsScreen) terminal.output.pending += '\a';
}

void plainLine(void* self, std::span<const std::uint8_t> text) {
    Terminal& terminal = lineOf(self);
    if (terminal.drawsScreen) return;
    terminal.output.pending += lineForTerminal(terminal.profile, text);
    terminal.output.pending += '\n';
    flushOutput(terminal.output);
}

bool busyWait(void* self, int ms) {
    return waitKeepingKeys(lineOf(self), ms);
}

void lineAfterScreen(void* self, std::span<const std::uint8_t> text) {
    Terminal& terminal = lineOf(self);
    terminal.output.pending += lineForTerminal(terminal.profile, text);
    // A telnet line ends in CR LF: a board's next line starts at the left.
    terminal.output.pending += terminal.output.telnet ? "\r\n" : "\n";
    flushOutput(terminal.output);
}

void finish(void* self, const ScreenFrame& frame, int status) {
    Terminal& terminal = lineOf(self);
    presentNow(terminal, frame);
    // After a break or a signal the screen stays as it was; the shell's
    // prompt then goes below it instead of into it.
    leaveScreenMode(terminal, status != 0);
    if (!terminal.warning.empty()) {
        const std::string w = withControlsEscaped(terminal.warning) + "\n";
        std::fwrite(w.data(), 1, w.size(), stderr);
        std::fflush(stderr);
    }
}

} // namespace

Device lineDevice(Terminal& terminal) {
    return {
        .self = &terminal,
        .present = present,
        .readKey = readKey,
        .nowMs = nowMs,
        .bell = bell,
        .plainLine = plainLine,
        .finish = finish,
        .busyWait = busyWait,
        .lineAfterScreen = lineAfterScreen,
    };
}

void takeLineChoice(Terminal& terminal, const LineChoice& choice) {
    terminal.profile = choice.profile;
    terminal.warning = choice.warning;
    terminal.screen.profile = terminal.profile;
    terminal.input.decoder.profile = terminal.profile;
    if (choice.farLine) terminal.input.escapeTimeoutMs = kRemoteEscapeTimeoutMs;
}

std::string restoreBytes(const Terminal& terminal) {
    std::string bytes = "\x1b[0m";
    if (terminal.profile.cursorShapes) bytes += "\x1b[0 q";
    bytes += "\x1b[?25h\x1b[?7h";
    if (terminal.profile.doorway) bytes += "\x1b[=255l";
    return bytes;
}

void enterScreenMode(Terminal& terminal) {
    if (terminal.enterRaw != nullptr) terminal.enterRaw(terminal);
    if (!terminal.drawsScreen) return;
    terminal.querySize(terminal);
    terminal.screen.known = false;
    terminal.screen.notice = false;
    terminal.output.pending += "\x1b[?7l"; // no autowrap: the last column never scrolls
    if (terminal.profile.doorway)
        terminal.output.pending += "\x1b[=255h"; // control glyphs as NUL pairs
}

void leaveScreenMode(Terminal& terminal, bool moveBelowScreen) {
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
        terminal.output.pending += restoreBytes(terminal);
        flushOutput(terminal.output);
    }
    if (terminal.leaveRaw != nullptr) terminal.leaveRaw(terminal);
}
