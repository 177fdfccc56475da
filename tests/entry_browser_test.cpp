#include "console/screen_slots.h"
#include "editor/editor_screen.h"
#include "editor/entry_browser.h"
#include "editor/entry_search.h"
#include "editor/line_editor.h"
#include "editor/row_notes.h"
#include "editor/save_dialog.h"
#include "langfile/language_file.h"
#include "temp_dir.h"
#include "test_support.h"

#include <sys/stat.h>

namespace {

using namespace keys;
namespace fs = std::filesystem;

const KeyEvent kNo = chr('n');

class Browser : public ConsoleTest {
  protected:
    TempDir dir;
    Session session;

    void SetUp() override {
        ConsoleTest::SetUp();
        AllowedChars.reset();
        for (int c = 32; c <= 223; ++c)
            AllowedChars.set(static_cast<std::size_t>(c));
        ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
        hideCursor();
        setEntryColours(false);
        drawEditorFrame();
    }

    // Runs the browser on the keys; the script must leave through the dialog.
    void browse(const std::vector<KeyEvent>& ks) {
        script(ks);
        browseEntries(session);
        EXPECT_TRUE(device.keys.empty()) << "keys left over";
    }

    // The frame shown before key k of the script was read.
    const ScreenFrame& before(std::size_t k) const { return device.frames.at(k); }

