/*
 * Checks the built-in table of texts and the byte layout of the language record against two tables
 * written out by hand, so a slip in the code under test cannot hide in values computed the same
 * way. The Catalogue tests, but for FormatDecimal, work on the shared table entries:
 * buildCatalogue fills it and empties the current texts, applyDefaults then copies the defaults
 * into them. As that table outlives a test, those tests build it anew before looking at it. The
 * RecordLayout test works on records of its own and goes through writeField.
 */
#include "langfile/catalogue.h"
#include "langfile/language_file.h"
#include "record_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// One expected row of the catalogue, found by its entry number and not by its place in the array,
// because entries are numbered from 1.
struct CatalogueRowExpected {
    int entry;
    bool hotKey;
    // Counts the characters of the text alone. In the record a text field is one byte wider (entry
    // 1: 12 here, width 13 in kFields), while a hot key has 1 in both.
    int maxLength;
    const char* defaultText;
    const char* hint;
};

// The catalogue as the file format's documentation lists it.
const CatalogueRowExpected kExpected[] = {
    {1, false, 12, "[W]rite", "Expect string with max. length 12"},
    {2, true, 1, "W", "Expect Hot-Key for string above."},
    {3, false, 65, "[S]earch [Cursor Left/Right/Up/Down] [Q]uit",
     "Expect string with max. length 65"},
    {4, true, 1, "S", "Expect Hot-Key for [S]earch."},
    {5, true, 1, "Q", "Expect Hot-Key for [Q]uit."},
    {6, false, 79, "Msg #  From                  To                    Subject",
     "Expect string with max. length 79"},
    {7, false, 11, "[A]gain", "Expect string with max. length 11"},
    {8, true, 1, "A", "Expect Hot-Key for string above."},
    {9, false, 11, "[N]ext", "Expect string with max. length 11"},
    {10, true, 1, "N", "Expect Hot-Key for string above."},
    {11, false, 11, "[B]ack", "Expect string with max. length 11"},
    {12, true, 1, "B", "Expect Hot-Key for string above."},
    {13, false, 11, "[K]ill", "Expect string with max. length 11"},
    {14, true, 1, "K", "Expect Hot-Key for string above."},
    {15, false, 11, "[R]eply", "Expect string with max. length 11"},
    {16, true, 1, "R", "Expect Hot-Key for string above."},
    {17, false, 11, "[S]top", "Expect string with max. length 11"},
    {18, true, 1, "S", "Expect Hot-Key for string above."},
    {19, false, 11, "Reply", "Expect string with max. length 11"},
    {20, false, 6, "Msg", "Expect string with max. length 6"},
    {21, false, 6, "Date", "Expect string with max. length 6"},
    {22, false, 6, "From", "Expect string with max. length 6"},
    {23, false, 6, "To", "Expect string with max. length 6"},
    {24, false, 6, "Re", "Expect string with max. length 6"},
    {25, false, 60, "Posting Message.", "Expect string with max. length 60"},
    {26, false, 60, "Replying Message.", "Expect string with max. length 60"},
    {27, false, 60, "Searching messages according to a criteria.",
     "Expect string with max. length 60"},
    {28, false, 75, "[F]rom name, [T]o name, [S]ubject, [K]eyword in text, [Q]uit and renew",
     "Expect string with max. length 75"},
    {29, true, 1, "F", "Expect Hot-Key for [F]rom name."},
    {30, true, 1, "T", "Expect Hot-Key for [T]o name."},
    {31, true, 1, "S", "Expect Hot-Key for [S]ubject."},
    {32, true, 1, "K", "Expect Hot-Key for [K]eyword in text."},
    {33, true, 1, "Q", "Expect Hot-Key for [Q]uit."},
    {34, false, 40, "Enter search-string: ", "Expect string with max. length 40"},
    {35, false, 40, "Set privat flag ? (y/N) ", "Expect string with max. length 40"},
    {36, false, 30, "Continue ? (Y/n) ", "Expect string with max. length 30"},
    {37, false, 60, "Sorry, its not possible to write a netmail !",
     "Expect string with max. length 60"},
    {38, false, 60, "Sorry, its not possible to reply a netmail !",
     "Expect string with max. length 60"},
    {39, false, 40, "Saving message to disk ...", "Expect string with max. length 40"},
    {40, false, 30, "Quoting Message ...", "Expect string with max. length 30"},
    {41, false, 40, "No further Mails !", "Expect string with max. length 40"},
    {42, false, 30, "Message aborted.", "Expect string with max. length 30"},
    {43, false, 30, "Editor aborted.", "Expect string with max. length 30"},
    {44, false, 50, "QBBS-MsgBase not found or incomplete !", "Expect string with max. length 50"},
    {45, false, 50, "Can not lock msgbase !", "Expect string with max. length 50"},
    {46, false, 50, "This program requires ANSI !", "Expect string with max. length 50"},
    {47, true, 1, "<", "Expect Hot-Key for new-mail mark."},
    {48, true, 1, "*", "Expect Hot-Key for cursor-mark."},
    {49, true, 1, "Y", "Expect Hot-Key for YES."},
    {50, true, 1, "N", "Expect Hot-Key for NO."},
    {51, false, 30, "-MORE (Y/n)-", "Expect string with max. length 30"},
    {52, false, 50, "Use an Alias (y/N) ? ", "Expect string with max. length 50"},
    {53, false, 50, "Error while writing in msgbase !", "Expect string with max. length 50"},
    {54, false, 50, "Sorry, this version does not handle JAM !",
     "Expect string with max. length 50"},
    {55, false, 10, "LocalMail", "Expect string with max. length 10"},
    {56, false, 10, "NetMail", "Expect string with max. length 10"},
    {57, false, 10, "EchoMail", "Expect string with max. length 10"},
    {58, false, 10, "Pub/Pvt", "Expect string with max. length 10"},
    {59, false, 10, "Private", "Expect string with max. length 10"},
    {60, false, 10, "Public", "Expect string with max. length 10"},
    {61, false, 10, "ReadOnly", "Expect string with max. length 10"},
};

