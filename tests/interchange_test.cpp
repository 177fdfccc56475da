/*
 * Checks how language texts travel between the fixed-size record, a PO file and the editor's
 * texts, and what is reported about them on the way. Small helpers build the built-in texts, the
 * texts of a record and PO messages; an export from writePo goes back through readPo and importPo
 * into a set of current texts, and the problems found are compared word for word. Further tests
 * cover the conversion between code page 437 and UTF-8, the plain-text form of a record, and the
 * findings of checkTexts and checkLanguageFile. Each test builds its own data, so none depends on
 * another having run.
 */
#include "base/cp437_text.h"
#include "interchange/entry_context.h"
#include "interchange/po_import.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"
#include "interchange/record_text.h"
#include "interchange/transliteration.h"
#include "langfile/checks.h"
#include "record_fixtures.h"
#include "shell/po_problem_words.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// The common starting point: the msgid side of each export here, and the current texts that most
// imports go into. Entries count from 1, so index 0 stays as the empty initializer leaves it.
EntryTexts defaults() {
    EntryTexts t{};
    for (int e = 1; e <= kEntryCount; ++e)
        t[e].assign(defaultTextOf(e));
    return t;
}

// The copy runs to the end of b, so b may be no longer than a record; a shorter one leaves zeros
// behind it.
EntryTexts textsOfRecord(const Bytes& b) {
    LanguageRecord r{};
    std::copy(b.begin(), b.end(), r.begin());
    EntryTexts t{};
    for (int e = 1; e <= kEntryCount; ++e)
        t[e] = recordText(r, e);
    return t;
}

// File name and revision date are fixed here, so two exports can differ in nothing but the texts
// passed in.
std::string exported(const EntryTexts& texts) {
    PoExport po;
    po.fileName = "PALVEK5.LNG";
    po.revisionDate = "2026-12-18 10:00+0000";
    po.translation = texts;
    po.source = defaults();
    return writePo(po);
}

// One message of a PO file around a translation, after a minimal header.
std::string poWith(const std::string& messages) {
    return "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n" + messages;
}
// The msgid is the same "x" for every entry, so the import has to find the entry by its context.
// Two calls for one entry therefore agree in context and msgid, which is what gettext calls a
// duplicate. Flags come without the leading "#, ".
std::string message(int entry, const std::string& msgstr, const std::string& flags = "") {
    return (flags.empty() ? "" : "#, " + flags + "\n") + "msgctxt \"entry " +
           std::to_string(entry) + "\"\nmsgid \"x\"\nmsgstr \"" + msgstr + "\"\n\n";
}

TEST(Glyphs, EveryByteSurvivesTheRoundTripAndNoControlCharacterLeaves) {
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<std::uint8_t>(i);
    const std::string utf8 = glyphsToUtf8(all);
    // The bytes are taken as unsigned: where char is signed, the UTF-8 bytes from 0x80 up would
    // count as negative and fail the test for less than 0x20.
    for (unsigned char c : utf8)
        EXPECT_FALSE(c < 0x20 || c == 0x7F) << int(c);
    // Getting all 256 bytes back also proves that no two of them share a glyph, since the way back
    // could not tell such a pair apart.
    const Cp437Text back = utf8ToGlyphs(utf8);
    EXPECT_FALSE(back.malformed);
    EXPECT_FALSE(back.missing);
    EXPECT_EQ(back.bytes, all);
    // The length is given because a string literal holding a zero byte would otherwise be taken as
    // empty.
    EXPECT_EQ(glyphsToUtf8(std::string_view("\0", 1)), "\u2400");
    EXPECT_EQ(glyphsToUtf8(std::string_view("\xFF")), "\u00A0");
}

