#include "os/journal.h"

#include "os/file_holders.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/owners.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kMagic = "QUILMOR-JOURNAL2";
// The magic, then device, inode, the file's old size, how many old bytes
// are kept, how many new bytes, a hash of each, and a checksum over all of
// that, then the old bytes and the new.
constexpr std::size_t kFields = 8;
constexpr std::size_t kHeaderSize = kMagic.size() + 8 * kFields;
// A journal keeps the bytes a write overwrites, and those a file up to this
// size loses when it is cut to the new length; a larger file is cut once
// the new contents count.
constexpr std::size_t kWholeFileKept = 1u << 20;
constexpr std::size_t kLargestJournal = kHeaderSize + (32u << 20);

struct Journal {
    unsigned long long device = 0, inode = 0, oldSize = 0;
    std::vector<std::uint8_t> old, now;
    bool whole() const { return old.size() == oldSize; }
};

// FNV-1a, 64 bits: a journal is only ever checked against tearing and
// against the file it names, never against someone's intent (another
// user's journal is not taken at all).
unsigned long long hashOf(std::span<const std::uint8_t> bytes,
                          unsigned long long h = 0xcbf29ce484222325ull) {
    for (const std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

unsigned long long checksum(const unsigned long long* fields, std::size_t count) {
    unsigned long long h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t b[8];
        for (int s = 0; s < 8; ++s)
            b[s] = static_cast<std::uint8_t>(fields[i] >> (8 * s));
        h = hashOf(b, h);
    }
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
    const unsigned long long fields[] = {j.device,     j.inode,       j.oldSize,    j.old.size(),
                                         j.now.size(), hashOf(j.old), hashOf(j.now)};
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    for (const unsigned long long f : fields)
        put(out, f);
    put(out, checksum(fields, kFields - 1));
    out.insert(out.end(), j.old.begin(), j.old.end());
    out.insert(out.end(), j.now.begin(), j.now.end());
    return out;
}

// False for anything but a whole journal: one torn while it was written
// is no journal, and the file was not yet touched.
bool decode(std::string_view bytes, Journal& j) {
    if (bytes.size() < kHeaderSize || !bytes.starts_with(kMagic)) return false;
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data()) + kMagic.size();
    unsigned long long f[kFields];
    for (std::size_t i = 0; i < kFields; ++i)
        f[i] = get(at + 8 * i);
    if (checksum(f, kFields - 1) != f[7]) return false;
    const unsigned long long kept = f[3], now = f[4];
    if (kept > f[2] || kept > bytes.size() || now > bytes.size() ||
        kept + now != bytes.size() - kHeaderSize)
        return false;
    const std::span<const std::uint8_t> old(at + 8 * kFields, static_cast<std::size_t>(kept));
    const std::span<const std::uint8_t> fresh(old.data() + old.size(),
                                              static_cast<std::size_t>(now));
    if (hashOf(old) != f[5] || hashOf(fresh) != f[6]) return false;
    j.device = f[0];
    j.inode = f[1];
    j.oldSize = f[2];
    j.old.assign(old.begin(), old.end());
    j.now.assign(fresh.begin(), fresh.end());
    return true;
}

// Whether the file (its bytes from the start, and its length) is what the
// save the journal was written for could have left: at every position the
// old byte or the new one, as a torn write mixes them, and a length the
// writes could have given it. A file over the size kept whole is cut only
// once the new contents count, so it keeps its old length until then.
bool couldHaveLeft(const Journal& j, std::span<const std::uint8_t> file,
                   unsigned long long length) {
    const unsigned long long newSize = j.now.size();
    if (j.whole()) {
        if (length < std::min(j.oldSize, newSize) || length > std::max(j.oldSize, newSize))
            return false;
    } else if (length != j.oldSize) {
        return false;
    }
    for (std::size_t i = 0; i < file.size(); ++i) {
        const bool old = i < j.old.size() && file[i] == j.old[i];
        const bool fresh = i < j.now.size() && file[i] == j.now[i];
        if (!old && !fresh) return false;
    }
    return true;
}

