// A file-system table for tests: every call is counted by name; the Nth one
// fails with a chosen errno, reads or writes only part of what it was asked
// (as the kernel may), or from the Nth on every call fails as if the process
// had died there, the Nth itself a write that lands in part first. Calls
// named in `always` fail every time, to put a save on a path (an owner that
// cannot be kept, a mount point).
#pragma once

#include "os/file_system.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#ifndef _WIN32
#include <sys/file.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#ifndef EDQUOT
#define EDQUOT ENOSPC // Windows knows no quota of its own errno
#endif

struct FaultPlan {
    enum Mode { Count, Fail, Short, Torn, Stop } mode = Count;
    int at = 0; // 1-based, among all calls
    int error = EIO;
    std::map<std::string, int> always;
    std::vector<std::string> calls; // the names of the calls made, in order
    int injected = 0;               // how many calls were made to fail
    // Run just before call number hookAt, as another process would act
    // between two calls.
    int hookAt = 0;
    std::function<void()> hook;
    // What is not known to be on disk: files and directories changed since
    // their last flush, and those whose flush or close failed, after which
    // the kernel may have dropped the changes (a later flush that succeeds
    // does not bring them back).
    std::set<std::pair<std::uint64_t, std::uint64_t>> unflushed, lost;
    // Names made in a directory not flushed since, and directories that
    // could not be opened to flush them (left to the system, as a directory
    // we may write but not read must be).
    std::set<std::pair<std::uint64_t, std::uint64_t>> unflushable;
    std::set<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::string>> unflushedNames;
    // Writes into a file while its journal beside it, or the directory's
    // entry for it, was not yet on disk: a crash then could leave the file
    // torn with nothing to put it back.
    int writesBeforeTheJournal = 0;
};

inline FaultPlan faultPlan;

inline std::pair<std::uint64_t, std::uint64_t> inodeOf(int fd) {
    FileStat st{};
    realFileSystem().fstat(fd, &st);
    return {st.st_dev, st.st_ino};
}

// Bytes written to a file are not on disk until a flush of it succeeds.
// Written again after a failed flush, what is written anew counts from then.
inline void written(int fd) {
    faultPlan.lost.erase(inodeOf(fd));
    faultPlan.unflushed.insert(inodeOf(fd));
}

// A write into the file on fd checks that a journal of ours beside it, if
// there is one, has reached the disk, and so has the directory's entry for
// it: a journal the directory lost after a crash puts nothing back. (Where
// there is no /proc to name the file, as on Windows, nothing is checked.)
inline void checkJournalFirst([[maybe_unused]] int fd) {
#ifndef _WIN32
    char path[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), path, sizeof path - 1);
    if (n <= 0) return;
    const std::string file(path, static_cast<std::size_t>(n));
    const auto slash = file.rfind('/');
    if (slash == std::string::npos) return;
    const auto ino = inodeOf(fd).second;
    char name[64];
    std::snprintf(name, sizeof name, ".quilmor-journal-%llx", static_cast<unsigned long long>(ino));
    const std::string journal = file.substr(0, slash + 1) + name;
    struct stat st {
    }, dir{};
    if (::lstat(journal.c_str(), &st) != 0) return;
    if (::stat(file.substr(0, slash + 1).c_str(), &dir) != 0) return;
    const std::pair<std::uint64_t, std::uint64_t> at{st.st_dev, st.st_ino},
        in{dir.st_dev, dir.st_ino};
    const bool entryLost =
        faultPlan.unflushedNames.count({in, name}) != 0 && faultPlan.unflushable.count(in) == 0;
    if (faultPlan.unflushed.count(at) != 0 || faultPlan.lost.count(at) != 0 || entryLost)
        ++faultPlan.writesBeforeTheJournal;
#endif
}

