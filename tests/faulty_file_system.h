// A file-system table for tests: every call is counted by name; the Nth one
// fails with a chosen errno, or from the Nth on every call fails as if the
// process had died there. Calls named in `always` fail every time, to put a
// save on a path (an owner that cannot be kept, a mount point).
#pragma once

#include "os/file_system.h"

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct FaultPlan {
    enum Mode { Count, Fail, Stop } mode = Count;
    int at = 0; // 1-based, among all calls
    int error = EIO;
    std::map<std::string, int> always;
    std::vector<std::string> calls; // the names of the calls made, in order
    int injected = 0;               // how many calls were made to fail
    // Run just before call number hookAt, as another process would act
    // between two calls.
    int hookAt = 0;
    std::function<void()> hook;
};

inline FaultPlan faultPlan;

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
    const bool fails = (p.mode == FaultPlan::Fail && n == p.at) ||
                       (p.mode == FaultPlan::Stop && n >= p.at && std::string(name) != "close");
    if (!fails) return false;
    ++p.injected;
    errno = p.mode == FaultPlan::Stop ? EIO : p.error;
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
    QUILMOR_FAULTY(openat);
    QUILMOR_FAULTY(close);
    QUILMOR_FAULTY(read);
    QUILMOR_FAULTY(write);
    QUILMOR_FAULTY(pwrite);
    QUILMOR_FAULTY(fsync);
    QUILMOR_FAULTY(ftruncate);
    QUILMOR_FAULTY(fstat);
    QUILMOR_FAULTY(fstatat);
    QUILMOR_FAULTY(faccessat);
    QUILMOR_FAULTY(renameat);
    QUILMOR_FAULTY(unlinkat);
    QUILMOR_FAULTY(fchmod);
    QUILMOR_FAULTY(fchown);
    QUILMOR_FAULTY(flistxattr);
    QUILMOR_FAULTY(fgetxattr);
    QUILMOR_FAULTY(fsetxattr);
    QUILMOR_FAULTY(fremovexattr);
    QUILMOR_FAULTY(flock);
    QUILMOR_FAULTY(readlinkat);
    QUILMOR_FAULTY(memfdCreate);
    QUILMOR_FAULTY(clearNonBlocking);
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
        {"unlinkat", {EIO, EACCES, EPERM, EBUSY}},
        {"fchmod", {EPERM, EIO}},
        {"fchown", {EPERM, EIO}},
        {"flistxattr", {EIO, EACCES, ENOTSUP}},
        {"fgetxattr", {EIO, EACCES, ENODATA}},
        {"fsetxattr", {EPERM, ENOSPC, EDQUOT, ENOTSUP}},
        {"fremovexattr", {EPERM, EIO}},
        {"flock", {ENOLCK, EWOULDBLOCK, EINTR}},
        {"listDirectory", {EACCES, EIO}},
        {"readlinkat", {EACCES, EIO}},
        {"memfdCreate", {EMFILE, ENOMEM}},
    };
    const auto e = table.find(call);
    return e == table.end() ? std::vector<int>{EIO} : e->second;
}

// The table swapped in for one scope, the real one back after it.
struct FaultScope {
    explicit FaultScope(FaultPlan plan) {
        faultPlan = std::move(plan);
        fileSystem = faultyFileSystem();
    }
    ~FaultScope() { fileSystem = realFileSystem(); }
};
