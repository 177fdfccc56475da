// A session on a line: its limits, the ends without the user's leave and
// what they keep, the drop files that describe a door's caller.
#include "console/line_watch.h"
#include "console/text_console.h"
#include "door/drop_file.h"
#include "faulty_file_system.h"
#include "interchange/kept_names.h"
#include "interchange/kept_store.h"
#include "interchange/kept_take_in.h"
#include "interchange/po_import_file.h"
#include "langfile/catalogue.h"
#include "langfile/language_document.h"
#include "os/link_rule.h"
#include "param_name.h"
#include "record_fixtures.h"
#include "shell/board_log.h"
#include "shell/po_problem_words.h"
#include "temp_dir.h"
#include "test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// --- the limits

struct WatchCase {
    const char* name;
    LineWatch watch;
    long long now;
    LimitStep step;
    LimitKind which;
    // Milliseconds until the next step falls due: -1 where no limit is set and the wait has no
    // end, 0 beside a Warn or an End, which are due now.
    int waitMs;
};

// The warning falls this long before a limit, so the waits expected below are built from it: with
// the end at 600000 ms and the clock at 0, the wait is 540000 ms.
constexpr long long kMinute = 60'000;

// The end is a moment on the same clock as the case's now, not a length of time. With warned set
// the warning is already behind, so the next wait runs to the end itself.
LineWatch timeLimit(long long endsAt, bool warned = false) {
    LineWatch w;
    w.endsAtMs = endsAt;
    w.warnedEnd = warned;
    return w;
}

// Unlike the end of the time limit, idle is a length counted from lastKey: 900000 ms after a key
// at 7000 ends at 907000 and warns at 847000.
LineWatch idleLimit(long long idle, long long lastKey, bool warned = false) {
    LineWatch w;
    w.idleMs = idle;
    w.lastKeyMs = lastKey;
    w.warnedIdle = warned;
    return w;
}

LineWatch both(long long endsAt, long long idle, long long lastKey) {
    LineWatch w = timeLimit(endsAt);
    w.idleMs = idle;
    w.lastKeyMs = lastKey;
    return w;
}

// IdleCountsFromTheLastKey, worked: the warning is due at 7000 + 840000 = 847000, the clock stands
// at 8000, so the wait is 839000. An end at 0 is a limit already reached, which is not the same as
// the watch without limits in the first row.
const WatchCase kWatchCases[] = {
    {"NoLimitsWaitWithoutEnd", LineWatch{}, 123, LimitStep::Wait, LimitKind::None, -1},
    {"TimeLeftWaitsUntilTheWarning", timeLimit(10 * kMinute), 0, LimitStep::Wait, LimitKind::None,
     9 * kMinute},
    {"AMinuteBeforeTheEndWarns", timeLimit(10 * kMinute), 9 * kMinute, LimitStep::Warn,
     LimitKind::TimeLeft, 0},
    {"WarnedWaitsUntilTheEnd", timeLimit(10 * kMinute, true), 9 * kMinute + 500, LimitStep::Wait,
     LimitKind::None, kMinute - 500},
    {"TheEndEnds", timeLimit(10 * kMinute, true), 10 * kMinute, LimitStep::End, LimitKind::TimeLeft,
     0},
    {"AnEndPassedUnwarnedEndsAtOnce", timeLimit(kMinute), 5 * kMinute, LimitStep::End,
     LimitKind::TimeLeft, 0},
    {"NoTimeAtAllEnds", timeLimit(0), 0, LimitStep::End, LimitKind::TimeLeft, 0},
    {"IdleCountsFromTheLastKey", idleLimit(15 * kMinute, 7000), 8000, LimitStep::Wait,
     LimitKind::None, 14 * kMinute - 1000},
    {"IdleWarnsAMinuteBefore", idleLimit(15 * kMinute, 7000), 7000 + 14 * kMinute, LimitStep::Warn,
     LimitKind::Idle, 0},
    {"IdleEnds", idleLimit(15 * kMinute, 7000, true), 7000 + 15 * kMinute, LimitStep::End,
     LimitKind::Idle, 0},
    {"TheNearerLimitSetsTheWait", both(3 * kMinute, 15 * kMinute, 0), 0, LimitStep::Wait,
     LimitKind::None, 2 * kMinute},
    {"TheTimeLimitOutranksIdleAtTheSameMoment", both(15 * kMinute, 15 * kMinute, 0), 15 * kMinute,
     LimitStep::End, LimitKind::TimeLeft, 0},
};

class Watch : public ::testing::TestWithParam<WatchCase> {};

// The clock is handed in as a number, so no row has to sleep, and a row can stand exactly on the
// boundary where a Wait turns into a Warn or an End.
TEST_P(Watch, SaysWhatToDoNow) {
    const WatchCase& c = GetParam();
    const LimitCheck got = checkLimits(c.watch, c.now);
    EXPECT_EQ(got.step, c.step);
    EXPECT_EQ(got.which, c.which);
    EXPECT_EQ(got.waitMs, c.waitMs);
}

INSTANTIATE_TEST_SUITE_P(Limits, Watch, ::testing::ValuesIn(kWatchCases), NameFromDescription());

// The key comes at 840010 ms, after the warning. The next warning is then due at 840010 + 840000 =
// 1680010, which is 28 minutes and 10 ms. Had the warned mark survived the key, the wait would run
// the full 15 minutes and the last check would not warn.
TEST(WatchKeys, AKeyStartsTheIdleTimeAndItsWarningAgain) {
    LineWatch w = idleLimit(15 * kMinute, 0);
    ASSERT_EQ(checkLimits(w, 14 * kMinute).step, LimitStep::Warn);
    markWarned(w, LimitKind::Idle);
    noteKey(w, 14 * kMinute + 10);
    const LimitCheck after = checkLimits(w, 14 * kMinute + 10);
    EXPECT_EQ(after.step, LimitStep::Wait);
    EXPECT_EQ(after.waitMs, 14 * kMinute);
    EXPECT_EQ(checkLimits(w, 28 * kMinute + 10).step, LimitStep::Warn);
}

// --- ends without leave, through the console

const char* endName(LineEnd e) {
    // The words are part of what kEndCases expects, so a change here has to be made in its strings
    // too. A value outside the enumerators gets the empty string after the switch.
    switch (e) {
    case LineEnd::HungUp: return "hung-up";
    case LineEnd::TimeUp: return "time-up";
    case LineEnd::Idle: return "idle";
    case LineEnd::Terminated: return "terminated";
    case LineEnd::Interrupted: return "interrupted";
    }
    return "";
}

const char* limitName(LimitKind k) {
    return k == LimitKind::Idle ? "idle" : k == LimitKind::TimeLeft ? "time-left" : "none";
}