TEST(Glyphs, UnicodeIntoCodePage437) {
    // A character without a place in the code page goes into missing, and bytes holds what could
    // be converted around it: "20 €" gives the three bytes of "20 " and missing 0x20AC.
    struct Case {
        const char* utf8;
        std::vector<std::uint8_t> bytes;
        std::optional<char32_t> missing;
    } cases[] = {
        {"a\u0308", {0x84}, {}}, // decomposed ä
        {"A\u0308O\u0308", {0x8E, 0x99}, {}},
        {"e\u0301", {0x82}, {}},
        {"x\u0308", {'x'}, 0x308}, // no such letter in the code page
        {"20 \u20AC", {'2', '0', ' '}, 0x20AC},
        {"\t", {}, 0x09},                   // a control character from an escape
        {"\u263A\u2302", {0x01, 0x7F}, {}}, // glyphs of control bytes
    };
    for (const Case& c : cases) {
        const Cp437Text t = utf8ToGlyphs(c.utf8);
        EXPECT_EQ(t.bytes, c.bytes) << c.utf8;
        EXPECT_EQ(t.missing, c.missing) << c.utf8;
    }
    // A lead byte that announces one more byte, with the text ending there.
    EXPECT_TRUE(utf8ToGlyphs("\xC3").malformed);
    EXPECT_TRUE(utf8ToGlyphs("\xED\xA0\x80").malformed); // a surrogate
    EXPECT_EQ(describeCodePoint(0x20AC), "U+20AC \u20AC");
    // A control character is named by its number alone; the glyph that follows the number for
    // U+20AC is left off.
    EXPECT_EQ(describeCodePoint(0x9), "U+0009");
}

TEST(EntryContext, OnlyTheContextTheExportWritesNamesAnEntry) {
    for (int e = 1; e <= kEntryCount; ++e)
        EXPECT_EQ(entryOfContext(contextOfEntry(e)), e) << e;
    // A number has to be written just as the export writes it, so a leading zero, a sign or a
    // blank is refused even where the value would be in range; 0 and 62 lie just outside the
    // range.
    for (const char* other :
         {"entry 0", "entry 01", "entry 62", "entry 100", "entry +1", "entry -1", "entry 1 ",
          "entry ", "entry", "Entry 1", " entry 1", "entry 1a", ""})
        EXPECT_EQ(entryOfContext(other), std::nullopt) << other;
}

TEST(PoWriter, OneTextChangedChangesOneLineAndEveryEntryInOrder) {
    const EntryTexts t = textsOfRecord(randomTextsFile(7));
    EntryTexts other = t;
    other[9].assign("[Z]ebra");
    const std::string a = exported(t), b = exported(other);
    // Nothing but that entry's msgstr differs: no clock, no chance in it.
    std::istringstream la(a), lb(b);
    std::vector<std::string> differ;
    // The line kept is the one from the second export, so the result shows the new text and not
    // the old one.
    for (std::string x, y; std::getline(la, x) && std::getline(lb, y);)
        if (x != y) differ.push_back(y);
    EXPECT_EQ(differ, std::vector<std::string>{"msgstr \"[Z]ebra\""});
    std::size_t at = 0;
    for (int e = 1; e <= kEntryCount; ++e) {
        // The search goes on from the last hit, so an entry out of order is not found and the test
        // stops there. The closing quote and newline in the pattern keep "entry 1" from matching
        // "entry 10".
        const auto found = a.find("msgctxt \"entry " + std::to_string(e) + "\"\n", at);
        ASSERT_NE(found, std::string::npos) << e;
        at = found;
    }
    EXPECT_NE(a.find("#, max-length:79\nmsgctxt \"entry 6\""), std::string::npos);
    EXPECT_NE(a.find("#. Text of at most 79 characters.\n"), std::string::npos);
    EXPECT_NE(a.find("#. Hot key, one character: the key of [Q] in entry 28"), std::string::npos);
    EXPECT_NE(a.find("#. Hot key, one character: the answer no.\n"), std::string::npos);
}

