#include "langfile/save_lock.h"

#include "os/file_io.h"
#include "os/file_system.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <time.h>

namespace {

constexpr int kPollMs = 20;

std::string readSmallFile(const char* path) {
    std::string text;
    const int fd = fileSystem.openat(AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return text;
    readAll(fd, text, 1u << 20);
    closeQuietly(fd);
    return text;
}

// The lines of a text, one at a time.
template <class Each> void forEachLine(const std::string& text, Each each) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (each(std::string_view(text).substr(at, end - at))) return;
        at = end + 1;
    }
}

// The user of a process, from /proc/PID/status.
std::string userOf(const std::string& pid) {
    std::string user;
    forEachLine(readSmallFile(("/proc/" + pid + "/status").c_str()), [&](std::string_view s) {
        unsigned uid = 0;
        if (!s.starts_with("Uid:") || std::sscanf(std::string(s).c_str(), "Uid: %u", &uid) != 1)
            return false;
        passwd pw{}, *found = nullptr;
        char buf[1024];
        if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr)
            user = found->pw_name;
        else
            user = "uid " + std::to_string(uid);
        return true;
    });
    return user;
}

// The process that holds an flock on the file, from /proc/locks, and its
// user; empty where the system does not say.
std::string holderOf(int fd) {
    struct stat st {};
    if (fileSystem.fstat(fd, &st) != 0) return {};
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::string holder;
    forEachLine(readSmallFile("/proc/locks"), [&](std::string_view line) {
        // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF"; waiters have "->".
        char kind[16], mode[16], access[16], where[64];
        unsigned long pid = 0;
        if (std::sscanf(std::string(line).c_str(), "%*s %15s %15s %15s %lu %63s", kind, mode,
                        access, &pid, where) != 5 ||
            std::string_view(kind) != "FLOCK" || std::string_view(where) != id)
            return false;
        const std::string user = userOf(std::to_string(pid));
        holder = "process " + std::to_string(pid) + (user.empty() ? "" : " (user " + user + ")");
        return true;
    });
    return holder;
}

// What the lock is taken on: the file, or the directory while there is no
// file. -1 when neither can be opened for it.
int openLockTarget(const FilePlace& place, bool& onDirectory) {
    onDirectory = false;
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd >= 0 || errno != ENOENT) return fd;
    onDirectory = true;
    return fileSystem.openat(place.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
}

// Whether the name still stands for what was locked: the same file, or
// still none.
bool stillLocked(const FilePlace& place, int fd, bool onDirectory) {
    struct stat now {
    }, locked{};
    const bool there =
        fileSystem.fstatat(place.dirFd, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (onDirectory) return !there && errno == ENOENT;
    return there && fileSystem.fstat(fd, &locked) == 0 && identityOf(now) == identityOf(locked);
}

} // namespace

LockOutcome lockForSave(const FilePlace& place, int timeoutMs, SaveLock& lock, LockWait wait,
                        void* self, std::string& holder) {
    holder.clear();
    int waited = 0;
    for (int tries = 0; tries < 100; ++tries) {
        bool onDirectory = false;
        lock.fd = openLockTarget(place, onDirectory);
        if (lock.fd < 0) return LockOutcome::Unsupported;
        struct stat st {};
        if (!onDirectory && (fileSystem.fstat(lock.fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            unlockForSave(lock);
            return LockOutcome::Unsupported; // the save says what it is
        }
        bool held = false;
        for (;; waited += kPollMs) {
            if (fileSystem.flock(lock.fd, LOCK_EX | LOCK_NB) == 0) {
                held = true;
                break;
            }
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) break; // no locking here: a save must not fail for it
            holder = holderOf(lock.fd);
            if (waited >= timeoutMs) {
                unlockForSave(lock);
                return LockOutcome::TimedOut;
            }
            if (wait != nullptr) {
                wait(self, waited, holder);
            } else {
                const timespec pause{0, kPollMs * 1000000L};
                ::nanosleep(&pause, nullptr);
            }
        }
        if (!held) {
            unlockForSave(lock);
            return LockOutcome::Unsupported;
        }
        // The one who held it may have replaced the file meanwhile: then the
        // lock is on a file no longer under the name, and is taken anew.
        if (stillLocked(place, lock.fd, onDirectory)) {
            holder.clear();
            return LockOutcome::Held;
        }
        unlockForSave(lock);
    }
    return LockOutcome::Unsupported;
}

void unlockForSave(SaveLock& lock) {
    if (lock.fd < 0) return;
    fileSystem.flock(lock.fd, LOCK_UN);
    closeQuietly(lock.fd);
    lock.fd = -1;
}