struct EndCase {
    const char* name;
    // Handed to setSessionLimits as they are; -1 leaves that limit out.
    int minutesLeft, idleMinutes;
    // Copied to the device. With true, the wait after the scripted key runs on to the limits; with
    // false, the read ends in the way endsAs names.
    bool idleAtEnd;
    KeyWait endsAs;
    // Matched against the whole of standard error, so a stray, missing or reordered message fails
    // the row.
    const char* says; // what the hooks said, in order
    // Becomes breakKeepsWork. The last two rows have the same limits and the same break and differ
    // in this alone: without it nothing is kept, with it the hook hears of an interruption.
    bool remote = false;
};

// In the time limit's last minute the warning comes again every 10 s.
const EndCase kEndCases[] = {
    {"TheTimeRunsOut", 2, -1, true, KeyWait::Break,
     "[warned time-left 60][warned time-left 50][warned time-left 40][warned time-left 30]"
     "[warned time-left 20][warned time-left 10][kept time-up]"},
    {"TheCallerSitsIdle", -1, 15, true, KeyWait::Break, "[warned idle 60][kept idle]"},
    {"TheLineHangsUp", -1, -1, false, KeyWait::LineLost, "[kept hung-up]"},
    {"TheUserBreaksOffAndNothingIsKept", 30, 15, false, KeyWait::Break, ""},
    {"ARemoteCallersBreakKeepsTheWork", 30, 15, false, KeyWait::Break, "[kept interrupted]", true},
};

class LineEnds : public ConsoleTest, public ::testing::WithParamInterface<EndCase> {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        console.line = LineSession{};
        // What was handed to the line comes back to its keeper.
        static char keeper[] = "kept";
        console.line.work = keeper;
        console.line.keepWork = [](void* work, LineEnd e) {
            std::fprintf(stderr, "[%s %s]", static_cast<const char*>(work), endName(e));
        };
        console.line.limitNear = [](LimitKind k, long long msLeft) {
            std::fprintf(stderr, "[warned %s %lld]", limitName(k), (msLeft + 999) / 1000);
        };
    }
    void TearDown() override { console.line = LineSession{}; }
};

