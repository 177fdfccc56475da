// Every system call of every save made to fail in turn, with each error it
// can really give, and every save stopped at each call as a crash would stop
// it: the file is always wholly old or wholly new, a failure says why, and
// after a stop the next save succeeds and leaves no temporary behind.
#include "faulty_file_system.h"
#include "interchange/git_driver.h"
#include "interchange/po_export_file.h"
#include "interchange/po_import_file.h"
#include "langfile/language_file.h"
#include "os/journal.h"
#include "record_fixtures.h"
#include "shell/po_problem_words.h"
#include "shell/save_words.h"
#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What a save said of itself.
struct Reported {
    enum { Saved, SavedWithWarning, NotSaved } outcome = NotSaved;
    std::string words; // the reason, or the warning
};

Reported reported(bool saved, const std::string& reason, const std::vector<std::string>& warnings) {
    if (!saved) return {Reported::NotSaved, reason};
    if (warnings.empty()) return {Reported::Saved, {}};
    return {Reported::SavedWithWarning, warnings.front()};
}

struct SavePath {
    const char* name;
    std::string watched;               // the file that must stay whole
    std::function<bool()> prepare;     // the disk before; false: cannot be set up here
    std::map<std::string, int> always; // calls that always fail on this path
    std::function<void()> before;      // what comes before the save, on the real calls
    std::function<Reported()> act;     // the save, and what it said
    std::vector<std::string> alsoSame; // names that must hold what watched holds (hard links)
};

std::optional<Bytes> contents(const std::string& name) {
    if (!fs::exists(name)) return std::nullopt;
    return readBytes(name);
}

// A language file with entry 1 "[W]rite" and noise behind every text, and a
// fixed modification time (the export names it).
void writeOldFile(const std::string& name = "PALVEK5.LNG") {
    Bytes b = randomTextsFile(3);
    setField(b, 1, "[W]rite");
    writeBytes(name, b);
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, name.c_str(), times, 0);
}

void clearDirectory() {
    for (const auto& e : fs::directory_iterator("."))
        fs::remove_all(e.path());
}

Reported editorSave() {
    const bool saved = save();
    return reported(saved, whyNotSaved(lastSave), saveWarnings(lastSave));
}

void loadAndEdit() {
    ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
    entries.currentText[1].assign("[S]chreiben");
}

bool hasUserAttributes() {
    writeBytes("probe", {1});
    const bool ok = ::setxattr("probe", "user.quilmor", "x", 1, 0) == 0;
    fs::remove("probe");
    return ok;
}

const char* const kPo = "msgctxt \"entry 1\"\nmsgid \"[W]rite\"\nmsgstr \"[S]chreiben\"\n";

