// The screen paced to what the line can take: a frame waits while keys
// still wait to be read, and while the line still sends an earlier one;
// the latest state goes once it has room.
#pragma once

#include "console/device.h"

struct Terminal;

// How often a held frame looks whether the line has room.
constexpr int kHeldFrameLookMs = 10;

// The frame to show; drawn now unless more input waits or the line is busy.
void presentFrame(Terminal& terminal, const ScreenFrame& frame);

// A frame pending goes out if the line has room (now: whatever it holds).
void showFrame(Terminal& terminal, bool now = false);

void presentNow(Terminal& terminal, const ScreenFrame& frame);

// The whole screen drawn again, as the terminal may show anything now.
void repaint(Terminal& terminal);
