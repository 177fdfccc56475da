/*
 * Checks how bytes read from a terminal turn into key events. Each check feeds byte strings to
 * decodeKeys, which keeps an unfinished sequence in the KeyDecoder between calls and appends
 * finished keys to a vector; expireKeys then stands for the wait for more bytes running out. A
 * table covers whole sequences given in one read, and the tests after it cover split reads, the
 * timeout and cursor reports. Every check starts with a fresh decoder, so no pending bytes pass
 * from one to the next.
 */
#include "console/key_decoder.h"

#include "param_name.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace.
// The casts make the codes print as numbers. The third field is left out: an event for a character
// that cannot be typed prints as {0,0}.
inline void PrintTo(const KeyEvent& k, std::ostream* os) {
    *os << "{" << int(k.charCode) << "," << int(k.scanCode) << "}";
}

namespace {

// A key that gives a character, its scan code 0: c(132) is the a umlaut.
KeyEvent c(std::uint8_t code) {
    return {code, 0};
}
// A key without a character, its character code 0: x(72) is the up arrow.
KeyEvent x(std::uint8_t scan) {
    return {0, scan};
}

// Decodes the chunks as separate reads; expire says whether the wait for
// more bytes ran out at the end.
std::vector<KeyEvent> decode(std::initializer_list<std::string> chunks, bool expire = true) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    // The same decoder takes all chunks, so a sequence cut between two of them goes on where it
    // stopped.
    for (const std::string& s : chunks)
        decodeKeys(d, reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), out);
    // Without this step a sequence still open is discarded with d, and only the keys already
    // finished are returned.
    if (expire) expireKeys(d, out);
    return out;
}

struct Case {
    const char* name;
    // A std::string carries its own length, so a row can hold a NUL byte; built from the literal
    // "\0" it would be empty.
    std::string bytes;
    // An empty list means that the bytes are swallowed without a key.
    std::vector<KeyEvent> keys;
};

class Decoder : public ::testing::TestWithParam<Case> {};

TEST_P(Decoder, GivesTheKeys) {
    const Case& t = GetParam();
    EXPECT_EQ(decode({t.bytes}), t.keys) << t.name;
}

