#include "os/file_place.h"

#include "base/text.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/owners.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

FileIdentity identityOf(const FileStat& st) {
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

namespace {

// The directory part of path opened from base (a relative one), the last
// part as the name.
int openPlaceFrom(int base, const std::string& path, FilePlace& place) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    place.name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (place.name.empty() || place.name == "." || place.name == "..") {
        errno = EISDIR;
        return -1;
    }
    place.dirFd = fileSystem.openat(base, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    return place.dirFd < 0 ? -1 : 0;
}

} // namespace

int openPlace(const std::string& path, FilePlace& place) {
    return openPlaceFrom(AT_FDCWD, path, place);
}

FilePlace::FilePlace(FilePlace&& other) noexcept
    : dirFd(std::exchange(other.dirFd, -1)), name(std::move(other.name)) {}

FilePlace& FilePlace::operator=(FilePlace&& other) noexcept {
    if (this != &other) {
        closePlace(*this);
        dirFd = std::exchange(other.dirFd, -1);
        name = std::move(other.name);
    }
    return *this;
}

FilePlace::~FilePlace() {
    closePlace(*this);
}

void closePlace(FilePlace& place) {
    closeQuietly(place.dirFd);
    place.dirFd = -1;
}

int followLink(const FilePlace& place, FilePlace& target) {
    FileStat st{};
    const bool isLink =
        fileSystem.fstatat(place.dirFd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode);
    if (!isLink) {
        target.name = place.name;
        target.dirFd = fileSystem.openat(place.dirFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        return target.dirFd < 0 ? -1 : 0;
    }
    // A link that another user planted in a shared directory is not followed.
    if (plantedInSharedDirectory(place, st)) {
        errno = EACCES;
        return -1;
    }
    // The kernel follows the link; where it lands is read back from the
    // descriptor.
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(), O_PATH | O_CLOEXEC, 0);
    if (fd < 0) return -1;
    FileStat landed{};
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
    FileStat there{};
    if (fileSystem.fstatat(target.dirFd, target.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(there) != identityOf(landed)) {
        closePlace(target);
        errno = ESTALE; // moved while it was followed
        return -1;
    }
    return 0;
}

bool flushDirectory(const FilePlace& place, std::string& why, bool* opened) {
    const int fd = fileSystem.openat(place.dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (opened != nullptr) *opened = fd >= 0;
    if (fd < 0) {
        why = std::string("the directory could not be opened to flush it to disk: ") +
              std::strerror(errno);
        return false;
    }
    // Some filesystems cannot flush a directory, and need not.
    const bool flushed = fileSystem.fsync(fd) == 0 || errno == EINVAL;
    if (!flushed)
        why = std::string("the directory was not flushed to disk: ") + std::strerror(errno);
    closeQuietly(fd);
    return flushed;
}

bool plantedInSharedDirectory(const FilePlace& place, const FileStat& link) {
    FileStat dir{};
    if (fileSystem.fstat(place.dirFd, &dir) != 0) return true;
    return sharedDirectory(dir) && !ownedByUs(link) && !sameOwner(link, dir);
}

bool readLinkText(const FilePlace& place, std::string& text) {
    char buf[PATH_MAX];
    const ssize_t n = fileSystem.readlinkat(place.dirFd, place.name.c_str(), buf, sizeof buf);
    if (n < 0) return false;
    text.assign(buf, static_cast<std::size_t>(n));
    return true;
}

int placeOfLinkText(const FilePlace& link, const std::string& text, FilePlace& target) {
    return openPlaceFrom(!text.empty() && text[0] == '/' ? AT_FDCWD : link.dirFd, text, target);
}

std::string findFileName(int dirFd, const std::string& exact) {
    FileStat st{};
    if (fileSystem.fstatat(dirFd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
    std::vector<std::string> names, matches;
    if (fileSystem.listDirectory(dirFd, names) == 0)
        for (const std::string& n : names)
            if (equalIgnoringAsciiCase(n, exact)) matches.push_back(n);
    if (matches.empty()) return exact;
    return *std::min_element(matches.begin(), matches.end());
}
