#include "os/posix/file_metadata.h"

#include "os/file_system.h"
#include "os/owners.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
        // Grown meanwhile; a size of 0 asks for the size again instead.
        if ((got < 0 && errno == ERANGE) || got > size) continue;
        if (got < 0) return false;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const std::string name(buf.c_str() + at,
                                   ::strnlen(buf.c_str() + at, static_cast<std::size_t>(got) - at));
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
        if ((got < 0 && errno == ERANGE) || got > size) continue;
        if (got < 0) return false;
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
}

} // namespace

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

Carried carryMetadata(int oldFd, const FileStat& old, int newFd, const FileStat& now) {
    if (!sameOwner(now, old, true) && giveOwnerOf(newFd, old) != 0) return Carried::NotAll;
    if (!copyAttributes(oldFd, newFd)) return Carried::NotAll;
    if (fileSystem.fchmod(newFd, old.st_mode & 07777) != 0) return Carried::Failed;
    return Carried::All;
}
