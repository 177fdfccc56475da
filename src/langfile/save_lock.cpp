#include "langfile/save_lock.h"

#include "os/file_io.h"
#include "os/file_system.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

namespace {

constexpr int kPollMs = 20;

} // namespace

LockOutcome lockDirectory(const FilePlace& place, int timeoutMs, DirectoryLock& lock,
                          void (*wait)(void*, int), void* self) {
    lock.fd = fileSystem.openat(place.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (lock.fd < 0) return LockOutcome::Unsupported;
    for (int waited = 0;; waited += kPollMs) {
        if (fileSystem.flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return LockOutcome::Held;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) break; // no locking here: a save must not fail for it
        if (waited >= timeoutMs) {
            closeQuietly(lock.fd);
            lock.fd = -1;
            return LockOutcome::TimedOut;
        }
        if (wait != nullptr) {
            wait(self, waited);
        } else {
            const timespec pause{0, kPollMs * 1000000L};
            ::nanosleep(&pause, nullptr);
        }
    }
    closeQuietly(lock.fd);
    lock.fd = -1;
    return LockOutcome::Unsupported;
}

void unlockDirectory(DirectoryLock& lock) {
    if (lock.fd < 0) return;
    fileSystem.flock(lock.fd, LOCK_UN);
    closeQuietly(lock.fd);
    lock.fd = -1;
}
