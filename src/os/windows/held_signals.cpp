// Windows delivers a console's break and close events to a thread of their
// own, whose handler only sets a flag for the main flow: no system call of
// a save is cut short by them, and there is nothing to hold back.
#include "os/held_signals.h"

HeldSignals::HeldSignals() = default;
HeldSignals::~HeldSignals() = default;
