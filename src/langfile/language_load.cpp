/*
 * Turns a language number or a path into a loaded document: the openers first settle the directory
 * and name, then inspect the file there, then derive the texts from the result. A save that was
 * cut short is dealt with in between, either by putting the old contents back on disk or by
 * describing them as if that had been done. The inspecting functions run the same openers on a
 * local document and hand back just what was found.
 */
#include "langfile/language_document.h"

#include "langfile/save_lock.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/journal.h"
#include "os/lock_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

// The inspection of a file as a rollback of the journal will leave it.
FileInspection asRolledBack(FileInspection f, const JournalLook& look, const FilePlace& place,
                            const FilePlace& real, const FileStat& st) {
    // Size, record and kind come from the journal's old contents; the identity and links in f stay
    // those of the file on disk.
    f.size = static_cast<long long>(look.oldSize);
    // Old contents of 1999 bytes are too short; of 2500, the first 2000 become the record and the
    // rest shows in the size alone.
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
    // The journal lies beside the file itself, where a link leads.
    FilePlace real;
    const FileInspection f = inspectFileAt(place, Links::Follow, &real);
    if (f.kind == FileKind::Missing || f.kind == FileKind::Unusable || real.dirFd < 0) return f;
    removeStaleLockFile(real);
    // This second open may reach another file than the one inspected, so the journal is consulted
    // only if the identities agree. O_NONBLOCK keeps a FIFO put there meanwhile from blocking the
    // open.
    const int fd = fileSystem.openat(real.dirFd, real.name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return f;
    FileStat st{};
    JournalLook look;
    if (fileSystem.fstat(fd, &st) == 0 && identityOf(st) == f.identity)
        look = lookAtJournal(real.dirFd, fd, st);
    closeQuietly(fd);
    if (look.state != JournalState::Due) return f;
    // Without the lock no rollback is tried. If either step fails, control falls through and the
    // caller still gets the old contents, from memory.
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

// Needs doc.loaded.kind settled first: every kind but Language gets the default texts. Entries
// count from 1.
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
    doc.place.dirFd = fileSystem.openDirectory(AT_FDCWD, dir.c_str(), true);
    // errno tells the caller why; the texts stay unfilled.
    if (doc.place.dirFd < 0) return false;
    doc.place.name = findFileName(doc.place.dirFd, languageFileNameFor(languageNumber));
    doc.loaded = loadFileAt(doc.place, load);
    fillTexts(doc);
    return true;
}

bool openLanguageDocumentAt(const std::string& path, LanguageDocument& doc, Load load) {
    doc = LanguageDocument{};
    doc.path = path;
    std::string why;
    if (openPlace(path, doc.place, Intent::Read, &why) != 0) {
        // An empty why means a system error, told by errno.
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
    doc.loaded = loadFileAt(doc.place, load);
    fillTexts(doc);
    return true;
}

FileInspection inspectLanguageFile(std::string_view languageNumber) {
    LanguageDocument doc;
    if (!openLanguageDocument(".", languageNumber, doc)) {
        FileInspection f;
        f.name = languageFileNameFor(languageNumber);
        return unusableFile(f, std::strerror(errno));
    }
    return doc.loaded;
}

bool openLanguageDocumentNamed(const std::string& numberOrPath, LanguageDocument& doc) {
    if (isLanguageNumberWord(numberOrPath)) return openLanguageDocument(".", numberOrPath, doc);
    if (!openLanguageDocumentAt(numberOrPath, doc)) return false;
    // Changes the name shown, not doc.place.name, by which a save finds the file.
    doc.loaded.name = numberOrPath;
    return true;
}

FileInspection inspectLanguageFileNamed(const std::string& numberOrPath) {
    LanguageDocument doc;
    if (!openLanguageDocumentNamed(numberOrPath, doc)) {
        FileInspection f;
        f.name = languageFileDisplayName(numberOrPath);
        return unusableFile(f, std::strerror(errno));
    }
    return doc.loaded;
}
