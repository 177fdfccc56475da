// The Windows console as a device. Its cells carry the PC's attribute byte
// as they are, and its key events the keyboard's scan codes, so there is
// nothing to render: a frame is the rows that changed, written as cells,
// and a key is its event translated. The screen is a buffer of our own,
// made active while the editor runs, so that the user's console comes back
// as it was however the program ends.
#include "console/terminal_device.h"
#include "console/windows/console_events.h"
#include "console/windows/console_write.h"

#include "base/cp437.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/terminal_profile.h"
#include "console/text_console.h"
#include "console/windows_keys.h"

#include <array>
#include <csignal>
#include <deque>
#include <string>
#include <windows.h>

namespace {

constexpr int kCells = kScreenColumns * kScreenRows;
constexpr DWORD kSizeCheckMs = 250; // where no resize event comes (wine), the size is looked at

struct WindowsConsole {
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE out = INVALID_HANDLE_VALUE; // standard output, as found
    HANDLE screen = nullptr;           // ours while the editor runs
    HANDLE wake = nullptr;             // set by the control handler
    bool inIsConsole = false, outIsConsole = false;
    DWORD inMode = 0;
    std::array<CHAR_INFO, kCells> shown{};
    bool shownKnown = false;
    bool notice = false; // the window is too small: the notice stands
    int columns = kScreenColumns, rows = kScreenRows;
    ScreenFrame lastFrame;
    bool framePending = false;
    std::deque<KeyEvent> keys;
    bool ended = false;
    KeyDecoder decoder; // for input that is no console (a pipe)
    TerminalProfile profile;
};

WindowsConsole& consoleOf(void* self) {
    return *static_cast<WindowsConsole*>(self);
}

// Windows hands a crash's filter no context of ours.
WindowsConsole* crashed = nullptr;

CHAR_INFO cellOf(const TextMemory& m, int i) {
    CHAR_INFO c{};
    c.Char.UnicodeChar = static_cast<WCHAR>(cp437ToUnicode(m[i * 2]));
    c.Attributes = m[i * 2 + 1]; // the console's attribute byte is the PC's
    return c;
}

bool sameCell(const CHAR_INFO& a, const CHAR_INFO& b) {
    return a.Char.UnicodeChar == b.Char.UnicodeChar && a.Attributes == b.Attributes;
}

void querySize(WindowsConsole& win) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(win.screen, &info)) return;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (columns != win.columns || rows != win.rows) {
        win.columns = columns;
        win.rows = rows;
        win.shownKnown = false;
        win.notice = false;
        win.framePending = true;
    }
}

bool tooSmall(const WindowsConsole& win) {
    return win.columns < kScreenColumns || win.rows < kMinimumRows;
}

void writeRows(const WindowsConsole& win, const std::array<CHAR_INFO, kCells>& cells, int first,
               int last) {
    SMALL_RECT region{0, static_cast<SHORT>(first), kScreenColumns - 1, static_cast<SHORT>(last)};
    WriteConsoleOutputW(win.screen, cells.data() + first * kScreenColumns,
                        COORD{kScreenColumns, static_cast<SHORT>(last - first + 1)}, COORD{0, 0},
                        &region);
}

void showNotice(WindowsConsole& win) {
    if (win.notice) return;
    std::array<CHAR_INFO, kCells> blank{};
    for (CHAR_INFO& c : blank) {
        c.Char.UnicodeChar = L' ';
        c.Attributes = 0x07;
    }
    const std::string text = kTooSmallNotice;
    for (std::size_t i = 0; i < text.size() && i < kScreenColumns; ++i)
        blank[i].Char.UnicodeChar = static_cast<WCHAR>(text[i]);
    writeRows(win, blank, 0, kScreenRows - 1);
    CONSOLE_CURSOR_INFO hidden{1, FALSE};
    SetConsoleCursorInfo(win.screen, &hidden);
    win.notice = true;
    win.shownKnown = false;
}

