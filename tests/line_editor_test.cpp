/*
 * Runs editField on scripted keys and checks both the text it returns and the screen as it stood
 * before the closing key. Keys are queued with script() before the call, since editField reads
 * until Enter or Esc and returns that key's code. The device records a frame for each key waited
 * for, which is how the tests see the cursor and the fill while the field is still open. The last
 * two tests check the string helpers deleteChars and insertChar directly.
 */
#include "editor/line_editor.h"
#include "param_name.h"
#include "test_support.h"

namespace {

using namespace keys;

struct Script {
    const char* name;
    std::string start;
    int maximum;
    std::vector<KeyEvent> keys; // before the final Enter
    // As long as maximum, because the fill takes up the unused places.
    std::string shown;          // the field as it looked before the Enter, fill as '#'
    // Counted from 1, in a field that starts in column 1: behind "abc" it is 4, and behind a full
    // field of 5 it is 6, one past the field.
    int cursorColumn;           // where the cursor stood then
    std::string result;
};

// The range 32 to 223 sets the limits that the table tests: 127 and 223 are accepted, 224 and 255
// are not.
CharSet textChars() {
    CharSet set;
    for (int c = 32; c <= 223; ++c)
        set.set(static_cast<std::size_t>(c));
    return set;
}

// Lets a table row join control keys and typed text; a is taken by value, so the left operand is
// not changed.
std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Editing starts in overwrite mode with the cursor behind the text. A full field still lets a
// character be overwritten but takes no insertion: with "abc" in 5 places, Ins, Home and "xyz"
// give "xyabc", and the z is dropped. Backspace removes the character before the cursor, Del the
// one under it: from "abcd", two steps left, they give "acd" and "abd".
const Script kScripts[] = {
    {"enter at once", "abc", 5, {}, "abc##", 4, "abc"},
    {"hot key: typing behind it is dropped", "W", 1, typed("x"), "W", 2, "W"},
    {"hot key: left then replace", "W", 1, std::vector{Left} + typed("x"), "x", 2, "x"},
    {"hot key: home then replace", "W", 1, std::vector{Home} + typed("y"), "y", 2, "y"},
    {"hot key: backspace empties it", "W", 1, {Backspace}, "#", 1, ""},
    {"hot key: backspace then type", "W", 1, std::vector{Backspace} + typed("k"), "k", 2, "k"},
    {"hot key: insert mode drops while full", "W", 1, std::vector{Ins, Home} + typed("x"), "W", 1,
     "W"},
    {"backspace behind the text", "abc", 5, {Backspace}, "ab###", 3, "ab"},
    {"backspace in the middle", "abcd", 6, {Left, Left, Backspace}, "acd###", 2, "acd"},
    {"backspace at the start does nothing", "abcd", 6, {Home, Backspace}, "abcd##", 1, "abcd"},
    {"del in the middle", "abcd", 6, {Left, Left, Del}, "abd###", 3, "abd"},
    {"del behind the text", "abc", 5, {Del}, "abc##", 4, "abc"},
    {"del behind a full text", "abcde", 5, {Del}, "abcde", 6, "abcde"},
    {"del at the start", "abc", 5, {Home, Del, Del}, "c####", 1, "c"},
    {"overwrite in the middle", "abcd", 6, std::vector{Home, Right} + typed("XY"), "aXYd##", 4,
     "aXYd"},
    {"overwrite appends behind", "ab", 4, typed("cdef"), "abcd", 5, "abcd"},
    {"overwrite behind a full text drops", "abcde", 5, typed("z"), "abcde", 6, "abcde"},
    {"insert at the start", "abc", 5, std::vector{Ins, Home} + typed("xyz"), "xyabc", 3, "xyabc"},
    {"insert drops when full wherever the cursor", "abcde", 5,
     std::vector{Ins, Home, Right} + typed("q"), "abcde", 2, "abcde"},
    {"ins twice is overwrite again", "abc", 5, std::vector{Ins, Ins, Home} + typed("X"), "Xbc##", 2,
     "Xbc"},
    {"127 and 223 typed, 224 and 255 dropped",
     "",
     5,
     {chr(127), chr(224), chr(255), chr(223)},
     "\x7F\xDF###",
     3,
     "\x7F\xDF"},
    {"tab, other controls and function keys do nothing",
     "ab",
     4,
     {chr(9), chr(1), ext(59), ext(72), ext(80), chr(0)},
     "ab##",
     3,
     "ab"},
    {"left, right, home and end stop at the ends",
     "ab",
     4,
     {Right, Home, Left, Right, End, Right},
     "ab##",
     3,
     "ab"},
    {"home then end", "abc", 5, {Home, End}, "abc##", 4, "abc"},
    {"full field of 79 leaves the cursor in column 80",
     std::string(79, 'm'),
     79,
     {},
     std::string(79, 'm'),
     80,
     std::string(79, 'm')},
};

// ConsoleTest is already a test fixture, so the parameter comes in through the interface class and
// not through TestWithParam.
class LineEditor : public ConsoleTest, public ::testing::WithParamInterface<Script> {};

TEST_P(LineEditor, Script) {
    const Script& s = GetParam();
    EditText text = makeCounted<80>(s.start);
    script(s.keys);
    // Queued behind the keys of the case; without it editField would not come to an end.
    script({Enter});
    // Sets the caller's colour that must be back at the end; the field itself is drawn in colour
    // 6.
    setTextColor(7);
    const std::uint8_t key = editField(1, 7, static_cast<std::uint8_t>(s.maximum), textChars(),
                                       makeCounted<255>(s.start), text);
    EXPECT_EQ(key, 13);
    EXPECT_EQ(text.view(), s.result);
    // The last frame shown while waiting for a key, here for Enter, so it holds the effect of the
    // keys before it.
    const ScreenFrame& beforeEnter = device.shown;
    EXPECT_EQ(frameRow(beforeEnter, 7, 1, s.maximum), s.shown);
    EXPECT_EQ(beforeEnter.cursorX, s.cursorColumn);
    EXPECT_EQ(beforeEnter.cursorY, 7);
    EXPECT_FALSE(cursorHidden(beforeEnter.cursor));
    for (int x = 1; x <= s.maximum; ++x)
        ASSERT_EQ(cellAttr(beforeEnter.cells, x, 7), 0x06) << x;
    // Afterwards the text stands with blanks behind it, and the cursor is gone.
    EXPECT_EQ(row(7, 1, s.maximum), s.result + std::string(s.maximum - s.result.size(), ' '));
    EXPECT_TRUE(cursorHidden(console.screen.cursor));
    EXPECT_EQ(console.textAttr, 0x07);
}

INSTANTIATE_TEST_SUITE_P(Scripts, LineEditor, ::testing::ValuesIn(kScripts), NameFromDescription());

using LineEditorRun = ConsoleTest;

TEST_F(LineEditorRun, EscBringsBackTheTextEvenWhenOneVariableIsPassedTwice) {
    EditText text = makeCounted<80>("abc");
    // "abc" becomes "abcd" with the d, "ab" after two Backspaces and "b" after Home and Del, so
    // Esc has a real change to undo.
    script(typed("d"));
    script({Backspace, Backspace, Home, Del});
    script({Esc});
    FieldText initial;
    initial.assign(text);
    EXPECT_EQ(editField(1, 9, 6, textChars(), initial, text), 27);
    EXPECT_EQ(text.view(), "abc");
    EXPECT_EQ(row(9, 1, 6), "abc   ");
}

TEST_F(LineEditorRun, CursorShapeFollowsTheMode) {
    EditText text = makeCounted<80>("ab");
    script({Ins, Ins, Enter});
    editField(1, 5, 4, textChars(), makeCounted<255>("ab"), text);
    // Three keys give three frames, each taken before its key acts. Frame 0 is therefore the
    // overwrite cursor, frame 1 the taller insert cursor after the first Ins, and frame 2
    // overwrite again. The assertion guards the indexing below.
    ASSERT_EQ(device.frames.size(), 3u);
    EXPECT_EQ(device.frames[0].cursor, (CursorShape{12, 13}));
    EXPECT_EQ(device.frames[1].cursor, (CursorShape{8, 13}));
    EXPECT_EQ(device.frames[2].cursor, (CursorShape{12, 13}));
}

TEST_F(LineEditorRun, FieldKeepsTheCallersBackground) {
    EditText text = makeCounted<80>("ab");
    setTextBackground(1);
    script({Enter});
    editField(3, 5, 4, textChars(), makeCounted<255>("ab"), text);
    // The background sits in the high four bits: the caller has 0x17, and the field changes just
    // the foreground, to 0x16.
    EXPECT_EQ(cellAttr(device.shown.cells, 3, 5), 0x16);
    // Column 6 is the last of the four places from column 3 on, and it keeps the field's colour
    // after the end.
    EXPECT_EQ(attr(6, 5), 0x16);
    EXPECT_EQ(ch(2, 5), ' '); // nothing left of the field's column
    EXPECT_EQ(console.textAttr, 0x17);
}

TEST(DeleteChars, IndexAndCountRules) {
    struct Case {
        // The index counts from 1 and may lie outside the text; just the part of the range that
        // meets the text goes. Index -1 with count 4 covers -1 to 2 and removes "ab", while count
        // 2 covers -1 and 0 and removes nothing. A count of 0 or less does nothing.
        std::int16_t index, count;
        const char* result;
    } cases[] = {
        {1, 1, "bcdef"}, {3, 2, "abef"},    {6, 1, "abcde"}, {7, 1, "abcdef"}, {5, 9, "abcd"},
        {0, 2, "bcdef"}, {-1, 2, "abcdef"}, {-1, 4, "cdef"}, {2, 0, "abcdef"}, {2, -3, "abcdef"},
    };
    for (const Case& c : cases) {
        EditText s = makeCounted<80>("abcdef");
        deleteChars(s, c.index, c.count);
        EXPECT_EQ(s.view(), c.result) << c.index << "," << c.count;
    }
}

TEST(InsertChar, BeforeIndexAndAppending) {
    EditText s = makeCounted<80>("bd");
    // Inserts before the given place: "bd" becomes "abd", then "abcd", and index 5, one past the
    // end, appends the e.
    insertChar(s, 'a', 1);
    insertChar(s, 'c', 3);
    insertChar(s, 'e', 5);
    EXPECT_EQ(s.view(), "abcde");
    CountedString<3> full = makeCounted<3>("xyz");
    // A string at its capacity stays as it is; no character is pushed out at the end.
    insertChar(full, 'q', 1);
    EXPECT_EQ(full.view(), "xyz");
}

} // namespace