TEST_P(LineEnds, KeepTheWorkOnlyWhenTheUserDidNotLeave) {
    SKIP_DEATH_TEST_UNDER_EMULATION();
    const EndCase& c = GetParam();
    device.idleAtEnd = c.idleAtEnd;
    device.endsAs = c.endsAs;
    setSessionLimits(console.line, memoryDevice(device), c.minutesLeft, c.idleMinutes);
    console.line.breakKeepsWork = c.remote;
    script({chr('a')});
    EXPECT_EQ(readKey(), chr('a')); // a key within the limits comes through
    EXPECT_EXIT(
        {
            readKey();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(255), ::testing::StrEq(c.says));
}

INSTANTIATE_TEST_SUITE_P(Console, LineEnds, ::testing::ValuesIn(kEndCases), NameFromDescription());

#ifndef _WIN32 // POSIX signals, FIFOs and other users
// The signal is noted as pending rather than raised, so it is readKey that has to act on it. The
// work is kept first, and then the process must die of SIGTERM itself: an exit code, whatever its
// value, does not satisfy KilledBySignal.
TEST_F(LineEnds, ATerminationSignalKeepsTheWorkThenDiesOfIt) {
    SKIP_DEATH_TEST_UNDER_EMULATION();
    EXPECT_EXIT(
        {
            pendingInterrupt = SIGTERM;
            readKey();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "^\\[kept terminated\\]$");
}
#endif

// The hook in the next test captures nothing and reaches that test's device through this pointer,
// which therefore has to be set before the read.
MemoryDevice* warned = nullptr;

TEST_F(LineEnds, TheWarningIsShownAndTheWaitGoesOn) {
    // The caller reads the warning and types a key.
    warned = &device;
    console.line.limitNear = [](LimitKind, long long) {
        writeText("one minute");
        warned->keys.push_back(chr('b'));
    };
    device.idleAtEnd = true;
    setSessionLimits(console.line, memoryDevice(device), 5, -1);
    EXPECT_EQ(readKey(), chr('b'));
    EXPECT_EQ(device.clockMs, 4 * kMinute); // waited up to the warning, not longer
    std::string shown;
    for (int x = 1; x <= 10; ++x)
        shown += static_cast<char>(cellChar(device.shown.cells, x, 1));
    EXPECT_EQ(shown, "one minute"); // in the frame the key was waited for with
}

// --- the kept edits

class KeptEditsTest : public ::testing::Test {
  protected:
    TempDir dir;
    EntryTexts loaded{};
    void SetUp() override {
        buildCatalogue();
        Bytes file = newFileBytes();
        setField(file, 7, "Xyz"); // not the English text, to be set back to it
        writeBytes(dir.path() / "PALVEK5.LNG", file);
        for (int e = 1; e <= kEntryCount; ++e)
            loaded[e].assign(textOf(file, e));
        setEnvironment("XDG_STATE_HOME", (dir.path() / "state").string());
    }
    void TearDown() override { unsetEnvironment("XDG_STATE_HOME"); }
    static std::string kept(const char* caller = "alice") {
        return readText(keptEditsName("PALVEK5.LNG", caller));
    }
    EntryTexts with(int entry, const char* text) const {
        EntryTexts t = loaded;
        t[entry].assign(text);
        return t;
    }
    static EntryTexts onDisk() {
        const Bytes disk = readBytes("PALVEK5.LNG");
        EntryTexts t{};
        for (int e = 1; e <= kEntryCount; ++e)
            t[e].assign(textOf(disk, e));
        return t;
    }
    static ImportOutcome importKept(const char* caller = "alice") {
        ImportRequest request;
        request.number = "5";
        request.path = keptEditsName("PALVEK5.LNG", caller);
        return importPoFile(request);
    }
};

// Five entries play a part. 2, 3 and 7 differ from what was loaded and are kept, which makes the
// count 3; 9 is emptied and left out; 11 is changed on disk alone and is never in the kept file.
TEST_F(KeptEditsTest, OnlyTheEditedEntriesAreKeptAndAnImportBringsThemBack) {
    EntryTexts current = loaded;
    current[3].assign("A text of the lost line");
    current[2].assign("s");              // a hot key as typed: the import upper-cases it
    current[7].assign(defaultTextOf(7)); // back to the English text: kept all the same
    current[9] = EntryText{};            // emptied in an edit not finished: left as it was
    const KeptEdits k = keepEdits("PALVEK5.LNG", "alice", loaded, current);
    EXPECT_EQ(k.entries, 3);
    EXPECT_EQ(k.place, KeptPlace::Beside);
    EXPECT_EQ(k.path, "PALVEK5.LNG." + callerTag("alice") + ".unsaved.po");
    EXPECT_THAT(callerTag("alice"), ::testing::StartsWith("alice-"));
    // The base is the text that was loaded, not the English one. The import compares it with the
    // disk to tell whether somebody else has saved the entry since.
    EXPECT_THAT(kept(), ::testing::HasSubstr("#. base: \"Xyz\"\n"));
    // Another saver changed entry 11 meanwhile: the import leaves it to them.
    Bytes disk = readBytes("PALVEK5.LNG");
    setField(disk, 11, "Theirs");
    writeBytes("PALVEK5.LNG", disk);
    const ImportOutcome out = importKept();
    ASSERT_TRUE(out.failure.empty()) << out.failure;
    ASSERT_TRUE(out.problems.empty());
    // Entry 11 did change on disk, but it has no kept edit, so there is nothing for it to conflict
    // with.
    EXPECT_TRUE(out.keptConflicts.empty());
    const Bytes after = readBytes("PALVEK5.LNG");
    EXPECT_EQ(textOf(after, 3), "A text of the lost line");
    EXPECT_EQ(textOf(after, 2), "S");
    EXPECT_EQ(textOf(after, 7), defaultTextOf(7));
    EXPECT_EQ(textOf(after, 9), textOf(disk, 9));
    EXPECT_EQ(textOf(after, 11), "Theirs");
    // All of it landed: the store is empty.
    EXPECT_FALSE(lookUpKeptEdits("PALVEK5.LNG", "alice").set);
    // The language file alone is left: the kept file goes once its last entry has landed, and
    // neither a temporary file nor a state directory stays behind.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
}

// An entry someone saved since its base is a conflict: the disk's text
// stays, the kept one stays kept; the rest lands.
TEST_F(KeptEditsTest, AnImportNeverWritesOverATextSavedSinceItsBase) {
    // Entry 1 is to have three different texts: the base [W]rite, the kept [N]ext and, saved in
    // between, [S]chreiben on disk. Entry 25 stays at its base on disk, so its edit can land.
    EntryTexts current = with(1, "[N]ext");
    current[25].assign("Neu");
    ASSERT_EQ(keepEdits("PALVEK5.LNG", "alice", loaded, current).entries, 2);
    Bytes disk = readBytes("PALVEK5.LNG");
    setField(disk, 1, "[S]chreiben");
    writeBytes("PALVEK5.LNG", disk);
    const ImportOutcome out = importKept();
    ASSERT_TRUE(out.failure.empty()) << out.failure;
    // A conflict is no failure: the import succeeds, lands what it can and reports the rest here
    // with both texts.
    ASSERT_EQ(out.keptConflicts.size(), 1u);
    EXPECT_EQ(out.keptConflicts[0].entry, 1);
    EXPECT_EQ(out.keptConflicts[0].onDisk.view(), "[S]chreiben");
    EXPECT_EQ(out.keptConflicts[0].kept.view(), "[N]ext");
    const Bytes after = readBytes("PALVEK5.LNG");
    EXPECT_EQ(textOf(after, 1), "[S]chreiben");
    EXPECT_EQ(textOf(after, 25), "Neu");
    // The kept file is cut down to what did not land: entry 25 is gone from it and entry 1 still
    // waits.
    const KeptLookup left = lookUpKeptEdits("PALVEK5.LNG", "alice");
    ASSERT_TRUE(left.set);
    ASSERT_EQ(left.set->entries.size(), 1u);
    EXPECT_EQ(left.set->entries[0].entry, 1);
}

// Entry 7 differs from the English text here, yet counts as no edit, because edits are measured
// against what was loaded. With none found, not even an empty file is made.
TEST_F(KeptEditsTest, NothingUnsavedWritesNothing) {
    const KeptEdits k = keepEdits("PALVEK5.LNG", "alice", loaded, loaded);
    EXPECT_EQ(k.entries, 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"PALVEK5.LNG"});
    EXPECT_FALSE(lookUpKeptEdits("PALVEK5.LNG", "alice").set);
}

// Kept edits accumulate whatever saves happen between drops: the same entry
// kept again takes the newer text and keeps the first base; each caller has
// a set of their own.
TEST_F(KeptEditsTest, KeptEditsAccumulatePerCallerWhateverIsSavedBetween) {
    ASSERT_EQ(keepEdits("PALVEK5.LNG", "alice", loaded, with(3, "First drop")).entries, 1);
    // Someone saves entry 3 in between; alice's next session loads that.
    Bytes disk = readBytes("PALVEK5.LNG");
    setField(disk, 3, "Saved between");
    writeBytes("PALVEK5.LNG", disk);
    EntryTexts second = loaded;
    second[3].assign("Saved between");
    EntryTexts edited = second;
    edited[3].assign("Second drop");
    edited[25].assign("Also");
    EXPECT_EQ(keepEdits("PALVEK5.LNG", "alice", second, edited).entries, 2);
    ASSERT_EQ(keepEdits("PALVEK5.LNG", "Bob Smith", loaded, with(26, "Bobs")).entries, 1);
    const KeptLookup alice = lookUpKeptEdits("PALVEK5.LNG", "alice");
    ASSERT_TRUE(alice.set);
    ASSERT_EQ(alice.set->entries.size(), 2u);
    EXPECT_EQ(alice.set->entries[0].entry, 3);
    EXPECT_EQ(alice.set->entries[0].text.view(), "Second drop");
    EXPECT_EQ(alice.set->entries[0].base.view(), textOf(newFileBytes(), 3)); // the first base
    EXPECT_EQ(alice.set->entries[1].entry, 25);
    const KeptLookup bob = lookUpKeptEdits("PALVEK5.LNG", "Bob Smith");
    ASSERT_TRUE(bob.set);
    ASSERT_EQ(bob.set->entries.size(), 1u);
    EXPECT_EQ(bob.set->caller, "Bob Smith");
    EXPECT_EQ(listKeptEdits("PALVEK5.LNG").sets.size(), 2u);
    // A caller's name cannot steer the file's name.
    EXPECT_EQ(callerTag("../../etc/x").find('/'), std::string::npos);
    EXPECT_NE(callerTag("a b"), callerTag("a_b"));
}

// Whatever else stands at the name (a link, a directory, a FIFO, a file not
// of kept edits) is never read as kept edits nor written into: the edits go
// to the user's own state directory, and the note says why.
#ifndef _WIN32 // POSIX signals, FIFOs and other users
TEST_F(KeptEditsTest, ANameTakenByAnythingElseSendsTheEditsToTheStateDirectory) {
    const std::string name = keptEditsName("PALVEK5.LNG", "alice");
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* note;
    } cases[] = {
        {"a link", [&] { fs::create_symlink("elsewhere.po", name); }, "is a symbolic link"},
        {"a directory", [&] { fs::create_directory(name); }, "is not a regular file"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); }, "is not a regular file"},
        {"a PO file not ours", [&] { std::ofstream(name) << "msgid \"\"\nmsgstr \"\"\n"; },
         "is not a file of kept edits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const KeptEdits k = keepEdits("PALVEK5.LNG", "alice", loaded, with(1, "[N]ext"));
        EXPECT_EQ(k.place, KeptPlace::StateDirectory);
        EXPECT_THAT(k.path, ::testing::StartsWith((dir.path() / "state/quilmor/").string()));
        EXPECT_THAT(k.besideTaken, ::testing::HasSubstr(c.note));
        const KeptLookup found = lookUpKeptEdits("PALVEK5.LNG", "alice");
        ASSERT_TRUE(found.set);
        EXPECT_EQ(found.path, k.path);
        EXPECT_THAT(found.besideTaken, ::testing::HasSubstr(c.note));
        fs::remove_all(name);
        fs::remove_all(dir.path() / "state");
    }
}
#endif

