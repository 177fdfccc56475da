/*
 * Blocks SIGINT, SIGTERM and SIGHUP while an object lives; they stay pending until its destructor
 * restores the earlier mask.
 */
#include "os/held_signals.h"

#include <initializer_list>

HeldSignals::HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &previous);
}

HeldSignals::~HeldSignals() {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}
