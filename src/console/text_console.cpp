/*
 * Keeps the text screen as plain memory in one global console and changes it through
 * window-relative writes. Writing only alters cells and the cursor; the device is handed the whole
 * frame when a key is awaited, during idle or at the end. startConsole comes first, since it
 * replaces the entire state, device and session included. Signals are noted in pendingInterrupt
 * and acted on at the next write, wait or key read. Ends without leave pass through the keeping of
 * work before the device is finished, and the lines for after the screen follow that.
 */
#include "console/text_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TextConsole console;
volatile std::sig_atomic_t pendingInterrupt = 0;

namespace {

void fillRow(int y, int x1, int x2, std::uint8_t attr) {
    for (int x = x1; x <= x2; ++x) {
        cellChar(console.screen.cells, x, y) = ' ';
        cellAttr(console.screen.cells, x, y) = attr;
    }
}

void copyRow(int from, int to, int x1, int x2) {
    for (int x = x1; x <= x2; ++x) {
        cellChar(console.screen.cells, x, to) = cellChar(console.screen.cells, x, from);
        cellAttr(console.screen.cells, x, to) = cellAttr(console.screen.cells, x, from);
    }
}

// Screen coordinates, counted from 1 with both corners inside. The cell accesses of the scrolling
// and window functions rely on this check, as fillRow and copyRow make none.
bool validRect(int x1, int y1, int x2, int y2) {
    return x1 >= 1 && y1 >= 1 && x2 <= kScreenColumns && y2 <= kScreenRows && x1 <= x2 && y1 <= y2;
}

// Moves the cursor to the start of the window's next row, scrolling the
// window up by one row when it is already on the bottom row.
void newLine() {
    console.screen.cursorX = console.winX1;
    if (console.screen.cursorY < console.winY2) {
        ++console.screen.cursorY;
    } else {
        // The cursor stays on the bottom row, and the row that opens there takes the current
        // attribute.
        scrollWindowUp(console.winX1, console.winY1, console.winX2, console.winY2, 1,
                       console.textAttr);
    }
}

} // namespace

void startConsole(Device device, LineSession line) {
    console = TextConsole{};
    console.device = device;
    console.line = line;
    for (int y = 1; y <= kScreenRows; ++y)
        fillRow(y, 1, kScreenColumns, 0x07);
}

