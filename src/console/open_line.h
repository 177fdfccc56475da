// The device a session's line needs, chosen here and not inside the
// devices: a caller's socket, else this process's own terminal or console.
#pragma once

#include "console/device.h"
#include "console/line_setup.h"

// Sets the line up (raw mode, signal handlers, the probe where the caller
// is asked) and returns its device; its finish hook puts everything back.
Device openLineDevice(const LineSetup& line = {});
