// The line's input queue: keys and the sizes the client reported, in the
// order they came, each size after the keys that came before it. The wait
// for a key fills it; the editor takes from it.
#pragma once

#include "console/device.h"

#include <vector>

struct Terminal;

// A frame waits while more input does: a burst of keys costs what its end
// state differs from its start, not a frame a key.
bool inputWaiting(Terminal& terminal);

// Keys and sizes as read, in their order: each size after the keys that
// came before it, counted as the keys still ahead of it.
void queueInput(Terminal& terminal, std::vector<KeyEvent>& decoded);

// A size the client reported before any key counts for the first screen.
void takeSizesBeforeKeys(Terminal& terminal);

// The device's key wait: the next key, a size taken in between.
KeyWait nextKey(Terminal& terminal, KeyEvent& key, int timeoutMs);

// The device's wait while the program is busy, keeping keys typed meanwhile.
bool waitKeepingKeys(Terminal& terminal, int ms);
