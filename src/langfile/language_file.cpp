#include "langfile/language_file.h"

#include "console/text_console.h"
#include "langfile/safe_write.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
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

namespace {

constexpr std::string_view kSignature = "\x05PALV4";
constexpr std::string_view kReadError = "\xFE Read error !";
constexpr std::string_view kWrongFormat = "\xFE No correct language file-format !";
constexpr const char* kNotRegular = "Not a regular file";

std::string saveFailure;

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
bool readRecord(int fd) {
    std::size_t got = 0;
    while (got < languageRecord.size()) {
        const ssize_t n = ::read(fd, languageRecord.data() + got, languageRecord.size() - got);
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

// The defaults, beside something under the name that cannot be used.
bool startFromDefaults(const std::string& whySaveFails) {
    openedFile.state = FileState::Unusable;
    openedFile.reason = whySaveFails;
    startNewRecord();
    return true;
}

bool signatureMatches() {
    return std::equal(kSignature.begin(), kSignature.end(), languageRecord.begin(),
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

} // namespace

bool loadLanguageFile(const CountedString<80>& languageNumber) {
    std::string built = "PALVEK";
    built += languageNumber.view();
    built += ".LNG";
    languageFileName.assign(built);

    openedFile =
        OpenedFile{findFileName(std::string(languageFileName.view())), FileState::Missing, {}};

    // Only a regular file is read: a FIFO or a device could hang the
    // program or do something on open. Anything else under the name starts
    // the editor from the defaults, and a save must then not replace it.
    struct stat st {};
    if (::stat(openedFile.name.c_str(), &st) != 0) {
        struct stat entry {};
        if (errno != ENOENT) return startFromDefaults(std::strerror(errno));
        if (::lstat(openedFile.name.c_str(), &entry) == 0) // a link to nowhere
            return startFromDefaults(std::strerror(ENOENT));
        startNewRecord(); // no file: a save creates it
        return true;
    }
    if (S_ISDIR(st.st_mode)) return startFromDefaults(std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return startFromDefaults(kNotRegular);
    const int fd = ::open(openedFile.name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return startFromDefaults(std::strerror(errno)); // its texts cannot be seen
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return startFromDefaults(kNotRegular);
    }
    const bool complete = readRecord(fd);
    ::close(fd);
    if (!complete) {
        writeLine(kReadError);
        return false;
    }
    if (!signatureMatches()) {
        writeLine(kWrongFormat);
        return false;
    }
    openedFile.reason = whyNotWritable(openedFile.name, opened);
    openedFile.state = openedFile.reason.empty() ? FileState::Writable : FileState::ReadOnly;
    buildCatalogue();
    recordToEntries();
    return true;
}

void recordToEntries() {
    for (int i = 1; i <= kEntryCount; ++i)
        entries.currentText[i] = EntryText{};
    for (int i = 1; i <= kEntryCount; ++i) {
        const FieldPlace f = kFieldPlace[i];
        const std::uint8_t* field = languageRecord.data() + f.offset;
        if (f.width == 1) {
            entries.currentText[i].assign(std::span<const std::uint8_t>(field, 1));
        } else {
            // A damaged length byte is cut to the field, so a save repairs it.
            const std::size_t length = std::min<std::size_t>(field[0], f.width - 1u);
            entries.currentText[i].assign(std::span<const std::uint8_t>(field + 1, length));
        }
    }
}

void entriesToRecord() {
    for (int i = 1; i <= kEntryCount; ++i) {
        const FieldPlace f = kFieldPlace[i];
        std::uint8_t* field = languageRecord.data() + f.offset;
        const EntryText& text = entries.currentText[i];
        if (f.width == 1) {
            field[0] = text.length > 0 ? text.chars[0] : field[0];
        } else {
            const auto length = static_cast<std::uint8_t>(std::min<int>(text.length, f.width - 1));
            field[0] = length;
            std::copy_n(text.chars.begin(), length, field + 1);
        }
    }
}

bool saveLanguageFile() {
    entriesToRecord();
    saveFailure.clear();
    if (openedFile.state == FileState::ReadOnly || openedFile.state == FileState::Unusable) {
        saveFailure = openedFile.reason;
        return false;
    }
    // A break or hang-up in the middle of the few system calls of a save
    // waits until the file is whole again.
    sigset_t held, previous;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &previous);
    const bool ok = replaceFileContents(openedFile.name, languageRecord, saveFailure);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (ok && openedFile.state == FileState::Missing) openedFile.state = FileState::Writable;
    return ok;
}

const std::string& saveFailureReason() {
    return saveFailure;
}