#ifndef _WIN32 // POSIX signals, FIFOs and other users
TEST_F(KeptEditsTest, AnotherUsersKeptFileIsNeitherOfferedNorImported) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    ASSERT_EQ(keepEdits("PALVEK5.LNG", "alice", loaded, with(1, "[H]acked")).entries, 1);
    const std::string name = keptEditsName("PALVEK5.LNG", "alice");
    ASSERT_EQ(::chown(name.c_str(), 1, 1), 0);
    ::chmod(name.c_str(), 0666);
    EXPECT_FALSE(lookUpKeptEdits("PALVEK5.LNG", "alice").set);
    const ImportOutcome out = importKept();
    EXPECT_EQ(out.from + ": " + importRefusalText(out), name + ": kept edits of alice, a file of " +
                                                            userNameOf(1) +
                                                            "; only they can take them in");
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 1), "[W]rite");
    // The next drop goes elsewhere; the other user's file stays as it was.
    const std::string before = readText(name);
    EXPECT_EQ(keepEdits("PALVEK5.LNG", "alice", loaded, with(25, "Mine")).place,
              KeptPlace::StateDirectory);
    EXPECT_EQ(readText(name), before);
}
#endif

TEST_F(KeptEditsTest, WhereNoFileTakesThemTheyGoToStandardError) {
    FaultPlan plan;
    plan.always["openat"] = EROFS;
    plan.always["mkdirat"] = EROFS;
    FaultScope scope(plan);
    ::testing::internal::CaptureStderr();
    const KeptEdits k = keepEdits("PALVEK5.LNG", "alice", loaded, with(3, "Lost"));
    // Handed back for the session to frame in the log, not written here.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(k.entries, 1);
    EXPECT_EQ(k.place, KeptPlace::StandardError);
    EXPECT_THAT(k.whyNoFile, ::testing::HasSubstr(std::strerror(EROFS)));
    EXPECT_THAT(k.poText, ::testing::HasSubstr("msgstr \"Lost\""));
    EXPECT_THAT(k.poText, ::testing::HasSubstr("X-Quilmor-Kept-For: alice"));
}

