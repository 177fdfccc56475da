#include "console/line_pacing.h"

#include "console/line_device.h"
#include "console/line_input.h"

// A frame behind a slow line would only queue there: it waits, and the
// latest state goes once the line has room (now, where it must).
void showFrame(bool now) {
    if (!terminal.framePending) return;
    if (!terminal.drawsScreen) {
        terminal.framePending = false;
        return;
    }
    terminal.frameHeld = !now && !terminal.output.dead &&
                         terminal.stillToSend(terminal.output.fd, terminal.socket) > 0;
    if (terminal.frameHeld) return;
    terminal.framePending = false;
    renderFrame(terminal.screen, terminal.lastFrame, terminal.output.pending);
    flushOutput(terminal.output);
}

void presentFrame(const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    terminal.framePending = true;
    if (!inputWaiting()) showFrame();
}

void presentNow(const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    terminal.framePending = true;
    showFrame(true);
}

void repaint() {
    terminal.screen.known = false;
    terminal.screen.notice = false;
    presentNow(terminal.lastFrame);
}