// Where one entry lies in the record, as a zero-based byte offset and a width. The rows leave no
// gap: entry 1 covers 6 + 13 = 19, where entry 2 starts, and entry 61 ends before byte 1374 + 11 =
// 1385.
struct FieldExpected {
    int entry, offset, width;
};

// Every field of the 2000-byte record.
const FieldExpected kFields[] = {
    {1, 6, 13},     {2, 19, 1},     {3, 20, 66},    {4, 86, 1},     {5, 87, 1},     {6, 88, 80},
    {7, 168, 12},   {8, 180, 1},    {9, 181, 12},   {10, 193, 1},   {11, 194, 12},  {12, 206, 1},
    {13, 207, 12},  {14, 219, 1},   {15, 220, 12},  {16, 232, 1},   {17, 233, 12},  {18, 245, 1},
    {19, 246, 12},  {20, 258, 7},   {21, 265, 7},   {22, 272, 7},   {23, 279, 7},   {24, 286, 7},
    {25, 293, 61},  {26, 354, 61},  {27, 415, 61},  {28, 476, 76},  {29, 552, 1},   {30, 553, 1},
    {31, 554, 1},   {32, 555, 1},   {33, 556, 1},   {34, 557, 41},  {35, 598, 41},  {36, 639, 31},
    {37, 670, 61},  {38, 731, 61},  {39, 792, 41},  {40, 833, 31},  {41, 864, 41},  {42, 905, 31},
    {43, 936, 31},  {44, 967, 51},  {45, 1018, 51}, {46, 1069, 51}, {47, 1120, 1},  {48, 1121, 1},
    {49, 1122, 1},  {50, 1123, 1},  {51, 1124, 31}, {52, 1155, 51}, {53, 1206, 51}, {54, 1257, 51},
    {55, 1308, 11}, {56, 1319, 11}, {57, 1330, 11}, {58, 1341, 11}, {59, 1352, 11}, {60, 1363, 11},
    {61, 1374, 11},
};

TEST(Catalogue, EveryEntryHasItsDefaultLengthAndHint) {
    // Dirties one current text first, so that the zero length checked below shows that
    // buildCatalogue clears it, not merely that nobody had written there yet.
    entries.currentText[3].assign("left over");
    buildCatalogue();
    int hotKeys = 0;
    for (const CatalogueRowExpected& e : kExpected) {
        // The checks go on after a failure, so the trace is what tells which entry a message
        // belongs to.
        SCOPED_TRACE(e.entry);
        EXPECT_EQ(entries.maxLength[e.entry], e.maxLength);
        EXPECT_EQ(isHotKeyEntry(e.entry), e.hotKey);
        EXPECT_EQ(entries.defaultText[e.entry].view(), e.defaultText);
        EXPECT_EQ(entries.hintText[e.entry].view(), e.hint);
        // The longest hint reaches this limit exactly: entry 32, with 19 characters up to "for "
        // and 18 for "[K]eyword in text.".
        EXPECT_LE(entries.hintText[e.entry].length, 37);
        EXPECT_LE(entries.defaultText[e.entry].length, entries.maxLength[e.entry]);
        EXPECT_EQ(entries.currentText[e.entry].length, 0);
        hotKeys += e.hotKey;
    }
    // Guards the expected table itself: entries 2, 4, 5, the even ones from 8 to 18, 29 to 33 and
    // 47 to 50 make 3 + 6 + 5 + 4 = 18.
    EXPECT_EQ(hotKeys, 18);
}

