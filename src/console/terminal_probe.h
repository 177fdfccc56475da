// The probe of a caller's terminal: what it takes asked of the terminal
// itself, without the caller.
#pragma once

struct Terminal;

// The caller's terminal asked, without the caller: its character set (the
// profile) and its window's corner (probedColumns, probedRows). Answers
// that come after the wait still count, and redraw the screen.
void probeCaller(Terminal& terminal);

// The caller's choice (Ctrl-U): the screen drawn again in the other
// character set, whatever the probe found.
void switchCharacterSet(Terminal& terminal);

// Where a window's size is not known otherwise: what the probe found, else
// the PC screen.
void sizeFromProbe(Terminal& terminal);