TEST(PoWriter, QuotesAndWrapsAsGettextDoes) {
    EntryTexts t = defaults();
    t[1].assign("a\"b\\c");
    // 40 + 1 + 38 makes 79 characters, the limit of entry 6. On one line with msgstr and its
    // quotes that would be 88 columns, so the text starts with an empty string and breaks behind
    // the blank, which stays at the end of the first piece.
    t[6].assign(std::string(40, 'x') + " " + std::string(38, 'y'));
    t[3].assign(std::string(65, 'z')); // no place to break: one long line
    const std::string po = exported(t);
    EXPECT_NE(po.find("msgstr \"a\\\"b\\\\c\"\n"), std::string::npos);
    EXPECT_NE(po.find("msgstr \"\"\n\"" + std::string(40, 'x') + " \"\n\"" + std::string(38, 'y') +
                      "\"\n"),
              std::string::npos);
    EXPECT_NE(po.find("msgstr \"" + std::string(65, 'z') + "\"\n"), std::string::npos);
}

TEST(PoImport, ExportedTextsComeBackExactly) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        const EntryTexts source = textsOfRecord(randomTextsFile(seed));
        // Importing into the built-in texts makes each text that differs count as a change, so the
        // rules for changed texts apply to it.
        const ImportResult r = importPo(readPo(exported(source)), defaults());
        ASSERT_TRUE(r.problems.empty()) << importProblemText(r.problems[0]);
        for (int e = 1; e <= kEntryCount; ++e) {
            // An empty msgstr means untranslated in a PO file, so an empty source text cannot come
            // back: the text imported into stays.
            EntryText want = source[e].length == 0 ? defaults()[e] : source[e];
            // A key is upper-cased when it differs from the current one. With "N" as the current
            // key, an exported "n" counts as different and comes back as "N".
            if (kMaxLength[e] == 1 && want.view() != defaults()[e].view())
                want.chars[0] = upcaseChar(want.chars[0]);
            EXPECT_EQ(r.texts[e].view(), want.view()) << "entry " << e;
        }
        // Into the same texts, nothing changes: a key is not upper-cased.
        const ImportResult same = importPo(readPo(exported(source)), source);
        EXPECT_EQ(same.changedCount, 0);
    }
}

TEST(PoImport, EveryProblemIsReportedAndNothingIsTaken) {
    // Entry 7 comes twice with the same msgid, which the reader reports. Entry 9 comes twice with
    // different msgids: two proper messages to gettext, so it is the import that must notice the
    // repeated context.
    const std::string po =
        poWith(message(1, "[S]chreiben und mehr") + message(2, "ab") + message(3, "20 \u20AC") +
               message(99, "x") + message(7, "one") + message(7, "two") + message(9, "first") +
               "msgctxt \"entry 9\"\nmsgid \"other\"\nmsgstr \"b\"\n\n" +
               "msgid \"no\"\nmsgstr \"y\"\n\n" +
               "msgctxt \"entry 11\"\nmsgid \"a\"\nmsgid_plural \"b\"\n"
               "msgstr[0] \"c\"\nmsgstr[1] \"d\"\n");
    const ImportResult r = importPo(readPo(po), defaults());
    std::vector<std::pair<int, std::string>> got;
    for (const ImportProblem& p : r.problems)
        got.emplace_back(p.entry, importProblemText(p));
    // The reader's findings come first, then the import's in the order of the messages. Entry 0
    // stands for a problem that belongs to no entry, such as a context that names none. Entry 7 is
    // not reported a second time by the import.
    const std::vector<std::pair<int, std::string>> want = {
        {0, "duplicate message definition"}, // same context and msgid: gettext's own finding
        {0, "this is the location of the first definition"},
        {1, "20 characters, more than the limit of 12"},
        {2, "a hot key is exactly one character, not 2 (\"ab\")"},
        {3, "U+20AC \u20AC is not in code page 437"},
        {0, "unknown context \"entry 99\""},
        {9, "context \"entry 9\" appears more than once"},
        {0, "message \"no\" has no context \"entry N\""},
        {11, "a plural form (msgid_plural) has no place in a language file"},
    };
    EXPECT_EQ(got, want);
}

