// The real terminal: raw keyboard input through termios, the text screen
// rendered as UTF-8 with escape sequences, and the signals a full-screen
// program must answer (break, suspend, resize, hang-up, termination).
// When standard output is not a terminal, lines are written as plain text.
#pragma once

#include "console/device.h"

// Where the session's line is: this process's terminal, or a door's
// caller on a telnet socket.
struct LineSetup {
    int socketFd = -1;   // a connected telnet socket; -1: standard input and output
    bool remote = false; // a caller through a BBS: its profile by default
};

// Whether fd is a socket this process has: a door's line.
bool lineIsSocket(int fd);

// Sets up the terminal (raw mode, signal handlers) and returns the device
// that drives it. Its finish hook puts everything back.
Device openTerminalDevice(const LineSetup& line = {});

// How many bytes written to the line it has not sent yet (a socket's send
// queue, a tty's output queue): while an earlier frame is still on its way,
// no new one is drawn, and the latest state goes once the line has room.
// Tests swap it.
extern long long (*lineStillToSend)(int fd, bool socket);
