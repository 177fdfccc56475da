// The lock that every quilmor process takes around reading a language file
// again and replacing it, so that two saves (two editors, an editor and an
// import) never interleave. An advisory lock on the file itself, which a
// saver can always open since it must read it. While the file does not
// exist yet there is nothing to lock and no lock file: the new file is put
// in place without replacing, and a saver who finds it made meanwhile
// locks it and merges. The lock dies with the process that held it. Anyone
// who can read the file can take it too: a save then waits its time out
// and names the holder.
#pragma once

#include "os/replace_file.h"

#include <string>

enum class LockOutcome {
    Held,        // this process holds the lock
    Unavailable, // no lock can be had here: why says why
    TimedOut,    // another process held it for the whole wait
};

// Held until unlockForSave, or until it goes.
struct SaveLock {
    int fd = -1; // the file locked; -1 for a file not there yet

    SaveLock() = default;
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    ~SaveLock();
};

// How a save shows that it waits for another process's lock: wait is
// called about every 20 ms with the file's name, the time waited so far and
// who holds the lock where the system shows that a process holds it now
// ("process 4242 (user bbs2)", else empty), and does the waiting (it may
// end the program, for a break). Without it, a sleep.
struct SaveWaiting {
    void (*wait)(const std::string& name, int waitedMs, const std::string& holder) = nullptr;
    int timeoutMs = 10000;
};

// Takes the lock for the file at place (a place no link leads away from),
// waiting as waiting says for another holder; name is the file as the user
// knows it. TimedOut: holder says who held it; Unavailable: why.
LockOutcome lockForSave(const FilePlace& place, const std::string& name, const SaveWaiting& waiting,
                        SaveLock& lock, std::string& holder, std::string& why);

void unlockForSave(SaveLock& lock);