// One frame: the rows that differ from what the console shows, in one call.
void showFrame(WindowsConsole& win) {
    if (!win.framePending || !win.outIsConsole) return;
    win.framePending = false;
    if (tooSmall(win)) {
        showNotice(win);
        return;
    }
    win.notice = false;
    std::array<CHAR_INFO, kCells> cells;
    for (int i = 0; i < kCells; ++i)
        cells[i] = cellOf(win.lastFrame.cells, i);
    int first = -1, last = -1;
    for (int y = 0; y < kScreenRows; ++y)
        for (int x = 0; x < kScreenColumns; ++x) {
            const int i = y * kScreenColumns + x;
            if (win.shownKnown && sameCell(cells[i], win.shown[i])) continue;
            if (first < 0) first = y;
            last = y;
            break;
        }
    if (first >= 0) writeRows(win, cells, first, last);
    win.shown = cells;
    win.shownKnown = true;
    const CursorShape shape = win.lastFrame.cursor;
    CONSOLE_CURSOR_INFO cursor{};
    // The console sizes the cursor in percent of the cell: lines 12-13 of
    // 16 are the thin underline, 8-13 the half block.
    const int lines = shape.end >= shape.start ? shape.end - shape.start + 1 : 2;
    cursor.dwSize = static_cast<DWORD>(lines * 100 / 16);
    cursor.bVisible = cursorHidden(shape) ? FALSE : TRUE;
    SetConsoleCursorInfo(win.screen, &cursor);
    SetConsoleCursorPosition(win.screen, COORD{static_cast<SHORT>(win.lastFrame.cursorX - 1),
                                               static_cast<SHORT>(win.lastFrame.cursorY - 1)});
}

// What the console has for us now, without waiting.
void takeEvents(WindowsConsole& win) {
    DWORD count = 0;
    while (GetNumberOfConsoleInputEvents(win.in, &count) && count > 0) {
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (!ReadConsoleInputW(win.in, records, 64, &got)) {
            win.ended = true;
            return;
        }
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& r = records[i];
            if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) querySize(win);
            if (r.EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
            const WindowsKeyEvent e{k.bKeyDown != FALSE, k.wVirtualKeyCode, k.wVirtualScanCode,
                                    static_cast<char16_t>(k.uChar.UnicodeChar),
                                    static_cast<std::uint32_t>(k.dwControlKeyState)};
            if (const auto key = pcKeyOf(e))
                for (WORD n = 0; n < (k.wRepeatCount > 0 ? k.wRepeatCount : 1); ++n)
                    win.keys.push_back(*key);
        }
    }
}

// Input that is no console: bytes, decoded as a terminal's.
void readBytes(WindowsConsole& win) {
    std::uint8_t buf[256];
    DWORD got = 0;
    if (!ReadFile(win.in, buf, sizeof buf, &got, nullptr) || got == 0) {
        win.ended = true;
        std::vector<KeyEvent> rest;
        expireKeys(win.decoder, rest);
        win.keys.insert(win.keys.end(), rest.begin(), rest.end());
        return;
    }
    std::vector<KeyEvent> decoded;
    decodeKeys(win.decoder, buf, got, decoded);
    win.keys.insert(win.keys.end(), decoded.begin(), decoded.end());
}

// Waits up to ms (INFINITE: without end) for keys.
KeyWait waitForKeys(WindowsConsole& win, DWORD ms) {
    const ULONGLONG until = ms == INFINITE ? 0 : GetTickCount64() + ms;
    while (win.keys.empty()) {
        if (pendingInterrupt != 0) return KeyWait::Break;
        if (win.ended) return KeyWait::LineLost;
        querySize(win);
        showFrame(win);
        if (!win.inIsConsole) {
            readBytes(win);
            continue;
        }
        DWORD step = kSizeCheckMs;
        if (ms != INFINITE) {
            const ULONGLONG now = GetTickCount64();
            if (now >= until) return KeyWait::TimedOut;
            step = static_cast<DWORD>(std::min<ULONGLONG>(until - now, kSizeCheckMs));
        }
        const HANDLE handles[2] = {win.in, win.wake};
        const DWORD r = WaitForMultipleObjects(2, handles, FALSE, step);
        if (r == WAIT_OBJECT_0) takeEvents(win);
        if (r == WAIT_FAILED) win.ended = true;
    }
    return KeyWait::Key;
}

bool inputWaiting(WindowsConsole& win) {
    if (!win.keys.empty()) return true;
    if (!win.inIsConsole) return false;
    takeEvents(win);
    return !win.keys.empty();
}

void present(void* self, const ScreenFrame& frame) {
    WindowsConsole& win = consoleOf(self);
    win.lastFrame = frame;
    win.framePending = true;
    if (!inputWaiting(win)) showFrame(win);
}