std::vector<SavePath> paths() {
    const auto editor = [](const char* name, std::function<bool()> prepare,
                           std::map<std::string, int> always = {},
                           std::vector<std::string> also = {}) {
        return SavePath{name,        "PALVEK5.LNG", std::move(prepare), std::move(always),
                        loadAndEdit, editorSave,    std::move(also)};
    };
    const auto oldFile = [] {
        writeOldFile();
        return true;
    };
    return {
        editor("a new file", [] { return true; }),
        editor("a replace by rename", oldFile),
        editor("in place: a hard link",
               [] {
                   writeOldFile();
                   std::error_code ec;
                   fs::remove("twin.lng", ec);
                   fs::create_hard_link("PALVEK5.LNG", "twin.lng");
                   return true;
               },
               {}, {"twin.lng"}),
        editor("in place: an owner that cannot be kept",
               [] {
                   writeOldFile();
                   return ::geteuid() == 0 && ::chown("PALVEK5.LNG", 65534, 65534) == 0;
               },
               {{"fchown", EPERM}}),
        editor("in place: a mount point", oldFile, {{"renameat", EBUSY}}),
        editor("xattrs and an ACL kept",
               [] {
                   writeOldFile();
                   return hasUserAttributes() &&
                          ::setxattr("PALVEK5.LNG", "user.bbs", "mail", 4, 0) == 0 &&
                          std::system("setfacl -m u:65534:r PALVEK5.LNG 2>/dev/null") == 0;
               }),
        editor("in place: an xattr that cannot be set",
               [] {
                   writeOldFile();
                   return hasUserAttributes() &&
                          ::setxattr("PALVEK5.LNG", "user.bbs", "mail", 4, 0) == 0;
               },
               {{"fsetxattr", EPERM}}),
        SavePath{"a merge with another save",
                 "PALVEK5.LNG",
                 oldFile,
                 {},
                 [] {
                     loadAndEdit();
                     Bytes theirs = readBytes("PALVEK5.LNG");
                     setField(theirs, 3, "[S]uchen");
                     writeBytes("PALVEK5.LNG", theirs);
                 },
                 editorSave,
                 {}},
        SavePath{"--import",
                 "PALVEK5.LNG",
                 [] {
                     writeOldFile();
                     std::ofstream("in.po") << kPo;
                     return true;
                 },
                 {},
                 [] {},
                 [] {
                     ImportRequest r;
                     r.number = "5";
                     r.path = "in.po";
                     const ImportOutcome o = importPoFile(r);
                     std::string reason = o.failure;
                     for (const ImportProblem& p : o.problems)
                         reason += importProblemText(p);
                     reason += importRefusalText(o);
                     if (o.save && !o.save->saved) reason += whyNotSaved(*o.save);
                     std::vector<std::string> warnings =
                         o.save ? saveWarnings(*o.save) : std::vector<std::string>{};
                     warnings.insert(warnings.end(), o.warnings.begin(), o.warnings.end());
                     // Done also when an earlier run already wrote it all.
                     return reported(reason.empty(), reason, warnings);
                 },
                 {}},
        SavePath{"--export to a file",
                 "out.po",
                 [] {
                     writeOldFile();
                     std::ofstream("out.po") << "# an older export\n";
                     return true;
                 },
                 {},
                 [] {},
                 [] {
                     const ExportOutcome o = exportPoFile({"5", std::nullopt, "de", "out.po"});
                     return reported(o.ok, o.problem, o.warnings);
                 },
                 {}},
        SavePath{"--merge",
                 "ours.lng",
                 [] {
                     writeOldFile("base.lng");
                     writeOldFile("ours.lng");
                     Bytes theirs = readBytes("base.lng");
                     setField(theirs, 3, "[S]uchen");
                     writeBytes("theirs.lng", theirs);
                     return true;
                 },
                 {},
                 [] {},
                 [] {
                     const MergeOutcome o =
                         mergeLanguageFiles("base.lng", "ours.lng", "theirs.lng");
                     // Done also when an earlier run already took theirs.
                     return reported(o.ok, o.save ? o.problem + whyNotSaved(*o.save) : o.problem,
                                     o.save ? saveWarnings(*o.save) : std::vector<std::string>{});
                 },
                 {}},
        SavePath{"in place, the record cut to 2000 bytes",
                 "PALVEK5.LNG",
                 [] {
                     Bytes b = randomTextsFile(3);
                     setField(b, 1, "[W]rite");
                     b.resize(5000, 0x77);
                     writeBytes("PALVEK5.LNG", b);
                     std::error_code ec;
                     fs::remove("twin.lng", ec);
                     fs::create_hard_link("PALVEK5.LNG", "twin.lng");
                     return true;
                 },
                 {},
                 loadAndEdit,
                 editorSave,
                 {"twin.lng"}},
    };
}

std::vector<std::string> temporaries() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator("."))
        if (e.path().filename().string().find(".quilmor-") != std::string::npos)
            out.push_back(e.path().filename().string());
    return out;
}

