// Bytes for the terminal, gathered and written in one go at a flush.
#pragma once

#include <string>

struct OutputBuffer {
    int fd = -1;
    std::string pending;
    bool dead = false;   // the terminal has gone away: nothing more is written
    bool telnet = false; // a telnet socket: 255 is doubled on the way out
};

// Writes what is pending, going on after interrupts, short writes and a
// full non-blocking line.
void flushOutput(OutputBuffer& out);
