#include "langfile/language_file.h"

#include "console/text_console.h"
#include "langfile/safe_write.h"
#include "langfile/save_lock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

LanguageRecord languageRecord{};
CountedString<13> languageFileName;
OpenedFile openedFile;
LanguageRecord loadedRecord{};
EntryTexts loadedTexts{};
void (*saveLockWait)(int waitedMs) = nullptr;
int saveLockTimeoutMs = 10000;

namespace {

constexpr std::string_view kSignature = "\x05PALV4";
constexpr std::string_view kReadError = "\xFE Read error !";
constexpr std::string_view kWrongFormat = "\xFE No correct language file-format !";
constexpr const char* kNotRegular = "Not a regular file";

std::string saveFailure;
std::vector<OverwrittenEntry> overwritten;

// The save lock, held by this process lockDepth times over.
DirectoryLock heldLock;
int lockDepth = 0;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The name to open: the exact one when anything stands under it, else the
// first, in byte order, of the names that equal it ignoring case (files
// copied from DOS disks are often in lower case).
std::string findFileName(const std::string& exact) {
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) return exact;
    std::vector<std::string> matches;
    if (DIR* dir = ::opendir(".")) {
        while (const dirent* e = ::readdir(dir))
            if (equalIgnoringCase(e->d_name, exact)) matches.emplace_back(e->d_name);
        ::closedir(dir);
    }
    if (matches.empty()) return exact;
    return *std::min_element(matches.begin(), matches.end());
}

void startNewRecord() {
    languageRecord.fill(0);
    std::copy(kSignature.begin(), kSignature.end(), languageRecord.begin());
    buildCatalogue();
    applyDefaults();
}

