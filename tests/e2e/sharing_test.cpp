// Two sysops on one file: two editors, or an editor and an import, each
// saving what it changed; nothing the other saved is lost without a trace.
#include "../record_fixtures.h"
#include "tmux_session.h"

#include <pwd.h>

namespace {

namespace fs = std::filesystem;

// Drives the real binary in tmux panes and compares the language file on disk with what should be
// left of it. The fixture writes a new file before every test; open() starts an editor on it,
// append() makes an unsaved edit, and the session's leave() and exitStatus() finish it. An editor
// that is to meet a change is opened before that change reaches the disk. One saver's exit is
// awaited before the next saves, which fixes who comes last.
const std::string kBinary = QUILMOR_BINARY;

class Sharing : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file = dir.path() / "PALVEK5.LNG";

    void SetUp() override { writeBytes(file, newFileBytes()); }

    std::unique_ptr<TmuxSession> open() {
        auto t = std::make_unique<TmuxSession>(dir.path(), shellQuote(kBinary) + " 5");
        EXPECT_TRUE(t->waitForText("Editing LNG-File:"));
        return t;
    }
    // Moves the bar down by downs, then adds text at the end of the entry.
    static void append(TmuxSession& t, int downs, const std::string& text) {
        for (int i = 0; i < downs; ++i)
            t.key("Down");
        t.keys({"Enter", "End"});
        t.type(text);
        t.key("Enter");
        EXPECT_TRUE(t.waitForText(text));
    }
    std::string textOnDisk(int entry) { return textOf(readBytes(file), entry); }
};

TEST_F(Sharing, TwoEditorsChangingDifferentEntriesKeepBoth) {
    auto a = open();
    auto b = open();
    append(*a, 0, "A"); // entry 1
    append(*b, 2, "B"); // entry 3
    ASSERT_TRUE(a->leave("y"));
    EXPECT_EQ(a->exitStatus(), 0);
    // By now entry 1 on disk is "[W]riteA" while b still shows "[W]rite"; b must write entry 3
    // without putting its old entry 1 back.
    ASSERT_TRUE(b->leave("y"));
    EXPECT_EQ(b->exitStatus(), 0);
    EXPECT_EQ(textOnDisk(1), "[W]riteA");
    EXPECT_EQ(textOnDisk(3), "[S]earch [Cursor Left/Right/Up/Down] [Q]uitB");
    EXPECT_EQ(b->line(1), ""); // nothing was overwritten
}

TEST_F(Sharing, TheSameEntryChangedTwiceNamesTheTextThatWasLost) {
    auto a = open();
    auto b = open();
    append(*a, 0, "A");
    append(*b, 0, "B");
    ASSERT_TRUE(a->leave("y"));
    EXPECT_EQ(a->exitStatus(), 0);
    ASSERT_TRUE(b->leave("y"));
    EXPECT_EQ(b->exitStatus(), 0);
    EXPECT_EQ(textOnDisk(1), "[W]riteB");
    // The pane's shell sleeps on after the program ends, so its last message can still be read.
    EXPECT_TRUE(b->waitForText("■ PALVEK5.LNG entry 1: replaced \"[W]riteA\" saved meanwhile"));
}

TEST_F(Sharing, DeletedMeanwhileIsWrittenAnewAndAForeignFileIsLeftAlone) {
    auto t = open();
    append(*t, 0, "A");
    fs::remove(file);
    ASSERT_TRUE(t->leave("y"));
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_EQ(textOnDisk(1), "[W]riteA");

    auto u = open();
    append(*u, 0, "B");
    // As long as a real language file, so the size alone does not give it away.
    const Bytes foreign(2000, 'x');
    writeBytes(file, foreign);
    ASSERT_TRUE(u->leave("y"));
    ASSERT_TRUE(
        u->waitForText("■ PALVEK5.LNG not saved: changed on disk: no longer a language file"));
    EXPECT_EQ(readBytes(file), foreign);
    // The refused save left the editor running, so the question comes a second time.
    ASSERT_TRUE(u->leave("n"));
    EXPECT_EQ(u->exitStatus(), 0);
}

TEST_F(Sharing, AnImportWhileTheEditorIsOpenKeepsItsEntries) {
    auto t = open();
    append(*t, 0, "A");
    const std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                           "msgctxt \"entry 7\"\nmsgid \"x\"\nmsgstr \"[N]ochmal\"\n";
    writeBytes(dir.path() / "de.po", Bytes(po.begin(), po.end()));
    int status = -1;
    output("cd " + shellQuote(dir.path().string()) + " && " + shellQuote(kBinary) +
               " --import 5 de.po 2>&1",
           &status);
    ASSERT_EQ(status, 0);
    // Checked before the editor saves, so the same check afterwards tells an entry kept from one
    // never imported.
    EXPECT_EQ(textOnDisk(7), "[N]ochmal");
    ASSERT_TRUE(t->leave("y"));
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_EQ(textOnDisk(1), "[W]riteA");
    EXPECT_EQ(textOnDisk(7), "[N]ochmal");
}

TEST_F(Sharing, ASaveWaitsForAnotherSaverAndABreakStillEndsIt) {
    if (output("command -v flock").empty()) GTEST_SKIP() << "flock (util-linux) is not installed";
    // Another process holds the lock on the file for a while, and is named.
    const std::string holder = "flock -o " + shellQuote(file.string()) + " sleep 30";
    // With -o sleep does not inherit the lock, so the flock process behind $! is the holder. Its
    // output goes to /dev/null because output() reads until the pipe closes, which would otherwise
    // take the 30 seconds.
    const std::string pid = output(holder + " >/dev/null 2>&1 & echo $!");
    ASSERT_FALSE(pid.empty());
    // The background flock may not have the lock yet; flock -n prints 1 once it does.
    ASSERT_TRUE(waitUntil([&] {
        return output("flock -n " + shellQuote(file.string()) + " true; echo $?") == "1\n";
    }));
    auto t = open();
    append(*t, 0, "A");
    ASSERT_TRUE(t->leave("y"));
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    // stoi stops at the newline echo left on pid.
    ASSERT_TRUE(t->waitForText("■ PALVEK5.LNG: process " + std::to_string(std::stoi(pid)) +
                               " (user " + me->pw_name + ") holds the lock; waiting ..."));
    t->key("C-c");
    EXPECT_EQ(t->exitStatus(), 255);
    EXPECT_EQ(readBytes(file), newFileBytes());
    output("pkill -P " + pid + "; kill " + pid);
}

} // namespace