    static std::string listRow(const ScreenFrame& f, int r) {
        std::string s = frameRow(f, r + 4);
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    // The list row (1..18) whose first cell is in the highlight pair, or 0.
    static int barRow(const ScreenFrame& f) {
        for (int r = 1; r <= 18; ++r)
            if (cellAttr(f.cells, 1, r + 4) == 0x70) return r;
        return 0;
    }
    static int highlightedCells(const ScreenFrame& f, int r) {
        int n = 0;
        for (int x = 1; x <= 80; ++x)
            n += cellAttr(f.cells, x, r + 4) == 0x70;
        return n;
    }
    static std::string text(int entry) { return std::string(entries.currentText[entry].view()); }
    // The entries shown: the text of list row 1 and of list row 18.
    void expectView(const ScreenFrame& f, int top, int bar) {
        EXPECT_EQ(listRow(f, 1), text(top));
        EXPECT_EQ(listRow(f, 18), text(top + 17));
        EXPECT_EQ(barRow(f), bar);
    }
};

TEST_F(Browser, StartShowsEntriesOneToEighteenWithTheBarOnTheFirst) {
    browse({Esc, kNo});
    const ScreenFrame& f = before(0);
    for (int r = 1; r <= 18; ++r)
        EXPECT_EQ(listRow(f, r), text(r)) << r;
    EXPECT_EQ(barRow(f), 1);
    EXPECT_EQ(highlightedCells(f, 1), 7); // exactly "[W]rite"
    EXPECT_EQ(frameRow(f, 1, 1, 11), "eg: [W]rite");
    EXPECT_EQ(frameRow(f, 3, 1, 33), "Expect string with max. length 12");
    EXPECT_TRUE(cursorHidden(f.cursor));
}

TEST_F(Browser, EndsOfTheListChangeNothing) {
    browse({Up, End, Down, Esc, kNo});
    EXPECT_EQ(before(1).cells, before(0).cells); // Up on entry 1
    EXPECT_EQ(before(3).cells, before(2).cells); // Down on entry 61
    expectView(before(3), 44, 18);
}

TEST_F(Browser, DownOnTheLastRowScrollsByOne) {
    std::vector<KeyEvent> ks(17, Down);
    ks.insert(ks.end(), {Down, Esc, kNo});
    browse(ks);
    expectView(before(17), 1, 18);
    expectView(before(18), 2, 18);
    EXPECT_EQ(listRow(before(18), 18), text(19));
    EXPECT_EQ(frameRow(before(18), 3, 1, 33), "Expect string with max. length 11");
}

TEST_F(Browser, UpOnTheFirstRowScrollsBack) {
    std::vector<KeyEvent> ks(18, Down); // entries 2..19, bar on 19
    ks.insert(ks.end(), {PgUp, Up, Esc, kNo});
    browse(ks);
    expectView(before(19), 2, 1);
    expectView(before(20), 1, 1);
}

TEST_F(Browser, PageKeysOnlyMoveTheBarToTheEdgeRows) {
    browse({PgDn, PgDn, PgUp, PgUp, Esc, kNo});
    expectView(before(1), 1, 18);
    EXPECT_EQ(before(2).cells, before(1).cells);
    expectView(before(3), 1, 1);
    EXPECT_EQ(before(4).cells, before(3).cells);
}

TEST_F(Browser, PgDnFromTheMiddleOfTheLastPage) {
    std::vector<KeyEvent> ks{End};
    ks.insert(ks.end(), 11, Up); // entry 50 on list row 7
    ks.insert(ks.end(), {PgDn, Esc, kNo});
    browse(ks);
    expectView(before(12), 44, 7);
    expectView(before(13), 44, 18);
    EXPECT_EQ(frameRow(before(13), 3, 1, 33), "Expect string with max. length 10");
}

TEST_F(Browser, HomeAndEndRedrawTheWholeList) {
    browse({Down, Home, Home, End, Esc, kNo});
    expectView(before(2), 1, 1);
    EXPECT_EQ(before(3).cells, before(2).cells); // Home on entry 1
    expectView(before(4), 44, 18);
    EXPECT_EQ(frameRow(before(4), 1, 1, 12), "eg: ReadOnly");
}

TEST_F(Browser, EndClearsRowsLongerThanTheNewTexts) {
    entries.currentText[2].assign(std::string(70, 'z'));
    browse({End, Esc, kNo});
    // Entry 45's row 2 of the view: its text, then blanks to the edge.
    EXPECT_EQ(frameRow(before(1), 6), text(45) + std::string(80 - text(45).size(), ' '));
}

TEST_F(Browser, EmptiedTextGetsItsPreviousTextBack) {
    std::vector<KeyEvent> ks{Enter, Home};
    ks.insert(ks.end(), 7, Del);
    ks.insert(ks.end(), {Enter, Esc, kNo});
    browse(ks);
    EXPECT_EQ(text(1), "[W]rite");
    EXPECT_EQ(highlightedCells(before(10), 1), 7);
}

TEST_F(Browser, EditedTextIsShownUnderTheBar) {
    std::vector<KeyEvent> ks{Enter, Backspace, Backspace, Backspace, Backspace};
    for (KeyEvent k : typed("hreiben"))
        ks.push_back(k);
    ks.insert(ks.end(), {Enter, Esc, kNo});
    browse(ks);
    EXPECT_EQ(text(1), "[W]hreiben");
    const ScreenFrame& after = before(ks.size() - 2);
    EXPECT_EQ(listRow(after, 1), "[W]hreiben");
    EXPECT_EQ(highlightedCells(after, 1), 10);
    EXPECT_TRUE(cursorHidden(after.cursor));
}

// A hot key comes out in upper case once its edit ends, whether a key was
// typed and Enter kept it or the edit was left with Esc.
TEST_F(Browser, HotKeysAreUpperCasedWhenTheirEditEnds) {
    struct Case {
        std::uint8_t before;
        std::vector<KeyEvent> edit;
        std::uint8_t stored;
    };
    const auto typed = [](std::uint8_t c) {
        return std::vector<KeyEvent>{Backspace, chr(c), Enter};
    };
    const Case cases[] = {{'W', typed('x'), 'X'}, {'W', typed(148), 153}, {'W', typed(132), 142},
                          {'W', typed(129), 154}, {'W', typed('1'), '1'}, {'W', typed(130), 130},
                          {'w', {Esc}, 'W'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.stored));
        device = MemoryDevice{};
        entries.currentText[2].assign(std::string(1, static_cast<char>(c.before)));
        drawEditorFrame();
        std::vector<KeyEvent> ks = {Down, Enter};
        ks.insert(ks.end(), c.edit.begin(), c.edit.end());
        ks.insert(ks.end(), {Esc, kNo});
        browse(ks);
        EXPECT_EQ(entries.currentText[2].length, 1);
        EXPECT_EQ(entries.currentText[2].chars[0], c.stored);
        EXPECT_EQ(cellChar(device.shown.cells, 1, 6), c.stored); // and shown so
    }
}

TEST_F(Browser, EmptyTextShowsNoBar) {
    entries.currentText[1] = EntryText{};
    browse({Esc, kNo});
    EXPECT_EQ(barRow(before(0)), 0);
    EXPECT_EQ(highlightedCells(before(0), 1), 0);
}

TEST_F(Browser, KeysWithoutAHandlerChangeNothing) {
    browse({chr('q'), chr(9), ext(59), Ins, Del, Left, Right, Esc, kNo});
    for (std::size_t k = 1; k <= 7; ++k)
        EXPECT_EQ(before(k).cells, before(0).cells) << k;
}

// Letters of the code page come up in case, the three umlauts the mail
// program's own keyboard knows among them; every other byte stays.
TEST(Upcase, CharAndText) {
    const std::pair<int, int> cases[] = {
        {'a', 'A'}, {'m', 'M'}, {'z', 'Z'}, {132, 142}, {148, 153}, {129, 154}, // ä ö ü
        {'A', 'A'}, {'Z', 'Z'}, {'`', '`'}, {'{', '{'}, {'@', '@'}, {'[', '['},
        {130, 130}, {135, 135}, {142, 142}, {0, 0},     {255, 255}, {164, 164}, // é ç Ä ñ
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(upcaseChar(static_cast<std::uint8_t>(from)), to) << from;
    EXPECT_EQ(upcaseText(makeCounted<80>("ab\x84z1")).view(), "AB\x8EZ1");
}

// --- the save dialog

TEST_F(Browser, DialogBoxAndShadowInMagenta) {
    browse({Esc, kNo});
    const ScreenFrame& f = before(1);
    EXPECT_EQ(frameRow(f, 11, 26, 53), "\xD5" + std::string(25, '\xCD') + "\xB8 ");
    EXPECT_EQ(frameRow(f, 12, 26, 53), "\xB3  Save LNG-file ? (Y/n)  \xB3\xB0");
    EXPECT_EQ(frameRow(f, 13, 26, 53), "\xD4" + std::string(25, '\xCD') + "\xBE\xB0");
    EXPECT_EQ(frameRow(f, 14, 26, 53), "  " + std::string(26, '\xB0'));
    for (int y = 11; y <= 14; ++y)
        for (int x = (y == 14 ? 28 : 26); x <= (y == 11 ? 52 : 53); ++x)
            ASSERT_EQ(cellAttr(f.cells, x, y), 0x05) << x << "," << y;
    EXPECT_TRUE(cursorHidden(f.cursor));
}

TEST_F(Browser, EscInTheDialogGoesBackWithTheScreenAsItWas) {
    browse({Down, Down, Esc, Esc, Down, Esc, kNo});
    EXPECT_NE(before(3).cells, before(2).cells); // the box
    EXPECT_EQ(before(4).cells, before(2).cells); // gone, and nothing else changed
    EXPECT_EQ(barRow(before(4)), 3);
    EXPECT_EQ(barRow(before(5)), 4);
    EXPECT_FALSE(fs::exists("PALVEK5.LNG"));
    EXPECT_EQ(screenSlots[1].image, nullptr);
}

TEST_F(Browser, DialogAnswers) {
    struct Case {
        std::vector<KeyEvent> answer;
        bool saves;
    } cases[] = {
        {{chr('y')}, true},
        {{chr('Y')}, true},
        {{Enter}, true},
        {{ext(89)}, true}, // Shift+F6: its scan code 89 reads as "Y"
        {{chr('n')}, false},
        {{chr('N')}, false},
        {{ext(78)}, false},                                 // Alt+Keypad-plus
        {{chr('x'), Up, chr(0), chr('j'), chr('y')}, true}, // others ignored
    };
    for (const Case& c : cases) {
        fs::remove("PALVEK5.LNG");
        device.keys.clear();
        device.frames.clear();
        std::vector<KeyEvent> ks{Esc};
        ks.insert(ks.end(), c.answer.begin(), c.answer.end());
        browse(ks);
        EXPECT_EQ(fs::exists("PALVEK5.LNG"), c.saves) << int(c.answer[0].charCode);
        // The screen is put back before the browser ends.
        EXPECT_EQ(console.screen.cells, before(0).cells);
        EXPECT_EQ(device.beeps, 0);
    }
}

TEST_F(Browser, FailedSaveBeepsKeepsEditingAndSaysWhy) {
    entriesToRecord(); // a file holding the defaults
    std::vector<std::uint8_t> record(languageRecord.begin(), languageRecord.end());
    writeBytes("PALVEK5.LNG", record);
    ::chmod("PALVEK5.LNG", 0444);
    ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
    drawEditorFrame();
    browse({Esc, chr('y'), Down, Esc, kNo});
    EXPECT_EQ(device.beeps, 1);
    const std::string message = "\xFE PALVEK5.LNG not saved: Permission denied";
    const ScreenFrame& afterFailure = before(2);
    EXPECT_EQ(frameRow(afterFailure, 25, 1, static_cast<int>(message.size())), message);
    EXPECT_EQ(cellAttr(afterFailure.cells, 1, 25), 0x0C);
    EXPECT_EQ(cellChar(afterFailure.cells, 26, 12), ' '); // the box is gone
    EXPECT_EQ(barRow(afterFailure), 1);
    // The next key blanks the message and still acts.
    EXPECT_EQ(frameRow(before(3), 25), std::string(80, ' '));
    EXPECT_EQ(barRow(before(3)), 2);
}

// Another program saves entry 1 while this editor has it changed.
void anotherSavesEntry1() {
    LanguageRecord other = languageDocument.loaded.record;
    EntryText theirs;
    theirs.assign(std::string_view("[T]heirs"));
    writeField(other, 1, theirs);
    writeBytes("PALVEK5.LNG", std::vector<std::uint8_t>(other.begin(), other.end()));
}

// Said while the question shows, before anything is replaced: when the
// editor looks at the question, or when it comes at the save itself, which
// then writes nothing and asks again.
TEST_F(Browser, AnEntrySavedMeanwhileIsNamedBeforeItIsReplaced) {
    const std::string note =
        "\xFE entry 1 was saved meanwhile as \"[T]heirs\"; Y replaces it, Esc goes back";
    const struct {
        const char* when;
        int keysLeft;              // when the other saves: before Esc, or before the answer
        std::size_t noteBeforeKey; // the frame with the note on row 25
        int answers;               // the question comes once, or twice
    } cases[] = {{"before the question", 2, 4, 1}, {"at the save itself", 2, 5, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        applyDefaults();
        entriesToRecord();
        writeBytes("PALVEK5.LNG",
                   std::vector<std::uint8_t>(languageRecord.begin(), languageRecord.end()));
        device = MemoryDevice{};
        startConsole(memoryDevice(device));
        ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
        drawEditorFrame();
        device.act = anotherSavesEntry1;
        device.actWhenKeysLeft = c.keysLeft;
        // Keys 0 to 3 the edit and Esc, then the answers.
        std::vector<KeyEvent> ks = {Enter, chr('x'), Enter, Esc};
        ks.insert(ks.end(), static_cast<std::size_t>(c.answers), chr('y'));
        browse(ks);
        EXPECT_EQ(frameRow(before(c.noteBeforeKey), 25, 1, static_cast<int>(note.size())), note);
        EXPECT_EQ(cellChar(before(c.noteBeforeKey).cells, 26, 11), 213); // the box stands
        const std::vector<std::uint8_t> saved = readBytes("PALVEK5.LNG");
        LanguageRecord r{};
        std::copy(saved.begin(), saved.end(), r.begin());
        EXPECT_NE(recordText(r, 1).view().find('x'), std::string_view::npos);
    }
}

TEST_F(Browser, FailureLineIsCutToSeventyNineCharacters) {
    fs::create_directory("PALVEK5.LNG");
    ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
    // A directory that could not be held gives its reason, whatever its length.
    languageDocument = LanguageDocument{};
    languageDocument.loaded.reason = std::string(100, 'r');
    browse({Esc, Enter, Esc, kNo});
    EXPECT_EQ(frameRow(before(2), 25, 1, 79).size(), 79u);
    EXPECT_EQ(frameRow(before(2), 25, 73, 79), "rrrr..."); // cut, and marked so
    EXPECT_EQ(cellChar(before(2).cells, 80, 25), ' ');
    EXPECT_EQ(frameRow(before(2), 24, 1, 18), "Editing LNG-File: "); // nothing scrolled
}

} // namespace

namespace {

std::string trimmedRow(const ScreenFrame& f, int y) {
    std::string s = frameRow(f, y);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// A mistake that an edit brings in is named on row 25 at once, in the words
// of --check, until the next key; in the dialog again while it remains.
// A character that cannot be typed vanishes from the text as the line
// editor has it, and is named once the edit ends, until the next key.
TEST_F(Browser, ACharacterThatCannotBeTypedIsNamedAfterTheEdit) {
    struct Case {
        KeyEvent typed;
        std::string message;
    };
    const Case cases[] = {
        {chr(225), "\xFE \xE1 cannot be typed here; an --import can set it"}, // ß
        {KeyEvent{0, 0, 0x263A}, "\xFE \x01 cannot be typed here; an --import can set it"},
        {KeyEvent{0, 0, 0x20AC},
         "\xFE U+20AC has no place in code page 437: no language file can hold it"}, // €
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        device = MemoryDevice{};
        entries.currentText[1].assign("[W]rite");
        drawEditorFrame();
        const std::vector<KeyEvent> ks = {Enter, End,  c.typed, chr('!'), c.typed,
                                          Enter, Down, Esc,     kNo};
        browse(ks);
        EXPECT_EQ(text(1), "[W]rite!");
        EXPECT_EQ(trimmedRow(before(6), 25), c.message); // once, after the edit
        EXPECT_EQ(trimmedRow(before(7), 25), "");        // the next key blanks it
        EXPECT_EQ(trimmedRow(before(3), 25), "");        // not while typing
    }
}

TEST_F(Browser, ANewMistakeIsNamedWhenEnterKeepsTheText) {
    std::vector<KeyEvent> ks = {Enter, Home};
    for (int i = 0; i < 7; ++i)
        ks.push_back(Del);
    for (const KeyEvent& k : typed("[S]chreib"))
        ks.push_back(k);
    ks.insert(ks.end(), {Enter, Down, Esc, kNo});
    browse(ks);
    const std::size_t afterEnter = ks.size() - 3; // the frame before Down is read
    const std::string want = "\xFE entry 2: hot key \"W\" is not the bracketed letter [S] of entry "
                             "1 \"[S]chreib\"";
    EXPECT_EQ(trimmedRow(before(afterEnter), 25), want);
    EXPECT_EQ(cellAttr(before(afterEnter).cells, 1, 25), 0x0C);
    EXPECT_EQ(trimmedRow(before(afterEnter + 1), 25), "");   // the next key blanks it
    EXPECT_EQ(trimmedRow(before(afterEnter + 2), 25), want); // and the dialog says it again
}

TEST_F(Browser, MistakesTheFileAlreadyHadAreNeverShown) {
    // A file whose key 4 already disagrees with entry 3; what is typed
    // changes the text the finding quotes, quotation marks too.
    for (const char* more : {"!", "\"", " \"so\" it"}) {
        SCOPED_TRACE(more);
        entries.currentText[3].assign("[F]ind [Q]uit");
        ASSERT_TRUE(save());
        ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
        drawEditorFrame();
        device.frames.clear();
        std::vector<KeyEvent> ks = {Down, Down, Enter, End};
        for (const KeyEvent& k : typed(more))
            ks.push_back(k);
        ks.insert(ks.end(), {Enter, Esc, kNo});
        browse(ks);
        for (const ScreenFrame& f : device.frames)
            EXPECT_EQ(trimmedRow(f, 25).find("hot key"), std::string::npos) << trimmedRow(f, 25);
    }
}

TEST_F(Browser, TheHiddenCursorStandsOnTheBarAndOnTheQuestion) {
    browse({Down, Down, PgDn, PgUp, End, Up, Home, Esc, kNo});
    const int rows[] = {1, 2, 3, 18, 1, 18, 17, 1};
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(before(k).cursorX, 1);
        EXPECT_EQ(before(k).cursorY, 4 + rows[k]);
        EXPECT_TRUE(cursorHidden(before(k).cursor));
    }
    EXPECT_EQ(before(8).cursorY, 12); // in the dialog, on the question
    EXPECT_EQ(before(8).cursorX, 29);
}

} // namespace

namespace {

// The reader's mode: the same editor, with the lines a screen reader speaks.
class ReaderMode : public Browser {
  protected:
    void SetUp() override {
        Browser::SetUp();
        session.readerMode = true;
    }
};

TEST_F(ReaderMode, EveryBarMoveWritesTheEntrysNumberLimitAndTextOnRow3) {
    browse({ext(80), ext(80), ext(79), keys::Esc, kNo});
    EXPECT_EQ(trimmed(frameRow(before(0), 3)), "Entry 1 of 61, max. 12: [W]rite");
    EXPECT_EQ(trimmed(frameRow(before(1), 3)), "Entry 2 of 61, hot key for entry 1: W");
    EXPECT_EQ(trimmed(frameRow(before(2), 3)),
              "Entry 3 of 61, max. 65: [S]earch [Cursor Left/Right/Up/Down] [Q]uit");
    EXPECT_EQ(trimmed(frameRow(before(3), 3)), "Entry 61 of 61, max. 10: ReadOnly");
    // The hidden cursor on the entry line, which is all a move changes:
    // row 1 stays blank, the list rows keep their characters.
    for (std::size_t k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(before(k).cursorY, 3);
        EXPECT_EQ(before(k).cursorX, 1);
        EXPECT_EQ(frameRow(before(k), 1), std::string(80, ' '));
    }
    for (int y = 1; y <= 25; ++y) {
        if (y == 3) continue;
        EXPECT_EQ(frameRow(before(1), y), frameRow(before(2), y)) << y;
    }
    EXPECT_EQ(console.afterScreen, std::vector<std::string>{"left without saving"});
}

TEST_F(ReaderMode, TheSaveQuestionStandsAloneWithTheCursorBehindIt) {
    browse({keys::Esc, kNo});
    const ScreenFrame& f = before(1);
    for (int y = 11; y <= 14; ++y) {
        EXPECT_EQ(frameRow(f, y, 1, 25), std::string(25, ' ')) << y;
        EXPECT_EQ(frameRow(f, y, 55, 80), std::string(26, ' ')) << y;
    }
    // The question's line holds its words only, no frame or shadow.
    EXPECT_EQ(frameRow(f, 12),
              std::string(28, ' ') + "Save LNG-file ? (Y/n)" + std::string(31, ' '));
    EXPECT_EQ(f.cursorX, 50);
    EXPECT_EQ(f.cursorY, 12);
}

TEST_F(ReaderMode, EditingSaysTheModeTheLengthAndARefusedKey) {
    // Entry 2, a hot key: its field opens on its key, which X replaces.
    browse({ext(80), keys::Enter, chr('X'), chr('Y'), ext(82), keys::Backspace, chr('Z'),
            keys::Enter, keys::Esc, kNo});
    EXPECT_EQ(trimmed(frameRow(before(2), 25)), "Ovr 1 of 1");
    EXPECT_EQ(before(2).cursorX, 1);
    EXPECT_EQ(frameRow(before(3), 6, 1, 1), "X");
    EXPECT_EQ(trimmed(frameRow(before(3), 25)), "Ovr 1 of 1");
    EXPECT_EQ(trimmed(frameRow(before(4), 25)), "\xFE field full: Backspace, then the key");
    EXPECT_EQ(trimmed(frameRow(before(5), 25)), "Ins 1 of 1");
    EXPECT_EQ(trimmed(frameRow(before(6), 25)), "Ins 0 of 1");
    EXPECT_EQ(frameRow(before(6), 6, 1, 1), " "); // a blank, not the fill
    EXPECT_EQ(trimmed(frameRow(before(7), 25)), "Ins 1 of 1");
    // The edit over, row 25 names the mistake it brought in, not the field.
    EXPECT_EQ(frameRow(before(8), 25).rfind("\xFE entry 2: hot key \"Z\"", 0), 0u);
    EXPECT_EQ(entries.currentText[2].view(), "Z");
}

// One order for row 25, whatever order the notes come in.
TEST(Notes, TheFirstByTheOrderIsShownAndTheOthersCounted) {
    const struct {
        std::vector<RowNote> notes;
        std::string line;
        int colour;
    } cases[] = {
        {{}, "", 14},
        {{{NoteKind::Spelling, "spell"}, {NoteKind::Untypable, "typed"}}, "typed (and 1 more)", 14},
        {{{NoteKind::Spelling, "spell"},
          {NoteKind::NewMistake, "mistake", 3},
          {NoteKind::KeptWaiting, "kept"}},
         "mistake (and 4 more)",
         12},
        {{{NoteKind::Untypable, ""}, {NoteKind::LimitWarning, "time"}}, "time", 14},
        {{{NoteKind::NewMistake, "mistake"}, {NoteKind::SavedMeanwhile, "meanwhile", 2}},
         "meanwhile (and 2 more)",
         12},
    };
    for (const auto& c : cases) {
        const NotesLine got = notesLine(c.notes);
        EXPECT_EQ(got.line, c.line);
        if (!c.line.empty()) {
            EXPECT_EQ(got.colour, c.colour) << c.line;
        }
    }
}

TEST(Notes, ALongNoteIsShortenedByRuleNeverMidWord) {
    const struct {
        std::string line;
        std::string shown;
    } cases[] = {
        {"\xFE short note", "\xFE short note"},
        // The quoted text last, cut at a word, the rest of the note whole.
        {"\xFE entry 4: hot key S is not the bracketed letter [X] of entry 3 \"[X]earch [Cursor "
         "Left/Right/Up/Down] [Q]uit\"",
         "\xFE entry 4: hot key S is not the bracketed letter [X] of entry 3 \"[X]earch...\""},
        // No quotes: cut at the last blank that leaves room for the mark.
        {"\xFE " + std::string(30, 'a') + " " + std::string(30, 'b') + " " + std::string(30, 'c'),
         "\xFE " + std::string(30, 'a') + " " + std::string(30, 'b') + "..."},
        // How many more notes there are is kept, whatever is cut before it.
        {"\xFE entry 2: hot key \"X\" is not the bracketed letter [W] of entry 1 \"[W]rite it "
         "now\" (and 3 more)",
         "\xFE entry 2: hot key \"X\" is not the bracketed letter [W] of entry 1 (and 3 more)"},
    };
    for (const auto& c : cases) {
        const std::string shown = fittedToRow(c.line, 79);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), 79u);
    }
}

} // namespace