KeyWait readKey(void* self, KeyEvent& key, int timeoutMs) {
    WindowsConsole& win = consoleOf(self);
    for (;;) {
        if (win.keys.empty()) {
            const KeyWait got =
                waitForKeys(win, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
            if (got != KeyWait::Key) return got;
        }
        key = win.keys.front();
        win.keys.pop_front();
        if (key.charCode == kBreakChar) return KeyWait::Break;
        if (key.charCode == kSuspendChar) continue;      // no job control to go to
        if (win.outIsConsole && tooSmall(win)) continue; // no key acts unseen
        return KeyWait::Key;
    }
}

long long nowMs(void*) {
    return static_cast<long long>(GetTickCount64());
}

// Beep, from kernel32: a console program that loads user32 gets no logoff
// or shutdown events.
void bell(void* self) {
    const WindowsConsole& win = consoleOf(self);
    if (win.outIsConsole) Beep(800, 120);
}

void writeOut(const WindowsConsole& win, const std::string& bytes) {
    DWORD written = 0;
    if (win.outIsConsole) {
        writeToConsole(win.out, bytes); // the line is UTF-8 by its profile
    } else {
        WriteFile(win.out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

void plainLine(void* self, std::span<const std::uint8_t> text) {
    const WindowsConsole& win = consoleOf(self);
    if (win.outIsConsole) return;
    writeOut(win, lineForTerminal(win.profile, text) + "\n");
}

bool busyWait(void* self, int ms) {
    WindowsConsole& win = consoleOf(self);
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(ms);
    for (;;) {
        for (const KeyEvent& k : win.keys)
            if (k.charCode == kBreakChar) return false;
        if (pendingInterrupt != 0 || win.ended) return !win.ended && pendingInterrupt == 0;
        const ULONGLONG now = GetTickCount64();
        if (now >= until) return true;
        showFrame(win);
        if (!win.inIsConsole) return true; // a pipe is not waited on while busy
        const HANDLE handles[2] = {win.in, win.wake};
        if (WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(until - now)) ==
            WAIT_OBJECT_0)
            takeEvents(win);
    }
}

void putBack(WindowsConsole& win) {
    if (win.screen != nullptr) {
        SetConsoleActiveScreenBuffer(win.out);
        CloseHandle(win.screen);
        win.screen = nullptr;
    }
    if (win.inIsConsole) SetConsoleMode(win.in, win.inMode);
}

void lineAfterScreen(void* self, std::span<const std::uint8_t> text) {
    const WindowsConsole& win = consoleOf(self);
    writeOut(win, lineForTerminal(win.profile, text) + "\n");
}

void finish(void* self, const ScreenFrame& frame, int) {
    WindowsConsole& win = consoleOf(self);
    win.lastFrame = frame;
    win.framePending = true;
    showFrame(win);
    putBack(win);
}

// A crash puts the user's screen back before Windows reports it.
LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
    if (crashed != nullptr) putBack(*crashed);
    return EXCEPTION_CONTINUE_SEARCH;
}

Device consoleDevice(WindowsConsole& win) {
    return {
        .self = &win,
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

} // namespace

// The console cannot be asked what it takes: the environment says.
const bool kTerminalCanProbe = false;

Device openTerminalDevice(Terminal&, const LineChoice& choice) {
    // The console's state, made here for the rest of the run: every call on
    // the device is handed it.
    static WindowsConsole win;
    win.profile = choice.profile;
    win.decoder.profile = win.profile;
    win.in = GetStdHandle(STD_INPUT_HANDLE);
    win.out = GetStdHandle(STD_OUTPUT_HANDLE);
    win.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD mode = 0;
    win.inIsConsole = GetConsoleMode(win.in, &win.inMode) != 0;
    win.outIsConsole = GetConsoleMode(win.out, &mode) != 0;
    if (win.inIsConsole)
        // Keys as events, Ctrl-C among them; resizes reported.
        SetConsoleMode(win.in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    watchConsoleEvents(win.wake);
    crashed = &win;
    SetUnhandledExceptionFilter(onCrash);
    if (win.outIsConsole) {
        win.screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (win.screen == INVALID_HANDLE_VALUE || !SetConsoleActiveScreenBuffer(win.screen)) {
            win.screen = nullptr;
            win.outIsConsole = false;
        } else {
            win.columns = win.rows = 0;
            querySize(win);
        }
    }
    return consoleDevice(win);
}
