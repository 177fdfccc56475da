// A small model of a terminal, enough to replay what the renderer writes:
// cursor moves, SGR colours, erase, cursor visibility and shape, UTF-8 text.
// Any other byte or sequence marks the output as bad, so a test sees at once
// when a byte of the text memory reached the terminal as a control code.
#pragma once

#include "csi_sequence.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TerminalModel {
    int columns = 80, rows = 25;
    struct Cell {
        char32_t glyph = U' ';
        int attr = 0x07; // as a PC attribute
    };
    std::vector<Cell> cells;
    int x = 1, y = 1;
    int attr = 0x07;
    int top = 1, bottom = 0; // scroll region; bottom 0 means the last row
    bool cursorVisible = true;
    int cursorStyle = 0; // the number of the last CSI n SP q
    bool autowrap = true;
    int bells = 0;
    std::vector<std::string> errors;

    TerminalModel(int c = 80, int r = 25) : columns(c), rows(r), cells(c * r) {}

    Cell& at(int cx, int cy) { return cells[(cy - 1) * columns + (cx - 1)]; }

    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                i = escape(bytes, i);
            } else if (b == '\r') {
                x = 1;
                ++i;
            } else if (b == '\n') {
                if (y < rows)
                    ++y; // the renderer never asks for a scroll
                else
                    errors.push_back("line feed on the last row scrolls");
                ++i;
            } else if (b == '\a') {
                ++bells;
                ++i;
            } else if (b < 0x20 || b == 0x7F) {
                errors.push_back("control byte " + std::to_string(b));
                ++i;
            } else {
                i = text(bytes, i);
            }
        }
    }

  private:
    static constexpr int kPcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

    std::size_t text(const std::string& s, std::size_t i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (y >= 1 && y <= rows && x >= 1 && x <= columns) at(x, y) = {cp, attr};
        if (x < columns)
            ++x;
        else if (autowrap)
            errors.push_back("write in last column with autowrap on");
        return i + n;
    }

    int regionBottom() const { return bottom == 0 ? rows : bottom; }

    // Moves rows top..bottom of the region by one; the freed row takes the
    // current background, as terminals with background colour erase do.
    void scrollRegion(bool up) {
        const int t = top, b = regionBottom();
        if (up) {
            for (int r = t; r < b; ++r)
                for (int c = 1; c <= columns; ++c)
                    at(c, r) = at(c, r + 1);
            for (int c = 1; c <= columns; ++c)
                at(c, b) = {U' ', attr & 0x70};
        } else {
            for (int r = b; r > t; --r)
                for (int c = 1; c <= columns; ++c)
                    at(c, r) = at(c, r - 1);
            for (int c = 1; c <= columns; ++c)
                at(c, t) = {U' ', attr & 0x70};
        }
    }

    std::size_t escape(const std::string& s, std::size_t i) {
        if (i + 1 < s.size() && s[i + 1] == 'D') { // index: down, scrolling at the region's foot
            if (y == regionBottom())
                scrollRegion(true);
            else if (y < rows)
                ++y;
            return i + 2;
        }
        if (i + 1 < s.size() && s[i + 1] == 'M') { // reverse index
            if (y == top)
                scrollRegion(false);
            else if (y > 1)
                --y;
            return i + 2;
        }
        if (i + 1 >= s.size() || s[i + 1] != '[') {
            errors.push_back("escape without CSI");
            return i + 1;
        }
        const CsiSequence q = readCsi(s, i, "?");
        if (!q.complete) {
            errors.push_back("unfinished CSI");
            return q.end;
        }
        csi(q.params, q.intermediates, q.final);
        return q.end;
    }

    void sgr(const std::vector<int>& v) {
        for (int n : v) {
            if (n <= 0)
                attr = 0x07;
            else if (n >= 30 && n <= 37)
                attr = (attr & 0xF0) | kPcFromAnsi[n - 30];
            else if (n >= 90 && n <= 97)
                attr = (attr & 0xF0) | (8 + kPcFromAnsi[n - 90]);
            else if (n >= 40 && n <= 47)
                attr = (attr & 0x8F) | (kPcFromAnsi[n - 40] << 4);
            else if (n >= 100 && n <= 107) // a bright background: the PC's bit 7
                attr = (attr & 0x0F) | 0x80 | (kPcFromAnsi[n - 100] << 4);
            else if (n == 39)
                attr = (attr & 0xF0) | 7; // defaults, as tmux reports them
            else if (n == 49)
                attr &= 0x8F;
            else if (n == 5)
                attr |= 0x80;
            else if (n == 25)
                attr &= 0x7F;
            else
                errors.push_back("SGR " + std::to_string(n));
        }
    }

    void csi(const std::string& params, const std::string& inter, char final) {
        const std::vector<int> v = csiNumbers(params);
        const int n1 = v[0] < 0 ? 1 : v[0];
        if (!inter.empty()) {
            if (final == 'q' && inter == " ")
                cursorStyle = v[0] < 0 ? 0 : v[0];
            else
                errors.push_back("CSI with intermediate " + std::string(1, final));
            return;
        }
        if (!params.empty() && params[0] == '?') {
            const int mode = csiNumbers(params.substr(1))[0];
            if (mode == 25)
                cursorVisible = final == 'h';
            else if (mode == 7)
                autowrap = final == 'h';
            else
                errors.push_back("private mode " + params);
            return;
        }
        switch (final) {
        case 'H':
            y = n1;
            x = v.size() > 1 && v[1] > 0 ? v[1] : 1;
            break;
        case 'C': x = std::min(columns, x + n1); break;
        case 'D': x = std::max(1, x - n1); break;
        case 'B': y = std::min(rows, y + n1); break;
        case 'J':
            if (v[0] == 2)
                for (Cell& c : cells)
                    c = {U' ', attr & 0x70};
            else
                errors.push_back("erase other than whole screen");
            break;
        case 'm': sgr(v); break;
        case 'K':
            if (v[0] > 0) errors.push_back("erase other than to the end of the line");
            for (int c = x; c <= columns; ++c)
                at(c, y) = {U' ', attr & 0x70};
            break;
        case 'r':
            top = v[0] > 0 ? v[0] : 1;
            bottom = v.size() > 1 && v[1] > 0 ? v[1] : 0;
            if (top >= regionBottom()) errors.push_back("empty scroll region");
            x = 1; // setting the region homes the cursor
            y = 1;
            break;
        default: errors.push_back(std::string("CSI final ") + final);
        }
    }
};
