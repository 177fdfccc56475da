#include "console/renderer.h"

#include "console/cp437.h"

#include <string_view>

namespace {

// PC colour numbers in the ANSI order of SGR colours.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendNumber(int n, std::string& out) {
    out += std::to_string(n);
}

// A blank looks the same whatever its foreground and blink, so blanks
// compare by background alone and cost no colour change for the rest.
struct Cell {
    std::uint8_t ch;
    std::uint8_t attr;
};

bool isBlank(std::uint8_t c) {
    return c == ' ' || c == 0;
}

Cell visual(std::uint8_t c, std::uint8_t attr) {
    if (isBlank(c)) return {' ', static_cast<std::uint8_t>(attr & 0x70)};
    return {c, attr};
}

bool sameLook(Cell shown, int currentAttr) {
    return isBlank(shown.ch) ? currentAttr >= 0 && (currentAttr & 0x70) == shown.attr
                             : currentAttr == shown.attr;
}

int glyphBytes(std::uint8_t c) {
    char buf[4];
    return appendUtf8(cp437ToUnicode(c), buf);
}

void appendGlyph(std::uint8_t c, std::string& out) {
    char buf[4];
    out.append(buf, static_cast<std::size_t>(appendUtf8(cp437ToUnicode(c), buf)));
}

int digits(int n) {
    return n >= 10 ? 2 : 1;
}

