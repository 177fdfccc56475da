// Frames of the text screen made for renderer tests.
#pragma once

#include "console/device.h"

// Blanks in light grey on black, the cursor hidden.
inline ScreenFrame blankFrame() {
    ScreenFrame f;
    for (int i = 0; i < kTextMemorySize; i += 2) {
        f.cells[i] = ' ';
        f.cells[i + 1] = 0x07;
    }
    f.cursor = {0x20, 0};
    return f;
}

inline void put(ScreenFrame& f, int x, int y, std::uint8_t c, std::uint8_t a) {
    cellChar(f.cells, x, y) = c;
    cellAttr(f.cells, x, y) = a;
}

// Columns from..to of row y all hold c in attribute a.
inline void putRun(ScreenFrame& f, int y, int from, int to, std::uint8_t c, std::uint8_t a) {
    for (int x = from; x <= to; ++x)
        put(f, x, y, c, a);
}
