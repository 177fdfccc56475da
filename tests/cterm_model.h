// A small model of a BBS terminal as SyncTERM's CTerm manual describes it:
// code page 437 bytes, DoorWay NUL pairs, the ANSI.SYS colours (bold for
// bright), ED 2 that homes the cursor, margins honoured by IL and DL only.
// Whatever the manual does not document, or an ANSI.SYS terminal would
// take as something else, marks the output as bad.
#pragma once

#include "base/cp437.h"
#include "csi_sequence.h"

#include <algorithm>
#include <string>
#include <vector>

// Plays a program's output onto a grid of cells and notes whatever it cannot accept. feed walks
// the bytes: text goes to glyph, while an ESC goes to escape, which has readCsi split the sequence
// and csi carry it out. All of them share the cursor, the colours and the modes, which last from
// one feed to the next. Complaints gather in errors while reading goes on, so a test checks that
// list after feeding. A sequence or DoorWay pair must arrive whole within one feed, since its
// first half alone counts as an error.
struct CtermModel {
    int columns = 80, rows = 25;
    struct Cell {
        char32_t glyph = U' ';
        int attr = 0x07;
    };
    std::vector<Cell> cells;
    // Counted from 1 as in cursor sequences; every move is held within the screen, because at()
    // relies on it.
    int x = 1, y = 1;
    // In the PC attribute's colour order, not in SGR's; sgr translates.
    int fg = 7, bg = 0;
    bool bold = false, blink = false;
    int top = 1, bottom = 25;
    bool cursorVisible = true;
    int cursorStyle = 0;
    bool autowrap = true;
    bool doorway = false;
    std::vector<std::string> errors;
    std::string answers; // what the terminal sent back (cursor reports)

    CtermModel(int c = 80, int r = 25) : columns(c), rows(r), cells(c * r), bottom(r) {}

