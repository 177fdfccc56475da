// A sysop at work: the editor in tmux, typed at key by key.
#include "../temp_dir.h"
#include "tmux_session.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string kBinary = QUILMOR_BINARY;
const std::string kStatus =
    "Editing LNG-File: PALVEK5.LNG          QUILMOR 1.0 - language editor for PALVEK";

class Editor : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file = dir.path() / "PALVEK5.LNG";

    std::unique_ptr<TmuxSession> open(const std::string& prefix = "") {
        auto t = std::make_unique<TmuxSession>(dir.path(), prefix + shellQuote(kBinary) + " 5");
        EXPECT_TRUE(t->waitForText("Editing LNG-File:"));
        return t;
    }
    // The bytes of entry 1's field in the saved file: length and text.
    std::string field(int offset, int width) {
        const Bytes b = readBytes(file);
        if (b.size() != 2000) return "size " + std::to_string(b.size());
        return std::string(b.begin() + offset, b.begin() + offset + width);
    }
};

TEST_F(Editor, ScrollsThroughAllEntries) {
    auto t = open();
    for (int i = 0; i < 60; ++i)
        t->key("Down");
    ASSERT_TRUE(t->waitForText("eg: ReadOnly"));
    EXPECT_EQ(t->line(22), "ReadOnly");
    EXPECT_EQ(t->line(5), "QBBS-MsgBase not found or incomplete !"); // entry 44
    EXPECT_EQ(t->line(3), "Expect string with max. length 10");
    for (int i = 0; i < 60; ++i)
        t->key("Up");
    ASSERT_TRUE(t->waitForText("eg: [W]rite"));
    EXPECT_EQ(t->line(5), "[W]rite");
    EXPECT_EQ(t->line(22), "S");
    t->keys({"End"});
    ASSERT_TRUE(t->waitForText("eg: ReadOnly"));
    t->keys({"PgUp"});
    ASSERT_TRUE(t->waitForText("eg: QBBS-MsgBase"));
    t->keys({"Home"});
    ASSERT_TRUE(t->waitForText("eg: [W]rite"));
    ASSERT_TRUE(t->leave("n"));
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Editor, EditsTextsAndHotKeysAndSavesThem) {
    auto t = open();
    // Entry 1: "[W]rite" to "[S]chreibä".
    t->keys({"Enter", "Home", "Right", "S", "End", "BSpace", "BSpace", "BSpace", "BSpace"});
    t->type("chreibä");
    ASSERT_TRUE(t->waitForText("[S]chreibä▓▓"));
    const Cursor editing = t->cursor();
    EXPECT_TRUE(editing.visible);
    EXPECT_EQ(editing.x, 10);
    EXPECT_EQ(editing.y, 4);
    t->key("Enter");
    ASSERT_TRUE(t->waitFor([&] { return t->line(5) == "[S]chreibä"; }));
    EXPECT_FALSE(t->cursor().visible);
    // Entry 2: the hot key, typed in lower case.
    t->keys({"Down", "Enter", "BSpace", "x", "Enter"});
    ASSERT_TRUE(t->waitFor([&] { return t->line(6) == "X"; }));
    // Entry 4: a hot key typed as "ö".
    t->keys({"Down", "Down", "Enter", "Left"});
    t->type("ö");
    t->key("Enter");
    ASSERT_TRUE(t->waitFor([&] { return t->line(8) == "Ö"; }));
    ASSERT_TRUE(t->leave("y"));
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_EQ(field(6, 11), "\x0A[S]chreib\x84");
    EXPECT_EQ(field(19, 1), "X");
    EXPECT_EQ(field(86, 1), "\x99");
    // The screen is cleared and the cursor shows at the top left.
    for (int y = 1; y <= 24; ++y)
        EXPECT_EQ(t->line(y), "") << y;
    const Cursor end = t->cursor();
    EXPECT_TRUE(end.visible);
    EXPECT_EQ(end.x, 0);
    EXPECT_EQ(end.y, 0);
}

TEST_F(Editor, EscInTheFieldBringsBackTheText) {
    auto t = open();
    t->keys({"Enter", "BSpace", "BSpace"});
    t->type("xyz");
    ASSERT_TRUE(t->waitForText("[W]rixyz"));
    t->key("Escape");
    ASSERT_TRUE(t->waitFor([&] { return t->line(5) == "[W]rite"; }));
    EXPECT_FALSE(t->cursor().visible);
    ASSERT_TRUE(t->leave("Enter"));
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_EQ(field(6, 8), "\x07[W]rite");
}

