#include "console/renderer.h"

#include "base/cp437.h"
#include "base/text.h"

#include <algorithm>
#include <array>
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
    bool operator==(const Cell&) const = default;
};

using Rows = std::array<Cell, kScreenColumns * kScreenRows>;

bool isBlank(std::uint8_t c) {
    return c == ' ' || c == 0;
}

Cell visual(std::uint8_t c, std::uint8_t attr) {
    if (isBlank(c)) return {' ', static_cast<std::uint8_t>(attr & 0x70)};
    return {c, attr};
}

Cell& cellOf(Rows& r, int x, int y) {
    return r[(y - 1) * kScreenColumns + (x - 1)];
}
Cell cellOf(const Rows& r, int x, int y) {
    return r[(y - 1) * kScreenColumns + (x - 1)];
}

Cell shownCell(const TerminalScreen& s, int x, int y) {
    return {cellChar(s.cells, x, y), cellAttr(s.cells, x, y)};
}

void setShown(TerminalScreen& s, int x, int y, Cell c) {
    cellChar(s.cells, x, y) = c.ch;
    cellAttr(s.cells, x, y) = c.attr;
}

bool sameLook(Cell c, int currentAttr) {
    return isBlank(c.ch) ? currentAttr >= 0 && (currentAttr & 0x70) == c.attr
                         : currentAttr == c.attr;
}

bool isControl(std::uint8_t c) {
    return c < 0x20 || c == 0x7F;
}

int glyphBytes(const TerminalProfile& p, std::uint8_t c) {
    if (p.asciiLines && c >= 0xB0 && c <= 0xDF) return 1;
    if (p.cp437) return p.doorway && isControl(c) ? 2 : 1;
    char buf[4];
    return appendUtf8(cp437ToUnicode(c), buf);
}

// The code page's line-drawing and shade glyphs (0xB0-0xDF) in plain ASCII.
char asciiLine(std::uint8_t c) {
    if (c == 0xC4) return '-';
    if (c == 0xCD) return '=';
    if (c == 0xB3 || c == 0xBA) return '|';
    if ((c >= 0xB0 && c <= 0xB2) || c >= 0xDB) return '#';
    return '+';
}

// A terminal that speaks the code page takes each byte as it is, but a
// control byte only as a DoorWay pair; where there is none, a '?' stands in.
void appendGlyph(const TerminalProfile& p, std::uint8_t c, std::string& out) {
    if (p.asciiLines && c >= 0xB0 && c <= 0xDF) {
        out += asciiLine(c);
        return;
    }
    if (p.cp437) {
        if (!isControl(c)) {
            out += static_cast<char>(c);
        } else if (p.doorway) {
            out += '\0';
            out += static_cast<char>(c);
        } else {
            out += '?';
        }
        return;
    }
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
    // A line feed only where it cannot scroll: never from row 24 on, which
    // is the last row of a window the size may not be known of.
    if (s.cursorX > 0 && s.cursorY > 0 && y == s.cursorY + 1 && x == 1 && s.cursorY < s.rows &&
        y <= kMinimumRows)
        consider("\r\n");
    out += best;
    s.cursorX = x;
    s.cursorY = y;
}

void setAttribute(TerminalScreen& s, int attr, std::string& out) {
    if (s.attr == attr) return;
    appendAttribute(s.attr, attr, out, s.profile.ansiBbs);
    s.attr = attr;
}

// Erasing takes the current background; make it bg, keeping the rest.
void setBackground(TerminalScreen& s, int bg, std::string& out) {
    if (s.attr >= 0 && (s.attr & 0x70) == bg) return;
    setAttribute(s, (s.attr >= 0 ? (s.attr & 0x8F) : 0x07) | bg, out);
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
    const int columns = s.columns, rows = s.rows;
    const TerminalProfile profile = s.profile;
    s = TerminalScreen{};
    s.profile = profile;
    s.columns = columns;
    s.rows = rows;
    s.notice = true;
    s.cursorVisible = 0;
}

