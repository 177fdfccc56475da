#include "console/windows/console_events.h"

#include "console/text_console.h"
#include "os/held_signals.h"

#include <csignal>

namespace {

// Windows calls the handler with the event alone.
HANDLE wakeEvent = nullptr;

BOOL WINAPI handler(DWORD event) {
    return answerConsoleEvent(event, kConsoleEventGraceMs);
}

} // namespace

BOOL answerConsoleEvent(DWORD event, DWORD graceMs) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // A termination asked for already outranks a break.
        if (pendingInterrupt == 0) pendingInterrupt = SIGINT;
        if (wakeEvent != nullptr) SetEvent(wakeEvent);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        pendingInterrupt = SIGTERM;
        if (wakeEvent != nullptr) SetEvent(wakeEvent);
        // Returning lets Windows end the process at once: the main flow
        // ends it itself once the edits are kept.
        Sleep(graceMs);
        return TRUE;
    default: return FALSE;
    }
}

void watchConsoleEvents(HANDLE wake) {
    wakeEvent = wake;
    SetConsoleCtrlHandler(handler, TRUE);
}

// Nothing to hold back here: an event only sets a flag, and no system call
// of a save is cut short by it.
HeldSignals::HeldSignals() = default;
HeldSignals::~HeldSignals() = default;