TEST(Catalogue, BuildingTwiceGivesTheSameTable) {
    buildCatalogue();
    // Has to be a copy: the second build writes into entries itself, and a reference would compare
    // the table with itself.
    const EntryTable once = entries;
    // Fills the current texts, so that the second build has something to empty.
    applyDefaults();
    buildCatalogue();
    for (int i = 1; i <= kEntryCount; ++i) {
        EXPECT_EQ(entries.defaultText[i].view(), once.defaultText[i].view());
        EXPECT_EQ(entries.hintText[i].view(), once.hintText[i].view());
        EXPECT_EQ(entries.currentText[i].length, 0);
    }
    EXPECT_EQ(entries.maxLength, once.maxLength);
}

TEST(Catalogue, DefaultsFillEveryCurrentText) {
    // Must come first: it sets the defaults and empties the current texts, so the equality below
    // is the work of applyDefaults and not left from an earlier test.
    buildCatalogue();
    applyDefaults();
    for (int i = 1; i <= kEntryCount; ++i) {
        EXPECT_EQ(entries.currentText[i].view(), entries.defaultText[i].view());
        if (isHotKeyEntry(i)) {
            EXPECT_EQ(entries.currentText[i].length, 1);
        }
    }
}

TEST(Catalogue, FormatDecimal) {
    // 6 and 79 are the smallest and largest limits of the text entries. The last case has no
    // positive counterpart in 32 bits, so a conversion that simply negates its argument would
    // overflow; it is spelled as a subtraction because 2147483648 does not fit an int.
    struct Case {
        std::int32_t n;
        const char* text;
    } cases[] = {{6, "6"},
                 {79, "79"},
                 {0, "0"},
                 {-5, "-5"},
                 {100, "100"},
                 {2147483647, "2147483647"},
                 {-2147483647 - 1, "-2147483648"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatDecimal(c.n).view(), c.text);
}

// The record of a new file, every field at its place with its default and
// zeros elsewhere, is the one checked in; and each field as the table of the
// format lists it takes what an edit writes there, and nothing around it.
TEST(RecordLayout, ANewFileIsTheGoldenRecordAndEveryFieldLiesWhereTheFormatSays) {
    LanguageRecord record = newRecord();
    for (int e = 1; e <= kEntryCount; ++e) {
        EntryText t;
        t.assign(defaultTextOf(e));
        writeField(record, e, t);
    }
    const Bytes golden = newFileBytes();
    // Stops the test on a wrong size, because std::equal takes its length from the record alone
    // and would read past the end of a shorter golden file.
    ASSERT_EQ(golden.size(), 2000u);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), golden.begin()));
    for (const FieldExpected& f : kFields) {
        SCOPED_TRACE(f.entry);
        // A fresh record of zeros for each field, so a byte written by an earlier field cannot
        // pass for one of this field.
        LanguageRecord r{};
        EntryText t;
        // The longest text the field takes: 12 characters for width 13, but 1 for a hot key, where
        // width - 1 would give an empty text. The remaining byte of a text field must turn
        // non-zero as well.
        t.assign(std::string(static_cast<std::size_t>(f.width == 1 ? 1 : f.width - 1), 'x'));
        writeField(r, f.entry, t);
        // Walks the whole record, not just the field, so a write that spills into a neighbour or
        // into the bytes before 6 or from 1385 on is caught.
        for (int at = 0; at < kRecordSize; ++at) {
            // The end is exclusive: entry 1 owns bytes 6 to 18, and byte 19 is already entry 2.
            const bool inField = at >= f.offset && at < f.offset + f.width;
            EXPECT_EQ(r[at] != 0, inField) << "byte " << at;
        }
    }
}

} // namespace