void blankShown(TerminalScreen& s, int bg) {
    for (int i = 0; i < kTextMemorySize; i += 2) {
        s.cells[i] = ' ';
        s.cells[i + 1] = static_cast<std::uint8_t>(bg);
    }
}

void repaintAll(TerminalScreen& s, std::string& out) {
    // Clearing in light grey on black leaves the terminal showing a blank
    // PC screen; from there only the cells that differ are drawn. The
    // editor's usual cursor shape goes along, so that showing the cursor
    // later costs no more than showing it.
    s.attr = -1;
    setAttribute(s, 0x07, out);
    out += "\x1b[H\x1b[2J";
    // A BBS terminal gets the cursor shape when the cursor first shows, so
    // that the first frame is plain ANSI art that any BBS renderer reads.
    if (s.profile.cursorShapes && !s.profile.ansiBbs) out += "\x1b[3 q";
    blankShown(s, 0x00);
    s.cursorX = 1;
    s.cursorY = 1;
    s.cursorShape = s.profile.ansiBbs ? -1 : 1;
    s.cursorVisible = -1; // the terminal may have been used by others meanwhile
    s.known = true;
    s.notice = false;
}

bool sameRow(const TerminalScreen& s, const Rows& want, int wantRow, int shownRow) {
    for (int x = 1; x <= kScreenColumns; ++x)
        if (!(cellOf(want, x, wantRow) == shownCell(s, x, shownRow))) return false;
    return true;
}

// When a band of rows moved up or down by one, as the list does when it
// scrolls, the terminal moves them itself inside a scroll region; only the
// row that comes in is drawn afterwards.
void scrollIfShifted(TerminalScreen& s, const Rows& want, int rows, std::string& out) {
    int bestTop = 0, bestBottom = 0, bestGain = 2; // fewer rows are cheaper drawn
    bool bestUp = true;
    for (bool up : {true, false}) {
        int runStart = 0, gain = 0;
        for (int y = 1; y <= rows + 1; ++y) {
            const int from = up ? y + 1 : y - 1;
            const bool shifted =
                y <= rows && from >= 1 && from <= rows && sameRow(s, want, y, from);
            if (shifted) {
                if (runStart == 0) runStart = y;
                gain += sameRow(s, want, y, y) ? 0 : 1;
                continue;
            }
            if (runStart != 0 && gain > bestGain) {
                bestGain = gain;
                bestUp = up;
                bestTop = up ? runStart : runStart - 1;
                bestBottom = up ? y : y - 1; // up: the row after the run comes in
            }
            runStart = 0;
            gain = 0;
        }
    }
    if (bestTop == 0) return;
    // The whole screen as the region again, named: a bare CSI r is read by
    // some screen models (a screen reader's among them) as "top 1, bottom
    // unchanged", after which every line end on the band's last row scrolls.
    const std::string wholeScreen = "\x1b[1;" + std::to_string(rows) + "r";
    const int incoming = bestUp ? bestBottom : bestTop;
    setBackground(s, cellOf(want, kScreenColumns, incoming).attr & 0x70, out);
    out += "\x1b[" + std::to_string(bestTop) + ";" + std::to_string(bestBottom) + "r";
    if (s.profile.ansiBbs) {
        // CTerm has no index; deleting or inserting a line at the band's top
        // moves the band inside the margins. DL is written with its count:
        // a bare CSI M may start ANSI music there.
        s.cursorX = s.cursorY = 0;
        moveCursor(s, 1, bestTop, out);
        out += bestUp ? "\x1b[1M" : "\x1b[1L";
        out += wholeScreen;
        s.cursorX = s.cursorY = 0; // where the margins leave the cursor is not assumed
    } else {
        s.cursorX = s.cursorY = 1; // setting the region homes the cursor
        moveCursor(s, 1, incoming, out);
        out += bestUp ? "\033D" : "\033M"; // index or reverse index: scroll the region
        out += wholeScreen;
        s.cursorX = s.cursorY = 1;
    }
    if (bestUp) {
        for (int y = bestTop; y < bestBottom; ++y)
            for (int x = 1; x <= kScreenColumns; ++x)
                setShown(s, x, y, shownCell(s, x, y + 1));
    } else {
        for (int y = bestBottom; y > bestTop; --y)
            for (int x = 1; x <= kScreenColumns; ++x)
                setShown(s, x, y, shownCell(s, x, y - 1));
    }
    for (int x = 1; x <= kScreenColumns; ++x)
        setShown(s, x, incoming, {' ', static_cast<std::uint8_t>(s.attr & 0x70)});
}

