// A language file as one value: where it lies, what stood under its name
// when it was read, and its texts. Every caller (the editor, the import)
// saves through saveLanguageDocument with its own texts; each attempt looks
// at the disk anew, under the lock every quilmor process takes, and merges
// entry by entry with what others saved meanwhile.
#pragma once

#include "langfile/language_record.h"
#include "langfile/save_lock.h"
#include "os/replace_file.h"

#include <string>
#include <string_view>
#include <vector>

// What stands under a language file's name, found without touching the
// console or the editor's globals.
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
    FileIdentity identity;   // of the file read (a link's target)
    unsigned long long links = 0; // its hard links
    bool isLink = false;          // the name is a symbolic link, leading to...
    std::string linkText;         // ...this, as it reads,
    FileIdentity linkDirectory;   // in this directory
    // What a read should tell: the file's texts are those a save cut short
    // had overwritten, as the next save puts them back.
    std::string note;
    // Unusable because a link on the way is another user's that we do not
    // follow: the editor does not start on it.
    bool refused = false;
};

// An inspection that found no texts to give, for reason.
FileInspection unusableFile(FileInspection f, std::string reason);

// Why a save does not write a name that no longer leads where it did.
constexpr const char* kLeadsElsewhere = "the name now leads elsewhere than at the load";

// What the load says of a file it cannot use, after "\xFE ".
constexpr std::string_view kReadError = "Read error !";
constexpr std::string_view kNoLanguageFile = "No correct language file-format !";

// Why an inspected file has no texts to give ("Read error !", "No correct
// language file-format !", or the reason it cannot be read), as the
// commands say it; empty for a language file and for a missing one.
std::string whyNoTexts(const FileInspection& file);

// PALVEK<one or two digits>.LNG in any case.
bool isLanguageFileName(const std::string& name);

// "PALVEK" + the number as typed + ".LNG", cut to 13 characters.
std::string languageFileNameFor(std::string_view languageNumber);

// How a final symbolic link under the name is taken: followed, as the load
// and the readers take it, or, for a save, a file of its own that has no texts.
enum class Links { Follow, Refuse };

// reached, where given, takes the place the file was read at (where a link
// leads), for what lies beside the file itself.
FileInspection inspectFileAt(const FilePlace& place, Links links = Links::Follow,
                             FilePlace* reached = nullptr);

// How a load takes a write in place that a crash cut short: a read sees
// the file as the rollback will leave it and writes nothing; the editor,
// which is about to write, puts the old contents back, under the lock.
enum class Load { Read, Repair };

// The file at place as a load finds it (links followed); a repair waits for
// the lock as waiting says, and reads without one where it cannot be had.
FileInspection loadFileAt(const FilePlace& place, Load load = Load::Read,
                          const SaveWaiting& waiting = {});

// PALVEK<n>.LNG in the current directory, as the editor would find it.
FileInspection inspectLanguageFile(std::string_view languageNumber);

// What our options take: one or two digits are a language number, anything
// else the path of a language file (a stage file of git's, a backup).
bool isLanguageNumberWord(std::string_view word);
// What messages call a language file named so before it is found:
// PALVEK<n>.LNG for a number, the path as given.
std::string languageFileDisplayName(const std::string& numberOrPath);
// The name messages give it: PALVEK<n>.LNG as found, or the path as given.
FileInspection inspectLanguageFileNamed(const std::string& numberOrPath);

struct LanguageDocument {
    std::string path;      // as given, where it was a path (judged again for a save)
    FilePlace place;       // the directory, held open, and the name found in it
    FileInspection loaded; // as read; for a file without texts, a new record
    EntryTexts texts{};    // the texts read, or the defaults
};

// Finds and reads PALVEK<n>.LNG in the directory dir (a path); false with
// errno when the directory cannot be opened. A file without texts still
// gives a document: loaded.kind says what it is, the texts are the defaults.
bool openLanguageDocument(const std::string& dir, std::string_view languageNumber,
                          LanguageDocument& doc, Load load = Load::Read);
// The file at path, whatever its name; false with errno when its directory
// cannot be opened.
bool openLanguageDocumentAt(const std::string& path, LanguageDocument& doc, Load load = Load::Read);
// By number in the current directory, or by path; loaded.name is what
// messages call it.
bool openLanguageDocumentNamed(const std::string& numberOrPath, LanguageDocument& doc);

// An entry that was changed both here and on disk, to different texts: the
// text here won, and this is the text that was lost.
struct OverwrittenEntry {
    int entry = 0;
    EntryText lost;
};

// Why a save wrote nothing where no call of the system failed: facts,
// which whoever says the outcome words.
enum class SaveRefusal {
    None,           // saved, or reason says why not
    LockHeld,       // another process held the lock for the whole wait: holder
    NoLock,         // no lock at all could be taken: lockWhy
    SavedMeanwhile, // texts saved meanwhile that had not been agreed to: meanwhile
    KeptChanging,   // another file kept coming under the name while it was saved
};

struct SaveResult {
    bool saved = false;
    SaveRefusal refusal = SaveRefusal::None;
    std::string reason; // not saved, refused for no fact above: why, as the system or file says
    std::string holder; // LockHeld: who held the lock, where the system shows it (else empty)
    // Saved under the lock file alone: the file's own lock could not be
    // taken. lockWhy says why that lock (NoLock: any lock) could not be had.
    bool underLockFileOnly = false;
    std::string lockWhy;
    std::vector<OverwrittenEntry> overwritten;
    // Not saved because of these: texts saved meanwhile that the save would
    // replace and the user had not agreed to.
    std::vector<OverwrittenEntry> meanwhile;
    EntryTexts texts{}; // saved: the texts now in the file
    // Saved, but something to say beside underLockFileOnly, in the
    // system's words: the file is not known to be flushed to disk, a
    // journal found.
    std::vector<std::string> warnings;
};

// Writes texts into the document's file. An entry whose text here differs
// from the one loaded takes this text; every other entry, and every byte
// outside the texts, what is on disk now. Only the file loaded is written,
// or a regular file of one link that another saver put under the name
// meanwhile; saved, the document is then what was written.
// With agreed, a save that would replace a text saved meanwhile that is
// not among them (the same entry and text) writes nothing and names them.
SaveResult saveLanguageDocument(LanguageDocument& doc, const EntryTexts& texts,
                                const SaveWaiting& waiting,
                                const std::vector<OverwrittenEntry>* agreed = nullptr);

// The texts saved meanwhile that a save of texts would replace, as the
// file is now: looked at without the lock, for the question before a save.
std::vector<OverwrittenEntry> savedMeanwhile(const LanguageDocument& doc, const EntryTexts& texts);

// The same save for a record made from what the file holds at the moment of
// writing: compose is given the record on disk (the one loaded where the
// file is gone) and returns the record to write.
struct Composer {
    void* self = nullptr;
    LanguageRecord (*compose)(void* self, const LanguageRecord& disk) = nullptr;
};
SaveResult saveLanguageRecord(LanguageDocument& doc, Composer composer, const SaveWaiting& waiting);

// The merge itself: what the file on disk holds now (disk, or nothing
// when it is missing), merged with the texts here against those loaded.
struct Merge {
    LanguageRecord record{};
    EntryTexts texts{};
    std::vector<OverwrittenEntry> overwritten;
};
Merge mergeTexts(const LanguageDocument& doc, const LanguageRecord* disk, const EntryTexts& here);