// Whether the file at path, and the directory entry naming it, are on disk
// as far as the calls made under the plan tell.
inline bool knownOnDisk(const std::string& path) {
    FileStat file{}, dir{};
    const std::string parent =
        path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    if (realFileSystem().fstatat(AT_FDCWD, path.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 ||
        realFileSystem().fstatat(AT_FDCWD, parent.c_str(), &dir, 0) != 0)
        return false;
    for (const auto& at : {std::pair<std::uint64_t, std::uint64_t>{file.st_dev, file.st_ino},
                           std::pair<std::uint64_t, std::uint64_t>{dir.st_dev, dir.st_ino}})
        if (faultPlan.unflushed.count(at) != 0 || faultPlan.lost.count(at) != 0) return false;
    return true;
}

// A name made in a directory, or moved into it, is not on disk until the
// directory is flushed: so marked where the call (its result r) succeeded.
inline int nameMadeIn(int dirFd, int r) {
    if (r == 0) faultPlan.unflushed.insert(inodeOf(dirFd));
    return r;
}

// How much of size bytes a read or write moves at this call.
inline std::size_t sizeHere(std::size_t size) {
    const FaultPlan& p = faultPlan;
    const int n = static_cast<int>(p.calls.size());
    if ((p.mode == FaultPlan::Short || p.mode == FaultPlan::Torn) && n == p.at && size > 1)
        return size / 2;
    return size;
}

// Whether this call fails; errno is then set.
inline bool faultHere(const char* name) {
    FaultPlan& p = faultPlan;
    p.calls.emplace_back(name);
    const int n = static_cast<int>(p.calls.size());
    if (n == p.hookAt && p.hook) p.hook();
    if (const auto a = p.always.find(name); a != p.always.end()) {
        errno = a->second;
        return true;
    }
    // A process that died there closes nothing itself, but the kernel closes
    // its files and lets go of its locks: close goes on for real.
    // A torn write lands in part (see sizeHere), and the process dies after it.
    const bool dead =
        (p.mode == FaultPlan::Stop && n >= p.at) || (p.mode == FaultPlan::Torn && n > p.at);
    const bool fails =
        (p.mode == FaultPlan::Fail && n == p.at) || (dead && std::string(name) != "close");
    if (!fails) return false;
    ++p.injected;
    errno = dead ? EIO : p.error;
    return true;
}

#define QUILMOR_FAULTY(call)                                                                       \
    t.call = [](auto... a) {                                                                       \
        using Result = decltype(realFileSystem().call(a...));                                      \
        if (faultHere(#call)) return static_cast<Result>(-1);                                      \
        return realFileSystem().call(a...);                                                        \
    }

inline FileSystem faultyFileSystem() {
    FileSystem t = realFileSystem();
    // A name made is not on disk until its directory is flushed.
    t.openat = [](int dirFd, const char* name, int flags, mode_t mode) {
        FileStat dir{};
        const bool known = (dirFd == AT_FDCWD ? realFileSystem().fstatat(AT_FDCWD, ".", &dir, 0)
                                              : realFileSystem().fstat(dirFd, &dir)) == 0;
        const std::pair<std::uint64_t, std::uint64_t> in{dir.st_dev, dir.st_ino};
        if (faultHere("openat")) {
            if (known && (flags & O_DIRECTORY) != 0 && std::string(name) == ".")
                faultPlan.unflushable.insert(in);
            return -1;
        }
        const int fd = realFileSystem().openat(dirFd, name, flags, mode);
        if (fd >= 0 && known && (flags & O_CREAT) != 0) faultPlan.unflushedNames.insert({in, name});
        return fd;
    };
    QUILMOR_FAULTY(openDirectory);
    // A close that fails has closed the descriptor all the same, as on Linux.
    t.close = [](int fd) {
        const bool fails = faultHere("close");
        const int err = errno;
        // What it had not flushed may be gone.
        if (fails && faultPlan.unflushed.count(inodeOf(fd)) != 0)
            faultPlan.lost.insert(inodeOf(fd));
        const int r = realFileSystem().close(fd);
        if (!fails) return r;
        errno = err;
        return -1;
    };
    t.read = [](int fd, void* buf, std::size_t size) -> ssize_t {
        if (faultHere("read")) return -1;
        return realFileSystem().read(fd, buf, sizeHere(size));
    };
    t.write = [](int fd, const void* buf, std::size_t size) -> ssize_t {
        if (faultHere("write")) return -1;
        written(fd);
        return realFileSystem().write(fd, buf, sizeHere(size));
    };
    t.pwrite = [](int fd, const void* buf, std::size_t size, off_t offset) -> ssize_t {
        if (faultHere("pwrite")) return -1;
        checkJournalFirst(fd);
        written(fd);
        return realFileSystem().pwrite(fd, buf, sizeHere(size), offset);
    };
    t.fsync = [](int fd) {
        if (faultHere("fsync")) {
            faultPlan.lost.insert(inodeOf(fd));
            return -1;
        }
        faultPlan.unflushed.erase(inodeOf(fd));
        std::erase_if(faultPlan.unflushedNames,
                      [at = inodeOf(fd)](const auto& made) { return made.first == at; });
        return realFileSystem().fsync(fd);
    };
    t.ftruncate = [](int fd, off_t length) {
        if (faultHere("ftruncate")) return -1;
        written(fd);
        return realFileSystem().ftruncate(fd, length);
    };
    QUILMOR_FAULTY(fstat);
    QUILMOR_FAULTY(fstatat);
    QUILMOR_FAULTY(faccessat);
    t.renameat = [](int fromDir, const char* from, int toDir, const char* to) {
        if (faultHere("renameat")) return -1;
        return nameMadeIn(toDir, realFileSystem().renameat(fromDir, from, toDir, to));
    };
    QUILMOR_FAULTY(unlinkat);
    QUILMOR_FAULTY(fchmod);
    QUILMOR_FAULTY(fchown);
#ifdef _WIN32
    // The DACL and streams carried in one operation: one call to fail.
    t.carryMetadata = [](int oldFd, const FileStat& old, int newFd, const FileStat& now) {
        if (faultHere("carryMetadata")) return Carried::Failed;
        return realFileSystem().carryMetadata(oldFd, old, newFd, now);
    };
#else
    QUILMOR_FAULTY(flistxattr);
    QUILMOR_FAULTY(fgetxattr);
    QUILMOR_FAULTY(fsetxattr);
    QUILMOR_FAULTY(fremovexattr);
#endif
    // Letting go of a lock is a call of its own: its failure changes nothing.
    t.flock = [](int fd, int operation) {
        if (faultHere((operation & LOCK_UN) != 0 ? "unlock" : "flock")) return -1;
        return realFileSystem().flock(fd, operation);
    };
    QUILMOR_FAULTY(readlinkat);
    QUILMOR_FAULTY(memfdCreate);
    QUILMOR_FAULTY(clearNonBlocking);
    t.renameNoReplace = [](int fromDir, const char* from, int toDir, const char* to) {
        if (faultHere("renameNoReplace")) return -1;
        return nameMadeIn(toDir, realFileSystem().renameNoReplace(fromDir, from, toDir, to));
    };
    t.mkdirat = [](int dirFd, const char* name, mode_t mode) {
        if (faultHere("mkdirat")) return -1;
        return nameMadeIn(dirFd, realFileSystem().mkdirat(dirFd, name, mode));
    };
    t.linkat = [](int fromDir, const char* from, int toDir, const char* to) {
        if (faultHere("linkat")) return -1;
        const int r = realFileSystem().linkat(fromDir, from, toDir, to);
        if (r == 0) faultPlan.unflushedNames.insert({inodeOf(toDir), to});
        return r;
    };
    t.listDirectory = [](int dirFd, std::vector<std::string>& names) {
        if (faultHere("listDirectory")) return -1;
        return realFileSystem().listDirectory(dirFd, names);
    };
    return t;
}
#undef QUILMOR_FAULTY

// The errors each call can really give (EINTR where it can be interrupted).
inline std::vector<int> errorsOf(const std::string& call) {
    static const std::map<std::string, std::vector<int>> table = {
        {"openat", {EACCES, EPERM, ENOSPC, EDQUOT, EIO, EMFILE}},
        {"openDirectory", {EACCES, EIO, EMFILE, ENOMEM}},
        {"close", {EIO, EINTR}},
        {"read", {EIO, EINTR}},
        {"write", {EIO, ENOSPC, EDQUOT, EINTR}},
        {"pwrite", {EIO, ENOSPC, EDQUOT, EINTR}},
        {"fsync", {EIO, ENOSPC, EDQUOT}},
        {"ftruncate", {EIO, EPERM, EINTR}},
        {"fstat", {EIO, ENOMEM}},
        {"fstatat", {EIO, EACCES, ENOMEM}},
        {"faccessat", {EACCES, EROFS, EIO}},
        {"renameat", {EIO, ENOSPC, EDQUOT, EACCES, EPERM, EBUSY, EXDEV}},
        {"renameNoReplace", {EIO, ENOSPC, EDQUOT, EACCES, EPERM, EXDEV}},
        {"unlinkat", {EIO, EACCES, EPERM, EBUSY}},
        {"fchmod", {EPERM, EIO}},
        {"fchown", {EPERM, EIO}},
        {"flistxattr", {EIO, EACCES, ENOTSUP}},
        {"fgetxattr", {EIO, EACCES, ENODATA}},
        {"fsetxattr", {EPERM, ENOSPC, EDQUOT, ENOTSUP}},
        {"fremovexattr", {EPERM, EIO}},
        {"carryMetadata", {EACCES, EIO}},
        {"flock", {ENOLCK, EWOULDBLOCK, EINTR}},
        {"unlock", {EINTR}},
        {"listDirectory", {EACCES, EIO}},
        {"readlinkat", {EACCES, EIO}},
        {"memfdCreate", {EMFILE, ENOMEM}},
        {"mkdirat", {EACCES, ENOSPC, EDQUOT, EIO}},
        {"linkat", {EIO, ENOSPC, EDQUOT, EACCES, ENOTSUP, EMLINK}},
    };
    const auto e = table.find(call);
    return e == table.end() ? std::vector<int>{EIO} : e->second;
}

// A plan under which the process dies at call `at`: stopped there, or, torn,
// after that call's write has landed in part.
inline FaultPlan dyingAt(int at, FaultPlan::Mode mode) {
    FaultPlan plan;
    plan.mode = mode;
    plan.at = at;
    return plan;
}

// The call at which an in-place save writes the record's bytes over the
// file: its last pwrite (the lock file's and the journal's go before it).
// 0 if the save made none.
inline int recordWrite(const std::vector<std::string>& calls) {
    for (std::size_t i = calls.size(); i > 0; --i)
        if (calls[i - 1] == "pwrite") return static_cast<int>(i);
    return 0;
}

// The table swapped in for one scope, the real one back after it.
struct FaultScope {
    explicit FaultScope(FaultPlan plan) {
        faultPlan = std::move(plan);
        fileSystem = faultyFileSystem();
    }
    ~FaultScope() { fileSystem = realFileSystem(); }
};
