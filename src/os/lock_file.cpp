#include "os/lock_file.h"

#include "base/text.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/link_rule.h"
#include "os/owners.h"
#include "os/processes.h"
#include "os/temporaries.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>

namespace {

constexpr std::string_view kHeader = "quilmor lock";
constexpr std::size_t kLargestLockFile = 4096;

// The lock files this process holds now: one with our own number that we
// do not hold was left by an earlier save of ours.
int heldHere = 0;

long long now() {
    return static_cast<long long>(::time(nullptr));
}

// A fresh file beside the one at place holding text, whole and flushed
// before anyone can see it under the lock's name: open, or -1 with errno.
int writeCandidate(const FilePlace& place, const std::string& text, std::string& made) {
    for (int tries = 0; tries < 100; ++tries) {
        made = temporaryName(place.name);
        // Readable by all, so that another user's saver can name the holder.
        const int fd =
            fileSystem.openat(place.dirFd, made.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        if (writeFullyAt(fd, bytesOf(text), 0) && fileSystem.fsync(fd) == 0) return fd;
        const int err = errno;
        closeQuietly(fd);
        fileSystem.unlinkat(place.dirFd, made.c_str(), 0);
        errno = err;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

enum class Took { Yes, Taken, NoRoom, Failed };

Took failedTo(const char* what, const std::string& name, int err, std::string& why) {
    why = std::string(what) + " " + name + ": " + std::strerror(err);
    return err == EACCES || err == EPERM || err == EROFS ? Took::NoRoom : Took::Failed;
}

// Where the file system has no links, the lock's name made by an exclusive
// create, which NFS from version 3 on and SMB carry to the server.
Took createExclusively(const FilePlace& place, ShareLock& lock, const std::string& text,
                       std::string& why) {
    const int fd =
        fileSystem.openat(place.dirFd, lock.name.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) return Took::Taken;
    if (fd < 0) return failedTo("cannot make the lock file", lock.name, errno, why);
    if (!writeFullyAt(fd, bytesOf(text), 0) || fileSystem.fsync(fd) != 0) {
        const int err = errno;
        closeQuietly(fd);
        fileSystem.unlinkat(place.dirFd, lock.name.c_str(), 0);
        why = "cannot write the lock file " + lock.name + ": " + std::strerror(err);
        return Took::Failed;
    }
    lock.fd = fd;
    return Took::Yes;
}

// The lock's name given to a whole candidate. A link whose reply was lost
// (NFS retries it, and the retry fails) has made the second name all the
// same: the candidate's link count tells.
Took takeName(const FilePlace& place, ShareLock& lock, const std::string& text, std::string& why) {
    std::string made;
    const int fd = writeCandidate(place, text, made);
    if (fd < 0) return failedTo("cannot make a lock file beside", place.name, errno, why);
    FileStat st{};
    const bool linked =
        fileSystem.linkat(place.dirFd, made.c_str(), place.dirFd, lock.name.c_str()) == 0 ||
        (errno == EEXIST && fileSystem.fstat(fd, &st) == 0 && st.st_nlink == 2);
    const int err = errno;
    // A name that cannot go now goes when the lock does.
    if (fileSystem.unlinkat(place.dirFd, made.c_str(), 0) != 0 && linked) lock.candidate = made;
    if (linked) {
        lock.fd = fd;
        return Took::Yes;
    }
    closeQuietly(fd);
    if (err == EEXIST) return Took::Taken;
    if (err == ENOTSUP) return createExclusively(place, lock, text, why);
    why = "cannot make the lock file " + lock.name + ": " + std::strerror(err);
    return Took::Failed;
}

bool readLock(const FilePlace& place, const std::string& name, std::string& bytes) {
    const int fd = fileSystem.openat(place.dirFd, name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool read = readAll(fd, bytes, kLargestLockFile);
    closeQuietly(fd);
    return read;
}

// Whether the lock's maker could write the file themselves (or create it
// where it does not exist yet): only then is a lock of theirs one we may
// break when it is stale. Us and root could.
bool makerMayWrite(const FilePlace& place, const FileStat& lockStat) {
    if (ownedByUs(lockStat) || ownerIdOf(lockStat) == 0) return true;
    const UserFacts maker = userFactsOf(ownerIdOf(lockStat));
    FileStat st{};
    // Where the file is not there yet, the maker made a name in its
    // directory, and so could have made the file.
    if (fileSystem.fstatat(place.dirFd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    const bool may = userMay(objectFactsOf(st, fd), maker, 2);
    closeQuietly(fd);
    return may;
}

bool stale(const LockFileText& t, bool parsed, const FileStat& st) {
    // One its maker has not finished writing is judged by its age.
    if (!parsed) return now() - static_cast<long long>(st.st_mtim.tv_sec) > kLockFileStaleSeconds;
    // One with our own number is left by an earlier save of ours that could
    // not remove it: we hold no lock now.
    if (t.host == thisHostName())
        return t.pid == thisProcessId() ? heldHere == 0 : !processRuns(t.pid);
    return now() - t.time > kLockFileStaleSeconds;
}

std::string holderWords(const LockFileText& t, bool parsed, const FileStat& st) {
    const std::string user = userNameOf(ownerIdOf(st));
    if (!parsed) return "a lock file of " + user;
    std::string words = "process " + std::to_string(t.pid);
    if (t.host != thisHostName()) words += " on " + t.host;
    return words + " (user " + user + ")";
}

// Whether name holds the very lock judged (st, and a lock file's bytes).
bool stillTheLockJudged(const FilePlace& place, const std::string& name, const FileStat& judged,
                        const std::string& bytes) {
    FileStat st{};
    std::string now;
    if (fileSystem.fstatat(place.dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(st) != identityOf(judged))
        return false;
    return !S_ISREG(judged.st_mode) || (readLock(place, name, now) && now == bytes);
}

// The stale lock judged put aside and removed. One that another saver took
// meanwhile, and that was put aside in its stead, goes back. Where it
// cannot be put aside, it is removed once it is seen to be the one judged.
bool breakLock(const FilePlace& place, const std::string& name, const FileStat& judged,
               const std::string& bytes) {
    const std::string aside = temporaryName(place.name);
    if (fileSystem.renameat(place.dirFd, name.c_str(), place.dirFd, aside.c_str()) != 0) {
        if (errno == ENOENT) return true;
        return stillTheLockJudged(place, name, judged, bytes) &&
               (fileSystem.unlinkat(place.dirFd, name.c_str(), 0) == 0 || errno == ENOENT);
    }
    if (stillTheLockJudged(place, aside, judged, bytes)) {
        fileSystem.unlinkat(place.dirFd, aside.c_str(), 0);
        return true;
    }
    fileSystem.renameNoReplace(place.dirFd, aside.c_str(), place.dirFd, name.c_str());
    return false;
}

// What stands at the lock's name, judged: true when it is gone now (it
// went, or it was stale and broken), else holder says who holds it.
bool judgeLock(const FilePlace& place, const ShareLock& lock, std::string& holder) {
    FileStat st{};
    if (fileSystem.fstatat(place.dirFd, lock.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        holder = lock.name + " (" + std::strerror(errno) + ")";
        return false;
    }
    const std::string maker = userNameOf(ownerIdOf(st));
    if (!makerMayWrite(place, st)) {
        holder = "a lock file of user " + maker + ", who may not write the file,";
        return false;
    }
    // No save makes anything but a file there: what else someone who could
    // write the file left is put aside.
    if (!S_ISREG(st.st_mode)) {
        holder = lock.name + " of user " + maker + ", no lock file,";
        return breakLock(place, lock.name, st, {});
    }
    std::string bytes;
    LockFileText t;
    if (!readLock(place, lock.name, bytes)) {
        if (errno == ENOENT) return true;
        bytes.clear();
    }
    const bool parsed = parseLockFileText(bytes, t);
    holder = holderWords(t, parsed, st);
    return stale(t, parsed, st) && breakLock(place, lock.name, st, bytes);
}

} // namespace

std::string lockFileNameFor(const std::string& name) {
    return "." + name + ".quilmor-lock";
}

std::string lockFileText(const LockFileText& t) {
    return std::string(kHeader) + "\nhost " + t.host + "\nprocess " + std::to_string(t.pid) +
           "\ntime " + std::to_string(t.time) + "\n";
}

bool parseLockFileText(const std::string& bytes, LockFileText& t) {
    const std::vector<std::string_view> lines = linesOf(bytes);
    if (lines.size() < 4 || lines[0] != kHeader || !lines[1].starts_with("host ")) return false;
    t.host = std::string(lines[1].substr(5));
    const std::string rest = std::string(lines[2]) + "\n" + std::string(lines[3]);
    char tail = 0;
    return !t.host.empty() &&
           std::sscanf(rest.c_str(), "process %lu\ntime %lld%c", &t.pid, &t.time, &tail) == 2;
}

LockFileOutcome tryLockFile(const FilePlace& place, ShareLock& lock, std::string& holder,
                            std::string& why) {
    lock.dirFd = place.dirFd;
    lock.name = lockFileNameFor(place.name);
    holder.clear();
    why.clear();
    for (int tries = 0; tries < 3; ++tries) {
        FileStat st{};
        // One there already is judged before a candidate is made for nothing.
        if (fileSystem.fstatat(place.dirFd, lock.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !judgeLock(place, lock, holder))
            return LockFileOutcome::Busy;
        holder.clear();
        const long long at = now();
        switch (takeName(place, lock, lockFileText({thisHostName(), thisProcessId(), at}), why)) {
        case Took::Yes:
            lock.written = at;
            ++heldHere;
            return LockFileOutcome::Held;
        case Took::NoRoom: return LockFileOutcome::NoRoom;
        case Took::Failed: return LockFileOutcome::Failed;
        case Took::Taken: break;
        }
        if (!judgeLock(place, lock, holder)) return LockFileOutcome::Busy;
    }
    return LockFileOutcome::Busy;
}

void removeStaleLockFile(const FilePlace& place) {
    ShareLock lock;
    lock.dirFd = place.dirFd;
    lock.name = lockFileNameFor(place.name);
    FileStat st{};
    std::string holder;
    if (fileSystem.fstatat(place.dirFd, lock.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        judgeLock(place, lock, holder);
}

void refreshLockFile(ShareLock& lock) {
    const long long at = now();
    if (!lock.held() || at - lock.written < kLockFileRefreshSeconds) return;
    const std::string text = lockFileText({thisHostName(), thisProcessId(), at});
    if (writeFullyAt(lock.fd, bytesOf(text), 0) &&
        fileSystem.ftruncate(lock.fd, static_cast<off_t>(text.size())) == 0)
        lock.written = at;
}

void releaseLockFile(ShareLock& lock) {
    if (!lock.held()) return;
    // A lock broken as stale and taken by another is theirs now.
    FileStat mine{}, there{};
    if (fileSystem.fstat(lock.fd, &mine) == 0 &&
        fileSystem.fstatat(lock.dirFd, lock.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        identityOf(mine) == identityOf(there))
        fileSystem.unlinkat(lock.dirFd, lock.name.c_str(), 0);
    if (!lock.candidate.empty() &&
        fileSystem.fstatat(lock.dirFd, lock.candidate.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        identityOf(mine) == identityOf(there))
        fileSystem.unlinkat(lock.dirFd, lock.candidate.c_str(), 0);
    lock.candidate.clear();
    --heldHere;
    closeQuietly(lock.fd);
    lock.fd = -1;
}
