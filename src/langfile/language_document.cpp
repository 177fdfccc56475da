#include "langfile/language_document.h"

#include "langfile/save_lock.h"
#include "os/file_io.h"
#include "os/file_system.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <vector>

namespace {

constexpr const char* kNotRegular = "Not a regular file";
constexpr const char* kNoLongerLanguageFile = "changed on disk: no longer a language file";
// A name that keeps standing for another file between the read and the
// rename is given up on after this many fresh starts.
constexpr int kAttempts = 4;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

FileInspection unusable(FileInspection f, std::string reason) {
    f.kind = FileKind::Unusable;
    f.reason = std::move(reason);
    return f;
}

// A file with no write permission bit is read-only for every user, root
// included, as the read-only attribute was on the system the format comes
// from.
std::string whyNotWritable(const FilePlace& place, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::strerror(EACCES);
    if (fileSystem.faccessat(place.dirFd, place.name.c_str(), W_OK, AT_EACCESS) != 0)
        return std::strerror(errno);
    return {};
}

// Why a file found at save time cannot take the texts, or nothing.
std::string whyNotSaved(const FileInspection& disk) {
    switch (disk.kind) {
    case FileKind::Missing: return {};
    case FileKind::Language: return disk.reason;
    case FileKind::Unusable: return disk.reason;
    case FileKind::TooShort:
    case FileKind::ForeignSignature: return kNoLongerLanguageFile;
    }
    return {};
}

// A break or hang-up in the middle of the few system calls of a replace
// waits until the file is whole again.
struct HeldSignals {
    sigset_t previous;
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, sig);
        ::sigprocmask(SIG_BLOCK, &held, &previous);
    }
    ~HeldSignals() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

} // namespace

std::string whyNoTexts(const FileInspection& file) {
    switch (file.kind) {
    case FileKind::TooShort: return "Read error !";
    case FileKind::ForeignSignature: return "No correct language file-format !";
    case FileKind::Unusable: return file.reason;
    case FileKind::Missing:
    case FileKind::Language: return {};
    }
    return {};
}

std::string languageFileNameFor(std::string_view languageNumber) {
    std::string built = "PALVEK";
    built += languageNumber;
    built += ".LNG";
    return built.substr(0, 13);
}

