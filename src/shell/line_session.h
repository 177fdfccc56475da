// The editor's session on its line: the time it has, and the unsaved edits
// kept as a PO file when it ends without the user's leave (the line
// dropped, a hang-up or termination signal, the time or the idle limit).
#pragma once

#include "console/device.h"

#include <string>

struct SessionLimits {
    int minutesLeft = -1; // -1: none
    int idleMinutes = -1; // -1: none
};

// Sets up the limits on the device's clock and what the editor does at
// their approach, at such an end, and at its start when edits were kept
// before. languageNumber is the editor's N.
void watchLine(const Device& device, const SessionLimits& limits,
               const std::string& languageNumber);