TEST(PoImport, SyntaxErrorsAndDuplicatesCarryTheirLine) {
    const std::string po =
        poWith(message(1, "a") + "msgctxt \"entry 2\"\nmsgid \"b\"\nmsgstr \"c\n\n" +
               message(4, "S") + message(4, "S"));
    const PoContents c = readPo(po);
    // This has to stop the test before the index size() - 2 below, which would wrap round with
    // fewer than two problems.
    ASSERT_GE(c.problems.size(), 2u);
    EXPECT_EQ(c.problems[0].line, 11u); // where msgfmt says it is, past the broken line
    EXPECT_NE(c.problems[0].text.find("end-of-line within string"), std::string::npos);
    // The duplicate and the place of its first definition are looked for at the end of the list,
    // so it does not matter how many problems the broken string itself gives.
    EXPECT_NE(c.problems[c.problems.size() - 2].text.find("duplicate message definition"),
              std::string::npos);
    EXPECT_NE(c.problems.back().text.find("location of the first definition"), std::string::npos);
    // Problems of the reader are carried into the import's result, so a caller need look at that
    // one list alone.
    EXPECT_FALSE(importPo(c, defaults()).problems.empty());
}

TEST(PoImport, CharsetCrlfAndByteOrderMark) {
    // The byte order mark is that of UTF-8, yet the charset in the header decides: 0xC4 is Ä in
    // ISO-8859-1 and must arrive as 0x8E, its place in code page 437.
    const std::string latin1 =
        "\xEF\xBB\xBFmsgid \"\"\r\nmsgstr \"\"\r\n"
        "\"Content-Type: text/plain; charset=ISO-8859-1\\n\"\r\n\r\n"
        "msgctxt \"entry 1\"\r\nmsgid \"[W]rite\"\r\nmsgstr \"[\xC4]ndern\"\r\n";
    const ImportResult r = importPo(readPo(latin1), defaults());
    ASSERT_TRUE(r.problems.empty()) << importProblemText(r.problems[0]);
    EXPECT_EQ(r.texts[1].view(), "[\x8E]ndern");
    EXPECT_EQ(r.changedCount, 1);

    const std::string unknown =
        "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=NO-SUCH\\n\"\n";
    const ImportResult u = importPo(readPo(unknown), defaults());
    // A charset that cannot be decoded gives this one problem, with no string of others following
    // from it.
    ASSERT_EQ(u.problems.size(), 1u);
    EXPECT_EQ(importProblemText(u.problems[0]), "unknown charset \"NO-SUCH\"");
}

