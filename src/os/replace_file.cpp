#include "os/replace_file.h"

#include "os/file_holders.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/journal.h"
#include "os/temporaries.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Whether the name still stands for the file expected (or for none).
bool stillNames(const FilePlace& at, const FileIdentity& expected) {
    FileStat now{};
    if (fileSystem.fstatat(at.dirFd, at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT && !expected.exists();
    return expected.exists() && identityOf(now) == expected;
}

// A fresh file beside the one at place, which is to take its place.
struct Temporary {
    std::string name;
    int fd = -1;
};

// The temporary created. A new file is created as any program creates one,
// so that the umask or the directory's default ACL decides its mode; a
// replacement starts closed and takes the old file's mode once its
// attributes are set. inPlace: the directory takes no new file.
bool createTemporary(const FilePlace& at, bool replacing, Temporary& t, bool& inPlace) {
    for (int tries = 0; t.fd < 0 && tries < 100; ++tries) {
        t.name = temporaryName(at.name);
        t.fd = fileSystem.openat(at.dirFd, t.name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                 replacing ? 0600 : 0666);
        // A directory that lets us write the file but create nothing (as
        // Windows' Modify right without Create, or where the access check
        // said yes and the file system no) leaves the write in place.
        if (t.fd < 0 && replacing && (errno == EACCES || errno == EPERM)) {
            inPlace = true;
            return false;
        }
        if (t.fd < 0 && errno != EEXIST) return false;
    }
    if (t.fd < 0) errno = EEXIST;
    return t.fd >= 0;
}

// The temporary removed (closed first while stillOpen), keeping errno.
void removeTemporary(const FilePlace& at, const Temporary& t, bool stillOpen) {
    const int saved = errno;
    if (stillOpen) fileSystem.close(t.fd);
    fileSystem.unlinkat(at.dirFd, t.name.c_str(), 0);
    errno = saved;
}

// The temporary takes the name: a new file only while nobody else has
// taken it, another program that created it meanwhile is not overwritten,
// and its save is then merged with as any save is (the caller starts over).
// Only a file system that cannot refuse a replace gets a plain rename.
WriteOutcome putInPlace(const FilePlace& at, const Temporary& t, bool replacing, std::string& why,
                        bool& inPlace) {
    int renamed = -1;
    if (!replacing) {
        renamed = fileSystem.renameNoReplace(at.dirFd, t.name.c_str(), at.dirFd, at.name.c_str());
        if (renamed != 0 && errno == EEXIST) {
            removeTemporary(at, t, false);
            return WriteOutcome::Moved;
        }
    }
    if (renamed != 0 && (replacing || errno == ENOTSUP))
        renamed = fileSystem.renameat(at.dirFd, t.name.c_str(), at.dirFd, at.name.c_str());
    if (renamed != 0) {
        const int err = errno;
        removeTemporary(at, t, false);
        // A file mounted over its name; on Windows, one that another
        // program (or the lock) holds open where the system cannot replace
        // an open file.
        if (err == EBUSY || (err == EACCES && replacing)) {
            inPlace = true;
            return WriteOutcome::NotSaved;
        }
        why = std::strerror(err);
        return WriteOutcome::NotSaved;
    }
    // The rename happened: from here on the file holds the new contents.
    return flushDirectory(at, why) ? WriteOutcome::Saved : WriteOutcome::Unflushed;
}

// The new contents go to a fresh file beside the old one, which then takes
// the old one's place in one rename. inPlace: a rename cannot keep what the
// old file has (its owner, its attributes), or cannot replace it (a mount
// point); nothing was written.
WriteOutcome writeViaRename(const FilePlace& at, int& oldFd, const FileStat* old,
                            std::span<const std::uint8_t> data, std::string& why, bool& inPlace,
                            WrittenFile& landed) {
    inPlace = false;
    const auto failed = [&](int err) {
        why = whyNotOpenedAt(at, err);
        return WriteOutcome::NotSaved;
    };
    Temporary t;
    if (!createTemporary(at, old != nullptr, t, inPlace))
        return inPlace ? WriteOutcome::NotSaved : failed(errno);
    // The temporary goes again on every way out but the rename.
    const auto giveUp = [&](int err, bool stillOpen) {
        removeTemporary(at, t, stillOpen);
        return failed(err);
    };
    const auto inPlaceInstead = [&] {
        removeTemporary(at, t, true);
        inPlace = true;
        return WriteOutcome::NotSaved;
    };
    FileStat now{};
    if (fileSystem.fstat(t.fd, &now) != 0) return giveUp(errno, true);
    landed = {identityOf(now), 1};
    if (old != nullptr) {
        const Carried carried = fileSystem.carryMetadata(oldFd, *old, t.fd, now);
        if (carried == Carried::NotAll) return inPlaceInstead();
        if (carried == Carried::Failed) return giveUp(errno, true);
        // Not open across the rename: Windows replaces no file open here.
        closeQuietly(oldFd);
        oldFd = -1;
    }
    if (!writeFullyAt(t.fd, data, 0)) return giveUp(errno, true);
    if (fileSystem.fsync(t.fd) != 0) return giveUp(errno, true);
    if (fileSystem.close(t.fd) != 0) return giveUp(errno, false);
    const FileIdentity expected = old != nullptr ? identityOf(*old) : FileIdentity{};
    if (!stillNames(at, expected)) {
        removeTemporary(at, t, false);
        return WriteOutcome::Moved;
    }
    return putInPlace(at, t, old != nullptr, why, inPlace);
}

} // namespace

std::string whyNotWritable(const FilePlace& place, const FileStat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::strerror(EACCES);
    if (fileSystem.faccessat(place.dirFd, place.name.c_str(), W_OK, AT_EACCESS) != 0)
        return whyNotOpenedAt(place, errno);
    return {};
}

WriteOutcome replaceFileContents(const FilePlace& at, std::span<const std::uint8_t> data,
                                 const FileIdentity* expected, std::string& why,
                                 WrittenFile* landed, std::string* note) {
    why.clear();
    const auto failed = [&](int err) {
        why = whyNotOpenedAt(at, err);
        return WriteOutcome::NotSaved;
    };
    if (const Rollback back = rollBackJournal(at); back.outcome == RollbackOutcome::Failed) {
        why = back.why;
        return WriteOutcome::NotSaved;
    }
    removeStaleTemporaries(at);
    FileStat st{};
    const bool exists =
        fileSystem.fstatat(at.dirFd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return failed(errno);
    if (!exists && expected != nullptr && expected->exists()) return WriteOutcome::Moved;
    int oldFd = -1;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return failed(EISDIR);
        if (isLink(st)) return WriteOutcome::Moved; // never written through
        if (!S_ISREG(st.st_mode)) {
            why = "Not a regular file";
            return WriteOutcome::NotSaved;
        }
        if (expected != nullptr && identityOf(st) != *expected) return WriteOutcome::Moved;
        why = whyNotWritable(at, st);
        if (!why.empty()) return WriteOutcome::NotSaved;
        // Its attributes are read from the file itself; one that cannot be
        // opened for that is written in place.
        oldFd = fileSystem.openat(at.dirFd, at.name.c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
        // Gone since the look (another machine's replace, seen late through
        // a share's client): what is under the name now is looked at anew.
        if (oldFd < 0 && goneMeanwhile(errno)) return WriteOutcome::Moved;
        FileStat opened{};
        if (oldFd >= 0 &&
            (fileSystem.fstat(oldFd, &opened) != 0 || identityOf(opened) != identityOf(st))) {
            closeQuietly(oldFd);
            return WriteOutcome::Moved;
        }
    }
    // A rename would split a hard link from its twins, and cannot be done
    // where the directory is closed to us; then the file is written in place.
    const bool dirWritable = fileSystem.faccessat(at.dirFd, ".", W_OK, AT_EACCESS) == 0;
    const int dirErr = errno;
    if (!exists && !dirWritable) return failed(dirErr);
    bool inPlace = true;
    WrittenFile newFile;
    WriteOutcome outcome = WriteOutcome::NotSaved;
    if (!exists || (st.st_nlink == 1 && dirWritable && oldFd >= 0))
        outcome = writeViaRename(at, oldFd, exists ? &st : nullptr, data, why, inPlace, newFile);
    closeQuietly(oldFd);
    if (!inPlace) {
        if (landed != nullptr) *landed = newFile;
        return outcome;
    }
    if (!exists) return failed(EBUSY);
    if (landed != nullptr) *landed = {identityOf(st), static_cast<unsigned long long>(st.st_nlink)};
    return writeInPlaceJournaled(at, identityOf(st), data, why, note);
}
