#include "os/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

int openAt(int dirFd, const char* name, int flags, mode_t mode) {
    return ::openat(dirFd, name, flags, mode);
}

int fstatAt(int dirFd, const char* name, struct stat* st, int flags) {
    return ::fstatat(dirFd, name, st, flags);
}

int listDirectory(int dirFd, std::vector<std::string>& names) {
    names.clear();
    // fdopendir takes the descriptor over: give it one of its own.
    const int own = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return -1;
    DIR* dir = ::fdopendir(own);
    if (dir == nullptr) {
        ::close(own);
        return -1;
    }
    while (const dirent* e = ::readdir(dir))
        names.emplace_back(e->d_name);
    ::closedir(dir);
    return 0;
}

int memfdCreate(const char* name, unsigned flags) {
    return ::memfd_create(name, flags);
}

int clearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags < 0 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

int renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // A file system without it: a second name, which fails where one
    // stands, then the first one removed.
    if (::linkat(fromDir, from, toDir, to, 0) != 0) {
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) errno = ENOTSUP;
        return -1;
    }
    ::unlinkat(fromDir, from, 0);
    return 0;
}

constexpr FileSystem kReal = {
    openAt,       ::close,     ::read,           ::write,         ::pwrite,
    ::fsync,      ::ftruncate, ::fstat,          fstatAt,         ::faccessat,
    ::renameat,   ::unlinkat,  ::fchmod,         ::fchown,        ::flistxattr,
    ::fgetxattr,  ::fsetxattr, ::fremovexattr,   ::flock,         listDirectory,
    ::readlinkat, memfdCreate, clearNonBlocking, renameNoReplace, ::mkdirat,
};

} // namespace

FileSystem fileSystem = kReal;

std::string whyNotOpened(int error) {
    return std::strerror(error);
}

const FileSystem& realFileSystem() {
    return kReal;
}