// Every Latin letter a translator types has a nearest form: a capital the
// code page lacks becomes a capital (not the small letter the code page
// has), a small letter keeps the accent the code page has, and a letter
// typed as a base and combining marks is composed first.
TEST(Transliteration, LatinLettersCapitalsAndDecomposedText) {
    // chars lists the letters that were replaced, in their composed form: "s" with a combining
    // acute is listed as ś though the text never held that character. Letters the code page has,
    // such as É, pass through and are not listed.
    struct Case {
        const char* from;
        const char* to;
        std::vector<char32_t> chars;
    } cases[] = {
        {"GÓRA", "GORA", {U'Ó'}},
        {"À È Ê Ô Á Í", "A E E O A I", {U'À', U'È', U'Ê', U'Ô', U'Á', U'Í'}},
        {"ø ã Ý ý Ø þ", "o a Y y O th", {U'ø', U'ã', U'Ý', U'ý', U'Ø', U'þ'}},
        {"É é ó Ü", "É é ó Ü", {}},
        {"ǖ Ǖ ő", "ü Ü ö", {U'ǖ', U'Ǖ', U'ő'}},
        {"Wiadomos\u0301c\u0301", "Wiadomosc", {U'ś', U'ć'}},
        {"O\u0301 e\u0301", "O é", {U'Ó'}},
        {"E\u0323\u0302 o\u031B\u0301", "E o", {U'Ệ', U'ớ'}},
        {"x\u0301", "x\u0301", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const Transliteration t = transliterated(c.from);
        EXPECT_EQ(t.text, c.to);
        EXPECT_EQ(t.chars, c.chars);
        const Cp437Text held = utf8ToGlyphs(t.text);
        // There is no composed letter for x with an acute, so the mark stays in the text and the
        // code page still lacks it; the other results must fit the code page completely.
        if (std::string_view(c.from) != "x\u0301") {
            EXPECT_TRUE(held.allMissing.empty());
        }
    }
}

TEST(PoImport, FuzzyEmptyAndKeptKeys) {
    // Four ways a message can fare: fuzzy and skipped, empty and so untranslated, a new key that
    // is upper-cased from "x" to "X", and a key equal to the current one, which stays lower case.
    const std::string po =
        poWith(message(1, "[N]eu", "fuzzy") + message(7, "") + message(8, "x") + message(10, "n"));
    EntryTexts current = defaults();
    current[10].assign("n"); // a lower-case key in the file, kept as it is
    const ImportResult skipped = importPo(readPo(po), current);
    EXPECT_EQ(skipped.fuzzySkipped, 1);
    EXPECT_EQ(skipped.texts[1].view(), "[W]rite");
    EXPECT_EQ(skipped.texts[7].view(), "[A]gain");
    EXPECT_EQ(skipped.texts[8].view(), "X");
    EXPECT_EQ(skipped.texts[10].view(), "n");
    // Entry 8 is the one change; entry 10 equals what the file already holds.
    EXPECT_EQ(skipped.changedCount, 1);
    const ImportResult taken =
        importPo(readPo(po), current, ImportChoice{true, std::nullopt, false});
    EXPECT_EQ(taken.fuzzySkipped, 0);
    EXPECT_EQ(taken.texts[1].view(), "[N]eu");
    // Entry 8 as before, and now entry 1, whose fuzzy text is taken.
    EXPECT_EQ(taken.changedCount, 2);
}

// Each finding from a small change to the built-in texts.
LanguageRecord asRecord(const Bytes& b) {
    // Needs at least kRecordSize bytes in b; what lies beyond them is dropped.
    LanguageRecord r{};
    std::copy(b.begin(), b.begin() + kRecordSize, r.begin());
    return r;
}

// Every byte of the record changes the text: a diff never hides a change
// to the record. A byte behind a text changes that entry's line alone, a
// byte of no field the closing line alone.
TEST(RecordText, EveryByteCountsAndAByteBehindATextOnItsEntrysLine) {
    const LanguageRecord base = asRecord(randomTextsFile(4));
    const std::string text = recordAsText(base);
    // Relies on each line ending in a newline, the last one too: without it find gives npos, and
    // end + 1 would lead back to the start of the text.
    const auto lines = [](const std::string& t) {
        std::vector<std::string> out;
        for (std::size_t at = 0; at < t.size();) {
            const std::size_t end = t.find('\n', at);
            out.push_back(t.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    const std::vector<std::string> before = lines(text);
    // One line for each entry, entry 1 at index 0, and the closing line last.
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kEntryCount + 1));
    // For each byte the entry it lies behind, or 0 for length bytes, characters of a text and
    // bytes of no field. Fields of width 1 are entered too, though their byte is the text itself,
    // and are told apart by width later.
    std::vector<int> entryOf(kRecordSize, 0);
    for (int e = 1; e <= kEntryCount; ++e) {
        const FieldPlace f = kFieldPlace[e];
        // A wider field starts with its length byte, so the text fills positions 1 to length: with
        // length 5 the bytes behind it begin at position 6. A field of width 1 has no length byte
        // and starts at 0.
        for (int i = f.width == 1 ? 0 : 1 + base[f.offset]; i < f.width; ++i)
            entryOf[f.offset + i] = e;
    }
    int behind = 0;
    for (int at = 6; at < kRecordSize; ++at) {
        LanguageRecord r = base;
        // Flipping one bit guarantees a different value whatever the byte was, and the fresh copy
        // keeps each change on its own.
        r[at] ^= 0x01;
        const std::vector<std::string> after = lines(recordAsText(r));
        // Lines are compared by index below, so a changed byte must not add or remove a line.
        ASSERT_EQ(after.size(), before.size()) << "byte " << at;
        std::vector<std::size_t> differ;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) differ.push_back(i);
        // For length bytes, hot keys and characters of a text this is all that is asked: changing
        // a length also moves the border between the text and what lies behind it.
        ASSERT_FALSE(differ.empty()) << "byte " << at;
        if (entryOf[at] != 0 && kFieldPlace[entryOf[at]].width > 1) {
            // Behind a text: its own line only (index 0 is entry 1).
            EXPECT_EQ(differ, std::vector<std::size_t>{static_cast<std::size_t>(entryOf[at] - 1)})
                << "byte " << at;
            ++behind;
        } else if (at >= kUnusedTailOffset) {
            // Index kEntryCount is the closing line, as the entries take the indexes before it.
            EXPECT_EQ(differ, std::vector<std::size_t>{static_cast<std::size_t>(kEntryCount)})
                << "byte " << at;
        }
    }
    // Makes sure the random texts left enough bytes behind them; with full fields the check above
    // would pass without having tested anything.
    EXPECT_GT(behind, 100);
    // A damaged length byte moved from one full text to another, the same
    // bytes otherwise: two records, two texts.
    Bytes full = newFileBytes();
    setField(full, 1, std::string(12, 'a'));
    setField(full, 3, std::string(65, 'b'));
    LanguageRecord one = asRecord(full), three = one;
    // 200 is more than either field holds, so both texts are cut to the 12 and 65 characters that
    // fit and read the same in both records. What must tell the records apart is the damaged
    // length byte.
    one[kFieldPlace[1].offset] = 200;
    three[kFieldPlace[3].offset] = 200;
    EXPECT_NE(recordAsText(one), recordAsText(three));
}

// What lies behind a text: nothing where it is all zero, its bytes up to the
// last non-zero one, or a digest where there are many.
TEST(RecordText, TheBytesBehindATextAsTheyAreOrTheirDigest) {
    Bytes b = newFileBytes();
    setField(b, 1, "[S]chreiben");
    LanguageRecord r = asRecord(b);
    EXPECT_NE(recordAsText(r).find("  1 \"[S]chreiben\"\n"), std::string::npos);
    r[kFieldPlace[1].offset] = 7; // "[S]chre", "iben" left behind
    EXPECT_NE(recordAsText(r).find("  1 \"[S]chre\" behind it: 69 62 65 6e\n"), std::string::npos)
        << recordAsText(r);
    LanguageRecord gap = asRecord(b);
    gap[kFieldPlace[1].offset] = 0;
    gap[kFieldPlace[1].offset + 3] = 0; // "[S" 00 "chreiben": a zero among them shows
    const std::string t = recordAsText(gap);
    EXPECT_NE(t.find("  1 \"\" behind it: 5b 53 00 63 68 72 65 69 62 65 6e\n"), std::string::npos)
        << t;
    // With the length set to 2 below, 38 characters are left behind the text, enough for a digest,
    // where the 11 bytes of the case before were written out.
    setField(b, 3, std::string(40, 'x'));
    LanguageRecord many = asRecord(b);
    many[kFieldPlace[3].offset] = 2;
    const std::string m = recordAsText(many);
    const std::size_t at = m.find("  3 \"xx\" behind it: sha256 ");
    ASSERT_NE(at, std::string::npos) << m;
    // The digest ends the line: from the start of the entry to the newline there is the prefix and
    // 64 hexadecimal digits, nothing more.
    EXPECT_EQ(m.find('\n', at) - at, std::string("  3 \"xx\" behind it: sha256 ").size() + 64);
}

TEST(Checks, EachFindingFromOneChange) {
    // entry is the text that is changed and findingEntry the one the finding is reported for. They
    // differ where a prompt or a bracketed text changes and its key no longer agrees: "Write" in
    // entry 1 is reported at key 2.
    struct Case {
        int entry;
        std::string text;
        int findingEntry;
        std::string message;
    } cases[] = {
        {2, "w", 2, "hot key \"w\" is not upper case; the editor stores \"W\""},
        {2, "X", 2, "hot key \"X\" is not the bracketed letter [W] of entry 1 \"[W]rite\""},
        {1, "Write", 2, "hot key \"W\" has no bracketed letter in entry 1 \"Write\""},
        {5, "S", 5,
         "hot key \"S\" is not the bracketed letter [Q] of entry 3 \"[S]earch [Cursor "
         "Left/Right/Up/Down] [Q]uit\""},
        {33, " ", 33, "hot key is a blank"},
        {33, std::string(1, '\0'), 33, "hot key is byte 0"},
        {33, "\xFF", 33, "hot key is a no-break space, a blank to the caller"},
        {49, "\xFF", 49,
         "hot key is a no-break space, a blank to the caller; the prompts of entries 35, 36, 51 "
         "and 52 show the answer yes as \"Y\""},
        {50, " ", 50,
         "hot key is a blank; the prompts of entries 35, 36, 51 and 52 show the answer no as "
         "\"N\""},
        {20, "M\x1B[2J", 20, "control byte 27 at position 2"},
        {34, "Enter search-string:", 34,
         "no blank at the end; the mail program prints the answer right behind \"Enter "
         "search-string:\""},
        {36, "Weiter ? (J/n) ", 49, "yes key \"Y\" is not the yes letter of (J/n) in entry 36"},
        {50, "Q", 50, "no key \"Q\" is not the no letter of (y/N) in entry 35"},
    };
    // The built-in texts must give no finding, or the cases below could not put theirs down to the
    // one change.
    EXPECT_TRUE(checkTexts(defaults()).empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EntryTexts t = defaults();
        t[c.entry].assign(c.text);
        const std::vector<Finding> f = checkTexts(t);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f[0].entry, c.findingEntry);
        EXPECT_EQ(f[0].message, c.message);
    }
    // An answer key that cannot be typed is one finding, not one a prompt.
    EntryTexts noKey = defaults();
    noKey[50].assign("\xFF");
    // Without its letters in parentheses this prompt shows no answer to compare, so the finding
    // names the other three prompts, 35, 51 and 52. The blank at the end stays, as a missing one
    // would be a finding too.
    noKey[36].assign("Weiter ? ");
    const std::vector<Finding> one = checkTexts(noKey);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].message, "hot key is a no-break space, a blank to the caller; the prompts of "
                              "entries 35, 51 and 52 show the answer no as \"N\"");
    // A no-break space at the end is the blank the answer needs.
    EntryTexts noBreak = defaults();
    noBreak[34].assign("Suchtext:\xFF");
    EXPECT_TRUE(checkTexts(noBreak).empty());
    // Letters of the code page pair with their capitals.
    EntryTexts umlaut = defaults();
    // ä in the brackets and Ä as the key: the comparison has to use the capitals of the code page,
    // not those of ASCII alone.
    umlaut[1].assign("[\x84]ndern");
    umlaut[2].assign("\x8E");
    EXPECT_TRUE(checkTexts(umlaut).empty());
}

