#include "os/journal.h"

#include "os/file_io.h"
#include "os/file_system.h"
#include "os/owners.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kMagic = "QUILMOR-JOURNAL\n";
// The magic, then device, inode, the file's old size, how many bytes are
// kept, and a checksum over all of that and the bytes.
constexpr std::size_t kFields = 5;
constexpr std::size_t kHeaderSize = 16 + 8 * kFields;
// A journal keeps the bytes a write overwrites, and those a file up to this
// size loses when it is cut to the new length; a larger file is cut once
// the new contents count.
constexpr std::size_t kWholeFileKept = 1u << 20;
constexpr std::size_t kLargestJournal = kHeaderSize + (16u << 20);

struct Journal {
    unsigned long long device = 0, inode = 0, oldSize = 0;
    std::vector<std::uint8_t> old;
};

unsigned long long checksum(const unsigned long long* fields, std::size_t count,
                            std::span<const std::uint8_t> bytes) {
    unsigned long long h = 0xcbf29ce484222325ull;
    const auto mix = [&](std::uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    };
    for (std::size_t i = 0; i < count; ++i)
        for (int s = 0; s < 64; s += 8)
            mix(static_cast<std::uint8_t>(fields[i] >> s));
    for (const std::uint8_t b : bytes)
        mix(b);
    return h;
}

void put(std::vector<std::uint8_t>& out, unsigned long long v) {
    for (int s = 0; s < 64; s += 8)
        out.push_back(static_cast<std::uint8_t>(v >> s));
}

unsigned long long get(const std::uint8_t* at) {
    unsigned long long v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | at[i];
    return v;
}

std::vector<std::uint8_t> encode(const Journal& j) {
    const unsigned long long fields[] = {j.device, j.inode, j.oldSize, j.old.size()};
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    for (const unsigned long long f : fields)
        put(out, f);
    put(out, checksum(fields, 4, j.old));
    out.insert(out.end(), j.old.begin(), j.old.end());
    return out;
}

// False for anything but a whole journal: one torn while it was written
// is no journal, and the file was not yet touched.
bool decode(std::string_view bytes, Journal& j) {
    if (bytes.size() < kHeaderSize || !bytes.starts_with(kMagic)) return false;
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data()) + kMagic.size();
    unsigned long long fields[kFields];
    for (std::size_t i = 0; i < kFields; ++i)
        fields[i] = get(at + 8 * i);
    if (fields[3] != bytes.size() - kHeaderSize || fields[3] > fields[2]) return false;
    const std::span<const std::uint8_t> old(at + 8 * kFields, static_cast<std::size_t>(fields[3]));
    if (checksum(fields, 4, old) != fields[4]) return false;
    j.device = fields[0];
    j.inode = fields[1];
    j.oldSize = fields[2];
    j.old.assign(old.begin(), old.end());
    return true;
}

// The old bytes back over the file and its old length, flushed.
bool putBack(int fd, const Journal& j) {
    FileStat st{};
    if (!writeFullyAt(fd, j.old, 0) || fileSystem.fstat(fd, &st) != 0) return false;
    if (static_cast<unsigned long long>(st.st_size) > j.oldSize &&
        fileSystem.ftruncate(fd, static_cast<off_t>(j.oldSize)) != 0)
        return false;
    return fileSystem.fsync(fd) == 0;
}

std::string failedTo(const char* what, int err) {
    return std::string(what) + ": " + std::strerror(err);
}

} // namespace

std::string journalNameOf(const std::string& name) {
    return "." + name + ".quilmor-journal";
}

bool hasJournal(const FilePlace& place) {
    FileStat st{};
    return fileSystem.fstatat(place.dirFd, journalNameOf(place.name).c_str(), &st,
                              AT_SYMLINK_NOFOLLOW) == 0;
}

