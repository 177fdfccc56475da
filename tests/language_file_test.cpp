#include "interchange/kept_names.h"
#include "interchange/kept_store.h"
#include "interchange/kept_take_in.h"
#include "langfile/language_file.h"
#include "os/link_rule.h"
#include "record_fixtures.h"
#include "temp_dir.h"
#include "test_support.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

// A valid file with arbitrary bytes behind every text and in the unused tail.
Bytes noisyFile(unsigned seed) {
    // The file starts as a valid default record, so the length bytes and the texts stay intact and
    // the noise goes just where no text reaches. For entry 1, with its length byte at offset 6, a
    // width of 13 and the 7 characters of "[W]rite", the loop fills bytes 14 to 18.
    Bytes b = newFileBytes();
    // The standard fixes the output of mt19937, so a seed gives the same file on each run and
    // platform.
    std::mt19937 rng(seed);
    for (int i = 1; i <= kEntryCount; ++i) {
        const FieldPlace f = kFieldPlace[i];
        // A field of width 1 is a bare character without a length byte, so there is nothing behind
        // its text to fill.
        if (f.width == 1) continue;
        for (int k = 1 + b[f.offset]; k < f.width; ++k)
            b[f.offset + k] = static_cast<std::uint8_t>(rng());
    }
    for (int k = kUnusedTailOffset; k < kRecordSize; ++k)
        b[k] = static_cast<std::uint8_t>(rng());
    return b;
}

class LanguageFile : public ConsoleTest {
  protected:
    // The tests use plain relative names and find them again through dir.names(), so this
    // directory is the working directory while a test runs.
    TempDir dir;

    // Takes the number as the user would type it; a leading zero is part of it and ends up in the
    // file name.
    static bool load(const char* number) { return loadLanguageFile(makeCounted<80>(number)); }
};

TEST_F(LanguageFile, MissingFileStartsFromDefaultsAndCreatesNothingUntilSaved) {
    // A missing file is no error: the load succeeds, with the built-in texts as current texts.
    ASSERT_TRUE(load("5"));
    EXPECT_EQ(languageFileName.view(), "PALVEK5.LNG");
    for (int i = 1; i <= kEntryCount; ++i)
        EXPECT_EQ(entries.currentText[i].view(), entries.defaultText[i].view());
    EXPECT_TRUE(dir.names().empty());
    EXPECT_TRUE(device.lines.empty());

    ASSERT_TRUE(save()) << lastSave.reason;
    EXPECT_EQ(readBytes("PALVEK5.LNG"), newFileBytes());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
#ifndef _WIN32 // the umask is POSIX's
    // umask() can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ::stat("PALVEK5.LNG", &st);
    // A new file gets the usual creation mode: with a mask of 022 that is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
#endif
}

TEST_F(LanguageFile, TwoDigitNumberNamesItsOwnFile) {
    writeBytes("PALVEK5.LNG", noisyFile(1));
    ASSERT_TRUE(load("05"));
    EXPECT_EQ(languageFileName.view(), "PALVEK05.LNG");
    EXPECT_EQ(entries.currentText[1].view(), "[W]rite");
    ASSERT_TRUE(save());
    // The save made a second file beside PALVEK5.LNG instead of writing to the one whose number
    // has the same value.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK05.LNG", "PALVEK5.LNG"}));
}

TEST_F(LanguageFile, ShortOrForeignFilesAreRefusedWithTheirLine) {
    Bytes lowerCase = newFileBytes();
    // Bytes 1 and 2 are the first letters of the signature, byte 0 is its length byte; the
    // comparison must heed case and length.
    lowerCase[1] = 'p';
    lowerCase[2] = 'a';
    Bytes wrongLength = newFileBytes();
    wrongLength[0] = 6;
    Bytes oneShort = newFileBytes();
    // One byte less than a full record already counts as a read error, not as a foreign format.
    oneShort.pop_back();
    struct Case {
        const char* name;
        Bytes bytes;
        const char* line;
    } cases[] = {
        {"empty", {}, "\xFE Read error !"},
        {"1999 bytes", oneShort, "\xFE Read error !"},
        {"lower-case signature", lowerCase, "\xFE No correct language file-format !"},
        {"length byte 6", wrongLength, "\xFE No correct language file-format !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device gathers lines across loads, so the line of the previous case has to go first.
        device.lines.clear();
        writeBytes("PALVEK7.LNG", c.bytes);
        buildCatalogue();
        // A marker that is in none of the files: if it is still there afterwards, the refused load
        // did not touch the entries.
        entries.currentText[1].assign("untouched");
        EXPECT_FALSE(load("7"));
        EXPECT_EQ(device.lines, (std::vector<std::string>{c.line}));
        EXPECT_EQ(entries.currentText[1].view(), "untouched");
        EXPECT_EQ(readBytes("PALVEK7.LNG"), c.bytes);
    }
}

// The noise behind the texts and in the tail must survive, so a save has to build on the bytes of
// the file and cannot compose a fresh record from the texts alone.
TEST_F(LanguageFile, UneditedFileSavesBackByteForByte) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const Bytes original = noisyFile(seed);
        writeBytes("PALVEK3.LNG", original);
        ASSERT_TRUE(load("3"));
        ASSERT_TRUE(save());
        EXPECT_EQ(readBytes("PALVEK3.LNG"), original) << seed;
    }
}