TEST_F(Editor, DialogEscGoesBackAndNLeavesWithoutSaving) {
    auto t = open();
    t->key("Down");
    ASSERT_TRUE(t->waitForText("eg: W"));
    ASSERT_TRUE(t->leave("Escape"));
    ASSERT_TRUE(t->waitFor([&] { return t->line(13) == "[N]ext"; })); // the box is gone
    t->key("Down");
    ASSERT_TRUE(t->waitForText("eg: [S]earch"));
    ASSERT_TRUE(t->leave("N"));
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(Editor, DialogBoxInMagentaOverTheList) {
    auto t = open();
    t->key("Escape");
    ASSERT_TRUE(t->waitForText("Save LNG-file ? (Y/n)"));
    EXPECT_EQ(t->line(11).substr(0, 25), "[A]gain" + std::string(18, ' '));
    TerminalModel m = t->colours();
    EXPECT_EQ(m.at(26, 11).glyph, U'╒');
    EXPECT_EQ(m.at(53, 12).glyph, U'░');
    EXPECT_EQ(m.at(28, 14).glyph, U'░');
    EXPECT_EQ(m.at(26, 12).attr & 0x7F, 0x05);
    EXPECT_EQ(m.at(53, 14).attr & 0x7F, 0x05);
    t->key("y");
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_EQ(readBytes(file).size(), 2000u);
}

TEST_F(Editor, FailedSaveKeepsTheEditorOpenAndSaysWhy) {
    if (::geteuid() != 0 || output("command -v setpriv").empty())
        GTEST_SKIP() << "needs root and setpriv to run as another user";
    // A read-only file, and an unprivileged user who cannot override that.
    writeBytes(file, [] {
        Bytes b(2000, 0);
        const char sig[] = "\x05PALV4\x04Test";
        std::copy(sig, sig + 11, b.begin());
        return b;
    }());
    ::chmod(file.c_str(), 0444);
    ::chmod(dir.path().c_str(), 0777);
    // The program where that user may run it (and the script that starts it
    // through an emulator, which finds it beside itself).
    fs::copy_file(QUILMOR_PROGRAM, dir.path() / fs::path(QUILMOR_PROGRAM).filename());
    if (kBinary != QUILMOR_PROGRAM)
        fs::copy_file(kBinary, dir.path() / fs::path(kBinary).filename());
    auto t = std::make_unique<TmuxSession>(dir.path(),
                                           "setpriv --reuid=65534 --regid=65534 --clear-groups ./" +
                                               fs::path(kBinary).filename().string() + " 5");
    ASSERT_TRUE(t->waitForText("Editing LNG-File:"));
    EXPECT_EQ(t->line(5), "Test"); // its own texts, not the defaults
    t->keys({"Enter", "End", "x", "Enter"});
    ASSERT_TRUE(t->leave("y"));
    ASSERT_TRUE(t->waitForText("■ PALVEK5.LNG not saved: Permission denied"));
    EXPECT_EQ(t->line(5), "Testx"); // the edit is still there, the box is gone
    EXPECT_EQ(t->line(12), "");
    t->key("Down");
    ASSERT_TRUE(t->waitFor([&] { return t->line(25).empty(); }));
    EXPECT_EQ(t->line(1), "eg: W");
    ASSERT_TRUE(t->leave("n"));
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_EQ(readBytes(file)[6], 4); // untouched
}

TEST_F(Editor, OnTwentyFourRowsTheFailureLineStandsInTheStatusRow) {
    fs::create_directory(file); // a save can never replace a directory
    auto t = std::make_unique<TmuxSession>(dir.path(), shellQuote(kBinary) + " 5", 80, 24);
    // The note that the file cannot be read stands over the status row.
    ASSERT_TRUE(t->waitForText("PALVEK5.LNG: Is a directory; the built-in texts are shown"));
    ASSERT_TRUE(t->leave("y"));
    ASSERT_TRUE(t->waitForText("■ PALVEK5.LNG not saved: Is a directory"));
    EXPECT_EQ(t->line(24), "■ PALVEK5.LNG not saved: Is a directory");
    t->key("Down");
    ASSERT_TRUE(t->waitFor([&] { return t->line(24) == kStatus; }));
    ASSERT_TRUE(t->leave("n"));
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_TRUE(fs::is_directory(file));
}

} // namespace

