#include "console/socket_device.h"

#include "console/line_device.h"
#include "console/terminal_probe.h"

namespace {

// Until the client says otherwise, what the probe found, else the screen a
// BBS terminal has; NAWS's 0 is "not known": that default, too.
void querySize(Terminal& terminal) {
    const TelnetSize& reported = terminal.appliedSize;
    sizeFromProbe(terminal);
    if (!reported.reported) return;
    if (reported.columns > 0) terminal.screen.columns = reported.columns;
    if (reported.rows > 0) terminal.screen.rows = reported.rows;
}

void restoreSocket(Terminal&) {
    restoreSocketLine();
}

} // namespace

Device openSocketDevice(Terminal& terminal, int fd, const LineChoice& choice) {
    takeLineChoice(terminal, choice);
    terminal.socket = true;
    terminal.querySize = querySize;
    terminal.answerSignals = nullptr; // a caller has no shell to go back to
    terminal.switchCharacterSet = switchCharacterSet;
    terminal.input.fd = terminal.output.fd = fd;
    terminal.input.telnet = terminal.output.telnet = true;
    prepareSocketLine(fd);
    terminal.leaveRaw = restoreSocket;
    terminal.drawsScreen = true;
    enterScreenMode(terminal);
    if (choice.probes) {
        probeCaller(terminal);
        querySize(terminal);
    }
    return lineDevice(terminal);
}
