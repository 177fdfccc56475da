#include "langfile/save_lock.h"

#include "os/file_holders.h"

#include "os/file_io.h"
#include "os/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

namespace {

constexpr int kPollMs = 20;

// Whether the name still stands for the file locked.
bool stillLocked(const FilePlace& place, int fd) {
    FileStat now{}, locked{};
    return fileSystem.fstatat(place.dirFd, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           fileSystem.fstat(fd, &locked) == 0 && identityOf(now) == identityOf(locked);
}

} // namespace

namespace {

// One pause of the wait for another holder.
void pauseFor(const SaveWaiting& waiting, const std::string& name, int waited,
              const std::string& holder) {
    if (waiting.wait != nullptr) {
        waiting.wait(name, waited, holder);
        return;
    }
    const timespec pause{0, kPollMs * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// The lock file, waited for; Held too where the folder takes no new file
// (then none is held).
LockOutcome takeLockFile(const FilePlace& place, const std::string& name,
                         const SaveWaiting& waiting, SaveLock& lock, int& waited,
                         std::string& holder, std::string& why) {
    for (;; waited += kPollMs) {
        switch (tryLockFile(place, lock.file, holder, why)) {
        case LockFileOutcome::Held:
        case LockFileOutcome::NoRoom: holder.clear(); return LockOutcome::Held;
        case LockFileOutcome::Failed: return LockOutcome::Unavailable;
        case LockFileOutcome::Busy: break;
        }
        if (waited >= waiting.timeoutMs) return LockOutcome::TimedOut;
        pauseFor(waiting, name, waited, holder);
    }
}

} // namespace

LockOutcome lockForSave(const FilePlace& place, const std::string& name, const SaveWaiting& waiting,
                        SaveLock& lock, std::string& holder, std::string& why) {
    holder.clear();
    why.clear();
    int waited = 0;
    if (const LockOutcome file = takeLockFile(place, name, waiting, lock, waited, holder, why);
        file != LockOutcome::Held)
        return file;
    // The file's own lock failing leaves the lock file held.
    const auto unavailable = [&](int err) {
        why = whyNotOpenedAt(place, err);
        closeQuietly(lock.fd);
        lock.fd = -1;
        return LockOutcome::Unavailable;
    };
    for (int tries = 0; tries < 100; ++tries) {
        lock.fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
        // A file not there yet has nothing to lock: it is created without
        // replacing, and a saver who finds it made meanwhile locks it then.
        if (lock.fd < 0 && errno == ENOENT) return LockOutcome::Held;
        if (lock.fd < 0) return unavailable(errno);
        FileStat st{};
        if (fileSystem.fstat(lock.fd, &st) != 0) return unavailable(errno);
        if (!S_ISREG(st.st_mode)) return unavailable(EINVAL);
        for (;; waited += kPollMs) {
            if (fileSystem.flock(lock.fd, LOCK_EX | LOCK_NB) == 0) break;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return unavailable(errno);
            holder = holderOf(place, lock.fd);
            if (waited >= waiting.timeoutMs) {
                unlockForSave(lock);
                return LockOutcome::TimedOut;
            }
            refreshLockFile(lock.file);
            pauseFor(waiting, name, waited, holder);
        }
        // The one who held it may have replaced the file meanwhile: then the
        // lock is on a file no longer under the name, and is taken anew.
        if (stillLocked(place, lock.fd)) {
            holder.clear();
            return LockOutcome::Held;
        }
        fileSystem.flock(lock.fd, LOCK_UN);
        closeQuietly(lock.fd);
        lock.fd = -1;
    }
    return unavailable(EAGAIN);
}

void unlockForSave(SaveLock& lock) {
    if (lock.fd >= 0) {
        fileSystem.flock(lock.fd, LOCK_UN);
        closeQuietly(lock.fd);
        lock.fd = -1;
    }
    releaseLockFile(lock.file);
}

SaveLock::~SaveLock() {
    unlockForSave(*this);
}