namespace {

// Row 25's notes add up: a mistake and a character that could not be typed,
// in one edit, are the first shown and the other counted.
TEST_F(Browser, NotesOfOneEditAddUp) {
    browse(
        {ext(80), keys::Enter, keys::Backspace, chr('X'), chr(225), keys::Enter, keys::Esc, kNo});
    const std::string row = frameRow(before(6), 25);
    EXPECT_EQ(row.rfind("\xFE entry 2: hot key \"X\"", 0), 0u) << row;
    EXPECT_NE(row.find("(and 1 more)"), std::string::npos) << row;
}

// A dropped character is counted beside a new mistake and a spelling note:
// three notes of one edit, the mistake shown, two more.
TEST_F(Browser, ADroppedCharacterIsCountedBesideMistakeAndSpelling) {
    session.spellingNote = [](const Session&, int, const EntryText&) {
        return std::string("\xFE \"Suche\" is not in xx");
    };
    std::vector<KeyEvent> ks;
    for (int i = 1; i < 34; ++i)
        ks.push_back(ext(80));
    // Entry 34 loses its trailing blank, and a ß is typed into it.
    for (const KeyEvent& k :
         {keys::Enter, ext(79), keys::Backspace, chr(225), keys::Enter, keys::Esc, kNo})
        ks.push_back(k);
    browse(ks);
    const std::string row = frameRow(before(ks.size() - 2), 25);
    EXPECT_EQ(row.rfind("\xFE entry 34: no blank at the end", 0), 0u) << row;
    EXPECT_NE(row.find("(and 2 more)"), std::string::npos) << row;
}

} // namespace

