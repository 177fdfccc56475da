// What a write in place that died leaves behind is verified, never trusted:
// its journal puts the old contents back only into the file it was written
// for, while that file is made of the old and new bytes of that save, under
// the lock; a read never writes; nothing another user leaves at the
// journal's name keeps a file from being saved.
#include "faulty_file_system.h"
#include "interchange/git_driver.h"
#include "interchange/po_export_file.h"
#include "langfile/language_document.h"
#include "os/journal.h"
#include "record_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The journal's name beside the file at path, for the file it now is.
fs::path journalOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return path.parent_path() / journalNameFor({static_cast<unsigned long long>(st.st_dev),
                                                static_cast<unsigned long long>(st.st_ino)});
}

std::size_t journalsIn(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.path().filename().string().starts_with(".quilmor-journal-");
    return n;
}

Bytes oldFile() {
    Bytes b = randomTextsFile(3);
    setField(b, 1, "[W]rite");
    return b;
}

// A language file under two names, one file: a save through either writes
// in place.
void twoNames(const std::string& first = "PALVEK1.LNG", const std::string& second = "PALVEK2.LNG") {
    writeBytes(first, oldFile());
    fs::create_hard_link(first, second);
}

// The texts of a document with entries changed at both ends of the record,
// so that a write cut in half is neither old nor new.
EntryTexts edited(const LanguageDocument& d) {
    EntryTexts t = d.texts;
    t[1].assign("[S]chreiben");
    t[61].assign("Nur lesen");
    return t;
}

SaveResult saveThrough(const std::string& name, int entry, const char* text) {
    LanguageDocument d;
    EXPECT_TRUE(openLanguageDocumentAt(name, d));
    EntryTexts t = d.texts;
    t[entry].assign(text);
    return saveLanguageDocument(d, t, {});
}

// The calls of one save through name of the edit above, made for real.
std::vector<std::string> callsOfASave(const std::string& name) {
    LanguageDocument d;
    EXPECT_TRUE(openLanguageDocumentAt(name, d));
    FaultScope scope(FaultPlan{});
    EXPECT_TRUE(saveLanguageDocument(d, edited(d), {}).saved);
    return faultPlan.calls;
}

// The same save, the process dying at call `at` (a write landing in part
// first, when torn).
void saveDyingAt(const std::string& name, int at, FaultPlan::Mode mode) {
    LanguageDocument d;
    ASSERT_TRUE(openLanguageDocumentAt(name, d));
    FaultScope scope(dyingAt(at, mode));
    saveLanguageDocument(d, edited(d), {});
}

// A save through name that died half-way through the record: the file torn,
// its journal beside it. Gives the old and the new contents.
std::pair<Bytes, Bytes> crashMidWrite(const std::string& name) {
    const Bytes old = readBytes(name);
    const std::vector<std::string> calls = callsOfASave(name);
    const Bytes now = readBytes(name);
    writeBytes(name, old); // in place: the same file
    saveDyingAt(name, recordWrite(calls), FaultPlan::Torn);
    return {old, now};
}

LanguageRecord recordOf(const Bytes& b) {
    LanguageRecord r{};
    std::copy_n(b.begin(), r.size(), r.begin());
    return r;
}

Bytes withEntry(Bytes b, int entry, const char* text) {
    setField(b, entry, text);
    return b;
}

class Journal : public ::testing::Test {
  protected:
    TempDir dir;
};