// Two callers drop, come back, take in, save and have the sysop import,
// in a random order: no edit is ever lost (each is on disk or waits for its
// caller, in a session or kept), and no taking-in writes over a text saved
// since its base. The seed is printed on failure; QUILMOR_TEST_SEED sets it.
TEST_F(KeptEditsTest, NoEditIsLostWhateverTwoCallersDoInWhatOrder) {
    const char* fixed = std::getenv("QUILMOR_TEST_SEED");
    // A text that is no number gives the seed 0. A seed replays the same run only while the picks
    // below are made in the same order, and with the same standard library, since the standard
    // does not fix how the distribution draws its numbers.
    const unsigned seed = fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                                           : std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // A handful of entries for two callers, so that they often edit the same one and conflicts do
    // arise.
    constexpr int kEntries[] = {1, 3, 6, 25, 26};
    const char* callers[] = {"alice", "bob"};
    struct Session {
        bool open = false;
        LanguageDocument doc;
        EntryTexts current{};
        // The kept file this session took its edits from, empty if it took none. Together with
        // taken it tells the next save which kept entries to drop.
        std::string takenFrom;
        std::vector<int> taken;
        std::map<int, std::string> unsaved; // entry -> the caller's newest text
    } sessions[2];
    // Makes each typed text unique, such as a1 and then b2, so that finding a text on disk or in a
    // store identifies one particular edit.
    int counter = 0;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // the texts.
    const auto diskTexts = [] {
        LanguageDocument d;
        EXPECT_TRUE(openLanguageDocumentNamed("5", d));
        return d.texts;
    };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int who = pick(2);
        Session& s = sessions[who];
        const std::string caller = callers[who];
        // Of ten values, 0 to 4 edit, 5 and 6 save, 7 and 8 drop the line and 9 is the sysop's
        // import. A caller without an open session calls in whatever the value is.
        const int action = pick(10);
        if (!s.open) {
            // A call: the file loaded, the kept edits taken in where the text
            // is still their base.
            s.open = true;
            ASSERT_TRUE(openLanguageDocumentNamed("5", s.doc));
            s.current = s.doc.texts;
            s.takenFrom.clear();
            s.taken.clear();
            const KeptLookup found = lookUpKeptEdits("PALVEK5.LNG", caller);
            // One time in three the kept edits are left where they are, so later drops have to add
            // to a store that was never taken in.
            if (found.set && pick(3) != 0) {
                // The takeable entries still have their base on disk and go into the session.
                // Those in already need no change to the session, but are noted as taken so that
                // the next save clears them from the store.
                const KeptAgainstFile against = compareKept(*found.set, s.doc.texts);
                for (const KeptEntry& k : against.takeable) {
                    ASSERT_EQ(s.doc.texts[k.entry].view(), k.base.view());
                    s.current[k.entry] = k.text;
                    s.taken.push_back(k.entry);
                }
                for (const KeptEntry& k : against.already)
                    s.taken.push_back(k.entry);
                s.takenFrom = found.path;
            }
        } else if (action < 5) {
            const int e = kEntries[pick(5)];
            const std::string text = caller.substr(0, 1) + std::to_string(++counter);
            s.current[e].assign(std::string_view(text));
            s.unsaved[e] = text;
        } else if (action < 7) {
            const SaveResult r = saveLanguageDocument(s.doc, s.current, {});
            ASSERT_TRUE(r.saved) << r.reason;
            std::string why;
            if (!s.takenFrom.empty()) {
                // The kept entries go only after the save has succeeded. The other way round, a
                // failed save would leave the edits neither on disk nor kept.
                ASSERT_TRUE(dropKeptEntries(s.takenFrom, s.taken, why)) << why;
            }
            // Forgotten at once, so that a second save in this session does not drop entries kept
            // anew under the same numbers.
            s.takenFrom.clear();
            s.taken.clear();
            s.unsaved.clear(); // on disk now
            // The session goes on from the document as the save left it, so the next edits are
            // measured against that.
            s.current = s.doc.texts;
        } else if (action < 9) {
            // The unsaved texts are not cleared here: the check at the end of the round must now
            // find them in the store.
            keepEdits("PALVEK5.LNG", caller, s.doc.texts, s.current);
            s.open = false;
        } else {
            // The sysop imports the caller's kept file.
            const KeptLookup found = lookUpKeptEdits("PALVEK5.LNG", caller);
            // Nothing was changed in this round, so the check at its end can be skipped too.
            if (!found.set) continue;
            const EntryTexts before = diskTexts();
            ImportRequest request;
            request.number = "5";
            request.path = found.path;
            const ImportOutcome out = importPoFile(request);
            ASSERT_TRUE(out.failure.empty()) << out.failure;
            const EntryTexts after = diskTexts();
            for (const ImportOutcome::KeptConflict& c : out.keptConflicts)
                EXPECT_EQ(after[c.entry].view(), before[c.entry].view());
            // The set was read before the import, so it still lists the entries that the import
            // has since taken out of the file.
            for (const KeptEntry& k : found.set->entries) {
                const bool conflict =
                    std::any_of(out.keptConflicts.begin(), out.keptConflicts.end(),
                                [&](const auto& c) { return c.entry == k.entry; });
                if (!conflict) {
                    EXPECT_EQ(after[k.entry].view(), k.text.view());
                }
            }
        }
        // An edit that reached the disk is done (a later save may replace
        // it, and is told so); every other is with its caller: in the
        // session, or kept.
        const EntryTexts disk = diskTexts();
        // Both callers are checked after what one of them did, since a save or an import for one
        // may touch entries the other is working on.
        for (int c = 0; c < 2; ++c) {
            Session& t = sessions[c];
            // This is how an edit landed by the sysop's import leaves the list; a save by the
            // caller has cleared it already.
            std::erase_if(t.unsaved,
                          [&](const auto& u) { return disk[u.first].view() == u.second; });
            const KeptLookup kept = lookUpKeptEdits("PALVEK5.LNG", callers[c]);
            for (const auto& [e, text] : t.unsaved) {
                // After a drop the session's texts are still in memory, so without the test for
                // open an edit that was not kept would seem to be there.
                const bool inSession = t.open && t.current[e].view() == text;
                const bool isKept =
                    kept.set && std::any_of(kept.set->entries.begin(), kept.set->entries.end(),
                                            [&](const KeptEntry& k) {
                                                return k.entry == e && k.text.view() == text;
                                            });
                EXPECT_TRUE(inSession || isKept)
                    << callers[c] << "'s \"" << text << "\" for entry " << e << " is lost";
            }
        }
        // EXPECT does not stop the test. Leaving at the first bad round keeps the report to the
        // round that lost the edit.
        if (HasFailure()) return;
    }
}