namespace {

const KeyEvent kCtrlX = chr(24), kCtrlF = chr(6);

// The same script from a fresh start: what it showed, and the texts after.
class FreshRuns : public Browser {
  protected:
    std::vector<ScreenFrame> run(const std::vector<KeyEvent>& ks) {
        device = MemoryDevice{};
        startConsole(memoryDevice(device));
        EXPECT_TRUE(loadLanguageFile(makeCounted<80>("5")));
        hideCursor();
        setEntryColours(false);
        drawEditorFrame();
        browse(ks);
        return device.frames;
    }
};

// Ctrl-X acts wherever Esc acts, in either mode: every frame the same.
TEST_F(FreshRuns, CtrlXActsAsEscWhereEscActs) {
    const std::vector<std::vector<KeyEvent>> scripts = {
        {Esc, Esc, Down, Esc, kNo},                                     // to the question and back
        {Enter, Backspace, chr('x'), Esc, Esc, kNo},                    // an edit cancelled
        {Down, Enter, Home, chr('x'), Esc, Down, Enter, Esc, Esc, kNo}, // a hot key's edit too
        {kCtrlF, chr('r'), Esc, Esc, kNo},                              // a search left
    };
    for (const bool reader : {false, true}) {
        session.readerMode = reader;
        for (const std::vector<KeyEvent>& withEsc : scripts) {
            std::vector<KeyEvent> withCtrlX = withEsc;
            for (KeyEvent& k : withCtrlX)
                if (k.charCode == 27) k = kCtrlX;
            const std::vector<ScreenFrame> esc = run(withEsc);
            std::vector<std::string> textsAfterEsc;
            for (int e = 1; e <= kEntryCount; ++e)
                textsAfterEsc.push_back(text(e));
            const std::vector<ScreenFrame> ctrlX = run(withCtrlX);
            ASSERT_EQ(esc.size(), ctrlX.size()) << reader;
            for (std::size_t k = 0; k < esc.size(); ++k) {
                EXPECT_EQ(esc[k].cells, ctrlX[k].cells) << reader << " frame " << k;
                EXPECT_EQ(esc[k].cursorY, ctrlX[k].cursorY) << reader << " frame " << k;
            }
            for (int e = 1; e <= kEntryCount; ++e)
                EXPECT_EQ(text(e), textsAfterEsc[e - 1]) << e;
            EXPECT_EQ(entries.currentText[1].view(), "[W]rite");
        }
    }
}

// The kept edits' offer at the start is declined by Ctrl-X as by Esc.
TEST_F(Browser, CtrlXDeclinesAQuestionOnRow25) {
    static int yes;
    session.openingOffer = [](Session&) { yes += askOnMessageRow("take in? (Y/n)") ? 1 : 0; };
    for (const KeyEvent answer : {kCtrlX, Esc, chr('y')}) {
        yes = 0;
        browse({answer, Esc, kNo});
        EXPECT_EQ(yes, answer.charCode == 'y' ? 1 : 0) << int(answer.charCode);
    }
}

// Every row of the list as a view from top shows it, and the bar's row.
void expectWholeView(const ScreenFrame& f, int top, int bar) {
    for (int r = 1; r <= 18; ++r) {
        const auto trim = [](std::string t) {
            while (!t.empty() && t.back() == ' ')
                t.pop_back();
            return t;
        };
        EXPECT_EQ(trim(frameRow(f, r + 4)),
                  trim(std::string(entries.currentText[top + r - 1].view())))
            << "list row " << r;
    }
    int highlighted = 0;
    for (int r = 1; r <= 18; ++r)
        if (cellAttr(f.cells, 1, r + 4) == 0x70) highlighted = r;
    EXPECT_EQ(highlighted, bar);
}

TEST_F(Browser, DigitsJumpToTheEntryAsMovesOfTheBarWouldShowIt) {
    const struct {
        std::vector<KeyEvent> keys;
        int top, bar;
        std::string row25;
    } cases[] = {
        {typed("12"), 1, 12, ""},
        {typed("40"), 23, 18, ""}, // below the view: at its last row
        {typed("61"), 44, 18, ""},
        {{End, chr('5'), Down}, 5, 2, ""},                     // above it: at its first; Down after
        {{chr('2'), chr('0'), chr('1'), chr('9')}, 3, 17, ""}, // 20, then 19 within the view
        {{chr('9'), Down, chr('0'), chr('3')}, 1, 3, ""},      // 9, Down to 10, then 03
        {typed("00"), 1, 1, "\xFE No entry 0: the entries are 1 to 61"},
        {typed("62"), 1, 1, "\xFE No entry 62: the entries are 1 to 61"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.top) + "/" + testing::PrintToString(c.bar));
        device = MemoryDevice{};
        startConsole(memoryDevice(device));
        drawEditorFrame();
        std::vector<KeyEvent> ks = c.keys;
        ks.insert(ks.end(), {Esc, kNo});
        browse(ks);
        const ScreenFrame& f = device.frames.at(device.frames.size() - 2); // before Esc
        expectWholeView(f, c.top, c.bar);
        EXPECT_EQ(trimmed(frameRow(f, 25)), c.row25);
        EXPECT_EQ(trimmed(frameRow(f, 3)),
                  trimmed(std::string(entries.hintText[c.top + c.bar - 1].view())));
    }
}

