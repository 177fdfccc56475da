// The real terminal: raw keyboard input through termios, the text screen
// rendered as UTF-8 with escape sequences, and the signals a full-screen
// program must answer (break, suspend, resize, hang-up, termination).
// When standard output is not a terminal, lines are written as plain text.
// On Windows, the console.
#pragma once

#include "console/device.h"
#include "console/line_profile.h"

// Whether this system's own terminal can be asked what it takes.
extern const bool kTerminalCanProbe;

struct Terminal;

// Sets up the terminal (raw mode, signal handlers) in the profile chosen
// and returns the device that drives it, the line's state in terminal
// (the Windows console keeps its own). Its finish hook puts everything
// back.
Device openTerminalDevice(Terminal& terminal, const LineChoice& choice);
