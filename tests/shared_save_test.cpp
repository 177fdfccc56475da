// Saving a file that others saved meanwhile: merged entry by entry, what
// truly collided named, never a change lost without a trace.
#include "interchange/git_driver.h"
#include "langfile/language_file.h"
#include "process_waits.h"
#include "record_fixtures.h"
#include "shell/save_words.h"
#include "test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Until another process holds the lock on the file at path (five seconds
// at the most).
bool waitUntilLocked(const char* path) {
    const int probe = ::open(path, O_RDONLY);
    const bool locked = waitUntil([&] {
        if (::flock(probe, LOCK_EX | LOCK_NB) != 0) return true;
        ::flock(probe, LOCK_UN);
        return false;
    });
    ::close(probe);
    return locked;
}

namespace fs = std::filesystem;

class SharedSave : public ConsoleTest {
  protected:
    TempDir dir;
    static bool load() { return loadLanguageFile(makeCounted<80>("5")); }
    static void edit(int entry, const char* text) { entries.currentText[entry].assign(text); }
    static std::string textOnDisk(int entry) { return textOf(readBytes("PALVEK5.LNG"), entry); }
};

TEST_F(SharedSave, ChangesOfBothSidesArriveAndTheTailComesFromDisk) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    ASSERT_TRUE(load());
    edit(1, "[S]chreiben");
    // Meanwhile another saves entry 3 and bytes no entry owns.
    Bytes theirs = newFileBytes();
    setField(theirs, 3, "[S]uchen [Q]uit");
    theirs[1500] = 0xAB;
    writeBytes("PALVEK5.LNG", theirs);
    ASSERT_TRUE(save());
    Bytes want = theirs;
    setField(want, 1, "[S]chreiben");
    EXPECT_EQ(readBytes("PALVEK5.LNG"), want);
    EXPECT_TRUE(lastSave.overwritten.empty());
    EXPECT_EQ(entries.currentText[3].view(), "[S]uchen [Q]uit");
    // The merged record is now what was loaded: the next save merges from it.
    EXPECT_EQ(Bytes(languageDocument.loaded.record.begin(), languageDocument.loaded.record.end()),
              want);
    edit(7, "[N]ochmal");
    ASSERT_TRUE(save());
    EXPECT_EQ(textOnDisk(3), "[S]uchen [Q]uit");
    EXPECT_EQ(textOnDisk(7), "[N]ochmal");
}

TEST_F(SharedSave, ACollisionKeepsThisTextAndNamesTheLostOne) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    ASSERT_TRUE(load());
    edit(1, "[W]rite!");
    edit(9, "[N]ext!");
    Bytes theirs = newFileBytes();
    setField(theirs, 1, "[S]chreiben");
    setField(theirs, 9, "[N]ext!"); // the same change on both sides is no collision
    writeBytes("PALVEK5.LNG", theirs);
    ASSERT_TRUE(save());
    EXPECT_EQ(textOnDisk(1), "[W]rite!");
    ASSERT_EQ(lastSave.overwritten.size(), 1u);
    EXPECT_EQ(lastSave.overwritten[0].entry, 1);
    EXPECT_EQ(lastSave.overwritten[0].lost.view(), "[S]chreiben");
}

TEST_F(SharedSave, DeletedMeanwhileIsWrittenAnew) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    ASSERT_TRUE(load());
    edit(1, "[S]chreiben");
    fs::remove("PALVEK5.LNG");
    ASSERT_TRUE(save());
    Bytes want = newFileBytes();
    setField(want, 1, "[S]chreiben");
    EXPECT_EQ(readBytes("PALVEK5.LNG"), want);
}

TEST_F(SharedSave, NewHereAndCreatedMeanwhileMergesWithTheDefaults) {
    ASSERT_TRUE(load()); // no file: the defaults
    edit(1, "[S]chreiben");
    Bytes theirs = randomTextsFile(4);
    writeBytes("PALVEK5.LNG", theirs);
    ASSERT_TRUE(save());
    Bytes want = theirs;
    setField(want, 1, "[S]chreiben");
    EXPECT_EQ(readBytes("PALVEK5.LNG"), want);
}