// The save that died left PALVEK1.LNG torn; a save through PALVEK2.LNG
// (the same file) puts the old bytes back before it writes, and no later
// load through the first name undoes it.
TEST_F(Journal, NeverUndoesASaveMadeThroughAnotherName) {
    twoNames();
    const auto [old, now] = crashMidWrite("PALVEK1.LNG");
    const Bytes torn = readBytes("PALVEK1.LNG");
    ASSERT_NE(torn, old);
    ASSERT_NE(torn, now);
    ASSERT_TRUE(fs::exists(journalOf("PALVEK2.LNG")));

    // Read through the other name: the old texts, said, and nothing written.
    LanguageDocument read;
    ASSERT_TRUE(openLanguageDocumentAt("PALVEK2.LNG", read));
    EXPECT_EQ(read.loaded.record, recordOf(old));
    EXPECT_NE(read.loaded.note.find("was cut short"), std::string::npos) << read.loaded.note;
    EXPECT_EQ(readBytes("PALVEK1.LNG"), torn);

    const SaveResult saved = saveThrough("PALVEK2.LNG", 3, "[S]uchen");
    ASSERT_TRUE(saved.saved) << saved.reason;
    const Bytes expected = withEntry(old, 3, "[S]uchen");
    EXPECT_EQ(readBytes("PALVEK1.LNG"), expected);
    EXPECT_EQ(journalsIn("."), 0u);

    for (const Load load : {Load::Read, Load::Repair}) {
        FilePlace place;
        ASSERT_EQ(openPlace("PALVEK1.LNG", place), 0);
        loadFileAt(place, load);
        EXPECT_EQ(readBytes("PALVEK1.LNG"), expected);
    }
}

