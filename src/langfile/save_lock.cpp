#include "langfile/save_lock.h"

#include "base/text.h"
#include "os/file_io.h"
#include "os/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <vector>

namespace {

constexpr int kPollMs = 20;

// A file of /proc, or nothing where it cannot be read.
std::string readSmallFile(const std::string& path) {
    std::string text, why;
    if (!readSmallTextFile(path, 1u << 20, text, why)) text.clear();
    return text;
}

// The lines of a text, one at a time, until each says it is done.
template <class Each> void forEachLine(const std::string& text, Each each) {
    for (const std::string_view line : linesOf(text))
        if (each(line)) return;
}

// The user of a process, from /proc/PID/status.
std::string userOf(const std::string& pid) {
    std::string user;
    forEachLine(readSmallFile("/proc/" + pid + "/status"), [&](std::string_view s) {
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

// Whether process pid holds the flock on the file (device:inode as in
// /proc/locks) now: one of its descriptors shows the lock. A lock outlives
// the process that took it in a child it forked, and a pid is reused.
bool holdsNow(const std::string& pid, const std::string& id) {
    const std::string dir = "/proc/" + pid + "/fdinfo";
    const int dirFd =
        fileSystem.openat(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0) return false;
    std::vector<std::string> fds;
    const bool listed = fileSystem.listDirectory(dirFd, fds) == 0;
    closeQuietly(dirFd);
    bool found = false;
    for (std::size_t i = 0; listed && !found && i < fds.size(); ++i) {
        if (fds[i].empty() || fds[i][0] == '.') continue;
        forEachLine(readSmallFile(dir + "/" + fds[i]), [&](std::string_view line) {
            // "lock:\t1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF"
            char kind[16], where[64];
            if (!line.starts_with("lock:") ||
                std::sscanf(std::string(line).c_str(), "lock: %*s %15s %*s %*s %*s %63s", kind,
                            where) != 2)
                return false;
            found = std::string_view(kind) == "FLOCK" && std::string_view(where) == id;
            return found;
        });
    }
    return found;
}

// The process that holds an flock on the file and its user, where the
// system shows it; empty where it does not.
std::string holderOf(int fd) {
    FileStat st {};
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
        const std::string p = std::to_string(pid);
        if (!holdsNow(p, id)) return true; // the one who took it: not who holds it
        const std::string user = userOf(p);
        holder = "process " + p + (user.empty() ? "" : " (user " + user + ")");
        return true;
    });
    return holder;
}

enum class LockOn { File, Directory, LockFile };

// What the lock is taken on: the file; while there is none, the directory,
// or our lock file where the directory cannot be read. -1 with errno when
// none of them can be opened for it.
int openLockTarget(const FilePlace& place, LockOn& on) {
    on = LockOn::File;
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd >= 0 || errno != ENOENT) return fd;
    on = LockOn::Directory;
    const int dir = fileSystem.openat(place.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0 || errno != EACCES) return dir;
    on = LockOn::LockFile;
    return fileSystem.openat(place.dirFd, lockFileNameOf(place.name).c_str(),
                             O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
                             0666);
}

// Whether the name still stands for what was locked: the same file, or
// still none.
bool stillLocked(const FilePlace& place, int fd, LockOn on) {
    FileStat now {
    }, locked{};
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
    for (int tries = 0; tries < 100; ++tries) {
        LockOn on = LockOn::File;
        lock.fd = openLockTarget(place, on);
        if (lock.fd < 0) return unavailable(errno);
        lock.place = &place;
        lock.lockFile = on == LockOn::LockFile ? lockFileNameOf(place.name) : std::string();
        FileStat st {};
        if (on != LockOn::Directory && fileSystem.fstat(lock.fd, &st) != 0)
            return unavailable(errno);
        if (on != LockOn::Directory && !S_ISREG(st.st_mode)) return unavailable(EINVAL);
        for (;; waited += kPollMs) {
            if (fileSystem.flock(lock.fd, LOCK_EX | LOCK_NB) == 0) break;
            if (errno == EINTR) continue;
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
    FileStat st {};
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
