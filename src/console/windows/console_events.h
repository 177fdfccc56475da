// Ctrl-C, Ctrl-Break, closing the window, logging off and shutting down, as
// Windows delivers them: on a thread of their own, whose handler only tells
// the main flow (pendingInterrupt, and the event its key wait watches).
// A close, logoff or shutdown is a termination, as a hang-up is on Linux:
// the main flow keeps the unsaved edits, says where, and ends the program,
// while the handler holds Windows off for the time it gives.
#pragma once

#include <windows.h>

// The handler installed; wake is set with every event.
void watchConsoleEvents(HANDLE wake);

// How long the handler of a close, logoff or shutdown waits for the main
// flow to end the program: within the 5 s Windows gives before it ends the
// process itself.
constexpr DWORD kConsoleEventGraceMs = 4500;

// What the handler does with one event, holding Windows off for graceMs
// where it ends the program: TRUE where it was ours.
BOOL answerConsoleEvent(DWORD event, DWORD graceMs);
