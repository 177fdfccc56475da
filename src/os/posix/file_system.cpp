#include "os/file_system.h"
#include "os/posix/file_metadata.h"
#include "os/system_owners.h"
#include "os/system_users.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// openat is variadic, so its address does not fit a pointer with a fixed mode parameter.
int openAt(int dirFd, const char* name, int flags, mode_t mode) {
    return ::openat(dirFd, name, flags, mode);
}

int openDirectory(int dirFd, const char* name, bool followLinks) {
    return ::openat(dirFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
}

// One status from the fields both calls give.
FileStat statusOf(std::uint64_t dev, std::uint64_t ino, unsigned mode, unsigned long links,
                  long long size, timespec modified, unsigned uid, unsigned gid) {
    FileStat st;
    st.st_dev = dev;
    st.st_ino = ino;
    st.st_mode = mode;
    st.kind = S_ISREG(mode)   ? NameKind::Regular
              : S_ISDIR(mode) ? NameKind::Directory
              : S_ISLNK(mode) ? NameKind::Link
                              : NameKind::Other;
    st.st_nlink = links;
    st.st_size = size;
    st.st_mtim = modified;
    st.st_uid = uid;
    st.st_gid = gid;
    st.st_ours = uid == ::geteuid();
    return st;
}

FileStat statusOf(const struct stat& s) {
    return statusOf(s.st_dev, s.st_ino, s.st_mode, s.st_nlink, s.st_size, s.st_mtim, s.st_uid,
                    s.st_gid);
}

FileStat statusOf(const struct statx& s) {
    return statusOf(
        makedev(s.stx_dev_major, s.stx_dev_minor), s.stx_ino, s.stx_mode, s.stx_nlink,
        static_cast<long long>(s.stx_size),
        {static_cast<time_t>(s.stx_mtime.tv_sec), static_cast<long>(s.stx_mtime.tv_nsec)},
        s.stx_uid, s.stx_gid);
}

// The status as the file's server has it now: a network share's client
// (NFS, FUSE) otherwise answers from attributes cached for a second or
// more, and a save's checks would trust a link count or a size another
// client has since changed. Where the system has no statx, the plain call.
int statusAt(int dirFd, const char* name, FileStat* st, int flags) {
    struct statx sx {};
    if (::statx(dirFd, name, flags | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) == 0) {
        *st = statusOf(sx);
        return 0;
    }
    if (errno != ENOSYS && errno != EINVAL) return -1;
    struct stat s {};
    const int done =
        (flags & AT_EMPTY_PATH) != 0 ? ::fstat(dirFd, &s) : ::fstatat(dirFd, name, &s, flags);
    if (done != 0) return -1;
    *st = statusOf(s);
    return 0;
}

int fstatFd(int fd, FileStat* st) {
    return statusAt(fd, "", st, AT_EMPTY_PATH);
}

int fstatAt(int dirFd, const char* name, FileStat* st, int flags) {
    return statusAt(dirFd, name, st, flags);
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
    // "." and ".." are listed too; holdsNow skips them by their leading dot.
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
    // Only these errors lead to the fallback; others, such as EEXIST for a taken name, go to the
    // caller unchanged.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // A file system without it: a second name, which fails where one
    // stands, then the first one removed.
    if (::linkat(fromDir, from, toDir, to, 0) != 0) {
        // ENOTSUP tells writeViaRename that only a plain rename is left, while EEXIST stays and
        // becomes Moved.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) errno = ENOTSUP;
        return -1;
    }
    ::unlinkat(fromDir, from, 0);
    return 0;
}

int ownDescriptorAt(int dirFd, const char* name) {
    struct statfs fs {};
    struct stat here {
    }, own{};
    if (::fstatfs(dirFd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC || ::fstat(dirFd, &here) != 0 ||
        ::stat("/proc/self/fd", &own) != 0 || here.st_dev != own.st_dev ||
        here.st_ino != own.st_ino)
        return -1;
    int n = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || n > 1000000) return -1;
        n = n * 10 + (*c - '0');
    }
    return *name != '\0' ? n : -1;
}

int linkAt(int fromDir, const char* from, int toDir, const char* to) {
    if (::linkat(fromDir, from, toDir, to, 0) == 0) return 0;
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) errno = ENOTSUP;
    return -1;
}

constexpr FileSystem kReal = {
    openAt,
    openDirectory,
    ::close,
    ::read,
    ::write,
    ::pwrite,
    ::fsync,
    ::ftruncate,
    fstatFd,
    fstatAt,
    ::faccessat,
    ::renameat,
    ::unlinkat,
    ::fchmod,
    ::fchown,
    ::flistxattr,
    ::fgetxattr,
    ::fsetxattr,
    ::fremovexattr,
    ::flock,
    listDirectory,
    ::readlinkat,
    memfdCreate,
    clearNonBlocking,
    renameNoReplace,
    ::mkdirat,
    carryMetadata,
    ownDescriptorAt,
    systemUserFacts,
    systemObjectFacts,
    systemUserName,
    systemOwners::ownedByUs,
    systemOwners::sameOwner,
    systemOwners::giveOwnerOf,
    systemOwners::sharedDirectory,
    systemOwners::shareWithWritersOf,
    systemOwners::othersMayWrite,
    systemOwners::ownerIdOf,
    systemOwners::groupIdOf,
    systemOwners::ourId,
    linkAt,
};

} // namespace

// A changeable copy: replacing entries here leaves kReal as it is.
FileSystem fileSystem = kReal;

std::string whyNotOpened(int error) {
    return std::strerror(error);
}

const FileSystem& realFileSystem() {
    return kReal;
}