// What a save that died leaves is taken away once it is old enough.
void ageTemporaries() {
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    for (const std::string& t : temporaries())
        ::utimensat(AT_FDCWD, t.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class FileFaults : public ConsoleTest {
  protected:
    TempDir dir;
};

// Files of this directory's filesystem whose flush failed (an anonymous
// file in memory, handed to gettext, is not among them).
int lostHere() {
    struct stat here {};
    ::stat(".", &here);
    int n = 0;
    for (const auto& [dev, ino] : faultPlan.lost)
        n += dev == here.st_dev;
    return n;
}

// The calls one save of the editor makes when nothing fails; empty when it
// failed all the same.
std::vector<std::string> callsOfASave() {
    FaultScope scope(FaultPlan{});
    return save() ? faultPlan.calls : std::vector<std::string>{};
}

// The journal's name for the file at name.
std::string journalOf(const std::string& name) {
    struct stat st {};
    ::stat(name.c_str(), &st);
    return journalNameFor(
        {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)});
}

mode_t modeOf(const std::string& name) {
    struct stat st {};
    ::lstat(name.c_str(), &st);
    return st.st_mode;
}

// What the disk holds once the next load has looked at it. A read writes
// nothing and sees the file as a rollback would leave it; the editor's
// load undoes a write in place that died, and leaves what the read saw.
std::optional<Bytes> afterTheNextLoad(const std::string& name) {
    const std::optional<Bytes> disk = contents(name);
    if (!disk || name.ends_with(".po")) return disk;
    LanguageDocument read;
    openLanguageDocumentAt(name, read);
    EXPECT_EQ(contents(name), disk) << "a read wrote";
    FilePlace place;
    EXPECT_EQ(openPlace(name, place), 0);
    loadFileAt(place, Load::Repair);
    const std::optional<Bytes> after = contents(name);
    if (after && read.loaded.kind == FileKind::Language) {
        EXPECT_EQ(read.loaded.size, static_cast<long long>(after->size()));
        EXPECT_TRUE(
            std::equal(read.loaded.record.begin(), read.loaded.record.end(), after->begin()));
    }
    return after;
}

// The faults of one kind tried at each call a clean run makes.
struct Trial {
    FaultPlan::Mode mode;
    int error = EIO;
};

std::vector<Trial> trialsAt(const std::string& call) {
    std::vector<Trial> out;
    for (const int error : errorsOf(call))
        out.push_back({FaultPlan::Fail, error});
    if (call == "read" || call == "write" || call == "pwrite") out.push_back({FaultPlan::Short});
    if (call == "write" || call == "pwrite") out.push_back({FaultPlan::Torn});
    out.push_back({FaultPlan::Stop});
    return out;
}

const char* modeName(FaultPlan::Mode m) {
    switch (m) {
    case FaultPlan::Fail: return "fails";
    case FaultPlan::Short: return "moves half";
    case FaultPlan::Torn: return "lands in part, then the process dies";
    case FaultPlan::Stop: return "the process dies";
    case FaultPlan::Count: break;
    }
    return "";
}

TEST_F(FileFaults, EveryCallOfEverySaveFailsAndStopsInTurn) {
    for (const SavePath& path : paths()) {
        SCOPED_TRACE(path.name);
        clearDirectory();
        if (!path.prepare()) {
            std::printf("%-40s not set up here (needs root or user xattrs)\n", path.name);
            continue;
        }
        // A clean run: the calls it makes, and what it leaves.
        path.before();
        const std::optional<Bytes> old = contents(path.watched);
        std::vector<std::string> calls;
        {
            FaultPlan plan;
            plan.always = path.always;
            FaultScope scope(plan);
            const Reported r = path.act();
            ASSERT_EQ(r.outcome, Reported::Saved) << r.words;
            calls = faultPlan.calls;
        }
        const std::optional<Bytes> now = contents(path.watched);
        const mode_t mode = modeOf(path.watched);
        ASSERT_TRUE(now.has_value());
        ASSERT_NE(now, old);
        for (const std::string& twin : path.alsoSame)
            EXPECT_EQ(readBytes(twin), *now);
        EXPECT_TRUE(temporaries().empty());

        std::map<std::string, int> tally;
        for (std::size_t at = 1; at <= calls.size(); ++at) {
            for (const Trial& trial : trialsAt(calls[at - 1])) {
                SCOPED_TRACE(calls[at - 1] + " #" + std::to_string(at) + " " +
                             modeName(trial.mode) + " " + std::strerror(trial.error));
                clearDirectory();
                path.prepare();
                path.before();
                FaultPlan plan;
                plan.mode = trial.mode;
                plan.at = static_cast<int>(at);
                plan.error = trial.error;
                plan.always = path.always;
                Reported r;
                {
                    FaultScope scope(plan);
                    r = path.act();
                }
                const bool died = trial.mode == FaultPlan::Stop || trial.mode == FaultPlan::Torn;
                EXPECT_EQ(faultPlan.writesBeforeTheJournal, 0);
                ++tally[modeName(trial.mode)];
                if (died) {
                    // Nobody heard what it said: the disk is wholly one or
                    // the other once the next load has looked.
                    const std::optional<Bytes> after = afterTheNextLoad(path.watched);
                    EXPECT_TRUE(after == old || after == now);
                } else {
                    // What it said is what the disk holds.
                    const std::optional<Bytes> after = contents(path.watched);
                    if (r.outcome == Reported::NotSaved) {
                        EXPECT_EQ(after, old);
                        EXPECT_FALSE(r.words.empty());
                        ++tally["reported not saved"];
                    } else {
                        EXPECT_EQ(after, now);
                        // Saved without a word means on disk, with the mode
                        // it had.
                        if (r.outcome == Reported::Saved) {
                            EXPECT_EQ(lostHere(), 0); // no failed flush passed over
                            EXPECT_TRUE(knownOnDisk(path.watched));
                            EXPECT_EQ(modeOf(path.watched), mode);
                        }
                        for (const std::string& twin : path.alsoSame)
                            EXPECT_EQ(readBytes(twin), *now);
                        ++tally[r.outcome == Reported::Saved ? "reported saved"
                                                             : "reported saved, with a warning"];
                    }
                    if (trial.mode == FaultPlan::Short) {
                        EXPECT_EQ(r.outcome, Reported::Saved);
                    }
                    // A lock that cannot be had is said.
                    if (calls[at - 1] == "flock" && trial.error == ENOLCK) {
                        EXPECT_NE(r.outcome, Reported::Saved);
                    }
                }
                // Whatever it left, the next save succeeds and leaves nothing
                // of ours behind (a dead one's temporaries once they are old).
                ageTemporaries();
                if (died || !temporaries().empty()) {
                    FaultPlan again;
                    again.always = path.always;
                    FaultScope scope(again);
                    const Reported next = path.act();
                    EXPECT_NE(next.outcome, Reported::NotSaved) << next.words;
                    EXPECT_EQ(contents(path.watched), now);
                    EXPECT_EQ(temporaries(), std::vector<std::string>{});
                }
            }
        }
        std::printf("%-40s %3zu calls:", path.name, calls.size());
        for (const auto& [what, count] : tally)
            std::printf(" %d %s;", count, what.c_str());
        std::printf("\n");
    }
}

} // namespace