// A hex escape takes in every hex digit after it, so "\xC3" and "a" are separate literals; an
// octal escape ends after three digits, which lets "\033ab" stand in one piece.
const Case kCases[] = {
    {"ascii", "aZ~ ", {c('a'), c('Z'), c('~'), c(' ')}},
    {"umlaut a", "\xC3\xA4", {c(132)}},
    {"umlaut o", "\xC3\xB6", {c(148)}},
    {"house", "\xE2\x8C\x82", {c(127)}},
    {"shade block", "\xE2\x96\x93", {c(178)}},
    {"nbsp", "\xC2\xA0", {c(255)}},
    // No key, but named, so that the editor can say it cannot be typed.
    {"no cp437 glyph", "\xE2\x82\xAC", {KeyEvent{0, 0, 0x20AC}}},          // euro sign
    {"glyph of a control code", "\xE2\x99\xAA", {KeyEvent{0, 0, 0x266A}}}, // code 13
    {"glyph of code 1", "\xE2\x98\xBA", {KeyEvent{0, 0, 0x263A}}},
    {"four-byte emoji", "\xF0\x9F\x98\x80", {KeyEvent{0, 0, 0x1F600}}},
    {"malformed utf-8 then ascii",
     "\xC3"
     "a",
     {c('a')}},
    {"stray continuation",
     "\x80"
     "b",
     {c('b')}},
    {"overlong", "\xE0\x80\xAF", {}},
    {"backspace 7f", "\x7F", {c(8)}},
    {"backspace 08", "\x08", {c(8)}},
    {"cr", "\r", {c(13)}},
    {"lf", "\n", {c(13)}},
    {"ss3 enter", "\x1BOM", {c(13)}},
    {"tab passes as its code", "\t", {c(9)}},
    {"ctrl-c", "\x03", {c(3)}},
    {"nul dropped", std::string(1, '\0'), {}},
    {"lone esc", "\x1B", {c(27)}},
    {"esc esc", "\x1B\x1B", {c(27), c(27)}},
    {"esc esc then arrow", "\x1B\x1B[A", {c(27), x(72)}},
    {"csi arrows", "\x1B[A\x1B[B\x1B[C\x1B[D", {x(72), x(80), x(77), x(75)}},
    {"ss3 arrows", "\x1BOA\x1BOB\x1BOC\x1BOD", {x(72), x(80), x(77), x(75)}},
    {"home forms", "\x1B[H\x1BOH\x1B[1~\x1B[7~", {x(71), x(71), x(71), x(71)}},
    {"end forms", "\x1B[F\x1BOF\x1B[4~\x1B[8~", {x(79), x(79), x(79), x(79)}},
    {"paging and editing", "\x1B[5~\x1B[6~\x1B[2~\x1B[3~", {x(73), x(81), x(82), x(83)}},
    {"f1-f4 ss3", "\x1BOP\x1BOQ\x1BOR\x1BOS", {x(59), x(60), x(61), x(62)}},
    {"f5-f12",
     "\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~\x1B[23~\x1B[24~",
     {x(63), x(64), x(65), x(66), x(67), x(68), x(133), x(134)}},
    {"linux console f1-f5",
     "\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E",
     {x(59), x(60), x(61), x(62), x(63)}},
    {"f1-f5 as csi 11-15",
     "\x1B[11~\x1B[12~\x1B[13~\x1B[14~\x1B[15~",
     {x(59), x(60), x(61), x(62), x(63)}},
    {"shift f1-f4", "\x1B[1;2P\x1B[1;2Q\x1B[1;2R\x1B[1;2S", {x(84), x(85), x(86), x(87)}},
    {"shift f6 answers y", "\x1B[17;2~", {x(89)}},
    {"shift f5 f10 f11 f12",
     "\x1B[15;2~\x1B[21;2~\x1B[23;2~\x1B[24;2~",
     {x(88), x(93), x(135), x(136)}},
    {"ctrl arrow dropped",
     "\x1B[1;5A"
     "q",
     {c('q')}},
    {"shift arrow dropped", "\x1B[1;2B", {}},
    {"ctrl f5 dropped", "\x1B[15;5~", {}},
    {"shift del dropped", "\x1B[3;2~", {}},
    {"alt letter dropped", "\033ab", {c('b')}},
    {"alt umlaut dropped", "\033\303\244b", {c('b')}},
    {"unknown csi dropped", "\033[99~\033[?1;2c\033[200~z", {c('z')}},
    {"unknown ss3 dropped", "\033Ojz", {c('z')}},
    {"csi with intermediate dropped", "\033[2 qz", {c('z')}},
    {"broken csi then esc", "\x1B[1\x1B[A", {x(72)}},
    {"over-long csi dropped to its end", "\x1B[" + std::string(40, '1') + "~" + "k", {c('k')}},
};

// GoogleTest needs distinct names within a suite, so no two rows may end up with the same one.
INSTANTIATE_TEST_SUITE_P(Table, Decoder, ::testing::ValuesIn(kCases), NameFromDescription());

TEST(DecoderReads, SequenceSplitAcrossReadsIsOneKey) {
    // The parameters are split too: 17 and 2 must be put together again across reads to give 89,
    // not the 64 of a plain F6.
    EXPECT_EQ(decode({"\x1B", "[", "1", "7", ";2", "~"}), (std::vector{x(89)}));
    EXPECT_EQ(decode({"\x1B", "O", "A"}), (std::vector{x(72)}));
    EXPECT_EQ(decode({"\xE2", "\x8C", "\x82"}), (std::vector{c(127)}));
    // The dropped Alt combination covers both bytes of the umlaut, even when they come in separate
    // reads; otherwise 132 would appear.
    EXPECT_EQ(decode({"\x1B", "\xC3", "\xA4"}), (std::vector<KeyEvent>{}));
}

