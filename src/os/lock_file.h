// A lock file beside a file: the lock that clients of a network share see
// one another hold, where each client keeps the locks on files to itself
// (NFS mounted without locking, sshfs, SMB through FUSE). It is made whole
// under a name of its own and then given the lock's name by link(), which
// fails where the name is taken on every file system that has links (and a
// lost reply is told by the link count); where there are no links, by an
// exclusive create. It says which host and process hold it, and since when.
//
// Nothing found at the lock's name lets a save go on without it. A lock is
// broken only when it is stale (its process of this host has gone; one of
// another host not refreshed for kLockFileStaleSeconds) and its maker could
// write the file themselves: a lock of someone who could not is not ours
// to break.
#pragma once

#include "os/file_place.h"

#include <string>

// Another host's lock not refreshed for this long is taken to be left by
// a process that died; its holder refreshes it while it waits.
constexpr long long kLockFileStaleSeconds = 60;
constexpr long long kLockFileRefreshSeconds = 10;

// ".NAME.quilmor-lock" for the file named name.
std::string lockFileNameFor(const std::string& name);

struct ShareLock {
    int dirFd = -1; // the directory's descriptor, the caller's: it outlives the lock
    std::string name;
    int fd = -1;           // open on the lock while it is held
    std::string candidate; // the name it was made under, gone once the lock is taken
    long long written = 0;
    bool held() const { return fd >= 0; }
};

enum class LockFileOutcome {
    Held,   // the lock is ours
    Busy,   // someone holds it: holder says who
    NoRoom, // the directory takes no new file from us: no lock file can be
            // had here (nor by anyone who may not create files there)
    Failed, // it could not be made: why says why
};

// One attempt to take the lock file of the file at place (a stale one is
// broken first). holder: "process 4242 on nodeb (user bbs)", or "a lock
// file of user mallory, who may not write the file".
LockFileOutcome tryLockFile(const FilePlace& place, ShareLock& lock, std::string& holder,
                            std::string& why);

// Breaks a stale lock file of the file at place, as the next save would:
// a dead save's lock goes at the next look at the file.
void removeStaleLockFile(const FilePlace& place);

// Writes the time anew into a lock held longer than the refresh interval.
void refreshLockFile(ShareLock& lock);

// Lets go of the lock: its name goes while it is still ours.
void releaseLockFile(ShareLock& lock);

// What a lock file says of its holder, for tests and for the words above.
struct LockFileText {
    std::string host;
    unsigned long pid = 0;
    long long time = 0;
};
std::string lockFileText(const LockFileText& text);
bool parseLockFileText(const std::string& bytes, LockFileText& text);