// A hot key that is a letter beyond A to Z, Ä, Ö and Ü is named, in either
// case: the mail program may not know its other case. Marks and digits are
// no letters.
TEST(Checks, AnAccentedHotKeyIsNamedInEitherCase) {
    // Small letters with their capitals, such as é at 0x82 and É at 0x90, then three letters whose
    // capital the code page lacks.
    for (const int key :
         {0x82, 0x90, 0x87, 0x80, 0x86, 0x8F, 0xA4, 0xA5, 0x91, 0x92, 0x88, 0xA0, 0xE1}) {
        SCOPED_TRACE(int(key));
        EntryTexts t = defaults();
        // Entry 47 is not tied to a bracketed letter of another text, so any key can be tried here
        // without a second finding about a mismatch.
        t[47].assign(std::string(1, static_cast<char>(key)));
        const std::vector<Finding> f = checkTexts(t);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].entry, 47);
        EXPECT_EQ(f[0].kind, FindingKind::HotKeyOtherLetter);
        EXPECT_EQ(f[0].message, "hot key \"" + std::string(1, static_cast<char>(key)) +
                                    "\" is a letter whose other case the mail program may not "
                                    "know: a caller pressing it with Shift, or on a terminal "
                                    "that sends the other case, may not reach it");
    }
    for (const char* key : {"A", "Z", "\x8E", "\x99", "\x9A", "<", "*", "#", "7", "\x9C"}) {
        SCOPED_TRACE(key);
        EntryTexts t = defaults();
        t[47].assign(key);
        EXPECT_TRUE(checkTexts(t).empty());
    }
}