namespace {

// Another process swaps the language file for a link to a language file of
// its choosing (a symbolic link, or a hard link as in a sticky directory)
// between any two calls of a save: the save never writes there, and never
// reports a write elsewhere as done.
TEST_F(FileFaults, ALinkPlantedBetweenAnyTwoCallsIsNeverWrittenThrough) {
    const fs::path victimDir = dir.path().parent_path() / ("victim-" + std::to_string(::getpid()));
    fs::create_directories(victimDir);
    const fs::path victim = victimDir / "PALVEK5.LNG";
    Bytes secret = randomTextsFile(9);
    setField(secret, 1, "[V]ictim");
    // A file of one name is replaced by a rename, one with a twin written
    // in place: both are tried.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written in place" : "replaced by a rename");
        const auto prepare = [inPlace] {
            writeOldFile();
            if (inPlace) fs::create_hard_link("PALVEK5.LNG", "twin.lng");
        };
        // One save's calls, to swap between each two.
        clearDirectory();
        prepare();
        loadAndEdit();
        const std::vector<std::string> calls = callsOfASave();
        ASSERT_FALSE(calls.empty());
        struct Plant {
            const char* name;
            std::function<void()> act;
        };
        const std::string victimPath = victim.string();
        const Plant plants[] = {
            {"a symbolic link",
             [] { ::renameat2(AT_FDCWD, "PALVEK5.LNG", AT_FDCWD, "swap", RENAME_EXCHANGE); }},
            {"a hard link", [victimPath] {
                 ASSERT_EQ(::link(victimPath.c_str(), "planted"), 0);
                 ::rename("PALVEK5.LNG", "swap");
                 ::rename("planted", "PALVEK5.LNG");
             }}};
        for (const Plant& plant : plants) {
            std::map<std::string, int> outcomes;
            for (std::size_t at = 1; at <= calls.size() + 1; ++at) {
                SCOPED_TRACE(std::string(plant.name) + " planted before call " +
                             std::to_string(at));
                clearDirectory();
                writeBytes(victim, secret);
                ::chmod(victim.c_str(), 0600);
                struct stat victimBefore {};
                ::stat(victim.c_str(), &victimBefore);
                prepare();
                loadAndEdit();
                fs::create_symlink(victim, "swap");
                FaultPlan plan;
                plan.hookAt = static_cast<int>(at);
                plan.hook = plant.act;
                bool saved;
                {
                    FaultScope scope(plan);
                    saved = save();
                }
                EXPECT_EQ(readBytes(victim), secret);
                struct stat victimAfter {};
                ::stat(victim.c_str(), &victimAfter);
                EXPECT_EQ(victimAfter.st_ino, victimBefore.st_ino);
                EXPECT_EQ(victimAfter.st_mode, victimBefore.st_mode);
                if (saved) {
                    // What was written is the file loaded, under the name or
                    // where the planting moved it.
                    const bool underName = fs::is_regular_file(fs::symlink_status("PALVEK5.LNG")) &&
                                           textOf(readBytes("PALVEK5.LNG"), 1) == "[S]chreiben";
                    const bool movedAway = fs::is_regular_file(fs::symlink_status("swap")) &&
                                           textOf(readBytes("swap"), 1) == "[S]chreiben";
                    EXPECT_TRUE(underName || movedAway);
                    ++outcomes[underName ? "saved under the name"
                                         : "saved into the file moved away"];
                } else {
                    ++outcomes["refused: " + whyNotSaved(lastSave)];
                }
            }
            std::printf("%s planted before each of %zu calls (and after the last), %s:\n",
                        plant.name, calls.size(), inPlace ? "in place" : "by a rename");
            for (const auto& [what, count] : outcomes)
                std::printf("  %3d %s\n", count, what.c_str());
        }
    }
    fs::remove_all(victimDir);
}

