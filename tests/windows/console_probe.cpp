// The Windows console device on its own, for the tests that run it under
// wine in tmux: every glyph of code page 437 and every attribute drawn,
// then each key typed named on row 24 (character code/scan code in hex),
// until Esc; a last line then goes to the user's console.
#include "console/open_line.h"
#include "console/text_console.h"

#include <cstdio>

int main() {
    startConsole(openLineDevice());
    TextMemory& m = console.screen.cells;
    for (int b = 0; b < 256; ++b) { // rows 1-4, as cells: control bytes are glyphs here
        cellChar(m, 1 + b % 64, 1 + b / 64) = static_cast<std::uint8_t>(b);
        cellAttr(m, 1 + b % 64, 1 + b / 64) = 0x07;
    }
    for (int a = 0; a < 256; ++a) { // rows 6-21: attribute a at column 1 + 2 * (a % 16)
        cellChar(m, 1 + 2 * (a % 16), 6 + a / 16) = 'X';
        cellAttr(m, 1 + 2 * (a % 16), 6 + a / 16) = static_cast<std::uint8_t>(a);
    }
    gotoXY(1, 25);
    writeText("probe ready");
    gotoXY(1, 24);
    for (;;) {
        const KeyEvent k = readKey();
        if (k.charCode == 27) break;
        char code[16];
        std::snprintf(code, sizeof code, "%02X/%02X ", k.charCode, k.scanCode);
        writeText(code);
    }
    writeAfterScreen("probe done");
    endProgram(0);
}
