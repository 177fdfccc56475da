#include "langfile/save_lock.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 20;

bool isTemporaryName(const std::string& name, const std::string& base) {
    // "." + base + "." + six characters of mkstemp's alphabet
    if (name.size() != base.size() + 8 || name[0] != '.' || name[base.size() + 1] != '.')
        return false;
    if (name.compare(1, base.size(), base) != 0) return false;
    for (std::size_t i = base.size() + 2; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

LockOutcome lockDirectory(const std::string& directory, int timeoutMs, DirectoryLock& lock,
                          void (*wait)(void*, int), void* self) {
    lock.fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock.fd < 0) return LockOutcome::Unsupported;
    for (int waited = 0;; waited += kPollMs) {
        if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return LockOutcome::Held;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) break; // no locking here: a save must not fail for it
        if (waited >= timeoutMs) {
            ::close(lock.fd);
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
    ::close(lock.fd);
    lock.fd = -1;
    return LockOutcome::Unsupported;
}

void unlockDirectory(DirectoryLock& lock) {
    if (lock.fd < 0) return;
    ::flock(lock.fd, LOCK_UN);
    ::close(lock.fd);
    lock.fd = -1;
}

void removeStaleTemporaries(const std::string& directory, const std::string& baseName) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!isTemporaryName(name, baseName)) continue;
        const std::string path = directory + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}
