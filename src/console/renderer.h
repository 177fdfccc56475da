// Pure: what must be written to a terminal so that it shows the next frame,
// given what it is known to show now. Only cells that change are written,
// each as the UTF-8 glyph of its code-page-437 byte, or as the byte itself
// to a terminal that speaks the code page; no byte of the text memory ever
// reaches the terminal as a control code (in DoorWay mode, only as the
// second byte of a NUL pair, which the terminal shows as a glyph).
#pragma once

#include "console/device.h"
#include "console/terminal_profile.h"

#include <string>

struct TerminalScreen {
    TerminalProfile profile; // what the terminal speaks; set once, kept by repaints
    bool known = false;      // false: nothing is known, the next frame repaints in full
    bool notice = false;     // the too-small notice is shown instead of the screen
    int columns = 80;        // the terminal's size
    int rows = 25;
    TextMemory cells{}; // what the visible rows show, blanks folded by background
    int attr = -1;      // the terminal's current attribute; -1 unknown
    int cursorX = 0;    // where the terminal's cursor stands; 0 unknown
    int cursorY = 0;
    int cursorVisible = -1; // 0 hidden, 1 shown; -1 unknown
    int cursorShape = -1;   // 1 underline, 2 block; -1 unknown
};

// The smallest terminal the screen fits on; row 25 is blank in normal use.
constexpr int kMinimumRows = 24;

// The notice shown instead of the screen on a smaller terminal.
constexpr const char* kTooSmallNotice = "QUILMOR needs a terminal of at least 80x24.";

// Appends to out what brings the terminal from shown to frame, and updates
// shown to match.
void renderFrame(TerminalScreen& shown, const ScreenFrame& frame, std::string& out);

// Appends the SGR sequence for a PC attribute byte, from the attribute the
// terminal has now (-1 when unknown). ANSI.SYS has bright colours only as
// bold (SGR 1 and 22), never SGR 90 to 97.
void appendAttribute(int from, int to, std::string& out, bool ansiSys = false);
