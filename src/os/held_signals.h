// Break, termination and hang-up held back for a few system calls that must
// not be cut in the middle (the replace of a file); they act when the
// holder goes. Made where each system's signals and console events are
// answered: console/posix/signals.cpp, console/windows/console_events.cpp.
#pragma once

#include <csignal>

struct HeldSignals {
#ifdef _WIN32
    int previous = 0; // nothing to hold: console events only set a flag
#else
    sigset_t previous;
#endif
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};