TEST(DecoderReads, EscWaitsForTheTimeoutBeforeItCounts) {
    KeyDecoder d;
    std::vector<KeyEvent> out;
    const std::uint8_t esc = 0x1B;
    // ESC alone may still be the start of a longer sequence, so it gives no key yet.
    decodeKeys(d, &esc, 1, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(keysPending(d));
    expireKeys(d, out);
    EXPECT_EQ(out, (std::vector{c(27)}));
    // Expiry also clears the pending state, or a caller would go on waiting for a key already
    // delivered.
    EXPECT_FALSE(keysPending(d));
}

TEST(DecoderReads, UnfinishedSequenceAtTimeoutIsDroppedNotEscPlusText) {
    // Once a byte has followed ESC, the timeout gives neither 27 nor the bytes after it.
    EXPECT_EQ(decode({"\x1B["}), (std::vector<KeyEvent>{}));
    EXPECT_EQ(decode({"\x1B[1;"}), (std::vector<KeyEvent>{}));
    EXPECT_EQ(decode({"\x1BO"}), (std::vector<KeyEvent>{}));
    EXPECT_EQ(decode({"\xE2\x8C"}), (std::vector<KeyEvent>{}));
}

// A report asked for is taken as a report wherever it falls among the keys,
// split or late; one not asked for is the key it looks like.
TEST(DecoderReads, CursorReportsAskedForAreNeverKeys) {
    const struct {
        std::vector<std::string> chunks;
        // How many reports the decoder may still take. ESC [1;2R is both a report of row 1, column
        // 2 and Shift-F3 (86); only this count tells them apart.
        int expected;
        std::vector<KeyEvent> keys;
        std::vector<std::pair<int, int>> reports;
        bool vt100 = false; // a VT100's device attributes came among them
    } cases[] = {
        {{"a\x1B[1;2Rb"}, 1, {c('a'), c('b')}, {{1, 2}}},
        {{"\x1B[", "24;8", "0R", "\x1B[A"}, 1, {x(72)}, {{24, 80}}},
        {{"\x1B[1;3R\x1B[24;80R"}, 2, {}, {{1, 3}, {24, 80}}},
        // One asked for: the second is the key Shift-F3.
        {{"\x1B[1;2R\x1B[1;2R"}, 1, {x(86)}, {{1, 2}}},
        // None asked for: Shift-F3, as ever.
        {{"\x1B[1;2R"}, 0, {x(86)}, {}},
        // Not a report: the key.
        {{"\x1B[A"}, 1, {x(72)}, {}},
        // Device attributes, split, before the report: neither is a key.
        {{"a\x1B[?1", ";2c\x1B[1;13R", "b"}, 1, {c('a'), c('b')}, {{1, 13}}, true},
        // Another kind of terminal's attributes are not a VT100's.
        {{"\x1B[=67;84c\x1B[1;13R"}, 1, {}, {{1, 13}}, false},
    };
    for (const auto& t : cases) {
        KeyDecoder d;
        // Set before any byte goes in, because decodeKeys chooses between report and key as it
        // reads.
        d.reportsExpected = t.expected;
        std::vector<KeyEvent> out;
        for (const std::string& s : t.chunks)
            decodeKeys(d, reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), out);
        expireKeys(d, out);
        EXPECT_EQ(out, t.keys) << t.chunks.front();
        EXPECT_EQ(d.vt100Answered, t.vt100) << t.chunks.front();
        // Fatal, unlike the checks above, because the loop below indexes d.reports by the expected
        // size.
        ASSERT_EQ(d.reportCount, t.reports.size()) << t.chunks.front();
        for (std::size_t i = 0; i < t.reports.size(); ++i) {
            EXPECT_EQ(d.reports[i].row, t.reports[i].first);
            EXPECT_EQ(d.reports[i].column, t.reports[i].second);
        }
    }
}

TEST(DecoderReads, NothingIsDeliveredBeforeTheSequenceEnds) {
    // The finished "a" comes out at once, while ESC [1 stays held back because nothing expires it.
    EXPECT_EQ(decode({"a\x1B[1"}, false), (std::vector{c('a')}));
}

} // namespace
