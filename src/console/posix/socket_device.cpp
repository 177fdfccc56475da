#include "console/posix/socket_device.h"

#include "console/posix/line_device.h"
#include "console/posix/signals.h"

#include <sys/socket.h>

namespace {

// Until the client says otherwise, what the probe found, else the screen a
// BBS terminal has; NAWS's 0 is "not known": that default, too.
void querySize() {
    const TelnetSize& reported = terminal.appliedSize;
    sizeFromProbe();
    if (!reported.reported) return;
    if (reported.columns > 0) terminal.screen.columns = reported.columns;
    if (reported.rows > 0) terminal.screen.rows = reported.rows;
}

} // namespace

Device openSocketDevice(int fd, bool probes) {
    terminal.socket = true;
    terminal.querySize = querySize;
    terminal.answerSignals = nullptr; // a caller has no shell to go back to
    terminal.input.fd = terminal.output.fd = fd;
    terminal.input.telnet = terminal.output.telnet = true;
    // A caller who vanishes without a word is noticed in time.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    terminal.drawsScreen = true;
    installSignalHandlers(-1, {}, nullptr);
    enterScreenMode();
    if (probes) {
        probeCaller();
        querySize();
    }
    return kLineDevice;
}
