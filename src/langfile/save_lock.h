// The lock that every quilmor process takes around reading a language file
// again and replacing it, so that two saves (two editors, an editor and an
// import) never interleave. An advisory lock on the directory that holds the
// file: it leaves no file behind, and dies with the process that held it.
#pragma once

#include "os/replace_file.h"

#include <string>

enum class LockOutcome {
    Held,        // this process holds the lock
    Unsupported, // the filesystem cannot lock (NFS, say): go on without it
    TimedOut,    // another process held it for the whole wait
};

struct DirectoryLock {
    int fd = -1;
};

// Takes the lock on the directory of place, waiting up to timeoutMs for
// another holder; wait(self, waitedMs) is called about every 20 ms while it
// waits, and does the waiting (and may end the program, for a break).
LockOutcome lockDirectory(const FilePlace& place, int timeoutMs, DirectoryLock& lock,
                          void (*wait)(void* self, int waitedMs), void* self);

void unlockDirectory(DirectoryLock& lock);