std::string findFileName(int dirFd, const std::string& exact) {
    struct stat st {};
    if (fileSystem.fstatat(dirFd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
    std::vector<std::string> names, matches;
    if (fileSystem.listDirectory(dirFd, names) == 0)
        for (const std::string& n : names)
            if (equalIgnoringCase(n, exact)) matches.push_back(n);
    if (matches.empty()) return exact;
    return *std::min_element(matches.begin(), matches.end());
}

FileInspection inspectFileAt(const FilePlace& place) {
    FileInspection f;
    f.name = place.name;
    // Only a regular file is read: a FIFO or a device could hang the
    // program or do something on open.
    struct stat st {};
    if (fileSystem.fstatat(place.dirFd, f.name.c_str(), &st, 0) != 0) {
        if (errno != ENOENT) return unusable(f, std::strerror(errno));
        struct stat entry {};
        if (fileSystem.fstatat(place.dirFd, f.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0)
            return unusable(f, std::strerror(ENOENT)); // a link to nowhere
        return f;                                      // missing
    }
    if (S_ISDIR(st.st_mode)) return unusable(f, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return unusable(f, kNotRegular);
    const int fd = fileSystem.openat(place.dirFd, f.name.c_str(),
                                     O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) return unusable(f, std::strerror(errno)); // its texts cannot be seen
    struct stat opened {};
    if (fileSystem.fstat(fd, &opened) != 0) {
        const int err = errno;
        closeQuietly(fd);
        return unusable(f, std::strerror(err));
    }
    if (!S_ISREG(opened.st_mode)) { // replaced between the look and the open
        closeQuietly(fd);
        return unusable(f, kNotRegular);
    }
    f.size = static_cast<long long>(opened.st_size);
    f.modified = static_cast<long long>(opened.st_mtim.tv_sec);
    f.identity = identityOf(opened);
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
    f.reason = whyNotWritable(place, opened);
    return f;
}

bool openLanguageDocument(const std::string& dir, std::string_view languageNumber,
                          LanguageDocument& doc) {
    doc = LanguageDocument{};
    doc.place.dirFd = fileSystem.openat(AT_FDCWD, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (doc.place.dirFd < 0) return false;
    doc.place.name = findFileName(doc.place.dirFd, languageFileNameFor(languageNumber));
    doc.loaded = inspectFileAt(doc.place);
    for (int e = 1; e <= kEntryCount; ++e) {
        if (doc.loaded.kind == FileKind::Language)
            doc.texts[e] = recordText(doc.loaded.record, e);
        else
            doc.texts[e].assign(defaultTextOf(e));
    }
    return true;
}

void closeLanguageDocument(LanguageDocument& doc) {
    closePlace(doc.place);
}

FileInspection inspectLanguageFile(std::string_view languageNumber) {
    LanguageDocument doc;
    if (!openLanguageDocument(".", languageNumber, doc)) {
        FileInspection f;
        f.name = languageFileNameFor(languageNumber);
        return unusable(f, std::strerror(errno));
    }
    FileInspection f = doc.loaded;
    closeLanguageDocument(doc);
    return f;
}

Merge mergeTexts(const LanguageDocument& doc, const LanguageRecord* disk, const EntryTexts& here) {
    Merge m;
    if (disk != nullptr)
        m.record = *disk;
    else
        m.record = doc.loaded.kind == FileKind::Language ? doc.loaded.record : newRecord();
    for (int e = 1; e <= kEntryCount; ++e) {
        const EntryText now = disk != nullptr ? recordText(*disk, e) : doc.texts[e];
        if (here[e].view() == doc.texts[e].view()) {
            m.texts[e] = now;
        } else {
            if (now.view() != doc.texts[e].view() && now.view() != here[e].view())
                m.overwritten.push_back({e, now});
            m.texts[e] = here[e];
        }
        // Every field is written, so a damaged length byte comes out cut to
        // its field whichever side the text came from.
        writeField(m.record, e, m.texts[e]);
    }
    return m;
}

std::string waitingLine(const std::string& name, const std::string& holder) {
    return name + ": " +
           (holder.empty() ? std::string("another process is saving it")
                           : holder + " holds the lock") +
           "; waiting ...";
}

namespace {

// The lock knows no file name; the caller's wait is told the document's.
struct NamedWait {
    const SaveWaiting& waiting;
    const std::string& name;
};

void waitNamed(void* self, int waitedMs, const std::string& holder) {
    const NamedWait& w = *static_cast<const NamedWait*>(self);
    w.waiting.wait(w.waiting.self, w.name, waitedMs, holder);
}

} // namespace

SaveResult saveLanguageDocument(LanguageDocument& doc, const EntryTexts& texts,
                                const SaveWaiting& waiting) {
    SaveResult r;
    if (doc.place.dirFd < 0) {
        r.reason = doc.loaded.reason.empty() ? std::strerror(EBADF) : doc.loaded.reason;
        return r;
    }
    // The lock and the temporaries belong to the directory the file really
    // lies in, where a link leads.
    FilePlace real;
    if (followLink(doc.place, real) != 0) {
        r.reason = std::strerror(errno);
        return r;
    }
    Merge merged;
    for (int attempt = 0; attempt < kAttempts && !r.saved && r.reason.empty(); ++attempt) {
        SaveLock lock;
        std::string holder;
        NamedWait named{waiting, doc.place.name};
        if (lockForSave(real, waiting.timeoutMs, lock,
                        waiting.wait != nullptr ? waitNamed : nullptr, &named,
                        holder) == LockOutcome::TimedOut) {
            r.reason =
                holder.empty() ? "another process is saving the file" : holder + " holds the lock";
            break;
        }
        {
            const HeldSignals held;
            // Whatever the load found, the file is looked at anew: it may
            // have become writable, or unusable, or been saved by another.
            const FileInspection disk = inspectFileAt(real);
            r.reason = whyNotSaved(disk);
            if (r.reason.empty()) {
                const bool there = disk.kind == FileKind::Language;
                merged = mergeTexts(doc, there ? &disk.record : nullptr, texts);
                std::string error;
                switch (
                    replaceFileContents(real, merged.record, &disk.identity, error, &r.notice)) {
                case Replaced::Done: r.saved = true; break;
                case Replaced::Failed: r.reason = error; break;
                case Replaced::Moved: break; // another file under the name now: start over
                }
            }
        }
        unlockForSave(lock);
    }
    if (!r.saved && r.reason.empty()) r.reason = "the file kept changing while it was saved";
    closePlace(real);
    if (!r.saved) return r;
    doc.loaded.kind = FileKind::Language;
    doc.loaded.reason.clear();
    doc.loaded.record = merged.record;
    doc.texts = merged.texts;
    r.texts = merged.texts;
    r.overwritten = std::move(merged.overwritten);
    return r;
}