TEST_F(LanguageFile, LongerFileLoadsAndIsCutToTheRecord) {
    Bytes longer = noisyFile(4);
    const Bytes record = longer;
    // The 600 extra bytes do not stop the load, but the save writes just the 2000 of the record.
    longer.resize(2600, 0xAB);
    writeBytes("PALVEK1.LNG", longer);
    ASSERT_TRUE(load("1"));
    ASSERT_TRUE(save());
    EXPECT_EQ(readBytes("PALVEK1.LNG"), record);
}

TEST_F(LanguageFile, ShorterTextLeavesTheOldCharactersBehindIt) {
    const Bytes original = noisyFile(5);
    writeBytes("PALVEK2.LNG", original);
    ASSERT_TRUE(load("2"));
    entries.currentText[1].assign("abc");
    ASSERT_TRUE(save());
    Bytes expected = original;
    // Entry 1 has its length byte at 6 and its characters from 7 on. Writing "abc" over "[W]rite"
    // changes bytes 6 to 9, so "rite" still stands in bytes 10 to 13, now behind the text.
    expected[6] = 3;
    expected[7] = 'a';
    expected[8] = 'b';
    expected[9] = 'c';
    EXPECT_EQ(readBytes("PALVEK2.LNG"), expected);
    EXPECT_EQ(std::string(expected.begin() + 10, expected.begin() + 14), "rite");
}

// Entry 2 is a single byte without a length. A zero there is a character like another: it loads as
// a text of length 1, not as an empty one, and goes back as zero.
TEST_F(LanguageFile, HotKeyByteZeroSurvives) {
    Bytes b = noisyFile(6);
    b[kFieldPlace[2].offset] = 0;
    writeBytes("PALVEK4.LNG", b);
    ASSERT_TRUE(load("4"));
    EXPECT_EQ(entries.currentText[2].length, 1);
    EXPECT_EQ(entries.currentText[2].chars[0], 0);
    ASSERT_TRUE(save());
    EXPECT_EQ(readBytes("PALVEK4.LNG"), b);
}

TEST_F(LanguageFile, DamagedLengthByteIsCutToTheField) {
    Bytes b = noisyFile(7);
    b[kFieldPlace[1].offset] = 200; // the field holds 12
    writeBytes("PALVEK6.LNG", b);
    ASSERT_TRUE(load("6"));
    // The length 200 is cut to the 12 characters the field can hold, so the text takes in the
    // noise that stood behind the real one.
    EXPECT_EQ(entries.currentText[1].length, 12);
    EXPECT_EQ(entries.currentText[1].view(), std::string(b.begin() + kFieldPlace[1].offset + 1,
                                                         b.begin() + kFieldPlace[1].offset + 13));
    ASSERT_TRUE(save());
    // The save writes the corrected length; the rest of the record stays as it was.
    b[kFieldPlace[1].offset] = 12;
    EXPECT_EQ(readBytes("PALVEK6.LNG"), b);
}

TEST_F(LanguageFile, NameDifferingInCaseIsOpenedAndKept) {
    const Bytes lower = noisyFile(8);
    writeBytes("palvek5.lng", lower);
    ASSERT_TRUE(load("5"));
    // languageFileName keeps the name built from the number, while place.name is the name found on
    // disk. The save goes to the latter, so no second file in capitals appears.
    EXPECT_EQ(languageFileName.view(), "PALVEK5.LNG");
    EXPECT_EQ(languageDocument.place.name, "palvek5.lng");
    entries.currentText[1].assign("Schreib");
    ASSERT_TRUE(save());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"palvek5.lng"}));
    EXPECT_EQ(readBytes("palvek5.lng")[7], 'S');
}