// Reads the first 2000 bytes; false when the file holds fewer or a read fails.
bool readRecord(int fd, LanguageRecord& record) {
    std::size_t got = 0;
    while (got < record.size()) {
        const ssize_t n = ::read(fd, record.data() + got, record.size() - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool signatureMatches(const LanguageRecord& record) {
    return std::equal(kSignature.begin(), kSignature.end(), record.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// A file with no write permission bit is read-only for every user, root
// included, as the read-only attribute was on the system the format comes
// from.
std::string whyNotWritable(const std::string& name, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::strerror(EACCES);
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return {};
}

void rememberAsLoaded() {
    loadedRecord = languageRecord;
    loadedTexts = entries.currentText;
}

// One entry's field: a text's length byte and characters (the bytes behind
// it kept), or a hot key's byte.
void writeField(LanguageRecord& record, int entry, const EntryText& text) {
    const FieldPlace f = kFieldPlace[entry];
    std::uint8_t* field = record.data() + f.offset;
    if (f.width == 1) {
        field[0] = text.length > 0 ? text.chars[0] : field[0];
    } else {
        const auto length = static_cast<std::uint8_t>(std::min<int>(text.length, f.width - 1));
        field[0] = length;
        std::copy_n(text.chars.begin(), length, field + 1);
    }
}

// The directory that holds the file's real path, and the real name in it.
void realPlace(const std::string& name, std::string& directory, std::string& base) {
    char resolved[PATH_MAX];
    std::string path = ::realpath(name.c_str(), resolved) != nullptr ? resolved : "";
    if (path.empty()) {
        path = ::realpath(".", resolved) != nullptr ? std::string(resolved) + "/" + name : name;
    }
    const auto slash = path.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    base = slash == std::string::npos ? path : path.substr(slash + 1);
}

void waitForLock(void*, int waitedMs) {
    saveLockWait(waitedMs);
}

// Reads the file again and makes languageRecord what is to be written: the
// texts here over what is on disk now, and texts what the entries then
// hold. False when the file is no longer one that may be replaced.
bool mergeWithDisk(EntryTexts& texts) {
    const FileInspection disk = inspectFileNamed(openedFile.name);
    if (disk.kind == FileKind::Missing) { // deleted meanwhile, or still new
        entriesToRecord();
        return true;
    }
    if (disk.kind != FileKind::Language) {
        saveFailure = "changed on disk: no longer a language file";
        return false;
    }
    if (openedFile.state != FileState::Missing && disk.record == loadedRecord) {
        entriesToRecord();
        return true;
    }
    LanguageRecord merged = disk.record;
    for (int e = 1; e <= kEntryCount; ++e) {
        const EntryText onDisk = recordText(disk.record, e);
        const EntryText& here = entries.currentText[e];
        if (here.view() == loadedTexts[e].view()) {
            texts[e] = onDisk;
            continue;
        }
        if (onDisk.view() != loadedTexts[e].view() && onDisk.view() != here.view())
            overwritten.push_back({e, onDisk});
        writeField(merged, e, here);
    }
    languageRecord = merged;
    return true;
}

FileInspection unusable(FileInspection f, std::string reason) {
    f.kind = FileKind::Unusable;
    f.reason = std::move(reason);
    return f;
}

} // namespace

std::string languageFileNameFor(std::string_view languageNumber) {
    std::string built = "PALVEK";
    built += languageNumber;
    built += ".LNG";
    return built.substr(0, 13);
}

FileInspection inspectLanguageFile(std::string_view languageNumber) {
    return inspectFileNamed(findFileName(languageFileNameFor(languageNumber)));
}

FileInspection inspectFileNamed(const std::string& name) {
    FileInspection f;
    f.name = name;
    // Only a regular file is read: a FIFO or a device could hang the
    // program or do something on open.
    struct stat st {};
    if (::stat(f.name.c_str(), &st) != 0) {
        struct stat entry {};
        if (errno != ENOENT) return unusable(f, std::strerror(errno));
        if (::lstat(f.name.c_str(), &entry) == 0) // a link to nowhere
            return unusable(f, std::strerror(ENOENT));
        return f; // missing
    }
    if (S_ISDIR(st.st_mode)) return unusable(f, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return unusable(f, kNotRegular);
    const int fd = ::open(f.name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return unusable(f, std::strerror(errno)); // its texts cannot be seen
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return unusable(f, kNotRegular);
    }
    f.size = static_cast<long long>(opened.st_size);
    f.modified = static_cast<long long>(opened.st_mtim.tv_sec);
    f.device = static_cast<unsigned long long>(opened.st_dev);
    f.inode = static_cast<unsigned long long>(opened.st_ino);
    const bool complete = readRecord(fd, f.record);
    ::close(fd);
    if (!complete) {
        f.kind = FileKind::TooShort;
        return f;
    }
    if (!signatureMatches(f.record)) {
        f.kind = FileKind::ForeignSignature;
        return f;
    }
    f.kind = FileKind::Language;
    f.reason = whyNotWritable(f.name, opened);
    return f;
}

void adoptLanguageFile(const FileInspection& file) {
    openedFile = OpenedFile{file.name, FileState::Missing, {}};
    if (file.kind == FileKind::Language) {
        openedFile.reason = file.reason;
        openedFile.state = file.reason.empty() ? FileState::Writable : FileState::ReadOnly;
        languageRecord = file.record;
        buildCatalogue();
        recordToEntries();
        rememberAsLoaded();
        return;
    }
    // Nothing usable under the name: the defaults, and a save must then not
    // replace what stands there.
    if (file.kind == FileKind::Unusable) {
        openedFile.state = FileState::Unusable;
        openedFile.reason = file.reason;
    }
    startNewRecord();
    rememberAsLoaded();
}

bool loadLanguageFile(const CountedString<80>& languageNumber) {
    languageFileName.assign(languageFileNameFor(languageNumber.view()));
    const FileInspection file = inspectLanguageFile(languageNumber.view());
    switch (file.kind) {
    case FileKind::TooShort: writeLine(kReadError); return false;
    case FileKind::ForeignSignature: writeLine(kWrongFormat); return false;
    default: adoptLanguageFile(file); return true;
    }
}

EntryText recordText(const LanguageRecord& record, int entry) {
    const FieldPlace f = kFieldPlace[entry];
    const std::uint8_t* field = record.data() + f.offset;
    EntryText text;
    if (f.width == 1) {
        text.assign(std::span<const std::uint8_t>(field, 1));
    } else {
        // A damaged length byte is cut to the field, so a save repairs it.
        const std::size_t length = std::min<std::size_t>(field[0], f.width - 1u);
        text.assign(std::span<const std::uint8_t>(field + 1, length));
    }
    return text;
}

void recordToEntries() {
    for (int i = 1; i <= kEntryCount; ++i)
        entries.currentText[i] = EntryText{};
    for (int i = 1; i <= kEntryCount; ++i)
        entries.currentText[i] = recordText(languageRecord, i);
}

void entriesToRecord() {
    for (int i = 1; i <= kEntryCount; ++i)
        writeField(languageRecord, i, entries.currentText[i]);
}

bool holdSaveLock(const std::string& name) {
    if (lockDepth++ > 0) return true;
    std::string directory, base;
    realPlace(name, directory, base);
    switch (lockDirectory(directory, saveLockTimeoutMs, heldLock,
                          saveLockWait != nullptr ? waitForLock : nullptr, nullptr)) {
    case LockOutcome::Held: removeStaleTemporaries(directory, base); return true;
    case LockOutcome::Unsupported: return true; // saved unlocked, and still merged
    case LockOutcome::TimedOut: break;
    }
    --lockDepth;
    saveFailure = "another process is saving the file";
    return false;
}

void releaseSaveLock() {
    if (lockDepth == 0 || --lockDepth > 0) return;
    unlockDirectory(heldLock);
}

bool saveLanguageFile() {
    saveFailure.clear();
    overwritten.clear();
    if (openedFile.state == FileState::ReadOnly || openedFile.state == FileState::Unusable) {
        entriesToRecord();
        saveFailure = openedFile.reason;
        return false;
    }
    // The lock is waited for while a break still works; then a break or
    // hang-up in the middle of the few system calls of a save waits until
    // the file is whole again.
    if (!holdSaveLock(openedFile.name)) return false;
    sigset_t held, previous;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &previous);
    const LanguageRecord before = languageRecord;
    EntryTexts texts = entries.currentText;
    const bool ok =
        mergeWithDisk(texts) && replaceFileContents(openedFile.name, languageRecord, saveFailure);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    releaseSaveLock();
    if (!ok) {
        // Nothing of the other saves is taken in: the next try merges anew.
        overwritten.clear();
        languageRecord = before;
        entriesToRecord();
        return false;
    }
    entries.currentText = texts;
    openedFile.state = FileState::Writable;
    rememberAsLoaded();
    return true;
}

const std::vector<OverwrittenEntry>& overwrittenEntries() {
    return overwritten;
}

const std::string& saveFailureReason() {
    return saveFailure;
}