// Another program (one that takes no lock) replaces the file by a rename
// of its own between any two calls of a save, up to the save's own last
// look before its rename: the save then starts over and merges, so that
// both changes are in the file.
TEST_F(FileFaults, AFileReplacedBeforeTheRenameIsMergedWithNotOverwritten) {
    writeOldFile();
    loadAndEdit();
    const std::vector<std::string> calls = callsOfASave();
    const auto rename = std::find(calls.begin(), calls.end(), "renameat");
    ASSERT_NE(rename, calls.end());
    // The look at the name just before the rename is the last that can
    // see it: a replace after it is the other program's race to lose.
    const std::size_t lastLook = static_cast<std::size_t>(rename - calls.begin());
    std::map<std::string, int> outcomes;
    for (std::size_t at = 1; at < lastLook; ++at) {
        SCOPED_TRACE("replaced before call " + std::to_string(at) + " " + calls[at - 1]);
        clearDirectory();
        writeOldFile();
        loadAndEdit();
        FaultPlan plan;
        plan.hookAt = static_cast<int>(at);
        plan.hook = [] {
            Bytes theirs = readBytes("PALVEK5.LNG");
            setField(theirs, 3, "[S]uchen");
            writeBytes("theirs.tmp", theirs);
            ASSERT_EQ(::rename("theirs.tmp", "PALVEK5.LNG"), 0);
        };
        bool saved;
        {
            FaultScope scope(plan);
            saved = save();
        }
        ASSERT_TRUE(saved) << lastSave.reason;
        const Bytes now = readBytes("PALVEK5.LNG");
        EXPECT_EQ(textOf(now, 1), "[S]chreiben");
        EXPECT_EQ(textOf(now, 3), "[S]uchen");
        ++outcomes[lastSave.overwritten.empty() ? "merged" : "merged, overwriting"];
    }
    std::printf("replaced before each of %zu calls:", lastLook - 1);
    for (const auto& [what, count] : outcomes)
        std::printf(" %d %s;", count, what.c_str());
    std::printf("\n");
}

// A save waiting for another's lock, who meanwhile replaced the file and
// holds the lock of the new one: the lock it then gets on the old file is
// no lock at all, and the save waits for the new one.
TEST_F(FileFaults, ALockOnAFileThatWasReplacedIsTakenAnew) {
    writeOldFile();
    loadAndEdit();
    static int oldHolder = -1, newHolder = -1;
    oldHolder = ::open("PALVEK5.LNG", O_RDONLY);
    ASSERT_EQ(::flock(oldHolder, LOCK_EX), 0);
    SaveWaiting waiting;
    waiting.timeoutMs = 300;
    waiting.wait = [](const std::string&, int, const std::string&) {
        if (oldHolder >= 0) { // the other saver's rename, its next lock, then its old one let go
            Bytes theirs = readBytes("PALVEK5.LNG");
            setField(theirs, 3, "[S]uchen");
            writeBytes("theirs.tmp", theirs);
            ASSERT_EQ(::rename("theirs.tmp", "PALVEK5.LNG"), 0);
            newHolder = ::open("PALVEK5.LNG", O_RDONLY);
            ASSERT_EQ(::flock(newHolder, LOCK_EX), 0);
            ::close(oldHolder);
            oldHolder = -1;
        }
    };
    EXPECT_FALSE(save(waiting));
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 1), "[W]rite");
    ::close(newHolder);
    ASSERT_TRUE(save()) << lastSave.reason;
    const Bytes now = readBytes("PALVEK5.LNG");
    EXPECT_EQ(textOf(now, 1), "[S]chreiben");
    EXPECT_EQ(textOf(now, 3), "[S]uchen");
}