#ifndef _WIN32 // two names differing in case are one on Windows
// With no exact match, the lowest name in byte order is taken: 'P' (0x50) comes before 'p' (0x70),
// so Palvek5.Lng beats palvek5.lng. Once PALVEK5.LNG exists, the next load takes that one.
TEST_F(LanguageFile, ExactNameWinsThenFirstInByteOrder) {
    writeBytes("palvek5.lng", noisyFile(9));
    writeBytes("Palvek5.Lng", noisyFile(10));
    ASSERT_TRUE(load("5"));
    EXPECT_EQ(languageDocument.place.name, "Palvek5.Lng");
    writeBytes("PALVEK5.LNG", noisyFile(11));
    ASSERT_TRUE(load("5"));
    EXPECT_EQ(languageDocument.place.name, "PALVEK5.LNG");
}
#endif

TEST_F(LanguageFile, ReadOnlyFileShowsItsTextsAndRefusesTheSave) {
    Bytes b = noisyFile(12);
    b[8] = 'S'; // "[S]rite": not the default
    writeBytes("PALVEK8.LNG", b);
    ::chmod("PALVEK8.LNG", 0444);
    // Reading is still allowed, so the load shows the file's own text and the refusal comes with
    // the save.
    ASSERT_TRUE(load("8"));
    EXPECT_EQ(entries.currentText[1].view(), "[S]rite");
    entries.currentText[1].assign("x");
    EXPECT_FALSE(save());
    EXPECT_EQ(lastSave.reason, "Permission denied");
    EXPECT_EQ(readBytes("PALVEK8.LNG"), b);
    // The failed save must not leave a temporary file behind either.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK8.LNG"}));
}

