#include "langfile/language_document.h"

#include "os/file_holders.h"
#include "os/file_io.h"
#include "os/file_system.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <time.h>

namespace {

constexpr const char* kNotRegular = "Not a regular file";
// Opens of a name found gone meanwhile, the pauses between them doubling
// from 1 ms: 31 ms in all.
constexpr int kOpenTries = 6;

} // namespace

// Works on a copy of what is known so far, so the name and link text survive in the result.
FileInspection unusableFile(FileInspection f, std::string reason) {
    f.kind = FileKind::Unusable;
    f.reason = std::move(reason);
    return f;
}

std::string whyNoTexts(const FileInspection& file) {
    switch (file.kind) {
    case FileKind::TooShort: return std::string(kReadError);
    case FileKind::ForeignSignature: return std::string(kNoLanguageFile);
    case FileKind::Unusable: return file.reason;
    case FileKind::Missing:
    case FileKind::Language: return {};
    }
    return {};
}

FileInspection inspectFileAt(const FilePlace& place, Links links, FilePlace* reached) {
    FileInspection f;
    f.name = place.name;
    FileStat entry{};
    if (fileSystem.fstatat(place.dirFd, f.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return unusableFile(f, whyNotOpenedAt(place, errno));
        return f; // missing
    }
    // A link is followed by the link rule, step by step; what it leads to
    // is then read as the name itself would be.
    FilePlace target;
    const FilePlace* at = &place;
    if (isLink(entry)) {
        f.isLink = true;
        if (links == Links::Refuse) return unusableFile(f, kLeadsElsewhere);
        if (!readLinkText(place, f.linkText)) return unusableFile(f, whyNotOpened(errno));
        std::string why;
        if (followLink(place, target, Intent::Read, &why) != 0) {
            f.refused = !why.empty();
            return unusableFile(f, f.refused ? why : whyNotOpened(errno));
        }
        FileStat dir{};
        if (fileSystem.fstat(target.dirFd, &dir) == 0) f.linkDirectory = identityOf(dir);
        if (fileSystem.fstatat(target.dirFd, target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return unusableFile(f, whyNotOpenedAt(target, errno)); // a link to nowhere
        at = &target;
    }
    // Only a regular file is read: a FIFO or a device could hang the
    // program or do something on open.
    if (S_ISDIR(entry.st_mode)) return unusableFile(f, std::strerror(EISDIR));
    if (!S_ISREG(entry.st_mode)) return unusableFile(f, kNotRegular);
    int fd = -1;
    for (int tries = 0;; ++tries) {
        fd = fileSystem.openat(at->dirFd, at->name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
        // A name another saver replaced between the look and the open, as
        // a network share's client may see it late, is opened once more
        // after a moment: through FUSE a name being replaced fails a few
        // opens in a row, for about a millisecond.
        if (fd >= 0 || !goneMeanwhile(errno) || tries == kOpenTries - 1) break;
        const timespec pause{0, (1L << tries) * 1000000L};
        ::nanosleep(&pause, nullptr);
    }
    if (fd < 0) {
        if (errno == ELOOP) return unusableFile(f, kLeadsElsewhere);
        return unusableFile(f, whyNotOpenedAt(*at, errno)); // its texts cannot be seen
    }
    FileStat opened{};
    if (fileSystem.fstat(fd, &opened) != 0) {
        const int err = errno;
        closeQuietly(fd);
        return unusableFile(f, std::strerror(err));
    }
    if (!S_ISREG(opened.st_mode)) { // replaced between the look and the open
        closeQuietly(fd);
        return unusableFile(f, kNotRegular);
    }
    f.size = static_cast<long long>(opened.st_size);
    f.modified = static_cast<long long>(opened.st_mtim.tv_sec);
    f.identity = identityOf(opened);
    f.links = static_cast<unsigned long long>(opened.st_nlink);
    if (reached != nullptr) {
        reached->name = at->name;
        reached->dirFd = fileSystem.openDirectory(at->dirFd, ".", true);
    }
    const ssize_t got = readFully(fd, f.record);
    closeQuietly(fd);
    if (got != kRecordSize) {
        f.kind = FileKind::TooShort;
        return f;
    }
    if (!signatureMatches(f.record)) {
        f.kind = FileKind::ForeignSignature;
        return f;
    }
    f.kind = FileKind::Language;
    f.reason = whyNotWritable(*at, opened);
    return f;
}