// A write in place that died half-way: the next load puts the old record
// back from the journal, but only from one this user or the file's owner
// wrote, never from one that another user could have planted.
TEST_F(FileFaults, TheJournalOfAWriteInPlaceThatDiedIsTakenOnlyFromItsOwnUsers) {
    for (const bool planted : {false, true}) {
        SCOPED_TRACE(planted ? "journal of another user" : "journal of this user");
        clearDirectory();
        writeOldFile();
        const Bytes old = readBytes("PALVEK5.LNG");
        fs::create_hard_link("PALVEK5.LNG", "twin.lng");
        // Changes at both ends, so that a write cut in half is neither.
        const auto edit = [] {
            loadAndEdit();
            entries.currentText[61].assign("Nur lesen");
        };
        edit();
        // The run's calls, to find the write of the record.
        const std::vector<std::string> calls = callsOfASave();
        ASSERT_FALSE(calls.empty());
        const Bytes now = readBytes("PALVEK5.LNG");
        writeBytes("PALVEK5.LNG", old); // in place: the twin too
        edit();
        const int at = recordWrite(calls);
        ASSERT_GT(at, 0);
        {
            FaultScope scope(dyingAt(at, FaultPlan::Torn));
            save();
        }
        const Bytes torn = readBytes("PALVEK5.LNG");
        ASSERT_NE(torn, old);
        ASSERT_NE(torn, now);
        const std::string journal = journalOf("PALVEK5.LNG");
        ASSERT_TRUE(fs::exists(journal));
        if (planted) {
            if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the journal to another user";
            ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);
        }
        ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
        EXPECT_EQ(readBytes("PALVEK5.LNG"), planted ? torn : old);
        EXPECT_EQ(readBytes("twin.lng"), readBytes("PALVEK5.LNG"));
        EXPECT_EQ(fs::exists(journal), planted);
    }
}

// An attribute that appears between the question of the list's size and
// the reading of it, on a file that had none: the save reads the list again
// and the attribute comes along.
// A co-sysop's torn write, in the shared set-up (a folder of the board's
// group, setgid, the file writable by the group): the journal is readable
// by the group, and the next member to come is warned by every reader and
// has it rolled back by their save, never made permanent.
TEST_F(FileFaults, AGroupMembersTornWriteIsRolledBackByTheNextMember) {
    SKIP_FORK_UNDER_EMULATION();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as the board's users";
    constexpr unsigned kBoard = 65534; // the board's group: nobody's own
    constexpr uid_t kAlice = 65534, kBob = 4242;
    fs::permissions(dir.path(), fs::perms(0755));
    fs::create_directory("board");
    ASSERT_EQ(::chown("board", 0, kBoard), 0);
    fs::permissions("board", fs::perms(02775));
    ASSERT_EQ(::chdir("board"), 0);
    writeOldFile();
    ASSERT_EQ(::chown("PALVEK5.LNG", 0, kBoard), 0);
    fs::permissions("PALVEK5.LNG", fs::perms(0664));
    fs::create_hard_link("PALVEK5.LNG", "twin.lng"); // written in place, with a journal
    const Bytes old = readBytes("PALVEK5.LNG");
    const auto edit = [] {
        loadAndEdit();
        entries.currentText[61].assign("Nur lesen");
    };
    edit();
    const std::vector<std::string> calls = callsOfASave();
    writeBytes("PALVEK5.LNG", old);
    const int at = recordWrite(calls);
    ASSERT_GT(at, 0);
    edit();
    const FaultPlan plan = dyingAt(at, FaultPlan::Torn);
    // In a process of its own, which then ends as a killed save does: its
    // lock file names a process that has gone.
    const pid_t crashed = ::fork();
    if (crashed == 0) {
        FaultScope scope(plan);
        save();
        ::_exit(0);
    }
    int crashStatus = -1;
    ASSERT_EQ(::waitpid(crashed, &crashStatus, 0), crashed);
    const Bytes torn = readBytes("PALVEK5.LNG");
    ASSERT_NE(torn, old);
    const std::string journal = journalOf("PALVEK5.LNG");
    struct stat js {};
    ASSERT_EQ(::stat(journal.c_str(), &js), 0);
    EXPECT_EQ(js.st_mode & 0777, 0640u); // the group may read it
    EXPECT_EQ(js.st_gid, kBoard);
    ASSERT_EQ(::chown(journal.c_str(), kAlice, kBoard), 0); // as alice's own save left it

    // Bob, of the board's group but not alice: his reader warns, his save
    // puts the old texts back first.
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t groups[] = {kBoard};
        if (::setgroups(1, groups) != 0 || ::setgid(kBoard) != 0 || ::setuid(kBob) != 0)
            ::_exit(10);
        const FileInspection inspected = inspectLanguageFile("5");
        if (inspected.note.find("was cut short") == std::string::npos) ::_exit(11);
        if (inspected.kind != FileKind::Language ||
            recordText(inspected.record, 1).view() != "[W]rite")
            ::_exit(12);
        if (!loadLanguageFile(makeCounted<80>("5"))) ::_exit(14);
        entries.currentText[25].assign("Bob's");
        ::_exit(save() ? 0 : 13);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Bytes after = readBytes("PALVEK5.LNG");
    Bytes expected = old;
    setField(expected, 25, "Bob's");
    EXPECT_EQ(after, expected);
    EXPECT_EQ(readBytes("twin.lng"), after);
    EXPECT_FALSE(fs::exists(journal));
    ASSERT_EQ(::chdir(".."), 0);
}