TEST_F(Browser, CtrlFFindsTheNextEntryThatHoldsATextAndWraps) {
    std::vector<KeyEvent> ks = {kCtrlF};
    for (const KeyEvent& k : typed("REPLY"))
        ks.push_back(k);
    ks.push_back(Enter);
    ks.insert(ks.end(), {kCtrlF, kCtrlF, kCtrlF, kCtrlF, Esc, kNo});
    browse(ks);
    // Each frame after a search: the entry under the bar and what row 25
    // says. "[R]eply" is found as "Reply" is.
    const int found[] = {15, 19, 26, 38, 15};
    for (std::size_t i = 0; i < std::size(found); ++i) {
        SCOPED_TRACE(i);
        const ScreenFrame& f = before(7 + i);
        EXPECT_EQ(trimmed(frameRow(f, 25)), "\xFE Entry " + std::to_string(found[i]) +
                                                " holds \"REPLY\"; Ctrl-F finds the next");
        EXPECT_EQ(trimmed(frameRow(f, 3)), trimmed(std::string(entries.hintText[found[i]].view())));
    }
    // While it was asked for: the question on row 25, the cursor behind it.
    EXPECT_EQ(frameRow(before(1), 25, 1, 8), "\xFE Find: ");
    EXPECT_EQ(before(1).cursorY, 25);
    EXPECT_EQ(before(1).cursorX, 9);
    EXPECT_EQ(before(3).cursorX, 11);
}

