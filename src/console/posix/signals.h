// The signals a full-screen program answers. Handlers only set a flag and
// write to a pipe that wakes the input wait; the work happens in the main
// flow. A fatal signal puts the terminal back with bytes and modes
// prepared beforehand, then dies of the signal.
#pragma once

#include "console/posix/terminal_modes.h"

#include <csignal>
#include <string_view>

struct SignalFlags {
    volatile std::sig_atomic_t resized = 0;
    volatile std::sig_atomic_t suspendRequested = 0;
    volatile std::sig_atomic_t continued = 0;
};

extern SignalFlags signalFlags;

// Break, termination and hang-up go to pendingInterrupt; resize, suspend and
// continue to signalFlags. restore is written to outFd, and modes put back,
// when a fatal signal comes.
void installSignalHandlers(int outFd, std::string_view restore, const TerminalModes* modes);

// The end of the pipe that a signal makes readable, or -1; and emptying it.
int signalWakeFd();
void drainSignalWake();

// Stops the program as Ctrl-Z would, until the shell continues it.
void stopForSuspend();