// Two keys of one menu the same: callers can reach only one of them. Each
// case is sound but for that one finding.
TEST(Checks, TheSameHotKeyTwiceInOneMenu) {
    // Each case changes the bracketed text together with its keys, since a key that no longer
    // matches its bracket would be a finding of its own. The later key is entry and the earlier
    // one related. In the last case the two keys belong to different texts, 9 and 11, and still
    // share one menu.
    struct Case {
        std::vector<std::pair<int, std::string>> texts;
        int entry, related;
        std::string message;
    };
    const Case cases[] = {
        {{{3, "[S]uchen [S]chluss"}, {4, "S"}, {5, "S"}},
         5,
         4,
         "hot key \"S\" is also the key of entry 4 in the same menu; callers reach only one"},
        {{{28, "[A]bsender [A]dressat [B]etreff [D]atum [E]nde"},
          {29, "A"},
          {30, "A"},
          {31, "B"},
          {32, "D"},
          {33, "E"}},
         30,
         29,
         "hot key \"A\" is also the key of entry 29 in the same menu; callers reach only one"},
        {{{9, "[W]eiter"}, {10, "W"}, {11, "[W]ithdraw"}, {12, "W"}},
         12,
         10,
         "hot key \"W\" is also the key of entry 10 in the same menu; callers reach only one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EntryTexts t = defaults();
        for (const auto& [entry, text] : c.texts)
            t[entry].assign(text);
        const std::vector<Finding> f = checkTexts(t);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0].entry, c.entry);
        EXPECT_EQ(f[0].related, c.related);
        EXPECT_EQ(f[0].message, c.message);
    }
    // The answers are a menu of their own; keys of different menus may agree.
    EntryTexts t = defaults();
    t[50] = t[49];
    const std::vector<Finding> answers = checkTexts(t);
    // Looked for among the findings instead of by index: with the yes key as the no key, the
    // prompts no longer agree with the no key either.
    EXPECT_TRUE(std::any_of(answers.begin(), answers.end(), [](const Finding& f) {
        return f.kind == FindingKind::HotKeyTwice && f.entry == 50 && f.related == 49;
    }));
    t = defaults();
    t[1].assign("[S]chreiben");
    t[2].assign("S"); // as the list's [S]earch, entry 4, in another menu
    EXPECT_TRUE(checkTexts(t).empty());
}