// A screen that is blank all over is one erase.
void clearIfBlank(TerminalScreen& s, const Rows& want, int rows, std::string& out) {
    const int bg = cellOf(want, 1, 1).attr;
    int changed = 0;
    for (int y = 1; y <= rows; ++y)
        for (int x = 1; x <= kScreenColumns; ++x) {
            const Cell c = cellOf(want, x, y);
            if (!isBlank(c.ch) || c.attr != bg) return;
            changed += shownCell(s, x, y) == c ? 0 : 1;
        }
    // The erase reaches the whole terminal: only black where it is larger.
    if (changed < 16 || (bg != 0 && (s.columns > kScreenColumns || s.rows > kScreenRows))) return;
    setBackground(s, bg, out);
    out += "\x1b[2J";
    blankShown(s, bg);
    if (s.profile.ansiBbs) s.cursorX = s.cursorY = 0; // ANSI.SYS homes the cursor, xterm not
}

// Whether the unchanged cells from x on, up to the next changed one, cost
// fewer bytes written again (in the colour already set) than a jump.
bool gapCheaperWritten(const TerminalScreen& s, const Rows& want, const bool* changed, int x,
                       int last, int y) {
    int gapEnd = x;
    int cost = 0;
    bool cheap = true;
    while (gapEnd <= last && !changed[gapEnd - 1]) {
        const Cell c = cellOf(want, gapEnd, y);
        if (!sameLook(c, s.attr)) cheap = false;
        cost += glyphBytes(s.profile, c.ch);
        ++gapEnd;
    }
    const int gap = gapEnd - x;
    const int jump = 3 + (gap == 1 ? 0 : digits(gap));
    return gapEnd <= last && cheap && cost <= jump;
}

// How many cells after x, up to column until, repeat x's cell, where REP
// writes them in fewer bytes; 0 otherwise.
int repeatCount(const TerminalScreen& s, const Rows& want, int x, int y, int until) {
    const Cell c = cellOf(want, x, y);
    if (!s.profile.repeat || isControl(c.ch)) return 0;
    int repeat = 0;
    while (x + repeat + 1 <= until && cellOf(want, x + repeat + 1, y) == c)
        ++repeat;
    return repeat <= 3 + digits(repeat) ? 0 : repeat;
}

void renderRow(TerminalScreen& s, const Rows& want, int y, std::string& out) {
    bool changed[kScreenColumns];
    int last = -1;
    for (int x = 1; x <= kScreenColumns; ++x) {
        changed[x - 1] = !(shownCell(s, x, y) == cellOf(want, x, y));
        if (changed[x - 1]) last = x;
    }
    if (last < 0) return;
    // From blankFrom on the row is blanks of one background, which one erase
    // to the end of the line draws; past column 80 only where that is black,
    // since a wider terminal shows those columns too.
    int blankFrom = kScreenColumns + 1;
    const Cell tail = cellOf(want, kScreenColumns, y);
    if (isBlank(tail.ch) && (tail.attr == 0 || s.columns == kScreenColumns))
        while (blankFrom > 1 && cellOf(want, blankFrom - 1, y) == tail)
            --blankFrom;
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
            if (x >= blankFrom) {
                int left = 0;
                for (int k = x; k <= last; ++k)
                    left += changed[k - 1];
                if (left > 3) {
                    setBackground(s, tail.attr, out);
                    out += "\x1b[K";
                    for (int k = x; k <= kScreenColumns; ++k)
                        setShown(s, k, y, tail);
                    return;
                }
            }
            if (!changed[x - 1] && !gapCheaperWritten(s, want, changed, x, last, y)) break;
            const Cell c = cellOf(want, x, y);
            if (isBlank(c.ch))
                setBackground(s, c.attr, out); // a blank's foreground does not show
            else
                setAttribute(s, c.attr, out);
            appendGlyph(s.profile, c.ch, out);
            setShown(s, x, y, c);
            // A run of the same cell (a frame line) in a few bytes, where the
            // terminal documents REP; the erase to the end of the line
            // stays the cheaper way for a blank tail.
            const int repeat = repeatCount(s, want, x, y, std::min(last, blankFrom - 1));
            if (repeat > 0) {
                out += "\x1b[";
                appendNumber(repeat, out);
                out += 'b';
                for (int k = 1; k <= repeat; ++k)
                    setShown(s, x + k, y, c);
            }
            // With autowrap off the cursor sticks in the last column; where
            // the next write lands there is up to the terminal, so forget it.
            s.cursorX = x + repeat < kScreenColumns ? x + repeat + 1 : 0;
            x += repeat + 1;
        }
    }
}