// Callers whose names reduced to one file name before (a long alias cut
// alike with a colliding 32-bit hash; names alike but for the bytes that
// are no letters), and names with control bytes: each caller's set stays
// theirs, accumulates, and is found again under exactly that name.
TEST_F(KeptEditsTest, EachCallersKeptEditsStayTheirsWhateverTheirNames) {
    const struct {
        const char* what;
        std::string a, b;
        bool collidedBefore;
    } cases[] = {
        {"a long alias", "A Very Long Sysop Alias Name", "A Very Long Sysop Alias 8ynpnx", true},
        {"other bytes alike", "Sys *Op~&~", "Sys#:Op@;@", true},
        {"control bytes", std::string("sys\x01op"), "sys\top", false},
        {"an escape sequence", "sys\x1b[2Jop", "sys\x1b[2Kop", false},
        {"a backslash and a byte not UTF-8", "sys\\x01op", "sys\xffop", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(formerKeptEditsName("PALVEK5.LNG", c.a) ==
                      formerKeptEditsName("PALVEK5.LNG", c.b),
                  c.collidedBefore);
        EXPECT_NE(keptEditsName("PALVEK5.LNG", c.a), keptEditsName("PALVEK5.LNG", c.b));
        ASSERT_EQ(keepEdits("PALVEK5.LNG", c.a, loaded, with(1, "[A]lpha")).place,
                  KeptPlace::Beside);
        ASSERT_EQ(keepEdits("PALVEK5.LNG", c.b, loaded, with(3, "Bravo")).place, KeptPlace::Beside);
        // The first caller's second drop adds to their own set.
        const KeptEdits again = keepEdits("PALVEK5.LNG", c.a, loaded, with(25, "Charlie"));
        EXPECT_EQ(again.place, KeptPlace::Beside);
        EXPECT_EQ(again.entries, 2);
        EXPECT_EQ(again.besideTaken, "");
        const KeptLookup a = lookUpKeptEdits("PALVEK5.LNG", c.a);
        const KeptLookup b = lookUpKeptEdits("PALVEK5.LNG", c.b);
        ASSERT_TRUE(a.set && b.set);
        EXPECT_EQ(a.set->caller, c.a);
        EXPECT_EQ(b.set->caller, c.b);
        ASSERT_EQ(a.set->entries.size(), 2u);
        EXPECT_EQ(a.set->entries[0].text.view(), "[A]lpha");
        EXPECT_EQ(a.set->entries[1].text.view(), "Charlie");
        ASSERT_EQ(b.set->entries.size(), 1u);
        EXPECT_EQ(b.set->entries[0].text.view(), "Bravo");
        // The header is one line whatever the name holds.
        for (const auto& line : {readText(a.path), readText(b.path)})
            EXPECT_EQ(line.find('\x01'), std::string::npos);
        fs::remove(a.path);
        fs::remove(b.path);
    }
}

// A file at the caller's name that records another caller is a taken name:
// it is never written, and the edits go to the state directory.
TEST_F(KeptEditsTest, AnotherCallersSetAtTheNameIsNeverWritten) {
    KeptSet theirs;
    theirs.caller = "mallory";
    theirs.languageFile = "PALVEK5.LNG";
    EntryText base, text;
    base.assign("[W]rite");
    text.assign("[M]ine");
    theirs.entries.push_back({1, base, text});
    const std::string name = keptEditsName("PALVEK5.LNG", "alice");
    std::ofstream(name) << keptPoText(theirs);
    const std::string before = readText(name);
    const KeptEdits k = keepEdits("PALVEK5.LNG", "alice", loaded, with(3, "Alice's"));
    EXPECT_EQ(k.place, KeptPlace::StateDirectory);
    EXPECT_EQ(k.besideTaken, name + ": kept edits of mallory, not of alice");
    EXPECT_EQ(readText(name), before);
    const KeptLookup found = lookUpKeptEdits("PALVEK5.LNG", "alice");
    ASSERT_TRUE(found.set);
    EXPECT_EQ(found.path, k.path);
    EXPECT_EQ(found.set->entries.size(), 1u);
}

// A set kept under the name earlier versions gave it (a 32-bit hash, the
// control bytes of the name as '?') is found, offered and moved to the
// name of now, beside the file and in the state directory alike.
TEST_F(KeptEditsTest, ASetUnderItsFormerNameIsFoundAndMoved) {
    const std::string caller = "sys\x01op";
    KeptSet former;
    former.caller = "sys?op";
    former.languageFile = "PALVEK5.LNG";
    EntryText base, text;
    base.assign(defaultTextOf(3));
    text.assign("Before");
    former.entries.push_back({3, base, text});
    const std::string beside = formerKeptEditsName("PALVEK5.LNG", caller);
    std::ofstream(beside) << keptPoText(former);
    const KeptLookup found = lookUpKeptEdits("PALVEK5.LNG", caller);
    ASSERT_TRUE(found.set);
    EXPECT_EQ(found.path, keptEditsName("PALVEK5.LNG", caller));
    EXPECT_EQ(found.set->caller, caller);
    EXPECT_EQ(found.set->entries.size(), 1u);
    EXPECT_FALSE(fs::exists(beside));
    // The next drop adds to the moved set; nothing stays under the old name.
    EXPECT_EQ(keepEdits("PALVEK5.LNG", caller, loaded, with(25, "After")).entries, 2);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG", found.path}));

    // In the state directory: where the name beside is taken.
    fs::remove(found.path);
    fs::create_directory(keptEditsName("PALVEK5.LNG", caller));
    const KeptEdits made = keepEdits("PALVEK5.LNG", caller, loaded, with(3, "Before"));
    ASSERT_EQ(made.place, KeptPlace::StateDirectory);
    const fs::path stateFile(made.path);
    const std::string stateName = stateFile.filename().string().substr(
        0, stateFile.filename().string().size() - ("." + callerTag(caller) + ".unsaved.po").size());
    const fs::path formerInState = stateFile.parent_path() / formerKeptEditsName(stateName, caller);
    fs::remove(stateFile);
    std::ofstream(formerInState) << keptPoText(former);
    const KeptLookup movedInState = lookUpKeptEdits("PALVEK5.LNG", caller);
    ASSERT_TRUE(movedInState.set);
    EXPECT_EQ(movedInState.path, made.path);
    EXPECT_EQ(movedInState.set->caller, caller);
    EXPECT_FALSE(fs::exists(formerInState));
}

// A PO file with our kept header but a message without its base is no
// plain PO file: nothing of it is imported, and the reason is given.
TEST_F(KeptEditsTest, AKeptSetMissingABaseIsRefusedWhole) {
    ASSERT_EQ(keepEdits("PALVEK5.LNG", "alice", loaded, with(1, "[A]gainX")).entries, 1);
    ASSERT_EQ(keepEdits("PALVEK5.LNG", "alice", loaded, with(3, "Other")).entries, 2);
    const std::string name = keptEditsName("PALVEK5.LNG", "alice");
    std::string text = readText(name);
    const std::size_t base = text.find("#. base: \"[W]rite\"");
    ASSERT_NE(base, std::string::npos) << text;
    text.erase(base, text.find('\n', base) + 1 - base);
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    const Bytes before = readBytes("PALVEK5.LNG");
    const ImportOutcome out = importKept();
    EXPECT_EQ(out.from + ": " + importRefusalText(out),
              name + ": kept edits, but entry 1 has no base (its \"#. base:\" line); "
                     "nothing imported");
    EXPECT_EQ(readBytes("PALVEK5.LNG"), before);
    EXPECT_EQ(readText(name), text);
    // Nor is it offered as the caller's set; the next drop goes elsewhere.
    const KeptLookup found = lookUpKeptEdits("PALVEK5.LNG", "alice");
    EXPECT_FALSE(found.set);
    EXPECT_THAT(found.besideTaken, ::testing::HasSubstr("is not a whole file of kept edits: "
                                                        "entry 1 has no base"));
}

// A text and its hot key travel together: where one of them was saved
// since its base, the other stays kept with it, in the import and in the
// editor's take-in alike.
TEST_F(KeptEditsTest, AUnitWithAnEntrySavedMeanwhileStaysKeptWhole) {
    ASSERT_EQ(defaultTextOf(1), "[W]rite");
    ASSERT_EQ(defaultTextOf(2), "W");
    EntryTexts current = with(1, "[S]chreiben");
    current[2].assign("S");
    current[25].assign("Neu");
    ASSERT_EQ(keepEdits("PALVEK5.LNG", "alice", loaded, current).entries, 3);
    Bytes disk = readBytes("PALVEK5.LNG");
    setField(disk, 1, "[W]riteX");
    writeBytes("PALVEK5.LNG", disk);
    const KeptAgainstFile against =
        compareKept(*lookUpKeptEdits("PALVEK5.LNG", "alice").set, onDisk());
    ASSERT_EQ(against.conflicts.size(), 1u);
    EXPECT_EQ(against.conflicts[0].entry, 1);
    ASSERT_EQ(against.heldBack.size(), 1u);
    EXPECT_EQ(against.heldBack[0].kept.entry, 2);
    EXPECT_EQ(against.heldBack[0].conflict, 1);
    ASSERT_EQ(against.takeable.size(), 1u);
    EXPECT_EQ(against.takeable[0].entry, 25);

    const ImportOutcome out = importKept();
    EXPECT_EQ(out.failure, "");
    ASSERT_EQ(out.keptConflicts.size(), 2u);
    EXPECT_EQ(out.keptConflicts[0].entry, 1);
    EXPECT_EQ(out.keptConflicts[0].heldWith, 0);
    EXPECT_EQ(out.keptConflicts[1].entry, 2);
    EXPECT_EQ(out.keptConflicts[1].heldWith, 1);
    EXPECT_TRUE(out.findings.empty()); // no hot key left unmatched
    const EntryTexts after = onDisk();
    EXPECT_EQ(after[1].view(), "[W]riteX");
    EXPECT_EQ(after[2].view(), "W");
    EXPECT_EQ(after[25].view(), "Neu");
    const KeptLookup left = lookUpKeptEdits("PALVEK5.LNG", "alice");
    ASSERT_TRUE(left.set);
    ASSERT_EQ(left.set->entries.size(), 2u);
    EXPECT_EQ(left.set->entries[0].entry, 1);
    EXPECT_EQ(left.set->entries[1].entry, 2);
}

#ifndef _WIN32 // POSIX modes and other users
// The state directory is used only as the user's own: where it is a link,
// writable by others, or another user's (made so by that user), the edits
// go to standard error and the reason says why; nothing lands there.
TEST_F(KeptEditsTest, AStateDirectoryNotTheUsersOwnIsNotUsed) {
    const fs::path state = dir.path() / "state";
    const fs::path quilmor = state / "quilmor";
    const bool asAnother = ::geteuid() == 0 && std::system("command -v setpriv >/dev/null") == 0;
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* why;
        bool needsAnother = false;
    } cases[] = {
        {"a link to a directory of ours",
         [&] {
             fs::create_directories(dir.path() / "elsewhere");
             fs::create_symlink(dir.path() / "elsewhere", quilmor);
         },
         ": is a symbolic link; not used for kept edits"},
        {"writable by others",
         [&] {
             fs::create_directory(quilmor);
             ::chmod(quilmor.c_str(), 0777);
         },
         ": others may write in it; not used for kept edits"},
        {"another user's, in a sticky folder",
         [&] {
             fs::permissions(dir.path(), fs::perms(0755)); // the other user may enter
             ::chmod(state.c_str(), 01777);
             ASSERT_EQ(
                 std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups mkdir -m 0777 " +
                              quilmor.string())
                                 .c_str()),
                 0);
         },
         ": belongs to ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsAnother && !asAnother) continue;
        fs::create_directories(state);
        c.plant();
        fs::create_directory(keptEditsName("PALVEK5.LNG", "alice")); // the name beside taken
        const KeptEdits k = keepEdits("PALVEK5.LNG", "alice", loaded, with(3, "Lost"));
        EXPECT_EQ(k.place, KeptPlace::StandardError);
        EXPECT_THAT(k.whyNoFile, ::testing::HasSubstr(quilmor.string() + c.why));
        EXPECT_THAT(k.poText, ::testing::HasSubstr("msgstr \"Lost\""));
        EXPECT_TRUE(fs::is_empty(fs::is_symlink(quilmor) ? dir.path() / "elsewhere" : quilmor));
        EXPECT_FALSE(lookUpKeptEdits("PALVEK5.LNG", "alice").set);
        fs::remove(keptEditsName("PALVEK5.LNG", "alice"));
        fs::remove_all(state);
        fs::remove_all(dir.path() / "elsewhere");
    }
}

