/*
 * Writes the hint into a copy of the frame, or returns the frame unchanged where the row is taken
 * or the window too short.
 */
#include "console/character_set_hint.h"

#include <cstring>

namespace {

bool rowBlank(const TextMemory& cells, int y) {
    for (int x = 1; x <= kScreenColumns; ++x) {
        const std::uint8_t c = cellChar(cells, x, y);
        // The mask picks the background colour: a space on a coloured bar counts as taken.
        if ((c != ' ' && c != 0) || (cellAttr(cells, x, y) & 0x70) != 0) return false;
    }
    return true;
}

} // namespace

ScreenFrame withCharacterSetHint(const ScreenFrame& frame, int windowRows) {
    if (windowRows < kScreenRows || !rowBlank(frame.cells, kScreenRows)) return frame;
    ScreenFrame hinted = frame;
    const std::size_t length = std::strlen(kCharacterSetHint);
    // Stops at column 79, leaving the last cell untouched.
    for (std::size_t i = 0; i < length && i < kScreenColumns - 1; ++i) {
        const int x = static_cast<int>(i) + 1;
        cellChar(hinted.cells, x, kScreenRows) = static_cast<std::uint8_t>(kCharacterSetHint[i]);
        cellAttr(hinted.cells, x, kScreenRows) = 0x03; // cyan on black, as the title's label
    }
    return hinted;
}
