// The real terminal: raw keyboard input through termios, the text screen
// rendered as UTF-8 with escape sequences, and the signals a full-screen
// program must answer (break, suspend, resize, hang-up, termination).
// When standard output is not a terminal, lines are written as plain text.
#pragma once

#include "console/device.h"

// Sets up the terminal (raw mode, signal handlers) and returns the device
// that drives it. Its finish hook puts everything back.
Device openTerminalDevice();