// Whose the state directory is, and the owner's name, are the file-system
// table's word: one the table calls another user's is refused by that name,
// without a second user on the machine.
TEST_F(KeptEditsTest, TheStateDirectorysOwnerIsAskedOfTheTable) {
    const fs::path quilmor = dir.path() / "state" / "quilmor";
    fs::create_directories(quilmor);
    ::chmod(quilmor.c_str(), 0700);
    struct Restore {
        ~Restore() { fileSystem = realFileSystem(); }
    } restore;
    fileSystem.ownedByUs = [](const FileStat&) { return false; };
    fileSystem.userNameOf = [](unsigned) { return std::string("mallory"); };
    fs::create_directory(keptEditsName("PALVEK5.LNG", "alice")); // the name beside taken
    const KeptEdits k = keepEdits("PALVEK5.LNG", "alice", loaded, with(3, "Lost"));
    EXPECT_EQ(k.place, KeptPlace::StandardError);
    EXPECT_THAT(k.whyNoFile, ::testing::HasSubstr(quilmor.string() +
                                                  ": belongs to mallory; not used for kept edits"));
    EXPECT_TRUE(fs::is_empty(quilmor));
}
#endif

// --- drop files

struct DropCase {
    const char* name;
    const char* text;
    const char* problem; // empty: read
    DropLine line = DropLine::Local;
    int socket = -1;
    const char* user = "";
    int minutesLeft = -1;
    bool ansi = true;
    const char* alias = "";
    const char* node = "";
};

// A DOOR.SYS of 52 lines, the caller's handle on line 36 as given.
std::string doorSys52(const char* handle) {
    std::string t = "COM1:\n38400\n8\n3\n38400\nY\nN\nN\nN\nJo Caller\nX\n\n\n\n10\n1\n"
                    "01/01/26\n600\n10\nGR\n24\n";
    for (int line = 22; line <= 35; ++line)
        t += std::to_string(line) + "\n";
    t += std::string(handle) + "\n";
    for (int line = 37; line <= 52; ++line)
        t += std::to_string(line) + "\n";
    return t;
}
const std::string kDoorSysWithHandle = doorSys52("jocaller"), kDoorSysBlankHandle = doorSys52(" ");