#ifndef _WIN32 // FIFOs and other users are POSIX's
TEST_F(LanguageFile, DirectoryOrFifoUnderTheNameGivesDefaultsAndAFailedSave) {
    fs::create_directory("PALVEK1.LNG");
    ASSERT_EQ(::mkfifo("PALVEK2.LNG", 0644), 0);
    for (const char* n : {"1", "2"}) {
        SCOPED_TRACE(n);
        // Opening a FIFO for reading normally blocks until a writer comes, and there is none here.
        ASSERT_TRUE(load(n)); // a FIFO must not hang the load
        EXPECT_EQ(entries.currentText[1].view(), "[W]rite");
        EXPECT_FALSE(save());
        EXPECT_FALSE(lastSave.reason.empty());
    }
    // The failed saves must not have put a regular file in place of the directory or the FIFO.
    EXPECT_TRUE(fs::is_directory("PALVEK1.LNG"));
    EXPECT_TRUE(fs::is_fifo("PALVEK2.LNG"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK1.LNG", "PALVEK2.LNG"}));
}
#endif

#ifndef _WIN32 // symbolic links are POSIX's here
// Renaming a new file over PALVEK5.LNG would replace the link itself, so the save has to work on
// the target. The listings also show that no temporary file stays in either directory.
TEST_F(LanguageFile, SymbolicLinkStaysALinkToTheNewContents) {
    fs::create_directory("real");
    writeBytes("real/target.lng", noisyFile(13));
    fs::create_symlink("real/target.lng", "PALVEK5.LNG");
    ASSERT_TRUE(load("5"));
    entries.currentText[1].assign("Linked");
    ASSERT_TRUE(save()) << lastSave.reason;
    EXPECT_TRUE(fs::is_symlink("PALVEK5.LNG"));
    EXPECT_EQ(readBytes("real/target.lng")[7], 'L');
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG", "real"}));
    EXPECT_EQ(fs::directory_iterator("real")->path().filename(), "target.lng");
}
#endif

// Replacing the file by a new one would leave twin.lng with the old contents. Writing in place
// keeps both names on one file, so the link count stays 2 and the two read the same.
TEST_F(LanguageFile, HardLinkedFileIsWrittenInPlace) {
    writeBytes("PALVEK5.LNG", noisyFile(14));
    fs::create_hard_link("PALVEK5.LNG", "twin.lng");
    if (fs::hard_link_count("twin.lng") != 2)
        GTEST_SKIP() << "this system counts no hard links (wine)";
    ASSERT_TRUE(load("5"));
    entries.currentText[1].assign("Both");
    ASSERT_TRUE(save()) << lastSave.reason;
    EXPECT_EQ(fs::hard_link_count("PALVEK5.LNG"), 2u);
    EXPECT_EQ(readBytes("twin.lng"), readBytes("PALVEK5.LNG"));
    EXPECT_EQ(readBytes("twin.lng")[7], 'B');
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG", "twin.lng"}));
}

#ifndef _WIN32 // permission bits are POSIX's
TEST_F(LanguageFile, SaveKeepsThePermissionBits) {
    writeBytes("PALVEK5.LNG", noisyFile(15));
    ::chmod("PALVEK5.LNG", 0640);
    ASSERT_TRUE(load("5"));
    ASSERT_TRUE(save());
    struct stat st {};
    ::stat("PALVEK5.LNG", &st);
    // The mask 07777 takes in the set-id and sticky bits as well, so a save may not add one of
    // those.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
#endif

} // namespace

namespace {

// Every save looks at the file anew, whatever the load found.
TEST_F(LanguageFile, ASaveAfterTheFileWasMadeWritableSucceeds) {
    writeBytes("PALVEK5.LNG", noisyFile(21));
    fs::permissions("PALVEK5.LNG", fs::perms(0444));
    ASSERT_TRUE(load("5"));
    entries.currentText[1].assign("Schreib");
    EXPECT_FALSE(save());
    EXPECT_EQ(lastSave.reason, std::strerror(EACCES));
    fs::permissions("PALVEK5.LNG", fs::perms(0644));
    ASSERT_TRUE(save()) << lastSave.reason;
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 1), "Schreib");
}

#ifdef _WIN32
// A file another program holds without sharing: the editor starts on the
// built-in texts with the reason, a save meanwhile says it, and the save
// after the holder lets go merges as any save does: only the entry edited
// changes, every other keeps the file's text.
TEST_F(LanguageFile, TheSaveAfterAHolderLetsGoMergesWithTheFile) {
    Bytes file = noisyFile(23);
    setField(file, 3, "Suchen [S]");
    writeBytes("PALVEK5.LNG", file);
    const HANDLE holder = CreateFileW(L"PALVEK5.LNG", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    load("5");
    EXPECT_EQ(languageDocument.loaded.kind, FileKind::Unusable);
    EXPECT_EQ(languageDocument.loaded.reason.rfind("used by another program", 0), 0u);
    EXPECT_EQ(entries.currentText[3].view(), entries.defaultText[3].view());
    entries.currentText[1].assign("Schreib");
    EXPECT_FALSE(save());
    EXPECT_EQ(lastSave.reason.rfind("used by another program", 0), 0u) << lastSave.reason;
    CloseHandle(holder);
    ASSERT_TRUE(save()) << lastSave.reason;
    const Bytes saved = readBytes("PALVEK5.LNG");
    EXPECT_EQ(textOf(saved, 1), "Schreib");
    EXPECT_EQ(textOf(saved, 3), "Suchen [S]");
    for (int e = 4; e <= kEntryCount; ++e)
        EXPECT_EQ(textOf(saved, e), textOf(file, e)) << e;
}

// Where the name beside the file is taken, kept edits go to the user's
// local application data, by a path written as Windows writes paths.
TEST_F(LanguageFile, KeptEditsInTheStateDirectoryHaveAWindowsPath) {
    const std::string local = fs::current_path().string(); // C:\... or Z:\...
    ASSERT_EQ(local.find('/'), std::string::npos) << local;
    fs::create_directory(keptEditsName("PALVEK5.LNG", "alice"));
    EntryTexts loaded{}, current{};
    for (int e = 1; e <= kEntryCount; ++e)
        loaded[e].assign(defaultTextOf(e));
    current = loaded;
    current[1].assign("[S]chreiben");
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    const char* localAppData = std::getenv("LOCALAPPDATA");
    ASSERT_NE(localAppData, nullptr);
    const std::string savedLocal = localAppData;
    unsetEnvironment("XDG_STATE_HOME");
    setEnvironment("LOCALAPPDATA", local);
    const KeptEdits kept = keepEdits("PALVEK5.LNG", "alice", loaded, current);
    setEnvironment("LOCALAPPDATA", savedLocal);
    if (xdg != nullptr) setEnvironment("XDG_STATE_HOME", savedXdg);
    EXPECT_EQ(kept.place, KeptPlace::StateDirectory);
    EXPECT_EQ(kept.path.rfind(local + "\\quilmor\\", 0), 0u) << kept.path;
    EXPECT_EQ(kept.path.find('/'), std::string::npos) << kept.path;
    EXPECT_TRUE(fs::is_regular_file(kept.path)) << kept.path;
}
#endif

#ifndef _WIN32 // FIFOs and other users are POSIX's
TEST_F(LanguageFile, AFileMadeUnusableIsReportedWithItsRealReason) {
    struct Case {
        std::function<void()> spoil;
        std::string reason;
    } cases[] = {
        {[] { fs::permissions("PALVEK5.LNG", fs::perms::none); }, std::strerror(EACCES)},
        {[] {
             fs::remove("PALVEK5.LNG");
             fs::create_directory("PALVEK5.LNG");
         },
         std::strerror(EISDIR)},
        {[] {
             fs::remove("PALVEK5.LNG");
             ::mkfifo("PALVEK5.LNG", 0644);
         },
         "Not a regular file"},
        {[] { writeBytes("PALVEK5.LNG", Bytes(10, 0)); },
         "changed on disk: no longer a language file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        fs::remove_all("PALVEK5.LNG");
        writeBytes("PALVEK5.LNG", noisyFile(22));
        ASSERT_TRUE(load("5"));
        entries.currentText[1].assign("Schreib");
        c.spoil();
        EXPECT_FALSE(save());
        EXPECT_EQ(lastSave.reason, c.reason);
        std::error_code ec;
        fs::permissions("PALVEK5.LNG", fs::perms::owner_all, ec);
    }
}
#endif

TEST_F(LanguageFile, DamagedLengthBytesComeOutCutOnEveryPath) {
    // Without a change in between, the save meets the file it loaded; with one, it has to merge
    // entry 7 from another writer. The cut of the length byte must happen on both ways.
    for (const bool othersSavedMeanwhile : {false, true}) {
        SCOPED_TRACE(othersSavedMeanwhile);
        Bytes b = noisyFile(23);
        b[kFieldPlace[3].offset] = 200; // the field holds 65
        writeBytes("PALVEK5.LNG", b);
        ASSERT_TRUE(load("5"));
        entries.currentText[1].assign("Schreib");
        if (othersSavedMeanwhile) {
            // A copy of the damaged record, so the file to merge with has the length 200 in entry
            // 3 too.
            Bytes theirs = b;
            setField(theirs, 7, "[N]och");
            writeBytes("PALVEK5.LNG", theirs);
        }
        ASSERT_TRUE(save());
        EXPECT_EQ(readBytes("PALVEK5.LNG")[kFieldPlace[3].offset], 65);
    }
}

} // namespace

namespace {

// A link another user made leads the editor nowhere: its reason on row 1,
// no editor on the built-in texts that a save would then write through it.
// And the kept edits of a session that drops are not written through one.
#ifndef _WIN32 // FIFOs and other users are POSIX's
TEST_F(LanguageFile, AnotherUsersLinkStopsTheEditorAndTakesNoKeptEdits) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    writeBytes("private.LNG", noisyFile(3));
    fs::permissions("private.LNG", fs::perms(0600));
    fs::create_symlink("private.LNG", "PALVEK5.LNG");
    ASSERT_EQ(::lchown("PALVEK5.LNG", 1, 1), 0);
    EXPECT_FALSE(load("5"));
    EXPECT_EQ(trimmed(row(1)),
              "\xFE PALVEK5.LNG is a link " + userNameOf(1) + " made; not followed");

    writeBytes("secret.conf", Bytes{'o', 'k'});
    fs::permissions("secret.conf", fs::perms(0600));
    const std::string keptName = keptEditsName("PALVEK5.LNG", "alice");
    fs::create_symlink("secret.conf", keptName);
    ASSERT_EQ(::lchown(keptName.c_str(), 1, 1), 0);
    EntryTexts loaded{}, current{};
    for (int e = 1; e <= kEntryCount; ++e)
        loaded[e].assign(defaultTextOf(e));
    current = loaded;
    current[1].assign("[S]chreiben");
    setEnvironment("XDG_STATE_HOME", (fs::current_path() / "state").string());
    const KeptEdits kept = keepEdits("PALVEK5.LNG", "alice", loaded, current);
    unsetEnvironment("XDG_STATE_HOME");
    EXPECT_EQ(kept.place, KeptPlace::StateDirectory);
    EXPECT_NE(kept.besideTaken.find("is a symbolic link"), std::string::npos) << kept.besideTaken;
    EXPECT_EQ(readBytes("secret.conf"), (Bytes{'o', 'k'}));
}

// Another node's rename, seen late through a share's client, makes the
// open of a name just looked at fail as gone (ENOENT, or NFS's ESTALE):
// the name is opened again after a moment and the file under it loaded.
TEST_F(LanguageFile, ANameReplacedBetweenTheLookAndTheOpenIsOpenedAgainAfterAMoment) {
    Bytes file = newFileBytes();
    setField(file, 1, "[S]chreib");
    writeBytes("PALVEK5.LNG", file);
    struct Restore {
        ~Restore() { fileSystem = realFileSystem(); }
    } restore;
    static int failing = 0, failures = 0;
    fileSystem.openat = [](int dirFd, const char* name, int flags, mode_t mode) {
        if (std::string_view(name) == "PALVEK5.LNG" && failures > 0) {
            --failures;
            errno = failing;
            return -1;
        }
        return realFileSystem().openat(dirFd, name, flags, mode);
    };
    for (const int err : {ENOENT, ESTALE}) {
        SCOPED_TRACE(std::strerror(err));
        failing = err;
        failures = 3; // as many in a row as FUSE was seen to fail

        ASSERT_TRUE(load("5"));
        EXPECT_EQ(entries.currentText[1].view(), "[S]chreib");
        EXPECT_EQ(failures, 0);
    }
    // Another error is not retried: of three failures one was met.
    failing = EIO;
    failures = 3;
    load("5");
    EXPECT_EQ(failures, 2);
}

// Through a share's client a name that a look finds may not open a moment
// later (ENOENT), as another node's replace reaches the client late: at
// whatever point of a save two opens of the name in a row fail so, the save
// starts over and lands.
TEST_F(LanguageFile, ASaveWhoseNameVanishesForAMomentStartsOverAndLands) {
    struct Restore {
        ~Restore() { fileSystem = realFileSystem(); }
    } restore;
    static int opens = 0, firstFailing = 0;
    for (firstFailing = 1; firstFailing <= 10; ++firstFailing) {
        SCOPED_TRACE("opens " + std::to_string(firstFailing) + " and " +
                     std::to_string(firstFailing + 1) + " of the name fail");
        fileSystem = realFileSystem();
        writeBytes("PALVEK5.LNG", newFileBytes());
        ASSERT_TRUE(load("5"));
        entries.currentText[1].assign("Schreib");
        opens = 0;
        fileSystem.openat = [](int dirFd, const char* name, int flags, mode_t mode) {
            if (std::string_view(name) == "PALVEK5.LNG" &&
                (++opens == firstFailing || opens == firstFailing + 1)) {
                errno = ENOENT;
                return -1;
            }
            return realFileSystem().openat(dirFd, name, flags, mode);
        };
        EXPECT_TRUE(save()) << lastSave.reason;
        EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 1), "Schreib");
    }
}

// The rule asks the file-system table what a user may do and what they are
// called, so that facts swapped in there decide: the same link is refused
// while its maker could not read the file, and followed once the table says
// everyone may read it.
TEST_F(LanguageFile, TheLinkRuleTakesItsFactsFromTheTable) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    writeBytes("private.LNG", noisyFile(3));
    fs::permissions("private.LNG", fs::perms(0600));
    fs::create_symlink("private.LNG", "PALVEK5.LNG");
    ASSERT_EQ(::lchown("PALVEK5.LNG", 1, 1), 0);
    struct Restore {
        ~Restore() { fileSystem = realFileSystem(); }
    } restore;
    fileSystem.userNameOf = [](unsigned uid) { return "maker " + std::to_string(uid); };
    EXPECT_FALSE(load("5"));
    EXPECT_EQ(trimmed(row(1)), "\xFE PALVEK5.LNG is a link maker 1 made; not followed");
    fileSystem.objectFactsOf = [](const FileStat& st, int fd) {
        ObjectFacts o = realFileSystem().objectFactsOf(st, fd);
        o.mode |= 0005;
        return o;
    };
    EXPECT_TRUE(load("5"));
}
#endif

} // namespace
