#include "os/replace_file.h"

#include "os/file_io.h"
#include "os/file_system.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

enum class Outcome { Written, Failed, Moved, WriteInPlace };

Replaced fail(std::string& error, int err) {
    error = std::strerror(err);
    return Replaced::Failed;
}

Outcome failed(std::string& error, int err) {
    error = std::strerror(err);
    return Outcome::Failed;
}

constexpr std::string_view kTemporaryMark = ".quilmor-";
constexpr std::string_view kAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string temporaryName(const std::string& name) {
    static unsigned long long state = 0;
    if (state == 0) {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        state = static_cast<unsigned long long>(ts.tv_nsec) ^
                (static_cast<unsigned long long>(::getpid()) << 32) ^ 0x9E3779B97F4A7C15ull;
    }
    std::string out = "." + name + std::string(kTemporaryMark);
    for (int i = 0; i < 6; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out += kAlphabet[static_cast<std::size_t>(state % kAlphabet.size())];
    }
    return out;
}

// The extended attributes that belong to a file whatever its contents:
// user's and trusted ones, security labels (but not those that sign the old
// contents) and the access ACL.
bool travelsWithTheFile(std::string_view name) {
    if (name.starts_with("user.") || name.starts_with("trusted.")) return true;
    if (name == "system.posix_acl_access") return true;
    return name.starts_with("security.") && name != "security.ima" && name != "security.evm";
}

// The names of a file's extended attributes; false when they cannot be
// listed (a filesystem without them has none).
bool attributeNames(int fd, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
        const ssize_t size = fileSystem.flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        std::string buf(static_cast<std::size_t>(size), '\0');
        const ssize_t got = fileSystem.flistxattr(fd, buf.data(), buf.size());
        if (got < 0 && errno == ERANGE) continue; // grew meanwhile
        if (got < 0) return false;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const std::string name(buf.c_str() + at);
            at += name.size() + 1;
            if (travelsWithTheFile(name)) names.push_back(name);
        }
        return true;
    }
}

bool attributeValue(int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = fileSystem.fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = fileSystem.fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
}