bool rollBackJournal(const FilePlace& place, std::string& why) {
    const std::string name = journalNameOf(place.name);
    const int jfd = fileSystem.openat(place.dirFd, name.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (jfd < 0) {
        if (errno == ENOENT || errno == ELOOP) return true; // none, or a link: not ours
        if (errno == EACCES) return true;                   // another user's, whose save it undoes
        why = failedTo("the journal of an unfinished save cannot be read", errno);
        return false;
    }
    FileStat js{};
    std::string bytes;
    if (fileSystem.fstat(jfd, &js) != 0 || !S_ISREG(js.st_mode) || js.st_nlink != 1) {
        closeQuietly(jfd);
        return true;
    }
    const bool read = readAll(jfd, bytes, kLargestJournal);
    const int readErr = errno;
    closeQuietly(jfd);
    // Only a journal written by this user or by the file's owner is taken:
    // another could otherwise have its bytes written into the file.
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                     O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    const int openErr = errno;
    FileStat st{};
    const bool file = fd >= 0 && fileSystem.fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const bool trusted = ownedByUs(js) || (file && sameOwner(js, st));
    if (!trusted) {
        closeQuietly(fd);
        return true;
    }
    Journal j;
    if (!read) {
        closeQuietly(fd);
        why = failedTo("the journal of an unfinished save cannot be read", readErr);
        return false;
    }
    if (decode(bytes, j)) {
        // A file that is gone, or another under the name now, has nothing to
        // take back; one that cannot be written keeps its journal.
        if (!file && fd < 0 && openErr != ENOENT) {
            why = failedTo("an unfinished save could not be undone", openErr);
            return false;
        }
        if (file && identityOf(st) == FileIdentity{j.device, j.inode} && !putBack(fd, j)) {
            why = failedTo("an unfinished save could not be undone", errno);
            closeQuietly(fd);
            return false;
        }
    }
    closeQuietly(fd);
    if (fileSystem.unlinkat(place.dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        why = failedTo("the journal of an unfinished save cannot be removed", errno);
        return false;
    }
    return true;
}

WriteOutcome writeInPlaceJournaled(const FilePlace& place, const FileIdentity& expected,
                                   std::span<const std::uint8_t> data, std::string& why) {
    const auto failed = [&](int err) {
        why = std::strerror(err);
        return WriteOutcome::NotSaved;
    };
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                     O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return errno == ELOOP ? WriteOutcome::Moved : failed(errno);
    FileStat st{};
    if (fileSystem.fstat(fd, &st) != 0) {
        const int err = errno;
        closeQuietly(fd);
        return failed(err);
    }
    if (!S_ISREG(st.st_mode) || identityOf(st) != expected) {
        closeQuietly(fd);
        return WriteOutcome::Moved;
    }
    Journal j;
    j.device = expected.device;
    j.inode = expected.inode;
    j.oldSize = static_cast<unsigned long long>(st.st_size);
    const bool whole = j.oldSize <= std::max<std::size_t>(kWholeFileKept, data.size());
    j.old.resize(whole ? static_cast<std::size_t>(j.oldSize) : data.size());
    const ssize_t got = readFully(fd, j.old);
    if (got < 0 || static_cast<std::size_t>(got) != j.old.size()) {
        const int err = got < 0 ? errno : EIO;
        closeQuietly(fd);
        return failed(err);
    }

    // A directory closed to us (the file writable, the directory not) has no
    // room for a journal: the write is then one write of its own, undone
    // at once where it fails.
    const std::string name = journalNameOf(place.name);
    const int jfd =
        fileSystem.openat(place.dirFd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    const bool journaled = jfd >= 0;
    if (!journaled && errno != EACCES && errno != EPERM && errno != EROFS) {
        const int err = errno;
        closeQuietly(fd);
        why = name + ": " + std::strerror(err);
        return WriteOutcome::NotSaved;
    }
    const auto dropJournal = [&] {
        if (!journaled) return;
        closeQuietly(jfd);
        const int saved = errno;
        fileSystem.unlinkat(place.dirFd, name.c_str(), 0);
        errno = saved;
    };
    // The journal reaches the disk before the first byte of the file changes;
    // its entry in a directory that cannot be opened to flush it is left to
    // the system.
    const std::vector<std::uint8_t> journal = encode(j);
    bool dirOpened = false;
    if (journaled && (!writeFullyAt(jfd, journal, 0) || fileSystem.fsync(jfd) != 0 ||
                      (!flushDirectory(place, why, &dirOpened) && dirOpened))) {
        const int err = errno;
        dropJournal();
        closeQuietly(fd);
        return failed(err);
    }

    // A write or a flush of the file that fails may have landed in part: the
    // old bytes go back at once, or, where that fails too, at the next load.
    // The journal is made whole again first, since the commit may have
    // emptied it; where that fails the file is left as the failure left it.
    const auto undo = [&](int err) {
        const bool kept =
            !journaled || (writeFullyAt(jfd, journal, 0) && fileSystem.fsync(jfd) == 0);
        const bool back = kept && putBack(fd, j);
        if (back)
            dropJournal();
        else
            closeQuietly(jfd);
        closeQuietly(fd);
        why = std::strerror(err);
        if (!kept)
            why += "; the file may hold the new contents";
        else if (!back && journaled)
            why += "; the old contents come back at the next load";
        return WriteOutcome::NotSaved;
    };
    if (!writeFullyAt(fd, data, 0)) return undo(errno);
    const bool longer = static_cast<unsigned long long>(st.st_size) > data.size();
    if (whole && longer && fileSystem.ftruncate(fd, static_cast<off_t>(data.size())) != 0)
        return undo(errno);
    if (fileSystem.fsync(fd) != 0) return undo(errno);
    if (journaled) {
        // The commit: an empty journal undoes nothing.
        if (fileSystem.ftruncate(jfd, 0) != 0 || fileSystem.fsync(jfd) != 0) return undo(errno);
        closeQuietly(jfd);
        fileSystem.unlinkat(place.dirFd, name.c_str(), 0); // an empty one left is removed later
    }

    WriteOutcome outcome = WriteOutcome::Saved;
    if (!whole && longer) {
        if (fileSystem.ftruncate(fd, static_cast<off_t>(data.size())) != 0) {
            why = failedTo("the bytes behind the new contents could not be cut off", errno);
            outcome = WriteOutcome::Unflushed;
        } else if (fileSystem.fsync(fd) != 0) {
            why = failedTo("the file's new length was not flushed to disk", errno);
            outcome = WriteOutcome::Unflushed;
        }
    }
    if (fileSystem.close(fd) != 0 && outcome == WriteOutcome::Saved) {
        why = failedTo("the file was not closed cleanly", errno);
        outcome = WriteOutcome::Unflushed;
    }
    return outcome;
}