TEST_F(FileFaults, AnAttributeAddedWhileTheyAreReadIsKept) {
    if (!hasUserAttributes()) GTEST_SKIP() << "the filesystem has no user attributes";
    writeOldFile();
    loadAndEdit();
    const std::vector<std::string> calls = callsOfASave();
    ASSERT_FALSE(calls.empty());
    const auto first = std::find(calls.begin(), calls.end(), "flistxattr");
    ASSERT_NE(first, calls.end());
    clearDirectory();
    writeOldFile();
    loadAndEdit();
    FaultPlan plan;
    plan.hookAt = static_cast<int>(first - calls.begin()) + 2; // before the read of the list
    plan.hook = [] { ::setxattr("PALVEK5.LNG", "user.late", "yes", 3, 0); };
    {
        FaultScope scope(plan);
        ASSERT_TRUE(save()) << lastSave.reason;
    }
    char value[8] = {};
    EXPECT_EQ(::getxattr("PALVEK5.LNG", "user.late", value, sizeof value), 3);
    EXPECT_STREQ(value, "yes");
}

// The name replaced by a link after the load: the save says so, and writes
// nothing anywhere.
TEST_F(FileFaults, ANameThatNowLeadsElsewhereIsNotSaved) {
    writeOldFile();
    writeOldFile("other.lng");
    const Bytes other = readBytes("other.lng");
    loadAndEdit();
    fs::rename("PALVEK5.LNG", "moved.lng");
    fs::create_symlink("other.lng", "PALVEK5.LNG");
    EXPECT_FALSE(save());
    EXPECT_EQ(lastSave.reason, "the name now leads elsewhere than at the load");
    EXPECT_EQ(readBytes("other.lng"), other);
    // A link the file had at the load is followed as then.
    clearDirectory();
    writeOldFile("real.lng");
    fs::create_symlink("real.lng", "PALVEK5.LNG");
    loadAndEdit();
    ASSERT_TRUE(save()) << lastSave.reason;
    EXPECT_TRUE(fs::is_symlink("PALVEK5.LNG"));
    EXPECT_EQ(textOf(readBytes("real.lng"), 1), "[S]chreiben");
}

} // namespace

namespace {

// A directory that lets the file be written but refuses every new name,
// though asking for access says yes (Windows' Modify right without Create,
// a network file system): the save goes in place and leaves nothing.
TEST_F(FileFaults, ADirectoryThatRefusesNewNamesIsWrittenInPlace) {
    clearDirectory();
    writeOldFile();
    loadAndEdit();
    entries.currentText[61].assign("Nur lesen");
    FileSystem refusing = realFileSystem();
    refusing.openat = [](int dirFd, const char* name, int flags, mode_t mode) {
        if (flags & O_CREAT) {
            errno = EACCES;
            return -1;
        }
        return realFileSystem().openat(dirFd, name, flags, mode);
    };
    const FileStat before = [] {
        FileStat st{};
        realFileSystem().fstatat(AT_FDCWD, "PALVEK5.LNG", &st, 0);
        return st;
    }();
    fileSystem = refusing;
    const bool saved = save();
    fileSystem = realFileSystem();
    EXPECT_TRUE(saved) << lastSave.reason;
    FileStat after{};
    ASSERT_EQ(realFileSystem().fstatat(AT_FDCWD, "PALVEK5.LNG", &after, 0), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 61), "Nur lesen");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
}

} // namespace

// --- the walk of a path