const DropCase kDropCases[] = {
    {"Door32Telnet",
     "2\r\n7\r\n38400\r\nMystic 1.12\r\n1\r\nSys Op\r\nsysop\r\n255\r\n42\r\n1\r\n1\r\n", "",
     DropLine::TelnetSocket, 7, "Sys Op", 42, true, "sysop", "1"},
    {"Door32LocalNoSocketNeeded", "0\n0\n0\nBBS\n1\nA B\nab\n10\n5\n1\n", "", DropLine::Local, -1,
     "A B", 5, true},
    {"Door32AvatarSpeaksAnsi", "2\n4\n0\nBBS\n1\nA B\nab\n10\n5\n2\n", "", DropLine::TelnetSocket,
     4, "A B", 5, true},
    {"Door32Ascii", "2\n4\n0\nBBS\n1\nA B\nab\n10\n5\n0\n", "", DropLine::TelnetSocket, 4, "A B", 5,
     false},
    {"Door32Serial", "1\nCOM1\n",
     "D: line 1: a serial line (1): only telnet (2) or local (0) here"},
    {"Door32UnknownComm", "7\n",
     "D: line 1: comm type '7' is none of 0 (local), 1 (serial), 2 (telnet)"},
    {"Door32NoSocketNumber", "2\nabc\n0\nBBS\n1\nA\nB\n1\n5\n1\n",
     "D: line 2: 'abc' is no socket handle"},
    {"Door32Short", "2\n4\n0\nBBS\n1\nA B\nab\n10\n", "D: line 9: missing (the minutes left)"},
    {"Door32BadMinutes", "2\n4\n0\nBBS\n1\nA\nB\n1\nlots\n1\n",
     "D: line 9: 'lots' is no number of minutes"},
    {"Door32BadEmulation", "2\n4\n0\nBBS\n1\nA\nB\n1\n5\n9\n",
     "D: line 10: emulation '9' is none of 0 to 4"},
    {"DoorSysLocal",
     "COM0:\n0\n8\n1\n0\nY\nN\nN\nN\nJo Sysop\nHome\n\n\n\n100\n1\n01/01/26\n3600\n60\nGR\n24\n",
     "", DropLine::Local, -1, "Jo Sysop", 60, true},
    {"DoorSysCallerOnTheStreams",
     "COM1:\n38400\n8\n1\n38400\nY\nN\nN\nN\nJo "
     "Caller\nX\n\n\n\n10\n1\n01/01/26\n600\n10\nNG\n24\n",
     "", DropLine::StandardStreams, -1, "Jo Caller", 10, false, "Jo Caller", "1"},
    {"DoorSysHandleOnLine36", kDoorSysWithHandle.c_str(), "", DropLine::StandardStreams, -1,
     "Jo Caller", 10, true, "jocaller", "3"},
    {"DoorSysBlankHandleGivesTheRealName", kDoorSysBlankHandle.c_str(), "",
     DropLine::StandardStreams, -1, "Jo Caller", 10, true, "Jo Caller", "3"},
    // A board of code page 437 writes its names in it; UTF-8 stays UTF-8.
    {"Door32NameInCodePage437", "0\n0\n0\nBBS\n1\nJ\x81rgen\nj\n10\n5\n1\n", "", DropLine::Local,
     -1, "J\xC3\xBCrgen", 5, true},
    {"Door32NameInUtf8", "0\n0\n0\nBBS\n1\nJ\xC3\xBCrgen\nj\n10\n5\n1\n", "", DropLine::Local, -1,
     "J\xC3\xBCrgen", 5, true},
    {"DoorSysNameInCodePage437",
     "COM0:\n0\n8\n1\n0\nY\nN\nN\nN\nJ\x81rgen\nHome\n\n\n\n100\n1\n01/01/26\n3600\n60\nGR\n24\n",
     "", DropLine::Local, -1, "J\xC3\xBCrgen", 60, true},
    {"DoorSysShort", "COM1:\n1\n2\n3\n4\n5\n6\n7\n8\nJo\n",
     "D: line 19: missing (the minutes left)"},
    {"DoorSysUnknownGraphics",
     "COM1:\n0\n8\n1\n0\nY\nN\nN\nN\nJo\nX\n\n\n\n10\n1\n01/01/26\n600\n10\nXX\n",
     "D: line 20: graphics mode 'XX' is none of GR, RIP, NG, 7E"},
    {"Empty", "", "D: line 1: missing: the file is empty"},
    {"Neither", "hello\n",
     "D: line 1: 'hello' begins neither DOOR32.SYS (a comm type) nor DOOR.SYS (COMn:)"},
};

class DropFiles : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropFiles, AreReadByTheirContent) {
    const DropCase& c = GetParam();
    const DropFileReading r = readDropFileText("D", c.text);
    if (*c.problem != '\0') {
        EXPECT_FALSE(r.file);
        EXPECT_EQ(r.problem, c.problem);
        return;
    }
    ASSERT_TRUE(r.file) << r.problem;
    EXPECT_EQ(r.file->line, c.line);
    EXPECT_EQ(r.file->socket, c.socket);
    EXPECT_EQ(r.file->userName, c.user);
    EXPECT_EQ(r.file->minutesLeft, c.minutesLeft);
    EXPECT_EQ(r.file->ansi, c.ansi);
    if (*c.alias != '\0') {
        EXPECT_EQ(r.file->alias, c.alias);
    }
    if (*c.node != '\0') {
        EXPECT_EQ(r.file->node, c.node);
    }
}

INSTANTIATE_TEST_SUITE_P(Door, DropFiles, ::testing::ValuesIn(kDropCases), NameFromDescription());

TEST(DropFile, IsFoundWhateverItsNamesCase) {
    TempDir dir;
    writeBytes(dir.path() / "door32.sys", Bytes{'0', '\n', '0', '\n'});
    const DropFileReading r = readDropFile("DOOR32.SYS");
    EXPECT_EQ(r.problem, "DOOR32.SYS: line 6: missing (the user's real name)"); // read, by content
    // The same search has to work for a name with a directory before it.
    const DropFileReading there = readDropFile((dir.path() / "DOOR32.SYS").string());
    EXPECT_NE(there.problem.find("line 6"), std::string::npos) << there.problem;
}

// --- the board's log

// Each line names when (local time with its offset), the node and the
// caller; a name from the drop file cannot break the line or fake a field.
TEST(BoardLog, ALineNamesTheLocalTimeTheNodeAndTheCaller) {
    const char* const saved = std::getenv("TZ");
    const std::string before = saved != nullptr ? saved : "";
    const struct {
        const char* zone;
        BoardLog log;
        const char* line;
    } cases[] = {
        {"UTC0",
         {true, "3", "Jo Caller"},
         "2027-01-04T23:41:07+00:00 node 3 \"Jo Caller\" quilmor: The line dropped"},
        {"XYZ-5:30",
         {true, "12", "jo"},
         "2027-01-05T05:11:07+05:30 node 12 \"jo\" quilmor: The line dropped"},
        {"XYZ+3", {true, "", ""}, "2027-01-04T20:41:07-03:00 quilmor: The line dropped"},
        {"UTC0",
         {true, "1\n2", "a\"b\\c\x1b[2J\xC3\xA9"},
         "2027-01-04T23:41:07+00:00 node \"1\\x0A2\" \"a\\x22b\\x5Cc\\x1B[2J\\xC3\\xA9\" "
         "quilmor: The line dropped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        setEnvironment("TZ", c.zone);
        ::tzset();
        EXPECT_EQ(boardLogLine(c.log, "The line dropped", 1799106067), c.line);
    }
    if (saved != nullptr)
        setEnvironment("TZ", before);
    else
        unsetEnvironment("TZ");
    ::tzset();
}

TEST(DropFile, AMissingFileIsNamed) {
    const DropFileReading r = readDropFile("/nonexistent/DOOR32.SYS");
    EXPECT_FALSE(r.file);
    // The reason is taken from strerror, as its wording differs between platforms.
    EXPECT_EQ(r.problem, std::string("/nonexistent/DOOR32.SYS: ") + std::strerror(ENOENT));
}

} // namespace
