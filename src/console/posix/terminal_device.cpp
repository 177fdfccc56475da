// The POSIX terminal as a device: raw mode through termios, the window's
// size from the tty, the signals a full-screen program answers (suspend,
// continue, resize). The screen and the keys are the line's, beside it; a
// door's caller on a telnet socket is the device of its own file.
#include "console/terminal_device.h"

#include "console/line_device.h"
#include "console/line_pacing.h"
#include "console/posix/signals.h"
#include "console/posix/terminal_modes.h"
#include "console/terminal_probe.h"

#include <cstdlib>
#include <unistd.h>

namespace {

TerminalModes modes; // the tty's, as found and while raw

void enterRaw(Terminal&) {
    enterRawMode(modes);
}

void leaveRaw(Terminal&) {
    leaveRawMode(modes);
}

void querySize(Terminal& terminal) {
    if (!terminalSize(terminal.output.fd, terminal.screen.columns, terminal.screen.rows) ||
        terminal.screen.columns <= 0 || terminal.screen.rows <= 0)
        sizeFromProbe(terminal); // a pty without a size (a board's)
}

void suspend(Terminal& terminal) {
    presentNow(terminal, terminal.lastFrame);
    leaveScreenMode(terminal, true);
    stopForSuspend();
    waitForForeground(modes.fd);
    signalFlags.continued = 0;
    enterScreenMode(terminal);
    repaint(terminal);
}

// What the signals asked for since the last look.
void answerSignals(Terminal& terminal) {
    if (signalFlags.suspendRequested) {
        signalFlags.suspendRequested = 0;
        suspend(terminal);
    }
    if (signalFlags.continued) { // continued after a stop we did not make ourselves
        signalFlags.continued = 0;
        waitForForeground(modes.fd);
        enterScreenMode(terminal);
        repaint(terminal);
    }
    if (signalFlags.resized) {
        signalFlags.resized = 0;
        querySize(terminal);
        repaint(terminal);
    }
}

} // namespace

const bool kTerminalCanProbe = true;

Device openTerminalDevice(Terminal& terminal, const LineChoice& choice) {
    takeLineChoice(terminal, choice);
    terminal.querySize = querySize;
    terminal.answerSignals = answerSignals;
    terminal.suspend = suspend;
    if (choice.callersLine) terminal.switchCharacterSet = switchCharacterSet;
    terminal.input.fd = STDIN_FILENO;
    terminal.output.fd = STDOUT_FILENO;
    takeModes(modes, STDIN_FILENO);
    terminal.enterRaw = enterRaw;
    terminal.leaveRaw = leaveRaw;
    terminal.drawsScreen = ::isatty(STDOUT_FILENO) == 1;
    installSignalHandlers(terminal.drawsScreen ? STDOUT_FILENO : -1, restoreBytes(terminal),
                          &modes);
    enterScreenMode(terminal);
    if (choice.probes && terminal.drawsScreen) {
        probeCaller(terminal);
        querySize(terminal);
    }
    return lineDevice(terminal);
}