    // Indexes without a bounds check, so cx must be 1 to columns and cy 1 to rows. On 80 columns,
    // column 1 of row 2 is cell 80.
    Cell& at(int cx, int cy) { return cells[(cy - 1) * columns + (cx - 1)]; }
    // Bold yellow on blue is fg 6, bg 1 and bold: 0x10 | 6 | 8 = 0x1E, and 0x9E when it blinks.
    int attr() const { return (blink ? 0x80 : 0) | (bg << 4) | fg | (bold ? 8 : 0); }

    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0) {
                if (!doorway || i + 1 >= bytes.size()) {
                    errors.push_back("NUL outside a DoorWay pair");
                    ++i;
                } else {
                    // The second byte is drawn whatever its value, so a 0x1B here is a character
                    // and starts no sequence.
                    glyph(static_cast<unsigned char>(bytes[i + 1]));
                    i += 2;
                }
            } else if (b == 0x1B) {
                i = escape(bytes, i);
            } else if (b == '\r') {
                x = 1;
                ++i;
            } else if (b == '\n') {
                // The model never scrolls: on the last row the cursor stays and the line feed is
                // reported.
                if (y < rows)
                    ++y;
                else
                    errors.push_back("line feed on the last row scrolls");
                ++i;
            } else if (b < 0x20 || b == 0x7F) {
                errors.push_back("control byte " + std::to_string(b));
                ++i;
            } else {
                glyph(b);
                ++i;
            }
        }
    }

  private:
    // Indexed by the SGR digit: 1 and 4 change places, as do 3 and 6, so SGR 33 gives 6.
    static constexpr int kPcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

    int previous = -1; // the last graphic character, for REP

    // The cell is written before the cursor moves. In the last column the cursor stays put, so
    // with autowrap off the next character overwrites the same cell.
    void glyph(unsigned char b) {
        previous = b;
        at(x, y) = {cp437ToUnicode(b), attr()};
        if (x < columns)
            ++x;
        else if (autowrap)
            errors.push_back("write in last column with autowrap on");
    }

    // Blanks keep only the current background: with bg 1 the attribute is 0x10.
    void blankRow(int r) {
        for (int c = 1; c <= columns; ++c)
            at(c, r) = {U' ', bg << 4};
    }

    // Returns the index where feed goes on, which lies behind i in every case, so the loop ends.
    std::size_t escape(const std::string& s, std::size_t i) {
        if (i + 1 >= s.size() || s[i + 1] != '[') {
            errors.push_back("escape other than CSI");
            return i + 1;
        }
        // A marker outside this list, such as '>', is taken as the final byte and ends up as an
        // unknown final in csi.
        const CsiSequence q = readCsi(s, i, "?=");
        if (!q.complete) {
            errors.push_back("unfinished CSI");
            return q.end;
        }
        csi(q.params, q.intermediates, q.final);
        return q.end;
    }

    void sgr(const std::vector<int>& v) {
        for (int n : v) {
            // A number left out arrives as -1, so a bare CSI m resets just as CSI 0 m does.
            if (n <= 0) {
                fg = 7, bg = 0, bold = false, blink = false;
            } else if (n == 1) {
                bold = true;
            } else if (n == 22) {
                bold = false;
            } else if (n == 5) {
                blink = true;
            } else if (n == 25) {
                blink = false;
            } else if (n >= 30 && n <= 37) {
                fg = kPcFromAnsi[n - 30];
            } else if (n >= 40 && n <= 47) {
                bg = kPcFromAnsi[n - 40];
            } else {
                errors.push_back("SGR " + std::to_string(n) + " is not ANSI.SYS's");
            }
        }
    }

    void csi(const std::string& params, const std::string& inter, char final) {
        const std::vector<int> v = csiNumbers(params);
        // csiNumbers returns at least one element, so v[0] exists even without parameters. n1
        // turns a missing number into 1, but leaves a given 0 as 0.
        const int n1 = v[0] < 0 ? 1 : v[0];
        if (!inter.empty()) {
            if (final == 'q' && inter == " " && v[0] >= 0 && v[0] <= 6)
                cursorStyle = v[0];
            else
                errors.push_back("CSI with intermediate " + std::string(1, final));
            return;
        }
        if (!params.empty() && (params[0] == '?' || params[0] == '=')) {
            const int mode = csiNumbers(params.substr(1))[0];
            if (final != 'h' && final != 'l') {
                errors.push_back("private sequence " + params + final);
            } else if (params[0] == '?' && mode == 25) {
                cursorVisible = final == 'h';
                if (final == 'h') cursorStyle = 0; // CTerm shows its own shape again
            } else if (params[0] == '?' && mode == 7) {
                autowrap = final == 'h';
            } else if (params[0] == '=' && mode == 255) {
                doorway = final == 'h';
            } else {
                errors.push_back("mode " + params);
            }
            return;
        }
        switch (final) {
        case 'H':
            y = std::clamp(n1, 1, rows);
            // CSI 999;999H on 80x25 lands on column 80 of row 25, which is how a program can ask
            // for the window's size.
            x = std::clamp(v.size() > 1 && v[1] > 0 ? v[1] : 1, 1, columns);
            break;
        case 'A': y = std::max(1, y - n1); break;
        case 'B': y = std::min(rows, y + n1); break;
        case 'C': x = std::min(columns, x + n1); break;
        case 'D': x = std::max(1, x - n1); break;
        case 'J':
            if (v[0] != 2) {
                errors.push_back("erase other than the whole screen");
                break;
            }
            for (int r = 1; r <= rows; ++r)
                blankRow(r);
            x = y = 1; // ANSI.SYS homes the cursor
            break;
        case 'K':
            // Both a missing parameter and 0 mean from the cursor, inclusive, to the end of the
            // line.
            if (v[0] > 0) errors.push_back("erase other than to the end of the line");
            for (int c = x; c <= columns; ++c)
                at(c, y) = {U' ', bg << 4};
            break;
        case 'm': sgr(v); break;
        case 'r':
            top = v[0] > 0 ? v[0] : 1;
            bottom = v.size() > 1 && v[1] > 0 ? v[1] : rows;
            if (top >= bottom) errors.push_back("empty scroll region");
            x = y = 1;
            break;
        case 'L':
        case 'M':
            if (final == 'M' && params.empty()) {
                errors.push_back("bare CSI M, which CTerm may take as music");
                break;
            }
            if (y < top || y > bottom) break;
            for (int k = 0; k < n1; ++k) {
                if (final == 'L') {
                    // Copies from the bottom up, so that each row is read before it is
                    // overwritten. With the cursor on row 5 and bottom 10, row 10 takes row 9, and
                    // so on until row 6 takes row 5.
                    for (int r = bottom; r > y; --r)
                        for (int c = 1; c <= columns; ++c)
                            at(c, r) = at(c, r - 1);
                    blankRow(y);
                } else {
                    // The other way round for deleting: from the top down, each row takes the one
                    // below it.
                    for (int r = y; r < bottom; ++r)
                        for (int c = 1; c <= columns; ++c)
                            at(c, r) = at(c, r + 1);
                    blankRow(bottom);
                }
            }
            break;
        case 'n': // DSR: the cursor's place, as the terminal would answer it
            if (v[0] == 6)
                answers += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "R";
            else
                errors.push_back("DSR other than 6");
            break;
        case 'c': // DA: CTerm names itself, which is not a VT100's answer
            if (v[0] <= 0)
                answers += "\x1b[=67;84;101;114;109;1;318c";
            else
                errors.push_back("DA with a parameter");
            break;
        case 'b': // REP: the previous graphic character again, n times
            if (previous < 0) {
                errors.push_back("REP without a character before it");
                break;
            }
            // The count comes on top of the character already drawn: 0xC4 and then CSI 78 b fill
            // 79 cells.
            for (int k = 0; k < n1; ++k)
                glyph(static_cast<unsigned char>(previous));
            break;
        default: errors.push_back(std::string("CSI final ") + final);
        }
    }
};
