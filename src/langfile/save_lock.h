// The lock that every quilmor process takes around reading a language file
// again and replacing it, so that two saves (two editors, an editor and an
// import) never interleave. An advisory lock on the file itself, which a
// saver can always open since it must read it; on the directory while the
// file does not exist yet. It leaves no file behind and dies with the
// process that held it.
#pragma once

#include "os/replace_file.h"

#include <string>

enum class LockOutcome {
    Held,        // this process holds the lock
    Unsupported, // no lock can be had here (NFS, a new file in a closed directory)
    TimedOut,    // another process held it for the whole wait
};

struct SaveLock {
    int fd = -1;
};

// Who holds a lock, where the system says ("process 4242 (user bbs2)"), or
// empty.
using LockWait = void (*)(void* self, int waitedMs, const std::string& holder);

// Takes the lock for the file at place (a place no link leads away from),
// waiting up to timeoutMs for another holder; wait is called about every
// 20 ms while it waits, and does the waiting (and may end the program, for
// a break). TimedOut: holder says who held it.
LockOutcome lockForSave(const FilePlace& place, int timeoutMs, SaveLock& lock, LockWait wait,
                        void* self, std::string& holder);

void unlockForSave(SaveLock& lock);
