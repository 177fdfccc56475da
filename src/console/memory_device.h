// A device in memory, for tests: keys come from a script, and what the
// program showed is kept as the frame last presented, with the beeps.
#pragma once

#include "console/device.h"

#include <deque>
#include <string>
#include <vector>

struct MemoryDevice {
    std::deque<KeyEvent> keys;       // the script; when it runs out, endsAs
    KeyWait endsAs = KeyWait::Break; // what a read past the script's end gives
    // Past the script's end, a wait with a time limit first takes its whole
    // time on this clock and times out; a wait without one gives endsAs.
    bool idleAtEnd = false;
    long long clockMs = 0;
    ScreenFrame shown;               // the frame last presented
    std::vector<ScreenFrame> frames; // every frame presented, in order
    int presents = 0;
    int beeps = 0;
    std::vector<std::string> lines; // the lines written with writeLine
    int finishedWith = -1;          // the status passed to finish, or -1
    int idles = 0;                  // waits while the program was busy
    int breakAfterIdles = -1;       // the user breaks off at this wait; -1 never
    std::vector<std::string> after; // the lines shown once the screen was left
    // Something done in the world when this many keys are left, just before
    // the next is read (another program's save, say); -1 never.
    int actWhenKeysLeft = -1;
    void (*act)() = nullptr;
};

Device memoryDevice(MemoryDevice& device);