namespace {

void writeText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

std::string readThrough(const std::string& path, int* error = nullptr, std::string* why = nullptr) {
    std::string local;
    const int fd = openFileAt(path, O_RDONLY | O_CLOEXEC, Intent::Read, why ? why : &local);
    if (error != nullptr) *error = fd < 0 ? errno : 0;
    if (fd < 0) return "(not opened)";
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST_F(FileFaults, AWalkStopsAtTheLinkLimitAndAtANameThatIsNoDirectory) {
    writeText("file", "the file\n");
    fs::create_directory("dir");
    // 40 links in a chain are followed, as the kernel follows them; 41 are a loop.
    for (int i = 1; i <= 41; ++i)
        fs::create_symlink(i == 1 ? "file" : "l" + std::to_string(i - 1), "l" + std::to_string(i));
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"l40", 0},       {"l41", ELOOP},      {"file/", ENOTDIR}, {"dir/", EISDIR},
        {"l1/", ENOTDIR}, {"file/x", ENOTDIR}, {"dir/../file", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int error = -1;
        const std::string read = readThrough(c.path, &error);
        EXPECT_EQ(error, c.error) << std::strerror(error);
        if (c.error == 0) {
            EXPECT_EQ(read, "the file\n");
        }
    }
}

// The descriptors the program was given are opened as those descriptors,
// by whatever name: a pipe has no other.
TEST_F(FileFaults, ADescriptorWeWereGivenIsOpenedAsItself) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::write(pipeFds[1], "piped\n", 6), 6);
    ::close(pipeFds[1]);
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_EQ(::dup2(pipeFds[0], STDIN_FILENO), 0);
    ::close(pipeFds[0]);
    int error = -1;
    EXPECT_EQ(readThrough("/dev/stdin", &error), "piped\n") << std::strerror(error);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    writeText("file", "a file\n");
    const int fd = ::open("file", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::unlink("file"); // no name left: only the descriptor reaches it
    for (const std::string& path :
         {"/proc/self/fd/" + std::to_string(fd), "/dev/fd/" + std::to_string(fd)}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(readThrough(path, &error), "a file\n") << std::strerror(error);
    }
    // A descriptor is no directory to walk on from.
    readThrough("/proc/self/fd/" + std::to_string(fd) + "/x", &error);
    EXPECT_EQ(error, ENOTDIR);
    ::close(fd);
}

// The link read must be the link looked at: one swapped between the look
// and the read is not followed by the first one's owner's right.
TEST_F(FileFaults, ALinkSwappedWhileItIsReadIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    fs::permissions(dir.path(), fs::perms(01777)); // a drop folder
    writeText("secret", "private\n");
    fs::permissions("secret", fs::perms(0600));
    writeText("public", "public\n");
    fs::create_symlink("public", "link"); // ours: followed
    fs::create_symlink("secret", "planted");
    ASSERT_EQ(::lchown("planted", 65534, 65534), 0); // another's, to what they may not read
    int error = -1;
    std::vector<std::string> calls;
    {
        FaultScope scope(FaultPlan{});
        EXPECT_EQ(readThrough("link", &error), "public\n");
        calls = faultPlan.calls;
    }
    const auto read = std::find(calls.begin(), calls.end(), "readlinkat");
    ASSERT_NE(read, calls.end());
    FaultPlan plan;
    plan.hookAt = static_cast<int>(read - calls.begin()) + 1; // just before the read
    plan.hook = [] { ::rename("planted", "link"); };
    FaultScope scope(plan);
    EXPECT_EQ(readThrough("link", &error), "(not opened)");
    EXPECT_EQ(error, ESTALE);
}

// What a name is comes from the table itself, so that code that judges
// links never reads the system's own type bits.
TEST(FileKinds, TheTableSaysWhatEachNameIs) {
    TempDir dir;
    writeBytes("file", Bytes{1});
    fs::create_directory("dir");
    fs::create_symlink("file", "toFile");
    fs::create_directory_symlink("dir", "toDir");
    fs::create_symlink("gone", "dangling");
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    const struct {
        const char* name;
        int flags;
        NameKind kind;
    } cases[] = {
        {"file", AT_SYMLINK_NOFOLLOW, NameKind::Regular},
        {"dir", AT_SYMLINK_NOFOLLOW, NameKind::Directory},
        {"toFile", AT_SYMLINK_NOFOLLOW, NameKind::Link},
        {"toDir", AT_SYMLINK_NOFOLLOW, NameKind::Link},
        {"dangling", AT_SYMLINK_NOFOLLOW, NameKind::Link},
        {"toFile", 0, NameKind::Regular},
        {"toDir", 0, NameKind::Directory},
        {"fifo", AT_SYMLINK_NOFOLLOW, NameKind::Other},
        {"/dev/null", 0, NameKind::Other},
    };
    for (const auto& c : cases) {
        FileStat st{};
        ASSERT_EQ(realFileSystem().fstatat(AT_FDCWD, c.name, &st, c.flags), 0) << c.name;
        EXPECT_EQ(st.kind, c.kind) << c.name << " flags " << c.flags;
        EXPECT_EQ(isLink(st), c.kind == NameKind::Link) << c.name;
    }
    const int fd = realFileSystem().openat(AT_FDCWD, "toDir", O_RDONLY | O_DIRECTORY, 0);
    ASSERT_GE(fd, 0);
    FileStat st{};
    ASSERT_EQ(realFileSystem().fstat(fd, &st), 0);
    EXPECT_EQ(st.kind, NameKind::Directory);
    realFileSystem().close(fd);
}

} // namespace
