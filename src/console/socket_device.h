// A door's caller on a telnet socket as a device: telnet's framing both
// ways, the window's size as the client reports it (NAWS), no tty and no job
// control. The screen and the keys are the line's.
#pragma once

#include "console/device.h"
#include "console/line_profile.h"

struct Terminal;

// The socket fd, set up for the caller in the profile chosen (and probed,
// where the choice says so), the line's state in terminal.
Device openSocketDevice(Terminal& terminal, int fd, const LineChoice& choice);
