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

LockOutcome lockForSave(const FilePlace& place, const std::string& name, const SaveWaiting& waiting,
                        SaveLock& lock, std::string& holder, std::string& why) {
    holder.clear();
    why.clear();
    const auto unavailable = [&](int err) {
        why = whyNotOpenedAt(place, err);
        unlockForSave(lock);
        return LockOutcome::Unavailable;
    };
    int waited = 0;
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
            if (waiting.wait != nullptr) {
                waiting.wait(name, waited, holder);
            } else {
                const timespec pause{0, kPollMs * 1000000L};
                ::nanosleep(&pause, nullptr);
            }
        }
        // The one who held it may have replaced the file meanwhile: then the
        // lock is on a file no longer under the name, and is taken anew.
        if (stillLocked(place, lock.fd)) {
            holder.clear();
            return LockOutcome::Held;
        }
        unlockForSave(lock);
    }
    return unavailable(EAGAIN);
}

void unlockForSave(SaveLock& lock) {
    if (lock.fd < 0) return;
    fileSystem.flock(lock.fd, LOCK_UN);
    closeQuietly(lock.fd);
    lock.fd = -1;
}

SaveLock::~SaveLock() {
    unlockForSave(*this);
}
