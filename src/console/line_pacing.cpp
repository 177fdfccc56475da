#include "console/line_pacing.h"

#include "console/character_set_hint.h"
#include "console/line_device.h"
#include "console/line_input.h"

// A frame behind a slow line would only queue there: it waits, and the
// latest state goes once the line has room (now, where it must).
void showFrame(Terminal& terminal, bool now) {
    if (!terminal.framePending) return;
    if (!terminal.drawsScreen) {
        terminal.framePending = false;
        return;
    }
    terminal.frameHeld = !now && !terminal.output.dead &&
                         terminal.stillToSend(terminal.output.fd, terminal.socket) > 0;
    if (terminal.frameHeld) return;
    terminal.framePending = false;
    // A caller who can switch the character set is told how, until their
    // first key; each frame asks again whether the window has the row.
    if (terminal.switchCharacterSet != nullptr && !terminal.keyTaken)
        renderFrame(terminal.screen, withCharacterSetHint(terminal.lastFrame, terminal.screen.rows),
                    terminal.output.pending);
    else
        renderFrame(terminal.screen, terminal.lastFrame, terminal.output.pending);
    flushOutput(terminal.output);
}

void presentFrame(Terminal& terminal, const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    terminal.framePending = true;
    if (!inputWaiting(terminal)) showFrame(terminal);
}

void presentNow(Terminal& terminal, const ScreenFrame& frame) {
    terminal.lastFrame = frame;
    terminal.framePending = true;
    showFrame(terminal, true);
}

void repaint(Terminal& terminal) {
    terminal.screen.known = false;
    terminal.screen.notice = false;
    presentNow(terminal, terminal.lastFrame);
}