// Whether the file already holds what a rollback leaves in it: the old
// bytes, and where only those that were overwritten are kept, the rest as
// it is.
bool holdsTheOldContents(const Journal& j, std::span<const std::uint8_t> file,
                         unsigned long long length) {
    return length == j.oldSize && std::equal(file.begin(), file.end(), j.old.begin(),
                                             j.old.begin() + static_cast<long>(file.size()));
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

// The journal found at its name, read and checked against the file on fd.
struct JournalFound {
    JournalLook look;
    Journal journal;
    bool removable = false; // ours, and undoing nothing now or after its rollback
    int error = 0;          // a journal that could not be read
};

JournalFound examine(int dirFd, int fd, const FileStat& st) {
    JournalFound e;
    const std::string name = journalNameFor(identityOf(st));
    const int jfd = fileSystem.openat(dirFd, name.c_str(),
                                      O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (jfd < 0) {
        if (errno == ENOENT) return e;
        e.look.present = true;
        // A link, or another user's that we may not read: not ours.
        if (errno == ELOOP || errno == EACCES || errno == EPERM) {
            e.look.state = JournalState::Foreign;
            return e;
        }
        e.error = errno;
        return e;
    }
    e.look.present = true;
    FileStat js{};
    std::string bytes;
    // Only a journal whose maker could write the file themselves is taken
    // (ours, the file's owner's, a co-sysop's of the file's group): another
    // could otherwise have its bytes written into the file.
    if (fileSystem.fstat(jfd, &js) != 0 || !S_ISREG(js.st_mode) || js.st_nlink != 1 ||
        !(ownedByUs(js) || sameOwner(js, st) ||
          userMay(objectFactsOf(st, fd), userFactsOf(ownerIdOf(js)), 2))) {
        closeQuietly(jfd);
        e.look.state = JournalState::Foreign;
        return e;
    }
    const bool read = readAll(jfd, bytes, kLargestJournal);
    const int readErr = errno;
    closeQuietly(jfd);
    if (!read) {
        e.error = readErr;
        return e;
    }
    e.removable = true;
    if (!decode(bytes, e.journal)) return e; // torn, or emptied by its commit
    const Journal& j = e.journal;
    // The journal lies in the file's own directory, where a 128-bit id's
    // low half (the file within its directory on ReFS) tells files apart.
    // The device is not compared: on a network share each client numbers
    // it as it likes, while the inode is the server's.
    if (j.inode != identityOf(st).inode) {
        e.look.state = JournalState::Stale;
        return e;
    }
    const unsigned long long length = static_cast<unsigned long long>(st.st_size);
    const std::size_t span = j.whole() ? std::max(j.old.size(), j.now.size()) : j.now.size();
    std::vector<std::uint8_t> file(
        static_cast<std::size_t>(std::min<unsigned long long>(span, length)));
    const ssize_t got = readFully(fd, file);
    if (got < 0) {
        e.error = errno;
        return e;
    }
    file.resize(static_cast<std::size_t>(got));
    if (!couldHaveLeft(j, file, length)) {
        e.look.state = JournalState::Stale;
        return e;
    }
    if (holdsTheOldContents(j, file, length)) return e;
    e.look.state = JournalState::Due;
    e.look.old = j.old;
    e.look.oldSize = j.oldSize;
    return e;
}

bool removeJournal(const FilePlace& place, const std::string& name, Rollback& r) {
    if (fileSystem.unlinkat(place.dirFd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    r.outcome = RollbackOutcome::Failed;
    r.why = failedTo("the journal of an unfinished save cannot be removed", errno);
    return false;
}

} // namespace

std::string journalNameFor(const FileIdentity& file) {
    char name[64];
    std::snprintf(name, sizeof name, ".quilmor-journal-%llx", file.inode);
    return name;
}

JournalLook lookAtJournal(int dirFd, int fd, const FileStat& st) {
    // One that cannot be read leaves the file to be read as it is; the next
    // save says why it cannot go on.
    return examine(dirFd, fd, st).look;
}

Rollback rollBackJournal(const FilePlace& place) {
    Rollback r;
    int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                               O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    const int writeErr = fd < 0 ? errno : 0;
    // A file that is gone has nothing to take back; one we may only read is
    // looked at, for a rollback it would need is then refused.
    if (fd < 0 && (errno == ENOENT || errno == ELOOP)) return r;
    if (fd < 0)
        fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return r;
    FileStat st{};
    if (fileSystem.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeQuietly(fd);
        return r;
    }
    const std::string name = journalNameFor(identityOf(st));
    const JournalFound e = examine(place.dirFd, fd, st);
    if (e.error != 0) {
        closeQuietly(fd);
        r.outcome = RollbackOutcome::Failed;
        r.why = failedTo("the journal of an unfinished save cannot be read", e.error);
        return r;
    }
    switch (e.look.state) {
    case JournalState::None:
        closeQuietly(fd);
        if (e.removable) removeJournal(place, name, r);
        return r;
    case JournalState::Foreign:
        closeQuietly(fd);
        r.outcome = RollbackOutcome::Foreign;
        r.why = name + " is not ours; left alone";
        return r;
    case JournalState::Stale:
        closeQuietly(fd);
        if (!removeJournal(place, name, r)) return r;
        r.outcome = RollbackOutcome::FileChanged;
        r.why = "a save cut short left a journal, but the file has changed since; the file is "
                "left as it is";
        return r;
    case JournalState::Due: break;
    }
    if (writeErr != 0 || !putBack(fd, e.journal)) {
        const int err = writeErr != 0 ? writeErr : errno;
        closeQuietly(fd);
        r.outcome = RollbackOutcome::Failed;
        r.why = failedTo("an unfinished save could not be undone", err);
        return r;
    }
    closeQuietly(fd);
    if (!removeJournal(place, name, r)) return r;
    r.outcome = RollbackOutcome::RolledBack;
    return r;
}

namespace {

// One write in place under way: the file open, what it held, and its
// journal (where there is room for one).
struct InPlaceWrite {
    int fd = -1, jfd = -1;
    bool journaled = false, whole = false;
    FileStat st{};
    Journal j;
    std::string name;
    std::vector<std::uint8_t> journal;
};

// The file opened, checked to be the one expected, and its bytes that the
// write overwrites (or the whole file, up to the size kept whole) read;
// nothing when the write may go on, else what it came to.
std::optional<WriteOutcome> openForInPlace(const FilePlace& place, const FileIdentity& expected,
                                           std::span<const std::uint8_t> data, InPlaceWrite& w,
                                           std::string& why) {
    const auto failed = [&](int err) {
        why = std::strerror(err);
        return WriteOutcome::NotSaved;
    };
    w.fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                             O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (w.fd < 0 && errno == ELOOP) return WriteOutcome::Moved;
    if (w.fd < 0) {
        why = whyNotOpenedAt(place, errno); // another program may hold it
        return WriteOutcome::NotSaved;
    }
    if (fileSystem.fstat(w.fd, &w.st) != 0) {
        const int err = errno;
        closeQuietly(w.fd);
        return failed(err);
    }
    if (!S_ISREG(w.st.st_mode) || identityOf(w.st) != expected) {
        closeQuietly(w.fd);
        return WriteOutcome::Moved;
    }
    Journal& j = w.j;
    j.device = expected.device;
    j.inode = expected.inode;
    j.oldSize = static_cast<unsigned long long>(w.st.st_size);
    w.whole = j.oldSize <= std::max<std::size_t>(kWholeFileKept, data.size());
    j.old.resize(w.whole ? static_cast<std::size_t>(j.oldSize) : data.size());
    const ssize_t got = readFully(w.fd, j.old);
    if (got < 0 || static_cast<std::size_t>(got) != j.old.size()) {
        const int err = got < 0 ? errno : EIO;
        closeQuietly(w.fd);
        return failed(err);
    }
    j.now.assign(data.begin(), data.end());
    return std::nullopt;
}

// The journal closed and its name removed, keeping errno.
void dropJournal(const FilePlace& place, InPlaceWrite& w) {
    if (!w.journaled) return;
    closeQuietly(w.jfd);
    const int saved = errno;
    fileSystem.unlinkat(place.dirFd, w.name.c_str(), 0);
    errno = saved;
}

// The journal written and on disk before the first byte of the file
// changes; NotSaved with why (the file closed) where it cannot be.
std::optional<WriteOutcome> writeJournal(const FilePlace& place, const FileIdentity& expected,
                                         InPlaceWrite& w, std::string& why, std::string* note) {
    // A directory closed to us (the file writable, the directory not) has no
    // room for a journal: the write is then one write of its own, undone
    // at once where it fails. So it is where the journal's name is held by
    // something not ours (our own was taken back before this save), which
    // must not keep the file from ever being saved.
    w.name = journalNameFor(expected);
    w.jfd =
        fileSystem.openat(place.dirFd, w.name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    w.journaled = w.jfd >= 0;
    // Readable by whoever may write the file, so that the next of them
    // to save can verify it and put back what a cut-short write left.
    if (w.journaled && shareWithWritersOf(w.jfd, w.st) != 0 && note != nullptr)
        *note =
            w.name + ": " + std::strerror(errno) + "; the journal is this user's alone to put back";
    if (!w.journaled && errno == EEXIST && note != nullptr)
        *note = w.name + " is held by a file not ours; written in place without a journal";
    if (!w.journaled && errno != EACCES && errno != EPERM && errno != EROFS && errno != EEXIST) {
        const int err = errno;
        closeQuietly(w.fd);
        why = w.name + ": " + std::strerror(err);
        return WriteOutcome::NotSaved;
    }
    // Its entry in a directory that cannot be opened to flush it is left to
    // the system.
    w.journal = encode(w.j);
    bool dirOpened = false;
    if (w.journaled && (!writeFullyAt(w.jfd, w.journal, 0) || fileSystem.fsync(w.jfd) != 0 ||
                        (!flushDirectory(place, why, &dirOpened) && dirOpened))) {
        const int err = errno;
        dropJournal(place, w);
        closeQuietly(w.fd);
        why = std::strerror(err);
        return WriteOutcome::NotSaved;
    }
    return std::nullopt;
}

// A write or a flush of the file that fails may have landed in part: the
// old bytes go back at once, or, where that fails too, at the next load.
// The journal is made whole again first, since the commit may have
// emptied it; where that fails the file is left as the failure left it.
WriteOutcome undoInPlace(const FilePlace& place, InPlaceWrite& w, int err, std::string& why) {
    const bool kept =
        !w.journaled || (writeFullyAt(w.jfd, w.journal, 0) && fileSystem.fsync(w.jfd) == 0);
    const bool back = kept && putBack(w.fd, w.j);
    if (back)
        dropJournal(place, w);
    else
        closeQuietly(w.jfd);
    closeQuietly(w.fd);
    why = std::strerror(err);
    if (!kept)
        why += "; the file may hold the new contents";
    else if (!back && w.journaled)
        why += "; the old contents come back at the next load";
    return WriteOutcome::NotSaved;
}

// After the commit: a file over the size kept whole is cut now, and the
// file closed.
WriteOutcome finishInPlace(InPlaceWrite& w, std::size_t newSize, bool longer, std::string& why) {
    WriteOutcome outcome = WriteOutcome::Saved;
    if (!w.whole && longer) {
        if (fileSystem.ftruncate(w.fd, static_cast<off_t>(newSize)) != 0) {
            why = failedTo("the bytes behind the new contents could not be cut off", errno);
            outcome = WriteOutcome::Unflushed;
        } else if (fileSystem.fsync(w.fd) != 0) {
            why = failedTo("the file's new length was not flushed to disk", errno);
            outcome = WriteOutcome::Unflushed;
        }
    }
    if (fileSystem.close(w.fd) != 0 && outcome == WriteOutcome::Saved) {
        why = failedTo("the file was not closed cleanly", errno);
        outcome = WriteOutcome::Unflushed;
    }
    return outcome;
}

} // namespace

WriteOutcome writeInPlaceJournaled(const FilePlace& place, const FileIdentity& expected,
                                   std::span<const std::uint8_t> data, std::string& why,
                                   std::string* note) {
    InPlaceWrite w;
    if (const auto stopped = openForInPlace(place, expected, data, w, why)) return *stopped;
    if (const auto stopped = writeJournal(place, expected, w, why, note)) return *stopped;
    if (!writeFullyAt(w.fd, data, 0)) return undoInPlace(place, w, errno, why);
    const bool longer = static_cast<unsigned long long>(w.st.st_size) > data.size();
    if (w.whole && longer && fileSystem.ftruncate(w.fd, static_cast<off_t>(data.size())) != 0)
        return undoInPlace(place, w, errno, why);
    if (fileSystem.fsync(w.fd) != 0) return undoInPlace(place, w, errno, why);
    if (w.journaled) {
        // The commit: an empty journal undoes nothing.
        if (fileSystem.ftruncate(w.jfd, 0) != 0 || fileSystem.fsync(w.jfd) != 0)
            return undoInPlace(place, w, errno, why);
        closeQuietly(w.jfd);
        fileSystem.unlinkat(place.dirFd, w.name.c_str(), 0); // an empty one left is removed later
    }
    return finishInPlace(w, data.size(), longer, why);
}
