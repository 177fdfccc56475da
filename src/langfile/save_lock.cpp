#include "langfile/save_lock.h"

#include "langfile/lock_holder.h"

#include "os/file_io.h"
#include "os/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

namespace {

constexpr int kPollMs = 20;

enum class LockOn { File, Directory, LockFile };

// What the lock is taken on: the file; while there is none, the directory,
// or our lock file where the directory cannot be read or takes no lock.
// -1 with errno when none of them can be opened for it.
int openLockTarget(const FilePlace& place, bool directoryLocks, LockOn& on) {
    on = LockOn::File;
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd >= 0 || errno != ENOENT) return fd;
    if (directoryLocks) {
        on = LockOn::Directory;
        const int dir = fileSystem.openat(place.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (dir >= 0 || errno != EACCES) return dir;
    }
    on = LockOn::LockFile;
    return fileSystem.openat(place.dirFd, lockFileNameOf(place.name).c_str(),
                             O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                             0666);
}

// Whether the name still stands for what was locked: the same file, or
// still none.
bool stillLocked(const FilePlace& place, int fd, LockOn on) {
    FileStat now{}, locked{};
    const bool there =
        fileSystem.fstatat(place.dirFd, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (on != LockOn::File) return !there && errno == ENOENT;
    return there && fileSystem.fstat(fd, &locked) == 0 && identityOf(now) == identityOf(locked);
}

} // namespace

std::string lockFileNameOf(const std::string& name) {
    return "." + name + ".quilmor-lock";
}

LockOutcome lockForSave(const FilePlace& place, const std::string& name, const SaveWaiting& waiting,
                        SaveLock& lock, std::string& holder, std::string& why) {
    holder.clear();
    why.clear();
    const auto unavailable = [&](int err) {
        why = std::strerror(err);
        unlockForSave(lock);
        return LockOutcome::Unavailable;
    };
    int waited = 0;
    bool directoryLocks = true; // false once a directory took none (on Windows)
    for (int tries = 0; tries < 100; ++tries) {
        LockOn on = LockOn::File;
        lock.fd = openLockTarget(place, directoryLocks, on);
        if (lock.fd < 0) return unavailable(errno);
        lock.place = &place;
        lock.lockFile = on == LockOn::LockFile ? lockFileNameOf(place.name) : std::string();
        FileStat st{};
        if (on != LockOn::Directory && fileSystem.fstat(lock.fd, &st) != 0)
            return unavailable(errno);
        if (on != LockOn::Directory && !S_ISREG(st.st_mode)) return unavailable(EINVAL);
        bool locked = false;
        for (;; waited += kPollMs) {
            if (fileSystem.flock(lock.fd, LOCK_EX | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            if (errno == EINTR) continue;
            if (errno == ENOTSUP && on == LockOn::Directory) break; // the lock file, next try
            if (errno != EWOULDBLOCK) return unavailable(errno);
            holder = holderOf(lock.fd);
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
        if (!locked) {
            directoryLocks = false;
            unlockForSave(lock);
            continue;
        }
        // The one who held it may have replaced the file meanwhile: then the
        // lock is on a file no longer under the name, and is taken anew.
        if (stillLocked(place, lock.fd, on)) {
            holder.clear();
            return LockOutcome::Held;
        }
        unlockForSave(lock);
    }
    return unavailable(EAGAIN);
}

void unlockForSave(SaveLock& lock) {
    if (lock.fd < 0) return;
    // Our lock file goes once the file it stood in for exists; whoever waits
    // on it then finds the file and locks that.
    FileStat st{};
    if (!lock.lockFile.empty() && lock.place != nullptr &&
        fileSystem.fstatat(lock.place->dirFd, lock.place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
            0)
        fileSystem.unlinkat(lock.place->dirFd, lock.lockFile.c_str(), 0);
    fileSystem.flock(lock.fd, LOCK_UN);
    closeQuietly(lock.fd);
    lock.fd = -1;
    lock.lockFile.clear();
}

SaveLock::~SaveLock() {
    unlockForSave(*this);
}