void renderCursor(TerminalScreen& s, const ScreenFrame& f, int visibleRows, std::string& out) {
    if (cursorHidden(f.cursor) || f.cursorY > visibleRows) {
        if (s.cursorVisible != 0) out += "\x1b[?25l";
        s.cursorVisible = 0;
        // Hidden, it still stands where the program put it: screen readers
        // read the line under it.
        if (f.cursorY <= visibleRows) moveCursor(s, f.cursorX, f.cursorY, out);
        return;
    }
    const int shape = (f.cursor.end - f.cursor.start >= 3) ? 2 : 1;
    moveCursor(s, f.cursorX, f.cursorY, out);
    // CTerm puts its own shape back when it shows the cursor: on a BBS
    // terminal the shape follows the showing.
    if (s.profile.ansiBbs && s.cursorVisible != 1) {
        out += "\x1b[?25h";
        s.cursorShape = -1;
        s.cursorVisible = 1;
    }
    if (s.profile.cursorShapes && s.cursorShape != shape)
        out += shape == 2 ? "\x1b[1 q" : "\x1b[3 q";
    if (s.cursorVisible != 1) out += "\x1b[?25h";
    s.cursorShape = shape;
    s.cursorVisible = 1;
}

} // namespace

void appendAttribute(int from, int to, std::string& out, bool ansiSys) {
    const int fg = to & 0x0F, bg = (to >> 4) & 0x07;
    const bool blink = (to & 0x80) != 0;
    // Bold and blink are left with a reset: ANSI art renderers, and the
    // ANSI.SYS of old, ignore SGR 22 and 25.
    if (ansiSys && from >= 0 && (((from & 8) && !(fg & 8)) || ((from & 0x80) && !blink))) from = -1;
    std::string params;
    auto add = [&](int n) {
        if (!params.empty()) params += ';';
        appendNumber(n, params);
    };
    if (from < 0) add(0);
    if (ansiSys) {
        const bool bright = (fg & 8) != 0;
        if (from < 0 ? bright : ((from & 8) != 0) != bright) add(bright ? 1 : 22);
        if (from < 0 || (from & 0x07) != (fg & 0x07)) add(30 + kAnsiColour[fg & 0x07]);
    } else if (from < 0 || (from & 0x0F) != fg) {
        add(fg < 8 ? 30 + kAnsiColour[fg] : 90 + kAnsiColour[fg - 8]);
    }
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
    Rows want;
    for (int y = 1; y <= visibleRows; ++y) {
        const int src = sourceRow(f, s.rows, y);
        for (int x = 1; x <= kScreenColumns; ++x)
            cellOf(want, x, y) = visual(cellChar(f.cells, x, src), cellAttr(f.cells, x, src));
    }
    clearIfBlank(s, want, visibleRows, out);
    scrollIfShifted(s, want, visibleRows, out);
    for (int y = 1; y <= visibleRows; ++y)
        renderRow(s, want, y, out);
    renderCursor(s, f, visibleRows, out);
}