// Gives the new file exactly the old one's attributes: it loses what it
// inherited (a directory's default ACL) and the old file never had. False
// when one cannot be set or removed.
bool copyAttributes(int oldFd, int fd) {
    std::vector<std::string> had, has;
    if (!attributeNames(oldFd, had) || !attributeNames(fd, has)) return false;
    for (const std::string& name : has)
        if (std::find(had.begin(), had.end(), name) == had.end() &&
            fileSystem.fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA)
            return false;
    for (const std::string& name : had) {
        std::string value, now;
        if (!attributeValue(oldFd, name, value)) {
            if (errno == ENODATA) continue; // removed meanwhile
            return false;
        }
        // An equal value is not set again: a refused relabel to the same
        // label must not turn every save into a write in place.
        const bool same = attributeValue(fd, name, now) && now == value;
        if (!same && fileSystem.fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// Whether the name still stands for the file expected (or for none).
bool stillNames(const FilePlace& at, const FileIdentity& expected) {
    struct stat now {};
    if (fileSystem.fstatat(at.dirFd, at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && !expected.exists();
    return expected.exists() && identityOf(now) == expected;
}

// The directory entry of a rename reaches the disk; where the directory
// cannot be opened for that (it is not readable), it is left to the system.
bool syncDirectory(const FilePlace& at, std::string& error, std::string* notice) {
    const int fd = fileSystem.openat(at.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (notice != nullptr)
            *notice = std::string("the directory was not flushed to disk: ") + std::strerror(errno);
        return true;
    }
    const bool synced = fileSystem.fsync(fd) == 0 || errno == EINVAL;
    const int err = errno;
    closeQuietly(fd);
    if (!synced) error = std::strerror(err);
    return synced;
}

// The new contents go to a fresh file beside the old one, which then takes
// the old one's place in one rename.
Outcome writeViaRename(const FilePlace& at, int oldFd, const struct stat* old,
                       std::span<const std::uint8_t> data, std::string& error,
                       std::string* notice) {
    std::string temp;
    int fd = -1;
    // A new file is created as any program creates one, so that the umask
    // or the directory's default ACL decides its mode; a replacement starts
    // closed and takes the old file's mode once its attributes are set.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = temporaryName(at.name);
        fd = fileSystem.openat(at.dirFd, temp.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                               old != nullptr ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return failed(error, errno);
    }
    if (fd < 0) return failed(error, EEXIST);
    auto drop = [&](bool open) {
        const int saved = errno;
        if (open) fileSystem.close(fd);
        fileSystem.unlinkat(at.dirFd, temp.c_str(), 0);
        errno = saved;
    };
    auto abandon = [&](int err, bool open) {
        drop(open);
        return failed(error, err);
    };
    if (old != nullptr) {
        struct stat now {};
        if (fileSystem.fstat(fd, &now) != 0) return abandon(errno, true);
        if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
            fileSystem.fchown(fd, old->st_uid, old->st_gid) != 0) {
            drop(true); // the owner cannot be kept: into the old file instead
            return Outcome::WriteInPlace;
        }
        if (!copyAttributes(oldFd, fd)) {
            drop(true); // nor its attributes
            return Outcome::WriteInPlace;
        }
        if (fileSystem.fchmod(fd, old->st_mode & 07777) != 0) return abandon(errno, true);
    }
    if (!writeFullyAt(fd, data, 0)) return abandon(errno, true);
    if (fileSystem.fsync(fd) != 0) return abandon(errno, true);
    if (fileSystem.close(fd) != 0) return abandon(errno, false);
    const FileIdentity expected = old != nullptr ? identityOf(*old) : FileIdentity{};
    if (!stillNames(at, expected)) {
        drop(false);
        return Outcome::Moved;
    }
    if (fileSystem.renameat(at.dirFd, temp.c_str(), at.dirFd, at.name.c_str()) != 0) {
        const int err = errno;
        drop(false);
        if (err == EBUSY) return Outcome::WriteInPlace; // a file mounted over its name
        return failed(error, err);
    }
    return syncDirectory(at, error, notice) ? Outcome::Written : Outcome::Failed;
}

// One write over the old contents, then the file is cut to the new length:
// the file never becomes shorter than the record while this runs.
Replaced writeInPlace(const FilePlace& at, const struct stat& old,
                      std::span<const std::uint8_t> data, std::string& error) {
    const int fd = fileSystem.openat(at.dirFd, at.name.c_str(),
                                     O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return fail(error, errno);
    struct stat now {};
    if (fileSystem.fstat(fd, &now) != 0) {
        const int err = errno;
        closeQuietly(fd);
        return fail(error, err);
    }
    if (identityOf(now) != identityOf(old)) {
        closeQuietly(fd);
        return Replaced::Moved;
    }
    const bool ok = writeFullyAt(fd, data, 0) && fileSystem.fsync(fd) == 0 &&
                    fileSystem.ftruncate(fd, static_cast<off_t>(data.size())) == 0 &&
                    fileSystem.fsync(fd) == 0;
    const int err = errno;
    if (fileSystem.close(fd) != 0 && ok) return fail(error, errno);
    return ok ? Replaced::Done : fail(error, err);
}

// What a save that died left beside the file: only our own names, only
// regular files of ours with no other link, and only once they are old
// enough that no save still running can own them.
void removeStaleTemporaries(const FilePlace& at) {
    constexpr long long kStaleSeconds = 60;
    std::vector<std::string> names;
    if (fileSystem.listDirectory(at.dirFd, names) != 0) return;
    const long long now = static_cast<long long>(::time(nullptr));
    for (const std::string& name : names) {
        if (!isTemporaryOf(name, at.name)) continue;
        struct stat st {};
        if (fileSystem.fstatat(at.dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
            now - static_cast<long long>(st.st_mtime) > kStaleSeconds)
            fileSystem.unlinkat(at.dirFd, name.c_str(), 0);
    }
}

Replaced replaceAt(const FilePlace& at, std::span<const std::uint8_t> data,
                   const FileIdentity* expected, std::string& error, std::string* notice) {
    removeStaleTemporaries(at);
    struct stat st {};
    const bool exists =
        fileSystem.fstatat(at.dirFd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return fail(error, errno);
    if (!exists && expected != nullptr && expected->exists()) return Replaced::Moved;
    int oldFd = -1;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return fail(error, EISDIR);
        if (!S_ISREG(st.st_mode)) {
            if (S_ISLNK(st.st_mode)) return Replaced::Moved; // became a link meanwhile
            error = "Not a regular file";
            return Replaced::Failed;
        }
        if (expected != nullptr && identityOf(st) != *expected) return Replaced::Moved;
        // A rename in a writable directory would replace even a file that
        // cannot be written; such a file is left alone.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return fail(error, EACCES);
        if (fileSystem.faccessat(at.dirFd, at.name.c_str(), W_OK, AT_EACCESS) != 0)
            return fail(error, errno);
        // Its attributes are read from the file itself; one that cannot be
        // opened for that is written in place.
        oldFd = fileSystem.openat(at.dirFd, at.name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
        struct stat opened {};
        if (oldFd >= 0 &&
            (fileSystem.fstat(oldFd, &opened) != 0 || identityOf(opened) != identityOf(st))) {
            closeQuietly(oldFd);
            return Replaced::Moved;
        }
    }
    // A rename would split a hard link from its twins, and cannot be done
    // where the directory is closed to us; then the file is written in place.
    const bool dirWritable = fileSystem.faccessat(at.dirFd, ".", W_OK, AT_EACCESS) == 0;
    const int dirErr = errno;
    if (!exists && !dirWritable) return fail(error, dirErr);
    Outcome outcome = Outcome::WriteInPlace;
    if (!exists || (st.st_nlink == 1 && dirWritable && oldFd >= 0))
        outcome = writeViaRename(at, oldFd, exists ? &st : nullptr, data, error, notice);
    closeQuietly(oldFd);
    switch (outcome) {
    case Outcome::Written: return Replaced::Done;
    case Outcome::Failed: return Replaced::Failed;
    case Outcome::Moved: return Replaced::Moved;
    case Outcome::WriteInPlace: break;
    }
    return exists ? writeInPlace(at, st, data, error) : fail(error, EBUSY);
}

} // namespace

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

int openPlace(const std::string& path, FilePlace& place) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    place.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (place.name.empty() || place.name == "." || place.name == "..") {
        errno = EISDIR;
        return -1;
    }
    place.dirFd = fileSystem.openat(AT_FDCWD, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    return place.dirFd < 0 ? -1 : 0;
}

void closePlace(FilePlace& place) {
    closeQuietly(place.dirFd);
    place.dirFd = -1;
}

int followLink(const FilePlace& place, FilePlace& target) {
    struct stat st {};
    const bool isLink =
        fileSystem.fstatat(place.dirFd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode);
    if (!isLink) {
        target.name = place.name;
        target.dirFd = fileSystem.openat(place.dirFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        return target.dirFd < 0 ? -1 : 0;
    }
    // A link that another user planted in a shared (sticky, world-writable)
    // directory is not followed, as the kernel's protected_symlinks would
    // refuse it, whether or not that is switched on here.
    struct stat dir {};
    if (fileSystem.fstat(place.dirFd, &dir) != 0) return -1;
    if ((dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0 && st.st_uid != ::geteuid() &&
        st.st_uid != dir.st_uid) {
        errno = EACCES;
        return -1;
    }
    // The kernel follows the link; where it lands is read back from the
    // descriptor.
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(), O_PATH | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat landed {};
    char path[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = fileSystem.readlinkat(AT_FDCWD, self.c_str(), path, sizeof path - 1);
    int err = n < 0 ? errno : ENOENT; // not a path: the file is gone
    bool ok = n > 0 && path[0] == '/';
    if (ok && fileSystem.fstat(fd, &landed) != 0) {
        ok = false;
        err = errno;
    }
    closeQuietly(fd);
    if (!ok) {
        errno = err;
        return -1;
    }
    if (openPlace(std::string(path, static_cast<std::size_t>(n)), target) != 0) return -1;
    struct stat there {};
    if (fileSystem.fstatat(target.dirFd, target.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(there) != identityOf(landed)) {
        closePlace(target);
        errno = ESTALE; // moved while it was followed
        return -1;
    }
    return 0;
}

Replaced replaceFileContents(const FilePlace& place, std::span<const std::uint8_t> data,
                             const FileIdentity* expected, std::string& error,
                             std::string* notice) {
    error.clear();
    FilePlace at;
    if (followLink(place, at) != 0) return fail(error, errno);
    const Replaced r = replaceAt(at, data, expected, error, notice);
    closePlace(at);
    return r;
}

bool isTemporaryOf(const std::string& candidate, const std::string& name) {
    const std::string prefix = "." + name + std::string(kTemporaryMark);
    if (candidate.size() != prefix.size() + 6 || candidate.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(candidate.begin() + static_cast<long>(prefix.size()), candidate.end(),
                       [](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}
