#include "langfile/safe_write.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Outcome { Written, Failed, WriteInPlace };

bool fail(std::string& error, int err) {
    error = std::strerror(err);
    return false;
}

Outcome failed(std::string& error, int err) {
    fail(error, err);
    return Outcome::Failed;
}

bool writeAll(int fd, std::span<const std::uint8_t> data, off_t offset) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0) errno = ENOSPC;
            return false;
        }
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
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
template <class List> bool attributeNames(List list, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        std::string buf(static_cast<std::size_t>(size), '\0');
        const ssize_t got = list(buf.data(), buf.size());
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

template <class Get> bool attributeValue(Get get, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = get(name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = get(name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
}

// Gives the new file exactly the old one's attributes: it loses what it
// inherited (a directory's default ACL) and the old file never had. False
// when one cannot be set or removed.
bool copyAttributes(const std::string& oldPath, int fd) {
    std::vector<std::string> had, has;
    if (!attributeNames([&](char* b, std::size_t n) { return ::listxattr(oldPath.c_str(), b, n); },
                        had) ||
        !attributeNames([&](char* b, std::size_t n) { return ::flistxattr(fd, b, n); }, has))
        return false;
    for (const std::string& name : has)
        if (std::find(had.begin(), had.end(), name) == had.end() &&
            ::fremovexattr(fd, name.c_str()) != 0 && errno != ENODATA)
            return false;
    for (const std::string& name : had) {
        std::string value, now;
        if (!attributeValue(
                [&](const char* n, void* b, std::size_t size) {
                    return ::getxattr(oldPath.c_str(), n, b, size);
                },
                name, value)) {
            if (errno == ENODATA) continue; // removed meanwhile
            return false;
        }
        const bool same =
            attributeValue([&](const char* n, void* b,
                               std::size_t size) { return ::fgetxattr(fd, n, b, size); },
                           name, now) &&
            now == value;
        // An equal value is not set again: a refused relabel to the same
        // label must not turn every save into a write in place.
        if (!same && ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// The new contents go to a fresh file beside the old one, which then takes
// the old one's place in one rename.
Outcome writeViaRename(const std::string& target, const struct stat* old,
                       std::span<const std::uint8_t> data, std::string& error) {
    const std::string dir = directoryOf(target);
    std::string name = dir + "/." + baseNameOf(target) + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return failed(error, errno);
    auto abandon = [&](int err, bool open) {
        if (open) ::close(fd);
        ::unlink(name.c_str());
        return failed(error, err);
    };
    if (old != nullptr) {
        struct stat now {};
        if (::fstat(fd, &now) != 0) return abandon(errno, true);
        if ((now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
            ::fchown(fd, old->st_uid, old->st_gid) != 0) {
            // The owner cannot be kept: write into the old file instead.
            ::close(fd);
            ::unlink(name.c_str());
            return Outcome::WriteInPlace;
        }
    }
    if (old != nullptr && !copyAttributes(target, fd)) {
        // The file's attributes cannot be kept: write into the old file instead.
        ::close(fd);
        ::unlink(name.c_str());
        return Outcome::WriteInPlace;
    }
    const mode_t mode = old != nullptr ? (old->st_mode & 07777) : newFileMode();
    if (::fchmod(fd, mode) != 0) return abandon(errno, true);
    if (!writeAll(fd, data, 0)) return abandon(errno, true);
    if (::fsync(fd) != 0) return abandon(errno, true);
    if (::close(fd) != 0) return abandon(errno, false);
    if (::rename(name.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(name.c_str());
        if (err == EBUSY) return Outcome::WriteInPlace; // a file mounted over its name
        return failed(error, err);
    }
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL;
        const int err = errno;
        ::close(dirFd);
        if (!synced) return failed(error, err);
    }
    return Outcome::Written;
}

// One write over the old contents, then the file is cut to the new length:
// the file never becomes shorter than the record while this runs.
bool writeInPlace(const std::string& target, std::span<const std::uint8_t> data,
                  std::string& error) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(error, errno);
    const bool ok = writeAll(fd, data, 0) && ::fsync(fd) == 0 &&
                    ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && ::fsync(fd) == 0;
    const int err = errno;
    if (::close(fd) != 0 && ok) return fail(error, errno);
    return ok ? true : fail(error, err);
}

} // namespace

bool writeFully(int fd, std::span<const std::uint8_t> data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0) errno = ENOSPC;
            return false;
        }
    }
    return true;
}

bool replaceFileContents(const std::string& path, std::span<const std::uint8_t> data,
                         std::string& error) {
    error.clear();
    std::string target = path;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        // Replace what the link names, so that the link stays a link.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) return fail(error, errno);
        target = resolved;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(error, errno);
    if (exists) {
        if (S_ISDIR(st.st_mode)) return fail(error, EISDIR);
        if (!S_ISREG(st.st_mode)) {
            error = "Not a regular file";
            return false;
        }
        // A rename in a writable directory would replace even a file that
        // cannot be written; such a file is left alone.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return fail(error, EACCES);
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(error, errno);
    }
    // A rename would split a hard link from its twins, and cannot be done
    // where the directory is closed to us; then the file is written in place.
    const bool dirWritable =
        ::faccessat(AT_FDCWD, directoryOf(target).c_str(), W_OK, AT_EACCESS) == 0;
    if (!exists && !dirWritable) return fail(error, errno);
    if (exists && (st.st_nlink > 1 || !dirWritable)) return writeInPlace(target, data, error);
    switch (writeViaRename(target, exists ? &st : nullptr, data, error)) {
    case Outcome::Written: return true;
    case Outcome::Failed: return false;
    case Outcome::WriteInPlace: break;
    }
    return exists ? writeInPlace(target, data, error) : fail(error, EBUSY);
}
