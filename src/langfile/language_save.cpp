#include "langfile/language_document.h"

#include "langfile/save_lock.h"
#include "os/file_system.h"
#include "os/held_signals.h"
#include "os/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

constexpr const char* kNoLongerLanguageFile = "changed on disk: no longer a language file";
// A name that keeps standing for another file between the read and the
// rename is given up on after this many fresh starts.
constexpr int kAttempts = 4;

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
    const bool linkNow = isLink(st);
    if (linkNow != doc.loaded.isLink) {
        why = kLeadsElsewhere;
        return false;
    }
    if (!linkNow) {
        real.name = doc.place.name;
        real.dirFd = fileSystem.openDirectory(doc.place.dirFd, ".", true);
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
        // A file of one name now reaches no other name through a save. So
        // a load that saw a new file while its maker gave it its name by a
        // second link (where no rename refuses to replace) loses nothing.
        if (disk.links == loaded.links || disk.links == 1) return {};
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
    std::vector<OverwrittenEntry> unagreed; // not empty: write nothing
};

// The locks of a save, taken in the directory the file really lies in;
// false with r.refusal where the save cannot go on.
bool lockTheFile(const FilePlace& real, const std::string& name, const SaveWaiting& waiting,
                 SaveLock& lock, SaveResult& r) {
    const LockOutcome locked = lockForSave(real, name, waiting, lock, r.holder, r.lockWhy);
    if (locked == LockOutcome::TimedOut) {
        r.refusal = SaveRefusal::LockHeld;
        return false;
    }
    // With no lock at all another saver's change could be lost unseen:
    // the save fails as any save fails. The lock file alone is enough.
    if (locked == LockOutcome::Unavailable && !lock.file.held()) {
        r.refusal = SaveRefusal::NoLock;
        return false;
    }
    r.underLockFileOnly = locked == LockOutcome::Unavailable;
    return true;
}

// The record composed from the file found under the name, disk, and
// written over it. Neither saved nor a reason: another file is under the
// name now, and the save starts over.
template <class Compose>
void writeOver(const FilePlace& real, const FileInspection& disk, Compose& compose, SaveResult& r,
               Written& written, WrittenFile& landed) {
    written = compose(disk.kind == FileKind::Language ? &disk.record : nullptr);
    if (!written.unagreed.empty()) {
        r.meanwhile = written.unagreed;
        r.refusal = SaveRefusal::SavedMeanwhile;
        return;
    }
    std::string error, note;
    const WriteOutcome outcome =
        replaceFileContents(real, written.record, &disk.identity, error, &landed, &note);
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

// One attempt under the lock: the file looked at anew and written over.
// Whatever the load found, it may have become writable, or unusable, or
// been saved by another.
template <class Compose>
void saveUnderLock(const LanguageDocument& doc, const FilePlace& real, Compose& compose,
                   SaveResult& r, Written& written, WrittenFile& landed) {
    // A break or hang-up in the middle of the few calls of a replace
    // waits until the file is whole again.
    const HeldSignals held;
    const Rollback back = rollBackJournal(real);
    if (back.outcome == RollbackOutcome::Failed) {
        r.reason = back.why;
        return;
    }
    if (back.outcome == RollbackOutcome::FileChanged) r.warnings.push_back(back.why);
    const FileInspection disk = inspectFileAt(real, Links::Refuse);
    // Replaced while it was read (the file read has no name now): what is
    // under the name now is looked at anew.
    if (disk.identity.exists() && disk.links == 0) return;
    r.reason = whyNotTheFileLoaded(doc.loaded, disk);
    if (r.reason.empty()) r.reason = whyNotSaved(disk);
    if (r.reason.empty()) writeOver(real, disk, compose, r, written, landed);
}

// What the next save compares with: the file just written.
void takeWhatWasWritten(LanguageDocument& doc, Written& written, const WrittenFile& landed,
                        SaveResult& r) {
    doc.loaded.kind = FileKind::Language;
    doc.loaded.reason.clear();
    doc.loaded.record = written.record;
    doc.loaded.identity = landed.identity;
    doc.loaded.links = landed.links;
    doc.texts = written.texts;
    r.texts = written.texts;
    r.overwritten = std::move(written.overwritten);
}

template <class Compose>
SaveResult saveComposed(LanguageDocument& doc, const SaveWaiting& waiting, Compose compose) {
    SaveResult r;
    if (doc.place.dirFd < 0) {
        r.reason = doc.loaded.reason.empty() ? std::strerror(EBADF) : doc.loaded.reason;
        return r;
    }
    Written written;
    WrittenFile landed;
    // Each attempt ends saved, with a reason, or with another file under
    // the name, which the next attempt takes anew.
    const auto goesOn = [&] {
        return !r.saved && r.reason.empty() && r.refusal == SaveRefusal::None;
    };
    for (int attempt = 0; attempt < kAttempts && goesOn(); ++attempt) {
        r.warnings.clear();
        r.underLockFileOnly = false;
        // The lock, the journal and the temporaries belong to the directory
        // the file really lies in, where the link the load followed leads.
        FilePlace real;
        if (!resolveAsLoaded(doc, real, r.reason)) break;
        SaveLock lock;
        if (lockTheFile(real, doc.place.name, waiting, lock, r))
            saveUnderLock(doc, real, compose, r, written, landed);
    }
    if (goesOn()) r.refusal = SaveRefusal::KeptChanging;
    if (r.saved) takeWhatWasWritten(doc, written, landed, r);
    return r;
}

} // namespace

SaveResult saveLanguageDocument(LanguageDocument& doc, const EntryTexts& texts,
                                const SaveWaiting& waiting,
                                const std::vector<OverwrittenEntry>* agreed) {
    return saveComposed(doc, waiting, [&](const LanguageRecord* disk) {
        Merge m = mergeTexts(doc, disk, texts);
        Written w{m.record, m.texts, std::move(m.overwritten), {}};
        if (agreed != nullptr)
            for (const OverwrittenEntry& o : w.overwritten)
                if (std::none_of(agreed->begin(), agreed->end(), [&](const OverwrittenEntry& a) {
                        return a.entry == o.entry && a.lost.view() == o.lost.view();
                    }))
                    w.unagreed.push_back(o);
        return w;
    });
}

std::vector<OverwrittenEntry> savedMeanwhile(const LanguageDocument& doc, const EntryTexts& texts) {
    if (doc.place.dirFd < 0) return {};
    const FileInspection disk = inspectFileAt(doc.place);
    if (disk.kind != FileKind::Language) return {};
    return mergeTexts(doc, &disk.record, texts).overwritten;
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
