// Where the session's line is, as the shell found it: this process's
// terminal, or a door's caller on a telnet socket. The device for it is
// chosen from this (open_line.h).
#pragma once

// How many bytes written to the line it has not sent yet (a socket's send
// queue, a tty's output queue), as the system tells: while an earlier frame
// is still on its way, no new one is drawn, and the latest state goes once
// the line has room.
long long lineBacklog(int fd, bool socket);

struct LineSetup {
    int socketFd = -1;   // a connected telnet socket; -1: standard input and output
    bool remote = false; // a caller through a BBS: its profile by default
    // The line's backlog; tests hand in their own.
    long long (*stillToSend)(int fd, bool socket) = lineBacklog;
};

// Whether fd is a socket this process has: a door's line.
bool lineIsSocket(int fd);