// The shortest way from the known cursor position to (x, y), 1-based.
void moveCursor(TerminalScreen& s, int x, int y, std::string& out) {
    if (s.cursorX == x && s.cursorY == y) return;
    std::string best = "\x1b[";
    appendNumber(y, best);
    if (x != 1) {
        best += ';';
        appendNumber(x, best);
    }
    best += 'H';
    auto consider = [&](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (s.cursorX > 0 && s.cursorY == y) {
        if (x == 1) consider("\r");
        const int d = x - s.cursorX;
        const int n = d > 0 ? d : -d;
        std::string rel = "\x1b[";
        if (n != 1) appendNumber(n, rel);
        rel += d > 0 ? 'C' : 'D';
        consider(rel);
    }
    if (s.cursorX > 0 && s.cursorY > 0 && y == s.cursorY + 1 && x == 1 && s.cursorY < s.rows)
        consider("\r\n");
    out += best;
    s.cursorX = x;
    s.cursorY = y;
}

void setAttribute(TerminalScreen& s, int attr, std::string& out) {
    if (s.attr == attr) return;
    appendAttribute(s.attr, attr, out);
    s.attr = attr;
}

// Which row of the text memory terminal row y shows. On a 24-row terminal
// row 25 is not shown, except that a message written there takes the place
// of row 24 while it stands.
int sourceRow(const ScreenFrame& f, int rows, int y) {
    if (rows >= kScreenRows || y != kMinimumRows) return y;
    for (int x = 1; x <= kScreenColumns; ++x) {
        const std::uint8_t c = cellChar(f.cells, x, kScreenRows);
        if (!isBlank(c) || (cellAttr(f.cells, x, kScreenRows) & 0x70) != 0) return kScreenRows;
    }
    return y;
}

void renderNotice(TerminalScreen& s, std::string& out) {
    if (s.notice) return;
    out += "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    out += kTooSmallNotice;
    s = TerminalScreen{false, true, s.columns, s.rows, {}, -1, 0, 0, 0};
}

void repaintAll(TerminalScreen& s, std::string& out) {
    // Clearing in light grey on black leaves the terminal showing a blank
    // PC screen; from there only the cells that differ are drawn.
    s.attr = -1;
    setAttribute(s, 0x07, out);
    out += "\x1b[H\x1b[2J";
    for (int i = 0; i < kTextMemorySize; i += 2) {
        s.cells[i] = ' ';
        s.cells[i + 1] = 0x00;
    }
    s.cursorX = 1;
    s.cursorY = 1;
    s.cursorMode = -1; // the terminal may have been used by others meanwhile
    s.known = true;
    s.notice = false;
}

void renderRow(TerminalScreen& s, const ScreenFrame& f, int y, std::string& out) {
    const int src = sourceRow(f, s.rows, y);
    Cell next[kScreenColumns];
    bool changed[kScreenColumns];
    int last = -1;
    for (int x = 1; x <= kScreenColumns; ++x) {
        next[x - 1] = visual(cellChar(f.cells, x, src), cellAttr(f.cells, x, src));
        const Cell old{cellChar(s.cells, x, y), cellAttr(s.cells, x, y)};
        changed[x - 1] = old.ch != next[x - 1].ch || old.attr != next[x - 1].attr;
        if (changed[x - 1]) last = x;
    }
    int x = 1;
    while (x <= last) {
        if (!changed[x - 1]) {
            ++x;
            continue;
        }
        moveCursor(s, x, y, out);
        // Write this run of changed cells, and carry on through a short gap
        // of unchanged ones when writing them again is cheaper than a jump.
        while (x <= last) {
            if (!changed[x - 1]) {
                int gapEnd = x;
                int cost = 0;
                bool cheap = true;
                while (gapEnd <= last && !changed[gapEnd - 1]) {
                    const Cell c = next[gapEnd - 1];
                    if (!sameLook(c, s.attr)) cheap = false;
                    cost += glyphBytes(c.ch);
                    ++gapEnd;
                }
                const int gap = gapEnd - x;
                const int jump = 3 + (gap == 1 ? 0 : digits(gap));
                if (gapEnd > last || !cheap || cost > jump) break;
            }
            const Cell c = next[x - 1];
            if (!(isBlank(c.ch) && sameLook(c, s.attr))) setAttribute(s, c.attr, out);
            appendGlyph(c.ch, out);
            cellChar(s.cells, x, y) = c.ch;
            cellAttr(s.cells, x, y) = c.attr;
            // With autowrap off the cursor sticks in the last column; where
            // the next write lands there is up to the terminal, so forget it.
            s.cursorX = x < kScreenColumns ? x + 1 : 0;
            ++x;
        }
    }
}

void renderCursor(TerminalScreen& s, const ScreenFrame& f, int visibleRows, std::string& out) {
    int mode = 0;
    if (!cursorHidden(f.cursor) && f.cursorY <= visibleRows)
        mode = (f.cursor.end - f.cursor.start >= 3) ? 2 : 1;
    if (mode != 0) {
        moveCursor(s, f.cursorX, f.cursorY, out);
        if (s.cursorMode != mode) {
            out += mode == 2 ? "\x1b[1 q" : "\x1b[3 q";
            if (s.cursorMode <= 0) out += "\x1b[?25h";
        }
    } else if (s.cursorMode != 0) {
        out += "\x1b[?25l";
    }
    s.cursorMode = mode;
}

} // namespace

void appendAttribute(int from, int to, std::string& out) {
    const int fg = to & 0x0F, bg = (to >> 4) & 0x07;
    const bool blink = (to & 0x80) != 0;
    std::string params;
    auto add = [&](int n) {
        if (!params.empty()) params += ';';
        appendNumber(n, params);
    };
    if (from < 0) add(0);
    if (from < 0 || (from & 0x0F) != fg)
        add(fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8]);
    if (from < 0 || ((from >> 4) & 0x07) != bg) add(40 + kAnsiColour[bg]);
    if (from < 0 ? blink : ((from & 0x80) != 0) != blink) add(blink ? 5 : 25);
    if (params.empty()) return;
    out += "\x1b[";
    out += params;
    out += 'm';
}

void renderFrame(TerminalScreen& s, const ScreenFrame& f, std::string& out) {
    if (s.columns < kScreenColumns || s.rows < kMinimumRows) {
        renderNotice(s, out);
        return;
    }
    if (!s.known) repaintAll(s, out);
    const int visibleRows = s.rows >= kScreenRows ? kScreenRows : kMinimumRows;
    for (int y = 1; y <= visibleRows; ++y)
        renderRow(s, f, y, out);
    renderCursor(s, f, visibleRows, out);
}
