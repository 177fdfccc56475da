// The locks that every quilmor process takes around reading a language file
// again and replacing it, so that two saves (two editors, an editor and an
// import, on one machine or on two that share the folder) never interleave.
// First a lock file beside the file, which the clients of a network share
// see one another hold (os/lock_file.h), for a file not there yet too;
// then an advisory lock on the file itself, which a saver can always open
// since it must read it, and which other programs on this machine may
// know. Where the folder takes no new file from us, the file's own lock is
// all there is: such a folder is safe on one machine only. Anyone who can
// read the file can take its lock too: a save then waits its time out and
// names the holder.
#pragma once

#include "os/lock_file.h"
#include "os/replace_file.h"

#include <string>

enum class LockOutcome {
    Held,        // this process holds the lock
    Unavailable, // no lock can be had here: why says why
    TimedOut,    // another process held it for the whole wait
};

// Held until unlockForSave, or until it goes.
struct SaveLock {
    int fd = -1;    // the file locked; -1 for a file not there yet
    ShareLock file; // not held where the folder takes no new file

    SaveLock() = default;
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;
    ~SaveLock();
};

// How a save shows that it waits for another process's lock: wait is
// called about every 20 ms with the file's name, the time waited so far and
// who holds the lock where the system shows that a process holds it now
// ("process 4242 (user bbs2)", "process 4242 on nodeb (user bbs2)" from a
// lock file, else empty), and does the waiting (it may
// end the program, for a break). Without it, a sleep.
struct SaveWaiting {
    void (*wait)(const std::string& name, int waitedMs, const std::string& holder) = nullptr;
    int timeoutMs = 10000;
};

// Takes the locks for the file at place (a place no link leads away from,
// which outlives the lock), waiting as waiting says for another holder;
// name is the file as the user knows it. TimedOut: holder says who held
// it; Unavailable: why (the lock file may be held all the same).
LockOutcome lockForSave(const FilePlace& place, const std::string& name, const SaveWaiting& waiting,
                        SaveLock& lock, std::string& holder, std::string& why);

void unlockForSave(SaveLock& lock);
