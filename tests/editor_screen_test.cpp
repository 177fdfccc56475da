/*
 * Checks the editor's fixed screen parts by drawing into the test console and reading back
 * characters and attributes cell by cell. The fixture puts the default texts in place before each
 * test. Tests then change the shared globals, such as the file name or one entry's text, and call
 * the drawing functions on them. The last test exercises the padding helper alone, without
 * drawing.
 */
#include "editor/editor_screen.h"
#include "langfile/catalogue.h"
#include "langfile/language_file.h"
#include "test_support.h"

namespace {

class EditorScreen : public ConsoleTest {
  protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        buildCatalogue();
        applyDefaults();
    }
    // Every cell x1..x2 of row y has attribute a.
    static void expectAttr(int y, int x1, int x2, std::uint8_t a) {
        // A wrong cell ends only this helper, so the calling test still runs its later checks.
        for (int x = x1; x <= x2; ++x)
            ASSERT_EQ(attr(x, y), a) << "column " << x << " row " << y;
    }
};

TEST_F(EditorScreen, FrameRowsAndStatusLine) {
    languageFileName.assign("PALVEK5.LNG");
    setEntryColours(false);
    drawEditorFrame();
    for (int y : {2, 23}) {
        EXPECT_EQ(row(y, 1, 79), std::string(79, '\xC4'));
        expectAttr(y, 1, 79, 0x0F);
        EXPECT_EQ(ch(80, y), ' ');
        expectAttr(y, 80, 80, 0x07);
    }
    EXPECT_EQ(row(4, 1, 79), std::string(79, '\xCD'));
    expectAttr(4, 1, 79, 0x0F);
    // The 18-character label and the name padded to 13 end at column 31; eight blanks follow, and
    // the title starts at column 40.
    EXPECT_EQ(row(24), "Editing LNG-File: PALVEK5.LNG          "
                       "QUILMOR 1.0 - language editor for PALVEK ");
    expectAttr(24, 1, 18, 0x03);
    expectAttr(24, 19, 31, 0x02);
    expectAttr(24, 32, 39, 0x07);
    expectAttr(24, 40, 79, 0x03);
    for (int y : {1, 3, 25})
        EXPECT_EQ(row(y), std::string(80, ' '));
    for (int y = 5; y <= 22; ++y)
        EXPECT_EQ(row(y), std::string(80, ' '));
    EXPECT_EQ(console.textAttr, 0x0F);
}

TEST_F(EditorScreen, TwoDigitNameLeavesOneBlank) {
    languageFileName.assign("PALVEK05.LNG");
    drawEditorFrame();
    EXPECT_EQ(row(24, 19, 31), "PALVEK05.LNG ");
    // Drawing pads the global name in place: 12 characters become 13.
    EXPECT_EQ(languageFileName.length, 13);
}

TEST_F(EditorScreen, HeaderRowsDescribeTheEntry) {
    setEntryColours(false);
    drawEntryHeader(Session{}, 20);
    EXPECT_EQ(trimmed(row(1)), "eg: Msg");
    EXPECT_EQ(trimmed(row(3)), "Expect string with max. length 6");
    expectAttr(1, 1, 7, 0x04);
    expectAttr(1, 8, 80, 0x07);
    expectAttr(3, 1, 32, 0x0C);
    // The blanks behind the hint carry 0x04, unlike row 1's, which carry 0x07.
    expectAttr(3, 33, 80, 0x04);
    EXPECT_EQ(console.textAttr, 0x07);
}

TEST_F(EditorScreen, HeaderOverwritesTheLongerTextBeforeAndKeepsTheFrame) {
    drawEditorFrame();
    setEntryColours(false);
    drawEntryHeader(Session{}, 28); // the longest default, 70 characters
    // "eg: W" must blank what remains of the 74 columns drawn before, without touching rows 2 and
    // 4.
    drawEntryHeader(Session{}, 2);
    EXPECT_EQ(trimmed(row(1)), "eg: W");
    EXPECT_EQ(trimmed(row(3)), "Expect Hot-Key for string above.");
    EXPECT_EQ(row(2, 1, 79), std::string(79, '\xC4'));
    EXPECT_EQ(row(4, 1, 79), std::string(79, '\xCD'));
}

TEST_F(EditorScreen, EmptyDefaultShowsEgAlone) {
    entries.defaultText[7] = EntryText{};
    setEntryColours(false);
    drawEntryHeader(Session{}, 7);
    EXPECT_EQ(row(1), "eg: " + std::string(76, ' '));
    expectAttr(1, 1, 4, 0x04);
}

TEST_F(EditorScreen, PadRight) {
    struct Case {
        const char* text;
        std::uint8_t length;
        const char* result;
    } cases[] = {{"PALVEK5.LNG", 13, "PALVEK5.LNG.."},
                 {"", 13, "............."},
                 {"PALVEK05.LNGX", 13, "PALVEK05.LNGX"},
                 {"ab", 1, "ab"}};
    for (const Case& c : cases) {
        CountedString<13> s = makeCounted<13>(c.text);
        // Padding fills up to the length and never cuts: 11 characters gain two dots, while "ab"
        // with length 1 stays whole.
        padRight(s, '.', c.length);
        EXPECT_EQ(s.view(), c.result);
    }
}

} // namespace
