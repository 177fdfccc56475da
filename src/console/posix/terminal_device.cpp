// The POSIX terminal as a device: raw mode through termios, the window's
// size from the tty, the signals a full-screen program answers (suspend,
// continue, resize). The screen and the keys are the line's, beside it; a
// door's caller on a telnet socket is the device of its own file.
#include "console/terminal_device.h"

#include "console/posix/line_device.h"
#include "console/posix/signals.h"
#include "console/posix/socket_device.h"
#include "console/posix/terminal_modes.h"

#include <cstdlib>
#include <unistd.h>

namespace {

void querySize() {
    if (!terminalSize(terminal.output.fd, terminal.screen.columns, terminal.screen.rows) ||
        terminal.screen.columns <= 0 || terminal.screen.rows <= 0)
        sizeFromProbe(); // a pty without a size (a board's)
}

void suspend() {
    presentNow(terminal.lastFrame);
    leaveScreenMode(true);
    stopForSuspend();
    waitForForeground(terminal.modes.fd);
    signalFlags.continued = 0;
    enterScreenMode();
    repaint();
}

// What the signals asked for since the last look.
void answerSignals() {
    if (signalFlags.suspendRequested) {
        signalFlags.suspendRequested = 0;
        suspend();
    }
    if (signalFlags.continued) { // continued after a stop we did not make ourselves
        signalFlags.continued = 0;
        waitForForeground(terminal.modes.fd);
        enterScreenMode();
        repaint();
    }
    if (signalFlags.resized) {
        signalFlags.resized = 0;
        querySize();
        repaint();
    }
}

// The profile and the key wait a line takes: a caller's terminal is asked
// what it takes (on the bbs profile until it answers), unless the sysop
// decided; a sequence's bytes can come far apart over a network.
bool chooseProfile(const LineSetup& line) {
    const bool probes = line.remote && std::getenv("QUILMOR_TERMINAL") == nullptr;
    terminal.profile = probes ? kBbsProfile : profileFromEnvironment(terminal.warning);
    terminal.screen.profile = terminal.profile;
    terminal.input.decoder.profile = terminal.profile;
    if (line.remote || line.socketFd >= 0 || terminal.profile.ansiBbs ||
        std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr)
        terminal.input.escapeTimeoutMs = kRemoteEscapeTimeoutMs;
    return probes;
}

} // namespace

Device openTerminalDevice(const LineSetup& line) {
    const bool probes = chooseProfile(line);
    if (line.socketFd >= 0) return openSocketDevice(line.socketFd, probes);
    terminal.querySize = querySize;
    terminal.answerSignals = answerSignals;
    terminal.suspend = suspend;
    terminal.input.fd = STDIN_FILENO;
    terminal.output.fd = STDOUT_FILENO;
    takeModes(terminal.modes, STDIN_FILENO);
    terminal.drawsScreen = ::isatty(STDOUT_FILENO) == 1;
    installSignalHandlers(terminal.drawsScreen ? STDOUT_FILENO : -1, restoreBytes(),
                          &terminal.modes);
    enterScreenMode();
    if (probes && terminal.drawsScreen) {
        probeCaller();
        querySize();
    }
    return kLineDevice;
}
