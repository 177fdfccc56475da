// The language file PALVEK<n>.LNG: one record of exactly 2000 bytes in which
// every entry has a field of fixed place and width. Loading fills the entry
// table from it; saving writes the entries back, leaving every byte that no
// entry owns as it was read.
#pragma once

#include "console/counted_string.h"
#include "langfile/catalogue.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kRecordSize = 2000;
constexpr int kUnusedTailOffset = 1385; // bytes 1385..1999 belong to no entry

using LanguageRecord = std::array<std::uint8_t, kRecordSize>;

extern LanguageRecord languageRecord;
extern CountedString<13> languageFileName;

// Where an entry's field lies in the record: a text field is its length
// byte and maxLength characters, a hot key one byte.
struct FieldPlace {
    std::uint16_t offset;
    std::uint8_t width;
};

constexpr std::array<FieldPlace, kEntryCount + 1> fieldPlaces() {
    std::array<FieldPlace, kEntryCount + 1> out{};
    std::uint16_t offset = 6; // behind the signature
    for (int i = 1; i <= kEntryCount; ++i) {
        const std::uint8_t width =
            kMaxLength[i] == 1 ? 1 : static_cast<std::uint8_t>(kMaxLength[i] + 1);
        out[i] = {offset, width};
        offset = static_cast<std::uint16_t>(offset + width);
    }
    return out;
}

constexpr std::array<FieldPlace, kEntryCount + 1> kFieldPlace = fieldPlaces();
static_assert(kFieldPlace[kEntryCount].offset + kFieldPlace[kEntryCount].width ==
              kUnusedTailOffset);

// What the load found under the file's name; it decides what a save may do.
enum class FileState {
    Missing,  // no such file: a save creates it
    Writable, // loaded, and may be replaced
    ReadOnly, // loaded, but cannot be written: a save fails
    Unusable, // there, but not a readable regular file: defaults shown, a save fails
};

struct OpenedFile {
    std::string name; // the name in the current directory, as opened or to be created
    FileState state = FileState::Missing;
    std::string reason; // why a save must fail, for ReadOnly and Unusable
};

extern OpenedFile openedFile;

// What stands under a language file's name, found without touching the
// console or the globals: the editor, the commands and the checks all see a
// file through this one reading.
enum class FileKind {
    Missing,          // nothing under the name
    Language,         // a regular file of at least 2000 bytes with the signature
    TooShort,         // fewer than 2000 bytes, or the read failed
    ForeignSignature, // 2000 bytes, but not a language file
    Unusable,         // not a regular file, a dangling link, or unreadable
};

struct FileInspection {
    std::string name; // as found: the exact name, or one differing only in case
    FileKind kind = FileKind::Missing;
    std::string reason;      // Unusable: why; Language: why it cannot be written, empty if it can
    LanguageRecord record{}; // Language and ForeignSignature: the first 2000 bytes
    long long size = 0;      // bytes in the file
    long long modified = 0;  // modification time, seconds since the epoch
    unsigned long long device = 0, inode = 0;
};

// "PALVEK" + the number as typed + ".LNG", cut to 13 characters.
std::string languageFileNameFor(std::string_view languageNumber);

FileInspection inspectLanguageFile(std::string_view languageNumber);
FileInspection inspectFileNamed(const std::string& name);

// The text of an entry's field in a record; a damaged length byte is cut to
// the field.
EntryText recordText(const LanguageRecord& record, int entry);

// Makes an inspected language file (or a missing one, from the defaults)
// the one the editor holds, as a successful load does.
void adoptLanguageFile(const FileInspection& file);

// Loads PALVEK<languageNumber>.LNG, or starts from the defaults when there
// is none. False, with one line written, when the file cannot be used.
bool loadLanguageFile(const CountedString<80>& languageNumber);

// Writes the entries into the record and the record to the file. False when
// the file was not written; saveFailureReason() then says why.
//
// Others may have saved the file since it was loaded: it is read again under
// the lock every quilmor process takes, and where it changed, merged entry
// by entry. An entry changed here takes this text, every other entry and
// every byte outside the texts what is on disk now. The merged record is
// then what was loaded.
bool saveLanguageFile();
const std::string& saveFailureReason();

// An entry that was changed both here and on disk, to different texts: the
// text here won, and this is the text that was lost.
struct OverwrittenEntry {
    int entry = 0;
    EntryText lost;
};
// Of the last successful save.
const std::vector<OverwrittenEntry>& overwrittenEntries();

// What the load (or the last save) left, against which a save tells the
// changes made here from those made on disk.
extern LanguageRecord loadedRecord;
extern EntryTexts loadedTexts;

// Called about every 20 ms while a save waits for another process's lock,
// with the time waited so far; it does the waiting. Null: sleep.
extern void (*saveLockWait)(int waitedMs);
extern int saveLockTimeoutMs; // 10 s; how long a save waits for the lock

// Holds the save lock for the file of that name from now until
// releaseSaveLock, across a read and a save (as an import does). False when another process held it
// throughout the wait; saveFailureReason() then says so.
bool holdSaveLock(const std::string& name);
void releaseSaveLock();

void recordToEntries();
void entriesToRecord();