namespace {

TEST_F(Editor, AnotherLanguageFileGivesTheExamples) {
    Bytes german(2000, 0);
    {
        // The built-in file with entry 1 in German and a control glyph in entry 3.
        TmuxSession make(dir.path(), shellQuote(kBinary) + " 7");
        ASSERT_TRUE(make.waitForText("Editing LNG-File:"));
        make.keys({"Enter", "Home"});
        for (int i = 0; i < 7; ++i)
            make.key("DC");
        make.type("[S]chreiben");
        make.key("Enter");
        ASSERT_TRUE(make.waitForText("[S]chreiben"));
        ASSERT_TRUE(make.leave("y"));
        ASSERT_EQ(make.exitStatus(), 0);
    }
    auto t = std::make_unique<TmuxSession>(dir.path(), shellQuote(kBinary) + " --reference 7 5");
    ASSERT_TRUE(t->waitForText("Editing LNG-File: PALVEK5.LNG"));
    EXPECT_EQ(t->line(1), "eg: [S]chreiben");
    EXPECT_EQ(t->line(5), "[W]rite"); // the file edited is still 5's
    t->key("Down");
    ASSERT_TRUE(t->waitFor([&] { return t->line(1) == "eg: W"; }));
    t->key("Down");
    ASSERT_TRUE(t->waitForText("eg: [S]earch [Cursor Left/Right/Up/Down] [Q]uit"));
    ASSERT_TRUE(t->leave("n"));
    EXPECT_EQ(t->exitStatus(), 0);
}

TEST_F(Editor, AReferenceThatCannotBeReadStopsBeforeTheScreen) {
    writeBytes(dir.path() / "PALVEK8.LNG", Bytes(100, 0));
    struct Case {
        const char* m;
        std::string message;
    } cases[] = {
        {"7", "quilmor: PALVEK7.LNG: No such file or directory"},
        {"8", "quilmor: PALVEK8.LNG: Read error !"},
        {"x", "quilmor: x: No such file or directory"}, // a path, as M may be
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        int status = -1;
        const std::string out =
            output("cd " + shellQuote(dir.path().string()) + " && " + shellQuote(kBinary) +
                       " --reference " + c.m + " 5 2>&1 </dev/null",
                   &status);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(out, c.message + "\n");
    }
    EXPECT_FALSE(fs::exists(file));
}

// With a dictionary, a word that it does not know in the text just kept is
// named on row 25, as a new mistake is; the hot key's brackets join their
// word.
TEST_F(Editor, ASpellingDictionaryNamesAMisspeltWordOfTheEntryJustEdited) {
    auto t = std::make_unique<TmuxSession>(dir.path(), shellQuote(kBinary) + " --spell de_DE 5");
    ASSERT_TRUE(t->waitForText("Editing LNG-File:"));
    t->keys({"Enter", "Home"});
    for (int i = 0; i < 7; ++i)
        t->key("DC");
    t->type("[W]eitre"); // the key W still matches: the spelling is the one mistake
    t->key("Enter");
    ASSERT_TRUE(t->waitForText("■ entry 1: \"Weitre\" is not in de_DE ("));
    t->key("Down");
    ASSERT_TRUE(t->waitFor([&] { return t->lines().back().empty(); }));
    ASSERT_TRUE(t->leave("n"));
    EXPECT_EQ(t->exitStatus(), 0);
    // A dictionary that is not there stops before the screen.
    int status = -1;
    const std::string out = output("cd " + shellQuote(dir.path().string()) + " && " +
                                       shellQuote(kBinary) + " --spell xx_YY 5 2>&1 </dev/null",
                                   &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "quilmor: no dictionary xx_YY (/usr/share/hunspell/xx_YY.dic and .aff); "
                   "Debian: apt-get install hunspell-xx-yy\n");
}

// Screen readers follow the cursor: hidden, it stands on the bar's row.
TEST_F(Editor, TheHiddenCursorFollowsTheBar) {
    auto t = open();
    struct Step {
        const char* key;
        const char* example; // row 1 once the key has acted
        int row;             // 1-based screen row of the bar
    } steps[] = {
        {"Down", "eg: W", 6},     {"PgDn", "eg: S", 22},       {"Down", "eg: Reply", 22},
        {"PgUp", "eg: W", 5},     {"End", "eg: ReadOnly", 22}, {"Home", "eg: [W]rite", 5},
        {"Up", "eg: [W]rite", 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        t->key(s.key);
        ASSERT_TRUE(t->waitFor([&] { return t->line(1).rfind(s.example, 0) == 0; })) << t->line(1);
        ASSERT_TRUE(t->waitFor([&] { return t->cursor().y == s.row - 1; }));
        const Cursor c = t->cursor();
        EXPECT_EQ(c.x, 0);
        EXPECT_FALSE(c.visible);
    }
    t->key("Escape");
    ASSERT_TRUE(t->waitForText("Save LNG-file ? (Y/n)"));
    ASSERT_TRUE(t->waitFor([&] { return t->cursor().y == 11; }));
    EXPECT_EQ(t->cursor().x, 28);
    t->key("n");
    EXPECT_EQ(t->exitStatus(), 0);
}

} // namespace
