#include "langfile/language_document.h"

#include "base/text.h"
#include "langfile/save_lock.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/held_signals.h"
#include "os/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <vector>

namespace {

constexpr const char* kNotRegular = "Not a regular file";
constexpr const char* kNoLongerLanguageFile = "changed on disk: no longer a language file";
constexpr const char* kLeadsElsewhere = "the name now leads elsewhere than at the load";
// A name that keeps standing for another file between the read and the
// rename is given up on after this many fresh starts.
constexpr int kAttempts = 4;

FileInspection unusable(FileInspection f, std::string reason) {
    f.kind = FileKind::Unusable;
    f.reason = std::move(reason);
    return f;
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

} // namespace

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

bool isLanguageFileName(const std::string& name) {
    const std::string n = asciiUpper(name);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (n.size() == 11) return n.starts_with("PALVEK") && digit(n[6]) && n.ends_with(".LNG");
    if (n.size() == 12)
        return n.starts_with("PALVEK") && digit(n[6]) && digit(n[7]) && n.ends_with(".LNG");
    return false;
}

std::string languageFileNameFor(std::string_view languageNumber) {
    std::string built = "PALVEK";
    built += languageNumber;
    built += ".LNG";
    return built.substr(0, 13);
}

FileInspection inspectFileAt(const FilePlace& place, Links links) {
    FileInspection f;
    f.name = place.name;
    FileStat entry{};
    if (fileSystem.fstatat(place.dirFd, f.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return unusable(f, std::strerror(errno));
        return f; // missing
    }
    // A link is followed by the link rule, step by step; what it leads to
    // is then read as the name itself would be.
    FilePlace target;
    const FilePlace* at = &place;
    if (S_ISLNK(entry.st_mode)) {
        f.isLink = true;
        if (links == Links::Refuse) return unusable(f, kLeadsElsewhere);
        if (!readLinkText(place, f.linkText)) return unusable(f, std::strerror(errno));
        std::string why;
        if (followLink(place, target, Intent::Read, &why) != 0) {
            f.refused = !why.empty();
            return unusable(f, f.refused ? why : std::strerror(errno));
        }
        FileStat dir{};
        if (fileSystem.fstat(target.dirFd, &dir) == 0) f.linkDirectory = identityOf(dir);
        if (fileSystem.fstatat(target.dirFd, target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            return unusable(f, std::strerror(errno)); // a link to nowhere
        at = &target;
    }
    // Only a regular file is read: a FIFO or a device could hang the
    // program or do something on open.
    if (S_ISDIR(entry.st_mode)) return unusable(f, std::strerror(EISDIR));
    if (!S_ISREG(entry.st_mode)) return unusable(f, kNotRegular);
    const int fd = fileSystem.openat(at->dirFd, at->name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0);
    if (fd < 0) {
        if (errno == ELOOP) return unusable(f, kLeadsElsewhere);
        return unusable(f, std::strerror(errno)); // its texts cannot be seen
    }
    FileStat opened{};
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
    f.links = static_cast<unsigned long long>(opened.st_nlink);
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

namespace {

// The inspection of a file as a rollback of the journal will leave it.
FileInspection asRolledBack(FileInspection f, const JournalLook& look, const FilePlace& place,
                            const FilePlace& real, const FileStat& st) {
    f.size = static_cast<long long>(look.oldSize);
    if (look.old.size() < static_cast<std::size_t>(kRecordSize)) {
        f.kind = FileKind::TooShort;
    } else {
        std::copy_n(look.old.begin(), kRecordSize, f.record.begin());
        f.kind = signatureMatches(f.record) ? FileKind::Language : FileKind::ForeignSignature;
        f.reason = f.kind == FileKind::Language ? whyNotWritable(real, st) : std::string();
    }
    f.note = "a save of " + place.name + " was cut short; the next save puts the old texts back";
    return f;
}

} // namespace

FileInspection loadFileAt(const FilePlace& place, Load load, const SaveWaiting& waiting) {
    const FileInspection f = inspectFileAt(place);
    if (f.kind == FileKind::Missing || f.kind == FileKind::Unusable) return f;
    // The journal lies beside the file itself, where a link leads.
    FilePlace real;
    if (followLink(place, real) != 0) return f;
    const int fd = fileSystem.openat(real.dirFd, real.name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return f;
    FileStat st{};
    JournalLook look;
    if (fileSystem.fstat(fd, &st) == 0 && identityOf(st) == f.identity)
        look = lookAtJournal(real.dirFd, fd, st);
    closeQuietly(fd);
    if (look.state != JournalState::Due) return f;
    if (load == Load::Repair) {
        SaveLock lock;
        std::string holder, why;
        if (lockForSave(real, place.name, waiting, lock, holder, why) == LockOutcome::Held &&
            rollBackJournal(real).outcome == RollbackOutcome::RolledBack)
            return inspectFileAt(place);
    }
    return asRolledBack(f, look, place, real, st);
}

namespace {

void fillTexts(LanguageDocument& doc) {
    for (int e = 1; e <= kEntryCount; ++e) {
        if (doc.loaded.kind == FileKind::Language)
            doc.texts[e] = recordText(doc.loaded.record, e);
        else
            doc.texts[e].assign(defaultTextOf(e));
    }
}

} // namespace

bool openLanguageDocument(const std::string& dir, std::string_view languageNumber,
                          LanguageDocument& doc, Load load) {
    doc = LanguageDocument{};
    doc.place.dirFd = fileSystem.openat(AT_FDCWD, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (doc.place.dirFd < 0) return false;
    doc.place.name = findFileName(doc.place.dirFd, languageFileNameFor(languageNumber));
    doc.loaded = loadFileAt(doc.place, load);
    fillTexts(doc);
    return true;
}

bool openLanguageDocumentAt(const std::string& path, LanguageDocument& doc) {
    doc = LanguageDocument{};
    doc.path = path;
    std::string why;
    if (openPlace(path, doc.place, Intent::Read, &why) != 0) {
        if (why.empty()) return false;
        // A link on the way that is not followed: a file without texts,
        // which says why and that no save can change.
        doc.loaded.name = path;
        doc.loaded.kind = FileKind::Unusable;
        doc.loaded.reason = why;
        doc.loaded.refused = true;
        fillTexts(doc);
        return true;
    }
    doc.loaded = loadFileAt(doc.place);
    fillTexts(doc);
    return true;
}

FileInspection inspectLanguageFile(std::string_view languageNumber) {
    LanguageDocument doc;
    if (!openLanguageDocument(".", languageNumber, doc)) {
        FileInspection f;
        f.name = languageFileNameFor(languageNumber);
        return unusable(f, std::strerror(errno));
    }
    return doc.loaded;
}

bool isLanguageNumberWord(std::string_view word) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return (word.size() == 1 || word.size() == 2) && std::all_of(word.begin(), word.end(), digit);
}

std::string languageFileDisplayName(const std::string& numberOrPath) {
    return isLanguageNumberWord(numberOrPath) ? languageFileNameFor(numberOrPath) : numberOrPath;
}

bool openLanguageDocumentNamed(const std::string& numberOrPath, LanguageDocument& doc) {
    if (isLanguageNumberWord(numberOrPath)) return openLanguageDocument(".", numberOrPath, doc);
    if (!openLanguageDocumentAt(numberOrPath, doc)) return false;
    doc.loaded.name = numberOrPath;
    return true;
}

FileInspection inspectLanguageFileNamed(const std::string& numberOrPath) {
    LanguageDocument doc;
    if (!openLanguageDocumentNamed(numberOrPath, doc)) {
        FileInspection f;
        f.name = languageFileDisplayName(numberOrPath);
        return unusable(f, std::strerror(errno));
    }
    return doc.loaded;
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

std::string overwrittenMessage(const OverwrittenEntry& o) {
    std::string line = "entry " + std::to_string(o.entry) + ": replaced \"";
    line += o.lost.view();
    return line + "\" saved meanwhile";
}

std::string waitingLine(const std::string& name, const std::string& holder) {
    return name + ": " +
           (holder.empty() ? std::string("another process is saving it")
                           : holder + " holds the lock") +
           "; waiting ...";
}

namespace {

// Where the name leads now, when it leads where it led at the load: the
// same link (or none), into the same directory. The name is looked at once;
// the link's text is followed by us, not by the kernel, so that what is
// written is where that text leads.
bool resolveAsLoaded(const LanguageDocument& doc, FilePlace& real, std::string& why) {
    // The directories on the way, judged again for a write: a link a load
    // could follow to read may not be followed to write.
    if (!doc.path.empty()) {
        FilePlace again;
        FileStat was{}, now{};
        if (openPlace(doc.path, again, Intent::Write, &why) != 0) {
            if (why.empty()) why = std::strerror(errno);
            return false;
        }
        if (fileSystem.fstat(again.dirFd, &now) != 0 ||
            fileSystem.fstat(doc.place.dirFd, &was) != 0 || identityOf(now) != identityOf(was)) {
            why = kLeadsElsewhere;
            return false;
        }
    }
    FileStat st{};
    if (fileSystem.fstatat(doc.place.dirFd, doc.place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
            0 &&
        errno != ENOENT) {
        why = std::strerror(errno);
        return false;
    }
    const bool isLink = S_ISLNK(st.st_mode);
    if (isLink != doc.loaded.isLink) {
        why = kLeadsElsewhere;
        return false;
    }
    if (!isLink) {
        real.name = doc.place.name;
        real.dirFd = fileSystem.openat(doc.place.dirFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        if (real.dirFd >= 0) return true;
        why = std::strerror(errno);
        return false;
    }
    std::string text;
    if (!readLinkText(doc.place, text)) {
        why = std::strerror(errno);
        return false;
    }
    if (text != doc.loaded.linkText) {
        why = kLeadsElsewhere;
        return false;
    }
    // Followed by the link rule, now for a write.
    if (followLink(doc.place, real, Intent::Write, &why) != 0) {
        if (why.empty()) why = std::strerror(errno);
        return false;
    }
    FileStat dir{};
    if (fileSystem.fstat(real.dirFd, &dir) != 0 || identityOf(dir) != doc.loaded.linkDirectory) {
        closePlace(real);
        why = kLeadsElsewhere;
        return false;
    }
    return true;
}

// Whether the file now under the name may take the save: the file loaded,
// with the links it had, or a regular file of one link that another saver
// put there meanwhile (or none at all).
std::string whyNotTheFileLoaded(const FileInspection& loaded, const FileInspection& disk) {
    if (disk.isLink) return kLeadsElsewhere;
    if (disk.kind == FileKind::Missing || !disk.identity.exists()) return {};
    const bool loadedThere = loaded.identity.exists();
    if (loadedThere && disk.identity == loaded.identity) {
        if (disk.links == loaded.links) return {};
        return "the file now has " + std::to_string(disk.links) + " links, " +
               std::to_string(loaded.links) + " at the load";
    }
    if (disk.links != 1) return kLeadsElsewhere;
    return {};
}

// The record to write and what it costs, from what the file holds now.
struct Written {
    LanguageRecord record{};
    EntryTexts texts{};
    std::vector<OverwrittenEntry> overwritten;
};

template <class Compose>
SaveResult saveComposed(LanguageDocument& doc, const SaveWaiting& waiting, Compose compose) {
    SaveResult r;
    if (doc.place.dirFd < 0) {
        r.reason = doc.loaded.reason.empty() ? std::strerror(EBADF) : doc.loaded.reason;
        return r;
    }
    Written written;
    Landed landed;
    for (int attempt = 0; attempt < kAttempts && !r.saved && r.reason.empty(); ++attempt) {
        r.warnings.clear();
        // The lock, the journal and the temporaries belong to the directory
        // the file really lies in, where the link the load followed leads.
        FilePlace real;
        if (!resolveAsLoaded(doc, real, r.reason)) break;
        SaveLock lock;
        std::string holder, why;
        const LockOutcome locked = lockForSave(real, doc.place.name, waiting, lock, holder, why);
        if (locked == LockOutcome::TimedOut) {
            r.reason =
                holder.empty() ? "another process is saving the file" : holder + " holds the lock";
            break;
        }
        // Saved all the same: no lock at all is what the mail program's own
        // tools have, and a save refused for it would lose the edits.
        if (locked == LockOutcome::Unavailable)
            r.warnings.push_back("no lock could be taken (" + why + "); saved without it");
        {
            // A break or hang-up in the middle of the few calls of a replace
            // waits until the file is whole again.
            const HeldSignals held;
            // Whatever the load found, the file is looked at anew: it may
            // have become writable, or unusable, or been saved by another.
            const Rollback back = rollBackJournal(real);
            if (back.outcome == RollbackOutcome::Failed) {
                r.reason = back.why;
                break;
            }
            if (back.outcome == RollbackOutcome::FileChanged) r.warnings.push_back(back.why);
            const FileInspection disk = inspectFileAt(real, Links::Refuse);
            // Replaced while it was read (the file read has no name now):
            // what is under the name now is looked at anew.
            if (disk.identity.exists() && disk.links == 0) continue;
            r.reason = whyNotTheFileLoaded(doc.loaded, disk);
            if (r.reason.empty()) r.reason = whyNotSaved(disk);
            if (r.reason.empty()) {
                written = compose(disk.kind == FileKind::Language ? &disk.record : nullptr);
                std::string error, note;
                const WriteOutcome outcome = replaceFileContents(
                    real, written.record, &disk.identity, error, &landed, &note);
                if (!note.empty()) r.warnings.push_back(note);
                switch (outcome) {
                case WriteOutcome::Saved: r.saved = true; break;
                case WriteOutcome::Unflushed:
                    r.saved = true;
                    r.warnings.push_back(error);
                    break;
                case WriteOutcome::NotSaved: r.reason = error; break;
                case WriteOutcome::Moved: break; // another file under the name now: start over
                }
            }
        }
    }
    if (!r.saved && r.reason.empty()) r.reason = "the file kept changing while it was saved";
    if (!r.saved) return r;
    // What the next save compares with: the file just written.
    doc.loaded.kind = FileKind::Language;
    doc.loaded.reason.clear();
    doc.loaded.record = written.record;
    doc.loaded.identity = landed.identity;
    doc.loaded.links = landed.links;
    doc.texts = written.texts;
    r.texts = written.texts;
    r.overwritten = std::move(written.overwritten);
    return r;
}

} // namespace

SaveResult saveLanguageDocument(LanguageDocument& doc, const EntryTexts& texts,
                                const SaveWaiting& waiting) {
    return saveComposed(doc, waiting, [&](const LanguageRecord* disk) {
        Merge m = mergeTexts(doc, disk, texts);
        return Written{m.record, m.texts, std::move(m.overwritten)};
    });
}

SaveResult saveLanguageRecord(LanguageDocument& doc, Composer composer,
                              const SaveWaiting& waiting) {
    return saveComposed(doc, waiting, [&](const LanguageRecord* disk) {
        Written w;
        w.record = composer.compose(composer.self, disk != nullptr ? *disk : doc.loaded.record);
        w.texts = recordTexts(w.record);
        return w;
    });
}