namespace {

// A device's clock; a device without one stands still.
long long clockOf(const Device& device) {
    return device.nowMs ? device.nowMs(device.self) : 0;
}

// Once: a signal during the keeping must not keep again.
void keepWork(LineEnd why) {
    if (console.line.workKept || console.line.keepWork == nullptr) return;
    console.line.workKept = true;
    console.line.keepWork(console.line.work, why);
}

// The keeping has to come first, because endProgram does not return.
[[noreturn]] void endWithoutLeave(LineEnd why) {
    keepWork(why);
    endProgram(255);
}

void sayAfterScreen() {
    if (console.device.lineAfterScreen)
        for (const std::string& line : console.afterScreen)
            console.device.lineAfterScreen(
                console.device.self,
                {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
    // Emptied once said, so a second call has nothing to repeat.
    console.afterScreen.clear();
}

// Every this often, in the time limit's last minute, the time left is said
// again.
constexpr int kLastMinuteRepeatMs = 10'000;

} // namespace

void setSessionLimits(LineSession& line, const Device& device, int minutesLeft, int idleMinutes) {
    const long long now = clockOf(device);
    LineWatch& w = line.watch;
    w = LineWatch{};
    w.lastKeyMs = now;
    // Limits become absolute times on the device's clock: 5 minutes set at 1,000 ms end at
    // 301,000. Zero is a limit that is due at once; a negative value leaves the fresh watch's
    // default.
    if (minutesLeft >= 0) w.endsAtMs = now + minutesLeft * 60'000LL;
    if (idleMinutes >= 0) w.idleMs = idleMinutes * 60'000LL;
}

void checkInterrupts() {
    // Read once into a local, so a further signal arriving meanwhile cannot change which one is
    // being handled here.
    const int sig = pendingInterrupt;
    if (sig == 0) return;
    if (sig == SIGINT) {
        if (console.line.breakKeepsWork) endWithoutLeave(LineEnd::Interrupted);
        endProgram(255);
    }
#ifdef SIGHUP
    keepWork(sig == SIGHUP ? LineEnd::HungUp : LineEnd::Terminated);
#else
    keepWork(LineEnd::Terminated);
#endif
    // Termination by signal: put the terminal back, say what became of the
    // work, then die of the signal so that the parent sees how it ended.
    if (console.device.finish)
        console.device.finish(console.device.self, console.screen, 128 + sig);
    sayAfterScreen();
    // Death by signal flushes no stdio buffers, so it is done by hand.
    std::fflush(nullptr);
    // Without the default action back in place, raise would run the program's own handler again.
    // The _Exit below is reached only if raise returns, with the shell's convention for the
    // status: 143 for signal 15.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

void idle(int ms) {
    checkInterrupts();
    if (console.device.present) console.device.present(console.device.self, console.screen);
    if (console.device.busyWait && !console.device.busyWait(console.device.self, ms)) {
        // A signal may be what cut the wait short, and it then ends the program by its own rules;
        // otherwise the status is 255.
        checkInterrupts();
        endProgram(255);
    }
}

void writeAfterScreen(std::string_view text) {
    console.afterScreen.emplace_back(text);
}

void endProgram(int status) {
    if (console.device.finish) console.device.finish(console.device.self, console.screen, status);
    sayAfterScreen();
    std::fflush(nullptr);
    // _Exit runs no destructors or atexit handlers and need not flush stdio, hence the fflush
    // before it.
    std::_Exit(status);
}

void clearWindow() {
    for (int y = console.winY1; y <= console.winY2; ++y)
        fillRow(y, console.winX1, console.winX2, console.textAttr);
    console.screen.cursorX = console.winX1;
    console.screen.cursorY = console.winY1;
}

void setWindow(int x1, int y1, int x2, int y2) {
    // A bad rectangle leaves both the old window and the cursor as they were.
    if (!validRect(x1, y1, x2, y2)) return;
    console.winX1 = static_cast<std::uint8_t>(x1);
    console.winY1 = static_cast<std::uint8_t>(y1);
    console.winX2 = static_cast<std::uint8_t>(x2);
    console.winY2 = static_cast<std::uint8_t>(y2);
    console.screen.cursorX = console.winX1;
    console.screen.cursorY = console.winY1;
}

void gotoXY(int x, int y) {
    if (x < 1 || y < 1 || x > console.winX2 - console.winX1 + 1 ||
        y > console.winY2 - console.winY1 + 1)
        return;
    // With the window's left edge at column 11, x = 1 gives 11 + 1 - 1 = 11. Positions outside the
    // window were ignored above.
    console.screen.cursorX = static_cast<std::uint8_t>(console.winX1 + x - 1);
    console.screen.cursorY = static_cast<std::uint8_t>(console.winY1 + y - 1);
}

int whereX() {
    return console.screen.cursorX - console.winX1 + 1;
}
int whereY() {
    return console.screen.cursorY - console.winY1 + 1;
}

// Only 7 and 8 act as controls; other bytes, 10 and 13 among them, are stored as characters.
// Backspace moves without erasing and stops at the window's left edge.
void writeChar(std::uint8_t c) {
    checkInterrupts();
    if (c == 7) {
        if (console.device.bell) console.device.bell(console.device.self);
        return;
    }
    if (c == 8) {
        if (console.screen.cursorX > console.winX1) --console.screen.cursorX;
        return;
    }
    cellChar(console.screen.cells, console.screen.cursorX, console.screen.cursorY) = c;
    cellAttr(console.screen.cells, console.screen.cursorX, console.screen.cursorY) =
        console.textAttr;
    // The wrap happens as soon as the last column is filled, not at the next character. A
    // writeLine of exactly the window's width therefore moves down twice and leaves an empty row.
    if (console.screen.cursorX < console.winX2)
        ++console.screen.cursorX;
    else
        newLine();
}

void writeText(std::span<const std::uint8_t> text) {
    for (std::uint8_t c : text)
        writeChar(c);
}

void writeRepeated(std::uint8_t c, int count) {
    for (int i = 0; i < count; ++i)
        writeChar(c);
}

void writeText(std::string_view text) {
    writeText({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void writeLine(std::span<const std::uint8_t> text) {
    writeText(text);
    if (console.device.plainLine) console.device.plainLine(console.device.self, text);
    newLine();
}

void writeLine(std::string_view text) {
    writeLine({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void setTextColor(int color) {
    // Keeps the background but clears bit 7, which setTextBackground preserves. Colour 4 over 0x1F
    // gives 0x14.
    console.textAttr = static_cast<std::uint8_t>((console.textAttr & 0x70) | (color & 0x0F));
}

void setTextBackground(int color) {
    console.textAttr = static_cast<std::uint8_t>((console.textAttr & 0x8F) | ((color & 0x07) << 4));
}

namespace {

// A wait that ended without a key: a break, or the line gone.
[[noreturn]] void endAtKeyWait(KeyWait got) {
    checkInterrupts(); // a termination signal ends the program by its own rules
    // A plain break counts as the user's leave, so nothing is kept; a break with breakKeepsWork
    // set, or a lost line, goes through the keeping.
    if (got == KeyWait::Break && !console.line.breakKeepsWork) endProgram(255);
    endWithoutLeave(got == KeyWait::Break ? LineEnd::Interrupted : LineEnd::HungUp);
}

} // namespace

// Each turn checks signals and limits before showing the screen and waiting. The wait is bounded
// by the next moment a limit needs attention, and a timeout just starts another turn.
KeyEvent readKey() {
    for (;;) {
        checkInterrupts();
        const long long now = clockOf(console.device);
        const LimitCheck limit = checkLimits(console.line.watch, now);
        if (limit.step == LimitStep::End)
            endWithoutLeave(limit.which == LimitKind::Idle ? LineEnd::Idle : LineEnd::TimeUp);
        const LineWatch& w = console.line.watch;
        if (limit.step == LimitStep::Warn) {
            // Recorded before the loop restarts, so the next check of the limits already knows of
            // this warning.
            markWarned(console.line.watch, limit.which);
            // The time limit's warning is said below, and again after.
            if (console.line.limitNear && limit.which == LimitKind::Idle)
                console.line.limitNear(limit.which, w.lastKeyMs + w.idleMs - now);
            continue;
        }
        // The last minute: said again at each key asked for, and every 10 s.
        int waitMs = limit.waitMs;
        if (w.warnedEnd && w.endsAtMs >= 0 && console.line.limitNear &&
            w.endsAtMs - now <= kLimitWarningMs) {
            console.line.limitNear(LimitKind::TimeLeft, w.endsAtMs - now);
            // A negative wait means no timeout and would win the min, so it is replaced outright.
            // Otherwise the shorter applies: 45,000 becomes 10,000, while 4,000 stays.
            waitMs = waitMs < 0 ? kLastMinuteRepeatMs : std::min(waitMs, kLastMinuteRepeatMs);
        }
        if (console.device.present) console.device.present(console.device.self, console.screen);
        KeyEvent key;
        // A device without a keyboard counts as a break, which ends the program instead of looping
        // for ever.
        const KeyWait got = console.device.readKey
                                ? console.device.readKey(console.device.self, key, waitMs)
                                : KeyWait::Break;
        if (got == KeyWait::Key) {
            // The clock is read anew: now dates from before the wait, and the idle time would
            // start too early.
            noteKey(console.line.watch, clockOf(console.device));
            return key;
        }
        if (got != KeyWait::TimedOut) endAtKeyWait(got);
    }
}

// Does not check the session's limits, yet a key that arrives still restarts the idle time.
bool readKeyWithin(int ms, KeyEvent& key) {
    checkInterrupts();
    if (console.device.present) console.device.present(console.device.self, console.screen);
    const KeyWait got = console.device.readKey
                            ? console.device.readKey(console.device.self, key, ms)
                            : KeyWait::Break;
    if (got == KeyWait::TimedOut) return false;
    if (got != KeyWait::Key) endAtKeyWait(got);
    noteKey(console.line.watch, clockOf(console.device));
    return true;
}

void beep() {
    writeChar(7);
}

void setCursorShape(std::uint8_t start, std::uint8_t end) {
    console.screen.cursor = {start, end};
}

void hideCursor() {
    // Bit 5 of the start line is the PC hardware's cursor-off bit.
    setCursorShape(0x20, 0);
}

void scrollWindowUp(int x1, int y1, int x2, int y2, int lines, std::uint8_t attr) {
    if (!validRect(x1, y1, x2, y2) || lines <= 0) return;
    const int height = y2 - y1 + 1;
    // More lines than the rectangle has rows just blanks it all.
    const int n = std::min(lines, height);
    // Top down, so each row is read before it is overwritten. Scrolling rows 1-25 by 3 moves 4-25
    // to 1-22 and blanks 23-25.
    for (int y = y1; y <= y2 - n; ++y)
        copyRow(y + n, y, x1, x2);
    for (int y = y2 - n + 1; y <= y2; ++y)
        fillRow(y, x1, x2, attr);
}

void scrollWindowDown(int x1, int y1, int x2, int y2, int lines, std::uint8_t attr) {
    if (!validRect(x1, y1, x2, y2) || lines <= 0) return;
    const int height = y2 - y1 + 1;
    const int n = std::min(lines, height);
    // Bottom up, for the same reason in the other direction; top down would repeat the first rows
    // all the way down.
    for (int y = y2; y >= y1 + n; --y)
        copyRow(y - n, y, x1, x2);
    for (int y = y1; y < y1 + n; ++y)
        fillRow(y, x1, x2, attr);
}

// A terminal always shows colours; there is no monochrome adapter to ask.
bool isColorAdapter() {
    return true;
}
