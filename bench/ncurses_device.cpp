/*
 * Shows text-console frames through ncurses and turns ncurses input back into the console's key
 * events. openNcursesDevice sets up the screen and a fixed table of colour pairs, then returns a
 * Device holding the callbacks. The present callback compares each frame with the last one kept in
 * file-level state, so one device can be open at a time. The finish callback draws a last frame
 * and releases the screen, after which the other callbacks must not run.
 */
#include "ncurses_device.h"

#include "base/cp437.h"
#include "console/key_decoder.h"

#include <clocale>
#include <ncursesw/curses.h>

namespace {

SCREEN* cursesScreen = nullptr;
constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// -1 matches no real visibility (0 to 2), so the first frame always sets the cursor.
int lastVisibility = -1;
TextMemory lastCells{};
bool haveLast = false;

// Blink (bit 7) is dropped, and 1 is added because ncurses reserves pair 0: 0x1F gives pair 32.
short pairFor(std::uint8_t attr) {
    return static_cast<short>((attr & 0x7F) + 1);
}

void present(void*, const ScreenFrame& f) {
    for (int y = 1; y <= kScreenRows; ++y) {
        for (int x = 1; x <= kScreenColumns; ++x) {
            const std::uint8_t c = cellChar(f.cells, x, y);
            const std::uint8_t a = cellAttr(f.cells, x, y);
            // Only the cells that changed are handed over, as a careful
            // ncurses program would; doupdate works out the rest.
            if (haveLast && c == cellChar(lastCells, x, y) && a == cellAttr(lastCells, x, y))
                continue;
            wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode(c)), 0};
            cchar_t cell;
            setcchar(&cell, glyph, (a & 0x80) ? A_BLINK : A_NORMAL, pairFor(a), nullptr);
            mvadd_wch(y - 1, x - 1, &cell);
        }
    }
    lastCells = f.cells;
    haveLast = true;
    int visibility = 0;
    // An end minus start of 3 or more asks for the very visible cursor; 6 to 7 gives the normal
    // one.
    if (!cursorHidden(f.cursor)) visibility = f.cursor.end - f.cursor.start >= 3 ? 2 : 1;
    if (visibility != lastVisibility) curs_set(visibility);
    lastVisibility = visibility;
    // Comes after the cell loop because mvadd_wch moves the cursor too.
    move(f.cursorY - 1, f.cursorX - 1);
    wnoutrefresh(stdscr);
    doupdate();
}

// Keys without a character are reported as 0 plus a PC scan code. Unmapped keys and characters are
// skipped and the wait goes on; false means a read error or the break character.
bool readKey(void*, KeyEvent& key) {
    for (;;) {
        wint_t ch = 0;
        const int kind = get_wch(&ch);
        if (kind == ERR) return false;
        if (kind == KEY_CODE_YES) {
            switch (ch) {
            case KEY_UP: key = {0, 72}; return true;
            case KEY_DOWN: key = {0, 80}; return true;
            case KEY_LEFT: key = {0, 75}; return true;
            case KEY_RIGHT: key = {0, 77}; return true;
            case KEY_HOME: key = {0, 71}; return true;
            case KEY_END: key = {0, 79}; return true;
            case KEY_PPAGE: key = {0, 73}; return true;
            case KEY_NPAGE: key = {0, 81}; return true;
            case KEY_IC: key = {0, 82}; return true;
            case KEY_DC: key = {0, 83}; return true;
            case KEY_BACKSPACE: key = {8, 0}; return true;
            case KEY_ENTER: key = {13, 0}; return true;
            default: continue;
            }
        }
        if (ch == kBreakChar) return false;
        if (ch == 27) {
            key = {27, 0};
            return true;
        }
        if (ch == 13 || ch == 10) {
            key = {13, 0};
            return true;
        }
        if (ch == 127 || ch == 8) {
            key = {8, 0};
            return true;
        }
        const auto byte = unicodeToCp437(static_cast<char32_t>(ch));
        if (byte && *byte >= 32) {
            key = {*byte, 0};
            return true;
        }
    }
}

void bell(void*) {
    beep();
}

void finish(void*, const ScreenFrame& frame, int) {
    present(nullptr, frame);
    curs_set(1);
    endwin();
    delscreen(cursesScreen);
    cursesScreen = nullptr;
}

} // namespace

Device openNcursesDevice(FILE* out, FILE* in) {
    // Must precede newterm, since ncurses takes its character encoding from the locale.
    std::setlocale(LC_ALL, "");
    cursesScreen = newterm(nullptr, out, in);
    set_term(cursesScreen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    start_color();
    for (int a = 0; a < 128; ++a) {
        const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
        short f = kAnsi[fg & 7];
        // Bright colours are numbers 8 to 15. With fewer than 16 colours, attributes 0x0F and 0x07
        // look the same.
        if (fg >= 8 && COLORS >= 16) f = static_cast<short>(f + 8);
        init_pair(static_cast<short>(a + 1), f, kAnsi[bg]);
    }
    lastVisibility = -1;
    haveLast = false;
    Device d;
    d.present = present;
    d.readKey = readKey;
    d.bell = bell;
    d.finish = finish;
    return d;
}
