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
    return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
            static_cast<unsigned long long>(st.st_ino_high)};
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

bool readLinkText(const FilePlace& place, std::string& text) {
    char buf[PATH_MAX];
    const ssize_t n = fileSystem.readlinkat(place.dirFd, place.name.c_str(), buf, sizeof buf);
    if (n < 0) return false;
    text.assign(buf, static_cast<std::size_t>(n));
    return true;
}

namespace {

// The name with every ASCII letter in the other case.
std::string otherCase(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The names in the directory that differ from name only in case, the
// first in byte order; name itself where there is none.
std::string firstInAnyCase(int dirFd, const std::string& name) {
    std::vector<std::string> names, matches;
    if (fileSystem.listDirectory(dirFd, names) == 0)
        for (const std::string& n : names)
            if (equalIgnoringAsciiCase(n, name)) matches.push_back(n);
    if (matches.empty()) return name;
    return *std::min_element(matches.begin(), matches.end());
}

} // namespace

std::string findFileName(int dirFd, const std::string& exact) {
    FileStat st{};
    if (fileSystem.fstatat(dirFd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return firstInAnyCase(dirFd, exact);
    // A file system that finds a name whatever its case (Windows') finds
    // the same file under the other case too: there the name is taken as
    // the directory holds it, so that a save does not rename the file.
    const std::string other = otherCase(exact);
    FileStat same{};
    if (other == exact ||
        fileSystem.fstatat(dirFd, other.c_str(), &same, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(same) != identityOf(st))
        return exact;
    return firstInAnyCase(dirFd, exact);
}