TEST_F(SharedSave, NoLongerALanguageFileFailsAndTouchesNothing) {
    Bytes shortFile = newFileBytes();
    shortFile.resize(100);
    Bytes foreign = newFileBytes();
    foreign[3] = 'X';
    for (const Bytes& now : {shortFile, foreign}) {
        writeBytes("PALVEK5.LNG", newFileBytes());
        ASSERT_TRUE(load());
        edit(1, "[S]chreiben");
        writeBytes("PALVEK5.LNG", now);
        EXPECT_FALSE(save());
        EXPECT_EQ(lastSave.reason, "changed on disk: no longer a language file");
        EXPECT_EQ(readBytes("PALVEK5.LNG"), now);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"PALVEK5.LNG"});
        EXPECT_EQ(entries.currentText[1].view(), "[S]chreiben"); // the editor goes on
    }
}

TEST_F(SharedSave, WaitsForAnotherSaverNamesItAndGivesUpAfterTheTimeout) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    ASSERT_TRUE(load());
    edit(1, "[S]chreiben");
    // Another open of the file holds the lock, as another process would;
    // the system names this process as its holder.
    const int other = ::open("PALVEK5.LNG", O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const std::string holderName =
        "process " + std::to_string(::getpid()) + " (user " + me->pw_name + ")";
    static int waits;
    static int holder;
    static std::string seen;
    waits = 0;
    holder = other;
    SaveWaiting waiting{[](const std::string&, int, const std::string& who) {
                            ++waits;
                            seen = who;
                        },
                        300};
    EXPECT_FALSE(save(waiting));
    EXPECT_EQ(whyNotSaved(lastSave), holderName + " holds the lock");
    EXPECT_EQ(seen, holderName);
    EXPECT_GE(waits, 2);
    EXPECT_EQ(readBytes("PALVEK5.LNG"), newFileBytes());
    // The other one finishes while this save waits: it goes on.
    waiting.wait = [](const std::string&, int, const std::string&) {
        if (++waits > 3) ::flock(holder, LOCK_UN);
    };
    waits = 0;
    EXPECT_TRUE(save(waiting));
    EXPECT_EQ(textOnDisk(1), "[S]chreiben");
    ::close(other);
}

// The system lists the process that took a lock, which may have handed it
// on and ended: here flock(1) takes it on the shell's descriptor and exits,
// and the shell holds it. Only a process that holds it now is named.
TEST_F(SharedSave, ALockWhoseTakerEndedNamesNoProcess) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    ASSERT_TRUE(load());
    edit(1, "[S]chreiben");
    // The shell holds it, as sleep, until this test lets it go.
    FILE* started = ::popen("sh -c 'exec 9<PALVEK5.LNG; flock -x 9; exec sleep 30' </dev/null "
                            ">/dev/null 2>&1 & echo $!",
                            "r");
    ASSERT_NE(started, nullptr);
    static int holder;
    holder = 0;
    ASSERT_EQ(std::fscanf(started, "%d", &holder), 1);
    ::pclose(started);
    ASSERT_TRUE(waitUntilLocked("PALVEK5.LNG"));
    EXPECT_FALSE(save({nullptr, 100}));
    EXPECT_EQ(whyNotSaved(lastSave), "another process is saving the file");
    // The holder ends while the save waits.
    SaveWaiting waiting{[](const std::string&, int, const std::string&) {
                            if (holder <= 0) return;
                            ::kill(holder, SIGTERM);
                            waitUntilGone({holder});
                            holder = 0;
                        },
                        5000};
    EXPECT_TRUE(save(waiting)) << lastSave.reason;
    if (holder > 0) ::kill(holder, SIGKILL);
}