// After the crash the file was put back by other means: the journal no
// longer fits it and is dropped; the file stays as it is, and the save
// that finds it says so.
TEST_F(Journal, LeavesAFileThatChangedSinceTheCrashAlone) {
    Bytes backup = randomTextsFile(7);
    setField(backup, 1, "[B]ackup");
    const struct {
        const char* name;
        std::function<void()> restore;
    } cases[] = {
        {"restored by cp over it", [&] { writeBytes("PALVEK1.LNG", backup); }},
        {"removed and copied anew",
         [&] {
             fs::remove("PALVEK1.LNG");
             writeBytes("PALVEK1.LNG", backup);
         }},
        {"cut short by another program", [&] { ASSERT_EQ(::truncate("PALVEK1.LNG", 100), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove_all(e.path());
        twoNames();
        crashMidWrite("PALVEK1.LNG");
        c.restore();
        const Bytes restored = readBytes("PALVEK1.LNG");
        const bool found = fs::exists(journalOf("PALVEK1.LNG")); // the same inode came back

        LanguageDocument read;
        ASSERT_TRUE(openLanguageDocumentAt("PALVEK1.LNG", read));
        EXPECT_TRUE(read.loaded.note.empty()) << read.loaded.note;
        EXPECT_EQ(readBytes("PALVEK1.LNG"), restored);

        if (restored.size() < 2000) continue; // no language file to save into
        const SaveResult saved = saveThrough("PALVEK1.LNG", 2, "W");
        ASSERT_TRUE(saved.saved) << saved.reason;
        EXPECT_EQ(readBytes("PALVEK1.LNG"), withEntry(restored, 2, "W"));
        EXPECT_EQ(fs::exists(journalOf("PALVEK1.LNG")), false);
        const bool said = !saved.warnings.empty() &&
                          saved.warnings.front().find("changed since") != std::string::npos;
        EXPECT_EQ(said, found);
    }
}

// A file reached through a symbolic link has its journal beside the file,
// where every load and save through the link looks for it.
TEST_F(Journal, ThroughASymbolicLinkTheJournalBesideTheFileIsFound) {
    fs::create_directory("data");
    twoNames("data/PALVEK5.LNG", "data/twin.lng");
    fs::create_symlink("data/PALVEK5.LNG", "PALVEK5.LNG");
    const auto [old, now] = crashMidWrite("PALVEK5.LNG");
    const Bytes torn = readBytes("data/PALVEK5.LNG");
    ASSERT_NE(torn, old);
    EXPECT_EQ(journalsIn("data"), 1u);
    EXPECT_EQ(journalsIn("."), 0u);

    // --check, --text and --export read the old texts and write nothing.
    const FileInspection checked = inspectLanguageFileNamed("5");
    EXPECT_EQ(checked.record, recordOf(old));
    EXPECT_EQ(checked.note,
              "a save of PALVEK5.LNG was cut short; the next save puts the old texts back");
    const TextOutcome text = languageFileAsText("PALVEK5.LNG");
    ASSERT_TRUE(text.ok);
    EXPECT_EQ(text.note, checked.note);
    const ExportOutcome exported = exportPoFile({"5", std::nullopt, "de", std::nullopt});
    ASSERT_TRUE(exported.ok) << exported.problem;
    EXPECT_EQ(exported.text.find("[S]chreiben"), std::string::npos);
    EXPECT_EQ(exported.text.find("Nur lesen"), std::string::npos);
    EXPECT_EQ(exported.warnings, std::vector<std::string>{checked.note});
    EXPECT_EQ(readBytes("data/PALVEK5.LNG"), torn);

    const SaveResult saved = saveThrough("PALVEK5.LNG", 3, "[S]uchen");
    ASSERT_TRUE(saved.saved) << saved.reason;
    EXPECT_EQ(readBytes("data/twin.lng"), withEntry(old, 3, "[S]uchen"));
    EXPECT_EQ(journalsIn("data"), 0u);
}

// Whatever stands at the journal's name that is not ours, the save writes
// in place without a journal, says so, and leaves it there.
TEST_F(Journal, ANameHeldByAnythingNotOursNeverBlocksASave) {
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> plant;
    } cases[] = {{"a directory", [](const fs::path& at) { return fs::create_directory(at); }},
                 {"a link",
                  [](const fs::path& at) {
                      fs::create_symlink("/nonexistent", at);
                      return true;
                  }},
                 {"another user's well-formed journal", [](const fs::path& at) {
                      // One of ours, for this very file, handed to another user.
                      crashMidWrite("PALVEK1.LNG");
                      writeBytes("PALVEK1.LNG", oldFile());
                      return ::geteuid() == 0 && ::chown(at.c_str(), 65534, 65534) == 0;
                  }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove_all(e.path());
        twoNames();
        const fs::path at = journalOf("PALVEK1.LNG");
        if (!c.plant(at)) {
            std::printf("%s: not set up here (needs root)\n", c.name);
            continue;
        }
        for (int round = 0; round < 2; ++round) { // and again: never for good
            const SaveResult saved =
                saveThrough("PALVEK1.LNG", 3, round == 0 ? "[S]uchen" : "[F]inden");
            ASSERT_TRUE(saved.saved) << saved.reason;
            ASSERT_EQ(saved.warnings.size(), 1u);
            EXPECT_NE(saved.warnings[0].find("without a journal"), std::string::npos);
            EXPECT_EQ(textOf(readBytes("PALVEK2.LNG"), 3), round == 0 ? "[S]uchen" : "[F]inden");
            EXPECT_TRUE(fs::exists(fs::symlink_status(at)));
        }
    }
}

// The editor's load puts the old bytes back only under the lock: while
// another process holds it, the load reads them and writes nothing.
TEST_F(Journal, ARepairThatCannotTakeTheLockWritesNothing) {
    twoNames();
    const auto [old, now] = crashMidWrite("PALVEK1.LNG");
    const Bytes torn = readBytes("PALVEK1.LNG");
    const int holder = ::open("PALVEK1.LNG", O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    FilePlace place;
    ASSERT_EQ(openPlace("PALVEK1.LNG", place), 0);
    const FileInspection held = loadFileAt(place, Load::Repair, {nullptr, 60});
    EXPECT_EQ(readBytes("PALVEK1.LNG"), torn);
    EXPECT_EQ(held.record, recordOf(old));
    EXPECT_FALSE(held.note.empty());
    ::close(holder);
    const FileInspection repaired = loadFileAt(place, Load::Repair, {nullptr, 60});
    EXPECT_EQ(readBytes("PALVEK1.LNG"), old);
    EXPECT_TRUE(repaired.note.empty());
    EXPECT_EQ(journalsIn("."), 0u);
}

// A journal is applied only whole and only to its own file: one whose
// stored bytes were damaged (its length intact), or one of another file
// under this file's name, puts nothing back.
TEST_F(Journal, ADamagedOrMisplacedJournalIsNeverApplied) {
    twoNames();
    crashMidWrite("PALVEK1.LNG");
    const Bytes torn = readBytes("PALVEK1.LNG");
    const fs::path journal = journalOf("PALVEK1.LNG");

    // A file of its own, holding what the torn one holds, given the journal.
    writeBytes("PALVEK3.LNG", torn);
    fs::copy_file(journal, journalOf("PALVEK3.LNG"));
    FilePlace other;
    ASSERT_EQ(openPlace("PALVEK3.LNG", other), 0);
    EXPECT_EQ(rollBackJournal(other).outcome, RollbackOutcome::FileChanged);
    EXPECT_EQ(readBytes("PALVEK3.LNG"), torn);

    // One byte of the kept old bytes changed, where the save changed
    // nothing (entry 30's field), so that old and new agree there.
    Bytes j = readBytes(journal);
    const std::size_t header = j.size() - 2 * 2000;
    j[header + kFieldPlace[30].offset + 1] ^= 0x20;
    writeBytes(journal, j);
    FilePlace place;
    ASSERT_EQ(openPlace("PALVEK1.LNG", place), 0);
    EXPECT_EQ(rollBackJournal(place).outcome, RollbackOutcome::Nothing);
    EXPECT_EQ(readBytes("PALVEK1.LNG"), torn);
    EXPECT_FALSE(fs::exists(journal));
}

// The save in place stopped at each of its calls, a write landing in part
// too: a read through the other name sees it wholly old or wholly new and
// writes nothing; a save through that name then lands on what the read
// saw, and no later load through the first name takes it back.
TEST_F(Journal, ACrashAtEveryCallOfASaveInPlaceIsSettledThroughTheOtherName) {
    twoNames();
    const Bytes old = readBytes("PALVEK1.LNG");
    const std::vector<std::string> calls = callsOfASave("PALVEK1.LNG");
    const Bytes now = readBytes("PALVEK1.LNG");
    ASSERT_GT(recordWrite(calls), 0);
    std::map<std::string, int> seen;
    for (std::size_t at = 1; at <= calls.size(); ++at) {
        for (const FaultPlan::Mode mode : {FaultPlan::Stop, FaultPlan::Torn}) {
            if (mode == FaultPlan::Torn && calls[at - 1] != "pwrite") continue;
            SCOPED_TRACE(calls[at - 1] + " #" + std::to_string(at) +
                         (mode == FaultPlan::Torn ? " torn" : " stopped"));
            for (const auto& e : fs::directory_iterator("."))
                if (e.path().filename().string().starts_with(".quilmor-")) fs::remove(e.path());
            writeBytes("PALVEK1.LNG", old);
            saveDyingAt("PALVEK1.LNG", static_cast<int>(at), mode);
            const Bytes left = readBytes("PALVEK1.LNG");

            LanguageDocument read;
            ASSERT_TRUE(openLanguageDocumentAt("PALVEK2.LNG", read));
            EXPECT_EQ(readBytes("PALVEK1.LNG"), left);
            const bool sawOld = read.loaded.record == recordOf(old);
            EXPECT_TRUE(sawOld || read.loaded.record == recordOf(now));
            ++seen[sawOld ? "read as old" : "read as new"];

            const SaveResult saved = saveThrough("PALVEK2.LNG", 3, "[S]uchen");
            ASSERT_TRUE(saved.saved) << saved.reason;
            const Bytes expected = withEntry(sawOld ? old : now, 3, "[S]uchen");
            EXPECT_EQ(readBytes("PALVEK1.LNG"), expected);
            FilePlace place;
            ASSERT_EQ(openPlace("PALVEK1.LNG", place), 0);
            loadFileAt(place, Load::Repair);
            EXPECT_EQ(readBytes("PALVEK1.LNG"), expected);
            EXPECT_EQ(journalsIn("."), 0u);
        }
    }
    std::printf("a save in place of %zu calls, stopped at each:", calls.size());
    for (const auto& [what, count] : seen)
        std::printf(" %d %s;", count, what.c_str());
    std::printf("\n");
}

} // namespace