TEST_F(Browser, CtrlFLooksAtTheExampleAndTheHotKeyAndSaysWhenNothingHoldsIt) {
    EntryTexts reference = defaultTexts();
    reference[30].assign("Zebra");
    session.exampleTexts = &reference;
    entries.currentText[2].assign("Q"); // the hot key of entry 1, "[W]rite"
    const auto search = [](std::string_view text) {
        std::vector<KeyEvent> ks = {kCtrlF};
        for (const KeyEvent& k : typed(text))
            ks.push_back(k);
        ks.push_back(Enter);
        return ks;
    };
    // Ctrl-F right after a search goes on with its text; after another key
    // it asks again.
    std::vector<KeyEvent> ks = search("zeb"); // keys 0..4
    ks.push_back(Up);                         // 5
    for (const KeyEvent& k : search("xyzzy")) // 6..12
        ks.push_back(k);
    ks.push_back(End);                    // 13
    for (const KeyEvent& k : search("q")) // 14..16
        ks.push_back(k);
    ks.insert(ks.end(), {Esc, kNo});
    browse(ks);
    EXPECT_EQ(barRow(before(5)), 18); // entry 30 at the view's last row
    EXPECT_EQ(listRow(before(5), 18), text(30));
    EXPECT_EQ(trimmed(frameRow(before(13), 25)), "\xFE No entry holds \"xyzzy\"");
    EXPECT_EQ(barRow(before(13)), 17);
    EXPECT_EQ(listRow(before(13), 17), text(29));
    // From entry 61 the search goes on at entry 1, whose hot key is Q.
    EXPECT_EQ(barRow(before(17)), 1);
    EXPECT_EQ(listRow(before(17), 1), text(1));
}