// git's merge driver writes ours as every writer does: it waits for the
// lock, and merges with what the holder wrote meanwhile.
TEST_F(SharedSave, AMergeWaitsForTheLockAndKeepsWhatWasSavedMeanwhile) {
    const Bytes base = newFileBytes();
    Bytes theirs = base;
    setField(theirs, 3, "[S]uchen");
    writeBytes("base.lng", base);
    writeBytes("ours.lng", base);
    writeBytes("theirs.lng", theirs);
    // Another writer holds the lock on ours, and changes entry 1 in it
    // before letting go.
    Bytes changed = base;
    setField(changed, 1, "[S]chreiben");
    writeBytes("changed.lng", changed);
    ASSERT_EQ(std::system("sh -c 'exec 9<ours.lng; flock -x 9; sleep 0.5; "
                          "dd if=changed.lng of=ours.lng conv=notrunc status=none' </dev/null "
                          ">/dev/null 2>&1 &"),
              0);
    ASSERT_TRUE(waitUntilLocked("ours.lng"));
    const MergeOutcome m = mergeLanguageFiles("base.lng", "ours.lng", "theirs.lng");
    ASSERT_TRUE(m.ok) << m.problem;
    const Bytes now = readBytes("ours.lng");
    EXPECT_EQ(textOf(now, 1), "[S]chreiben");
    EXPECT_EQ(textOf(now, 3), "[S]uchen");
}

TEST_F(SharedSave, ALockHolderThatReplacesTheFileIsWaitedForAndMergedWith) {
    // The lock is on the file: one taken on a file that the holder then
    // replaced is taken anew on the file now under the name.
    writeBytes("PALVEK5.LNG", newFileBytes());
    ASSERT_TRUE(load());
    edit(1, "[S]chreiben");
    Bytes theirs = newFileBytes();
    setField(theirs, 3, "[S]uchen");
    writeBytes("PALVEK5.LNG", theirs);
    const int other = ::open("PALVEK5.LNG", O_RDONLY);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    static int held;
    held = other;
    SaveWaiting waiting{[](const std::string&, int waited, const std::string&) {
                            if (waited >= 60 && held >= 0) {
                                // The other saver replaces the file and lets go.
                                Bytes again = readBytes("PALVEK5.LNG");
                                setField(again, 7, "[N]och");
                                writeBytes(".other", again);
                                ::rename(".other", "PALVEK5.LNG");
                                ::close(held);
                                held = -1;
                            }
                        },
                        5000};
    ASSERT_TRUE(save(waiting)) << lastSave.reason;
    EXPECT_EQ(textOnDisk(1), "[S]chreiben");
    EXPECT_EQ(textOnDisk(3), "[S]uchen");
    EXPECT_EQ(textOnDisk(7), "[N]och");
}

TEST_F(SharedSave, LeftoverTemporaryFilesOfASaveAreRemoved) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    // Only our own: rsync's temporaries (".NAME.XXXXXX") are left alone.
    for (const char* name : {".PALVEK5.LNG.quilmor-a1B2c3", ".PALVEK5.LNG.quilmor-toolong",
                             ".PALVEK6.LNG.quilmor-a1B2c3", ".PALVEK5.LNG.a1B2c3",
                             "PALVEK5.LNG.quilmor-a1B2c3", ".PALVEK5.LNG.quilmor-linked"})
        writeBytes(name, {1, 2, 3});
    fs::create_directory(".PALVEK5.LNG.quilmor-dirABC");
    // One with a second name is not a leftover of ours.
    fs::create_hard_link(".PALVEK5.LNG.quilmor-linked", "kept");
    // Only what is over a minute old: a save running now may own the rest.
    for (const auto& e : fs::directory_iterator(".")) {
        const timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
        ::utimensat(AT_FDCWD, e.path().c_str(), old, AT_SYMLINK_NOFOLLOW);
    }
    writeBytes(".PALVEK5.LNG.quilmor-young1", {1});
    ASSERT_TRUE(load());
    ASSERT_TRUE(save());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{
                               ".PALVEK5.LNG.a1B2c3", ".PALVEK5.LNG.quilmor-dirABC",
                               ".PALVEK5.LNG.quilmor-linked", ".PALVEK5.LNG.quilmor-toolong",
                               ".PALVEK5.LNG.quilmor-young1", ".PALVEK6.LNG.quilmor-a1B2c3",
                               "PALVEK5.LNG", "PALVEK5.LNG.quilmor-a1B2c3", "kept"}));
}

} // namespace
