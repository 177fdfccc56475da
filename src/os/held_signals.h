// Break, termination and hang-up held back for a few system calls that must
// not be cut in the middle (the replace of a file); they act when the
// holder goes.
#pragma once

#include <csignal>

struct HeldSignals {
    sigset_t previous;
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};