// Where there is nothing further to find, Ctrl-F says so once and then
// asks for a text again, so that each press changes row 25 and is heard.
TEST_F(FreshRuns, CtrlFWithNothingFurtherToFindAsksAgain) {
    const struct {
        std::string text, row25;
        std::size_t saidAt; // the frame that says it; the next one asks
    } cases[] = {
        // "[B]ack" alone holds it: the second Ctrl-F finds it again.
        {"ack", "\xFE Only entry 11 holds \"ack\"", 6},
        {"xyz", "\xFE No entry holds \"xyz\"", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<KeyEvent> ks = {kCtrlF};
        for (const KeyEvent& k : typed(c.text))
            ks.push_back(k);
        ks.insert(ks.end(), {Enter, kCtrlF, kCtrlF, Esc, Esc, kNo}); // keys 4..9
        const std::vector<ScreenFrame> frames = run(ks);
        EXPECT_EQ(trimmed(frameRow(frames.at(c.saidAt), 25)), c.row25);
        EXPECT_EQ(frameRow(frames.at(c.saidAt + 1), 25, 1, 8), "\xFE Find: ");
    }
}

TEST(EntrySearch, CaseIsIgnoredUmlautsIncluded) {
    const struct {
        std::string haystack, needle;
        bool holds;
    } cases[] = {
        {"Posting Message.", "message", true},
        {"M\x84nner", "M\x8ENNER", true}, // ä, Ä
        {"Msg", "msgs", false},
        {"Msg", "", false},
        {"[S]top", "s]t", true},
        {"Date", "ate ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holdsIgnoringCase(c.haystack, c.needle), c.holds)
            << c.haystack << "/" << c.needle;
}

TEST(Notes, AOneWordQuotedTextIsKeptOrDroppedWhole) {
    const std::string line =
        "\xFE entry 12: hot key \"X\" is not the bracketed letter [B] of entry 11 \"[B]ackward\"";
    ASSERT_GT(line.size(), 79u);
    EXPECT_EQ(fittedToRow(line, 79),
              "\xFE entry 12: hot key \"X\" is not the bracketed letter [B] of entry 11");
    EXPECT_EQ(fittedToRow(line, 90), line);
    // Of several words, the first that fit stay, never part of one.
    EXPECT_EQ(fittedToRow("\xFE entry 3: a note about a text of the list that is long \"Searching "
                          "messages according to a criteria.\"",
                          79),
              "\xFE entry 3: a note about a text of the list that is long \"Searching "
              "messages...\"");
}

TEST(EntryLine, PartedAtAWord) {
    const struct {
        std::string line;
        std::size_t width;
        std::string first, rest;
    } cases[] = {
        {"short", 80, "short", ""},
        {"Entry 6 of 61, max. 58: Msg #  From   Subject", 40, "Entry 6 of 61, max. 58: Msg #  From",
         "Subject"},
        {"one two", 5, "one", "two"},
        {"abcdefgh ij", 5, "abcde", "fgh ij"}, // a word longer than the width: cut at it
    };
    for (const auto& c : cases) {
        const PartedLine p = partedAtWord(c.line, c.width);
        EXPECT_EQ(p.first, c.first) << c.line;
        EXPECT_EQ(p.rest, c.rest) << c.line;
    }
}

TEST_F(ReaderMode, TheEntryLineSaysTheExampleWhereItDiffersAndGoesOnAtAWordAheadOfANote) {
    EntryTexts reference = defaultTexts();
    reference[3].assign("[S]uchen [Cursor Links/Rechts/Hoch/Runter] [E]nde");
    session.exampleTexts = &reference;
    session.spellingNote = [](const Session&, int, const EntryText&) {
        return std::string("\xFE \"Searchx\" is not in xx");
    };
    const std::string whole = readerLine(session, 3);
    browse({Down, Down, Enter, chr('x'), Enter, Esc, kNo});
    EXPECT_EQ(whole, "Entry 3 of 61, max. 65: [S]earch [Cursor Left/Right/Up/Down] [Q]uit; eg: "
                     "[S]uchen [Cursor Links/Rechts/Hoch/Runter] [E]nde");
    const std::string row3 = trimmed(frameRow(before(2), 3));
    const std::string row25 = trimmed(frameRow(before(2), 25));
    EXPECT_EQ(row3 + " " + row25, whole);
    EXPECT_EQ(whole[row3.size()], ' '); // parted at a blank
    // After the edit, the rest of the line first, the note behind it.
    const std::string after = trimmed(frameRow(before(5), 25));
    EXPECT_EQ(after.rfind(partedAtWord(readerLine(session, 3), 80).rest + "  \xFE", 0), 0u)
        << after;
    EXPECT_NE(after.find("is not in xx"), std::string::npos) << after;
}

TEST_F(ReaderMode, TheQuestionSaysTheMistakesAgainAndGoingBackSaysTheBarsPlace) {
    // Entry 2's hot key changed into a mistake; Esc, Esc and then N.
    browse({Down, Enter, chr('Z'), Enter, Esc, Esc, Esc, kNo});
    const std::string note = trimmed(frameRow(before(4), 25));
    ASSERT_EQ(note.rfind("\xFE entry 2: hot key \"Z\"", 0), 0u) << note;
    // At the question the entry line gives way to the mistakes...
    EXPECT_EQ(trimmed(frameRow(before(5), 3)), fittedToRow(note, 80));
    // ...and comes back with the list, saying where the bar is.
    EXPECT_EQ(trimmed(frameRow(before(6), 3)), "Entry 2 of 61, hot key for entry 1: Z; eg: W");
    EXPECT_EQ(barRow(before(6)), 2);
}

} // namespace

namespace {

// What the kept edits' offer took in is named entry by entry, with what it
// said itself and the mistakes the texts brought back, in row 25's order.
TEST_F(Browser, ATakeInNamesEveryEntryItTookAndCountsWhatItBroughtBack) {
    static int offer;
    session.openingOffer = [](Session&) {
        if (offer == 0) {
            entries.currentText[1].assign("[W]ritten");
            showMessageRow("\xFE 1 kept edit taken in; the save question puts them on disk", 14);
        } else {
            entries.currentText[10].assign("Z"); // neither [N]ext's key
            entries.currentText[12].assign("X"); // nor [B]ack's
            if (offer == 2)
                showMessageRow("\xFE entry 11 was saved meanwhile as \"[B]ack\"; kept \"[Z]ur\" "
                               "stays kept (and 1 more)",
                               12);
        }
    };
    const struct {
        std::string start, end;
        int colour;
    } cases[] = {
        {"\xFE 1 kept edit taken in (entry 1); the save question puts them on disk", "disk", 14},
        {"\xFE 2 kept edits taken in (entries 10 and 12); entry 10: hot key", "(and 1 more)", 12},
        {"\xFE 2 kept edits taken in (entries 10 and 12); entry 11 was saved", "(and 3 more)", 12},
    };
    for (offer = 0; offer < 3; ++offer) {
        SCOPED_TRACE(offer);
        ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
        device = MemoryDevice{};
        startConsole(memoryDevice(device));
        drawEditorFrame();
        browse({Esc, kNo});
        const std::string row = trimmed(frameRow(before(0), 25));
        EXPECT_EQ(row.rfind(cases[offer].start, 0), 0u) << row;
        EXPECT_EQ(row.substr(row.size() - cases[offer].end.size()), cases[offer].end) << row;
        EXPECT_LE(row.size(), 79u);
        EXPECT_EQ(cellAttr(before(0).cells, 1, 25) & 0x0F, cases[offer].colour);
    }
}

} // namespace
