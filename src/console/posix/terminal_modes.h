// The terminal's modes: raw while the screen is shown, as they were found at
// every way out; and whose the terminal is (a continue from outside may come
// while the shell has it).
#pragma once

#include <termios.h>

struct TerminalModes {
    int fd = -1;
    bool savedValid = false;
    termios saved{}; // as found at start
    bool raw = false;
};

// Takes the modes to put back, once: a continue, ours or another's, finds the
// terminal raw and must not take that for how it was found.
void takeModes(TerminalModes& modes, int fd);
void enterRawMode(TerminalModes& modes);
void leaveRawMode(TerminalModes& modes);

// The columns and rows of the terminal on fd; false where it does not say.
bool terminalSize(int fd, int& columns, int& rows);

// Stops the program until its process group has the terminal on fd again.
void waitForForeground(int fd);
