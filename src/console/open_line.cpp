#include "console/open_line.h"

#include "console/line_device.h"
#include "console/line_profile.h"
#include "console/socket_device.h"
#include "console/terminal_device.h"

Device openLineDevice(const LineSetup& line) {
    // The line's state, made here for the rest of the run: every call on
    // the device is handed it.
    static Terminal terminal;
    const bool socket = line.socketFd >= 0;
    const LineChoice choice = chooseLineProfile(line, socket || kTerminalCanProbe);
    terminal.stillToSend = line.stillToSend;
    return socket ? openSocketDevice(terminal, line.socketFd, choice)
                  : openTerminalDevice(terminal, choice);
}