TEST(Checks, WhatTheEditorWouldSeeInTheFile) {
    // Filled by hand in place of reading a file: the check works from the kind, the size and the
    // record.
    FileInspection f;
    f.kind = FileKind::Language;
    Bytes b = newFileBytes();
    b[kFieldPlace[20].offset] = 9; // the field holds 6
    // Cut to the field, the text takes in characters 1 to 6. The last three are filled with
    // letters so that what lay there cannot give a finding of its own and spoil the count of two.
    std::fill_n(b.begin() + kFieldPlace[20].offset + 4, 3, 'x');
    std::copy(b.begin(), b.end(), f.record.begin());
    // The record holds the first 2000 bytes whatever the file's size, so the surplus of 100 is
    // known from size alone.
    f.size = 2100;
    const std::vector<Finding> found = checkLanguageFile(f);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].message, "2100 bytes; the 100 behind the first 2000 go when it is saved");
    EXPECT_EQ(found[1].entry, 20);
    EXPECT_EQ(found[1].message,
              "length byte 9 is larger than the field (6); the text is cut when loaded");
    f.size = 2000;
    const Bytes clean = newFileBytes();
    std::copy(clean.begin(), clean.end(), f.record.begin());
    EXPECT_TRUE(checkLanguageFile(f).empty());
    for (FileKind k : {FileKind::Missing, FileKind::TooShort, FileKind::ForeignSignature}) {
        // The record still holds sound texts and the size is right, so the single finding comes
        // from the kind.
        f.kind = k;
        EXPECT_EQ(checkLanguageFile(f).size(), 1u);
    }
}

} // namespace
