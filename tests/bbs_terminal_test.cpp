// BBS terminals: which profile a terminal gets, what the renderer sends
// them (replayed through a model of CTerm), and the keys they send.
#include "base/cp437.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/terminal_profile.h"
#include "cterm_model.h"
#include "frame_fixtures.h"
#include "param_name.h"
#include "terminal_model.h"

#include <gtest/gtest.h>

#include <random>

// GoogleTest finds this by argument-dependent lookup, so it stands beside KeyEvent's own scope and
// not in the unnamed namespace below. The casts print the codes as numbers; as characters many
// would be unreadable.
inline void PrintTo(const KeyEvent& k, std::ostream* os) {
    *os << "{" << int(k.charCode) << "," << int(k.scanCode) << "}";
}

namespace {

TEST(Profile, ChosenFromTermTheVariableAndTheLocale) {
    // The rows fix the precedence: a valid variable beats TERM, a BBS name in TERM beats the
    // locale, and the codeset counts for a TERM such as xterm. TERM is compared without regard to
    // case, the variable is not: "ANSI" is taken, "BBS" warns. An empty variable counts as set and
    // warns, while a null pointer means it is not set.
    struct Case {
        const char* term;
        const char* variable;
        const char* codeset;
        TerminalProfile profile;
        bool warns;
    } cases[] = {
        {"xterm-256color", nullptr, "UTF-8", kUnicodeProfile, false},
        {nullptr, nullptr, "ANSI_X3.4-1968", kUnicodeProfile, false}, // C locale: UTF-8 still
        {"syncterm", nullptr, "UTF-8", kSynctermProfile, false},
        {"SyncTERM-256", nullptr, "", kSynctermProfile, false},
        {"ansi-bbs", nullptr, "", kBbsProfile, false},
        {"ANSI", nullptr, "", kBbsProfile, false},
        {"ansi.sys", nullptr, "", kBbsProfile, false},
        {"pcansi", nullptr, "", kBbsProfile, false},
        {"pcansi-25", nullptr, "", kBbsProfile, false},
        {"ansi-generic", nullptr, "", kUnicodeProfile, false},
        {"xterm", "syncterm", "UTF-8", kSynctermProfile, false},
        {"syncterm", "bbs", "UTF-8", kBbsProfile, false},
        {"syncterm", "unicode", "UTF-8", kUnicodeProfile, false},
        {"syncterm", "BBS", "UTF-8", kSynctermProfile, true}, // a bad value: TERM decides
        {"xterm", "", "UTF-8", kUnicodeProfile, true},
        {"xterm", nullptr, "IBM437", {true, false, false}, false},
        {"xterm", nullptr, "CP437", {true, false, false}, false},
        {"xterm", "unicode", "IBM437", kUnicodeProfile, false},
        {"ansi", nullptr, "IBM437", kBbsProfile, false},
    };
    for (const Case& c : cases) {
        // A new string for each row, so a warning from an earlier row cannot count for this one.
        std::string warning;
        const TerminalProfile p = chooseTerminalProfile(c.term, c.variable, c.codeset, warning);
        // Names the row when a check fails. A null pointer is shown as "-", since a std::string
        // cannot be made from one.
        SCOPED_TRACE(std::string(c.term ? c.term : "-") + " " + (c.variable ? c.variable : "-"));
        EXPECT_EQ(p, c.profile);
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
    }
    std::string warning;
    // The profile is dropped here; the table has covered it, and this is about the wording.
    chooseTerminalProfile("xterm", "vt52", "UTF-8", warning);
    EXPECT_EQ(warning,
              "quilmor: QUILMOR_TERMINAL=vt52 is not syncterm, bbs or unicode; TERM decides");
}

TEST(Profile, LinesAreInTheProfilesCharacterSet) {
    // One byte of each sort: FE has a glyph in code page 437, 1B would start a control sequence,
    // 84 is a letter outside ASCII.
    const std::string text = "\xFE ok\x1B[2J\x84";
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    // The escape byte must not go out as itself. The Unicode profile writes its glyph, the arrow;
    // the two others write a question mark, even the one that has DoorWay pairs for cells.
    EXPECT_EQ(lineForTerminal(kUnicodeProfile, bytes), "■ ok←[2Jä");
    EXPECT_EQ(lineForTerminal(kBbsProfile, bytes), "\xFE ok?[2J\x84");
    EXPECT_EQ(lineForTerminal(kSynctermProfile, bytes), "\xFE ok?[2J\x84");
}

// What a cell must look like on the terminal: its glyph, or '?' for a
// control byte where the profile has no DoorWay.
char32_t expectedGlyph(const TerminalProfile& p, std::uint8_t c) {
    // A zero byte in the text memory looks like a blank.
    if (c == 0) return U' ';
    if (p.cp437 && !p.doorway && (c < 32 || c == 127)) return U'?';
    return cp437ToUnicode(c);
}

// Compares the 80 by 25 cells of a terminal model with the frame, counting from 1. An ASSERT
// leaves this function but not the test that called it, so a test runs on after a mismatch.
template <class Model> void expectShows(const TerminalProfile& p, Model& m, const ScreenFrame& f) {
    ASSERT_TRUE(m.errors.empty()) << m.errors.front();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            const std::uint8_t c = cellChar(f.cells, x, y), a = cellAttr(f.cells, x, y);
            const auto& got = m.at(x, y);
            ASSERT_EQ(got.glyph, expectedGlyph(p, c)) << x << "," << y;
            // The foreground of a blank cannot be seen, so the renderer may leave it as it was.
            // Just the background bits, 0x70, must agree.
            if (c == ' ' || c == 0)
                ASSERT_EQ(got.attr & 0x70, a & 0x70) << x << "," << y;
            else
                ASSERT_EQ(got.attr, a) << x << "," << y;
        }
}

// No byte of the text memory reaches the terminal as a control code, but
// as the second byte of a DoorWay pair.
void expectNoControlBytes(const TerminalProfile& p, const std::string& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        // A NUL announces that the next byte is a glyph, so the pair is stepped over together. A
        // NUL at the very end has no partner and fails the check below.
        if (b == 0 && p.doorway && i + 1 < out.size()) {
            ++i;
            continue;
        }
        ASSERT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n') << "byte " << int(b);
        // 7F is above 0x20 and would pass the check before.
        ASSERT_NE(b, 0x7F);
    }
}

// A renderer wired to a model of the terminal. shown is what the renderer believes is on the
// screen, model is what the bytes really made of it. Both carry over from frame to frame, so
// frames have to go through render to keep them in step.
struct OnCterm {
    TerminalProfile profile;
    TerminalScreen shown;
    CtermModel model;
    std::string last;
    explicit OnCterm(TerminalProfile p) : profile(p) {
        shown.profile = p;
        // Automatic line wrap goes off, and with a DoorWay profile that mode goes on. This has to
        // come before the first frame, or the model would not read the NUL pairs as glyphs.
        model.feed(p.doorway ? "\x1b[?7l\x1b[=255h" : "\x1b[?7l"); // as the device starts
    }
    std::string render(const ScreenFrame& f) {
        // Emptied first, so the model is fed this frame's bytes and none a second time.
        last.clear();
        renderFrame(shown, f, last);
        model.feed(last);
        return last;
    }
};

TEST(BbsRenderer, ControlBytesAsDoorWayPairsOrQuestionMarks) {
    ScreenFrame f = blankFrame();
    const std::string text = "\x1B[2J\x07\x01\x7F\x84\xFE";
    for (std::size_t i = 0; i < text.size(); ++i)
        put(f, 1 + static_cast<int>(i), 1, static_cast<std::uint8_t>(text[i]), 0x07);
    OnCterm sync(kSynctermProfile), bbs(kBbsProfile);
    const std::string syncOut = sync.render(f), bbsOut = bbs.render(f);
    // The length is given because a C string would end at the first NUL: the 9 bytes of the text
    // and a NUL before each of the 4 control bytes make 13.
    EXPECT_NE(syncOut.find(std::string("\0\x1B[2J\0\x07\0\x01\0\x7F\x84\xFE", 13)),
              std::string::npos);
    // Without DoorWay the same four bytes, 1B, 07, 01 and 7F, each become a question mark.
    EXPECT_NE(bbsOut.find("?[2J???\x84\xFE"), std::string::npos);
    EXPECT_EQ(bbsOut.find('\0'), std::string::npos);
    expectShows(kSynctermProfile, sync.model, f);
    expectShows(kBbsProfile, bbs.model, f);
    expectNoControlBytes(kSynctermProfile, syncOut);
    expectNoControlBytes(kBbsProfile, bbsOut);
}

// Where the caller's character set is not known: frame lines and field fill
// in plain ASCII, every other byte as the code page has it.
TEST(BbsRenderer, FrameLinesAndFillInPlainAsciiWhereTheCharacterSetIsNotKnown) {
    ScreenFrame f = blankFrame();
    // Two literals, because in one the letter a would be read as a further digit of \xDB. The
    // single and double lines become - and =, both uprights |, both corners + and the three fills
    // #.
    const std::string text = "\xC4\xCD\xB3\xBA\xDA\xBC\xB2\xB0\xDB"
                             "a\x84\xE1";
    for (std::size_t i = 0; i < text.size(); ++i)
        put(f, 1 + static_cast<int>(i), 1, static_cast<std::uint8_t>(text[i]), 0x07);
    OnCterm ascii(kCallerAsciiProfile);
    const std::string out = ascii.render(f);
    EXPECT_NE(out.find("-=||++###a\x84\xE1"), std::string::npos) << out;
}

TEST(BbsRenderer, BrightAndBlinkingColoursAsAnsiSysHasThem) {
    ScreenFrame f = blankFrame();
    put(f, 1, 1, 'a', 0x0E); // yellow: bold brown
    put(f, 2, 1, 'b', 0x06); // brown: bold off
    put(f, 3, 1, 'c', 0x9F); // blinking bright white on blue
    put(f, 4, 1, 'd', 0x1F);
    OnCterm t(kBbsProfile);
    // From a to b bold ends and from c to d blink ends, so both begin with 0 and name the whole
    // colour again. From b to c attributes are just added, and no reset is needed.
    const std::string out = t.render(f);
    // Bold and blink end with a reset, as ANSI art renderers ignore SGR 22 and 25.
    EXPECT_NE(out.find("\x1b[1;33ma\x1b[0;33;40mb\x1b[1;37;44;5mc\x1b[0;1;37;44md"),
              std::string::npos)
        << out;
    // 90 to 107 spans the codes for bright colours that ANSI.SYS lacks; brightness has to come
    // from bold.
    for (int n = 90; n <= 107; ++n)
        EXPECT_EQ(out.find(";" + std::to_string(n) + "m"), std::string::npos);
    expectShows(kBbsProfile, t.model, f);
}

TEST(BbsRenderer, AScrolledBandMovesByDeleteOrInsertLine) {
    ScreenFrame f = blankFrame();
    // The letter depends on row and column, so neighbouring rows differ and a shift by one row can
    // be told from a repaint.
    for (int y = 5; y <= 22; ++y)
        for (int x = 1; x <= 20; ++x)
            put(f, x, y, static_cast<std::uint8_t>('A' + (y + x) % 26), 0x07);
    OnCterm t(kBbsProfile);
    t.render(f);
    ScreenFrame up = f;
    // Rows 5 to 21 take the content of the row below, and row 22 gets new text: what scrolling up
    // by one line leaves.
    for (int y = 5; y < 22; ++y)
        for (int x = 1; x <= 80; ++x)
            put(up, x, y, cellChar(f.cells, x, y + 1), 0x07);
    for (int x = 1; x <= 80; ++x)
        put(up, x, 22, x <= 5 ? 'z' : ' ', 0x07);
    const std::string out = t.render(up);
    // The scroll region is set to rows 5 to 22, one line is deleted at its top, and the region is
    // opened to 25 rows again. If it stayed narrow, later line moves would be confined to it.
    EXPECT_NE(out.find("\x1b[5;22r\x1b[5H\x1b[1M\x1b[1;25r"), std::string::npos) << out;
    expectShows(kBbsProfile, t.model, up);
    const std::string back = t.render(f);
    // Going back moves the rows down, which takes an inserted line in place of a deleted one.
    EXPECT_NE(back.find("\x1b[1L"), std::string::npos);
    expectShows(kBbsProfile, t.model, f);
}

TEST(BbsRenderer, AfterEraseDisplayTheCursorIsNotAssumed) {
    // A full screen followed by a blank one makes erasing the display the natural way to draw the
    // change.
    ScreenFrame f = blankFrame();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            put(f, x, y, 'x', 0x07);
    f.cursor = {12, 13}; // where the cursor stands before the erase...
    f.cursorX = 41;
    f.cursorY = 12;
    OnCterm t(kSynctermProfile);
    t.render(f);
    ScreenFrame blank = blankFrame(); // ...and should stand after it
    blank.cursor = {12, 13};
    blank.cursorX = 41;
    blank.cursorY = 12;
    const std::string out = t.render(blank);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    expectShows(kSynctermProfile, t.model, blank);
    // The cursor is at 41, 12 in both frames. A terminal may move it to the corner when it erases,
    // as ANSI.SYS does, so a renderer that trusted its own record would send no move and leave it
    // in the wrong place.
    EXPECT_EQ(t.model.x, 41);
    EXPECT_EQ(t.model.y, 12);
    EXPECT_EQ(t.model.cursorStyle, 3); // the underline, sent when the cursor first shows
}

// Random frames: cells, colours (bright and blinking), control bytes,
// shifted bands and blank screens, on a BBS terminal and on an xterm, which
// must then show the same screen.
TEST(BbsRenderer, RandomFramesShowTheSameScreenAsOnAnXterm) {
    for (const TerminalProfile& profile : {kSynctermProfile, kBbsProfile}) {
        // Fixed seeds, one for each profile, so a failing run of the same build meets the same
        // frames again.
        std::mt19937 rng(profile.doorway ? 3 : 5);
        ScreenFrame f = blankFrame();
        OnCterm bbs(profile);
        TerminalScreen xtermShown;
        TerminalModel xterm;
        xterm.feed("\x1b[?7l");
        for (int frame = 0; frame < 300; ++frame) {
            // One kind in ten is a shifted band, one a blank screen, one a run of a single cell,
            // and the other seven scatter cells.
            const int kind = static_cast<int>(rng() % 10);
            if (kind == 0) { // a band shifted by one row
                const int top = 1 + static_cast<int>(rng() % 20);
                // At least two rows, and never past row 25: with top at 20 the remainder is 0 to
                // 4, so bottom is 21 to 25.
                const int bottom = top + 1 + static_cast<int>(rng() % (25 - top));
                const bool up = rng() % 2;
                // The shift writes into a copy, so each row is read from f before it was moved.
                ScreenFrame g = f;
                for (int y = top; y <= bottom; ++y)
                    for (int x = 1; x <= 80; ++x) {
                        const int from = up ? y + 1 : y - 1;
                        // The row that moves in from outside the band is blank: for 5 to 8 going
                        // up, row 8 would come from row 9.
                        const bool in = from >= top && from <= bottom;
                        put(g, x, y, in ? cellChar(f.cells, x, from) : ' ',
                            in ? cellAttr(f.cells, x, from) : 0x07);
                    }
                f = g;
            } else if (kind == 1) {
                f = blankFrame();
            } else if (kind == 2) { // a run of one cell, as a frame line is
                const int y = 1 + static_cast<int>(rng() % 25);
                const int from = 1 + static_cast<int>(rng() % 80);
                const int to = std::min(80, from + static_cast<int>(rng() % 80));
                // 205 is the double frame line; the other half of the time it is a random byte,
                // control codes included.
                const auto ch = static_cast<std::uint8_t>(rng() % 2 ? 205 : rng());
                const auto at = static_cast<std::uint8_t>(rng() % 2 ? 0x07 : rng());
                for (int x = from; x <= to; ++x)
                    put(f, x, y, ch, at);
            } else {
                // 1 to 60 cells at random places; a later one may fall on an earlier one. The
                // compiler chooses the order in which the arguments draw their numbers.
                for (int k = 0, n = 1 + static_cast<int>(rng() % 60); k < n; ++k)
                    put(f, 1 + static_cast<int>(rng() % 80), 1 + static_cast<int>(rng() % 25),
                        static_cast<std::uint8_t>(rng()),
                        static_cast<std::uint8_t>(rng() % 2 ? 0x07 : rng()));
            }
            // Hidden about one time in three, otherwise the underline or the block in equal
            // shares.
            f.cursor = rng() % 3 == 0 ? CursorShape{0x20, 0}
                                      : (rng() % 2 ? CursorShape{12, 13} : CursorShape{0, 13});
            f.cursorX = static_cast<std::uint8_t>(1 + rng() % 80);
            f.cursorY = static_cast<std::uint8_t>(1 + rng() % 25);
            const std::string out = bbs.render(f);
            SCOPED_TRACE(frame);
            expectNoControlBytes(profile, out);
            // REP only where CTerm is known to be on the other end.
            if (!profile.repeat) {
                // REP is ESC [, a number, then b. Each ESC [ is followed over its digits, and end
                // > at + 2 asks for at least one digit.
                for (std::size_t at = out.find("\x1b["); at != std::string::npos;
                     at = out.find("\x1b[", at + 1)) {
                    std::size_t end = at + 2;
                    while (end < out.size() && out[end] >= '0' && out[end] <= '9')
                        ++end;
                    ASSERT_FALSE(end < out.size() && out[end] == 'b' && end > at + 2);
                }
            }
            expectShows(profile, bbs.model, f);
            std::string xout;
            renderFrame(xtermShown, f, xout);
            xterm.feed(xout);
            // Without DoorWay the BBS screen has question marks where xterm shows glyphs for
            // control bytes, so the pictures are compared just with it. Colours were checked by
            // expectShows.
            if (profile.doorway) { // the same picture, cell for cell
                for (int i = 0; i < 80 * 25; ++i) {
                    ASSERT_EQ(bbs.model.cells[i].glyph, xterm.cells[i].glyph) << i;
                }
            }
            // A hidden cursor may stand anywhere, so its position counts when it shows.
            if (!cursorHidden(f.cursor)) {
                ASSERT_TRUE(bbs.model.cursorVisible);
                ASSERT_EQ(bbs.model.x, f.cursorX);
                ASSERT_EQ(bbs.model.y, f.cursorY);
            } else {
                ASSERT_FALSE(bbs.model.cursorVisible);
            }
        }
    }
}

// A key that gives a character has scan code 0 here.
KeyEvent c(std::uint8_t code) {
    return {code, 0};
}
// A key without a character, such as an arrow, has character 0 and its PC scan code.
KeyEvent x(std::uint8_t scan) {
    return {0, scan};
}

// Each chunk stands for one read from the terminal. The same decoder takes them in turn, so a
// sequence cut between two reads can be completed.
std::vector<KeyEvent> decodeBbs(const std::vector<std::string>& chunks,
                                TerminalProfile profile = kSynctermProfile) {
    KeyDecoder d;
    d.profile = profile;
    std::vector<KeyEvent> out;
    for (const std::string& s : chunks)
        decodeKeys(d, reinterpret_cast<const std::uint8_t*>(s.data()), s.size(), out);
    // Stands for the timeout: what is still undecided is settled, so a lone ESC becomes a key and
    // a lone NUL is dropped.
    expireKeys(d, out);
    return out;
}

// The keys are listed in the order they must come out; an empty list means the bytes give no key.
struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
};

class BbsKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BbsKeys, GivesTheKeys) {
    const KeyCase& t = GetParam();
    EXPECT_EQ(decodeBbs({t.bytes}), t.keys) << t.name;
    // The table holds for both BBS profiles, so DoorWay key pairs are understood even where the
    // renderer sends none.
    EXPECT_EQ(decodeBbs({t.bytes}, kBbsProfile), t.keys) << t.name;
}

// Strings with a NUL are given their length, since a literal alone would end there. In the
// function keys the second number is the modifier, 2 shift, 3 alt, 5 control: 11;5 is control F1,
// scan code 94. A sequence that is dropped must not take the next key with it, which the z and the
// q after such bytes show.
const KeyCase kBbsCases[] = {
    {"arrows", "\x1B[A\x1B[B\x1B[C\x1B[D", {x(72), x(80), x(77), x(75)}},
    {"home end", "\x1B[H\x1B[K", {x(71), x(79)}},
    {"page up down", "\x1B[V\x1B[U", {x(73), x(81)}},
    {"insert", "\x1B[@", {x(82)}},
    {"delete is 7f", "\x7F", {x(83)}},
    {"backspace is 08", "\x08", {c(8)}},
    {"back tab", "\x1B[Z", {x(15)}},
    {"f1 f10 f12", "\x1B[11~\x1B[21~\x1B[24~", {x(59), x(68), x(134)}},
    {"shift alt control f1", "\x1B[11;2~\x1B[11;3~\x1B[11;5~", {x(84), x(104), x(94)}},
    {"alt control f12", "\x1B[24;3~\x1B[24;5~", {x(140), x(138)}},
    {"xterm forms still taken", "\x1B[F\x1BOA\x1B[3~\x1B[5~", {x(79), x(72), x(83), x(73)}},
    {"cp437 bytes", "\x84\x94\x81\xE1\xFE", {c(0x84), c(0x94), c(0x81), c(0xE1), c(0xFE)}},
    {"doorway up and del", std::string("\0\x48\0\x53", 4), {x(72), x(83)}},
    {"doorway unknown scan dropped", std::string("\0\xF0z", 3), {c('z')}},
    {"lone nul dropped at the timeout", std::string(1, '\0'), {}},
    {"lone esc", "\x1B", {c(27)}},
    {"ctrl-c and ctrl-z", "\x03\x1A", {c(3), c(26)}},
    {"alt with a cp437 byte dropped", "\x1B\x84q", {c('q')}},
};

// The descriptions hold blanks, which GoogleTest does not take in a test name, so a name function
// is passed along.
INSTANTIATE_TEST_SUITE_P(Table, BbsKeys, ::testing::ValuesIn(kBbsCases), NameFromDescription());

TEST(BbsKeysRead, SplitAcrossReads) {
    // Six reads make one key, control F12; the ESC alone in the first must not come out as a key
    // of its own.
    EXPECT_EQ(decodeBbs({"\x1B", "[", "2", "4", ";5", "~"}), (std::vector{x(138)}));
    // 0x50 is 80, the scan code of the down arrow. As plain text it would be the letter P, so the
    // decoder has to remember the NUL from the read before.
    EXPECT_EQ(decodeBbs({std::string(1, '\0'), "\x50"}), (std::vector{x(80)}));
    EXPECT_EQ(decodeBbs({"\x1B[", "K"}), (std::vector{x(79)}));
}

TEST(BbsKeysRead, ACp437LocaleOnAnXtermReadsBytesButKeepsXtermKeys) {
    const TerminalProfile locale{true, false, false};
    // Byte 84 is a character here as on a BBS, but 7F is backspace and not delete, and ESC [ K,
    // the End key of the BBS profiles, gives nothing.
    EXPECT_EQ(decodeBbs({"\x84\x7F\x1B[K"}, locale), (std::vector{c(0x84), c(8)}));
    EXPECT_EQ(decodeBbs({std::string(1, '\0')}, locale), (std::vector<KeyEvent>{}));
}

TEST(BbsRenderer, FrameLinesGoOutAsRepeatsOnSyncterm) {
    ScreenFrame f = blankFrame();
    for (int x = 1; x <= 79; ++x)
        put(f, x, 2, 205, 0x07);
    OnCterm synchronet(kSynctermProfile), other(kBbsProfile);
    const std::string rep = synchronet.render(f), plain = other.render(f);
    // One character and 78 repeats make the 79 cells.
    EXPECT_NE(rep.find("\xCD\x1b[78b"), std::string::npos);
    EXPECT_EQ(plain.find("\x1b[78b"), std::string::npos);
    // The repeat takes 5 bytes in place of 78, which saves 73; asking for more than 70 leaves a
    // little room.
    EXPECT_LT(rep.size() + 70, plain.size());
    expectShows(kSynctermProfile, synchronet.model, f);
    EXPECT_TRUE(synchronet.model.errors.empty());
}

// A terminal not known to take a cursor shape (a BBS terminal, a caller's
// UTF-8 terminal the probe found) never gets one: a VT102-era emulation
// would print its q. A local terminal gets both of the editor's shapes.
TEST(BbsRenderer, ACursorShapeGoesOnlyToATerminalThatTakesIt) {
    const struct {
        const char* what;
        TerminalProfile profile;
        bool shapes;
    } cases[] = {{"bbs", kBbsProfile, false},
                 {"a caller's UTF-8 terminal", kCallerUnicodeProfile, false},
                 {"a local terminal", kUnicodeProfile, true},
                 {"syncterm", kSynctermProfile, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalScreen shown;
        shown.profile = c.profile;
        std::string out;
        ScreenFrame f = blankFrame();
        put(f, 1, 1, 'a', 0x07);
        f.cursorX = 5;
        f.cursorY = 3;
        // Goes through underline, block and hidden and back to the underline, so a shape is needed
        // again after the cursor was hidden. out gathers the bytes of these frames and the
        // repaint.
        for (const CursorShape shape :
             {CursorShape{12, 13}, CursorShape{0, 13}, CursorShape{0x20, 0}, CursorShape{12, 13}}) {
            f.cursor = shape;
            renderFrame(shown, f, out);
        }
        // The renderer now takes the screen's content as unknown and must send it afresh, which is
        // another chance for a shape to slip out.
        shown.known = false; // and a repaint
        renderFrame(shown, f, out);
        // A shape sequence ends in a blank and q. The frame holds no letter but a, so these two
        // cannot come from its text.
        EXPECT_EQ(out.find(" q") != std::string::npos, c.shapes) << out;
        if (c.shapes) {
            // 1 is the block of {0, 13} and 3 the underline of {12, 13}.
            EXPECT_NE(out.find("\x1b[1 q"), std::string::npos);
            EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);
        }
    }
}

TEST(BbsRenderer, TheInsertCursorIsSentAgainAfterTheCursorShows) {
    ScreenFrame f = blankFrame();
    f.cursor = {0, 13}; // the block of insert mode
    f.cursorX = 10;
    f.cursorY = 3;
    OnCterm t(kSynctermProfile);
    t.render(f);
    // Style 1 is the block. The check before the repaint makes sure the shape was there to be
    // lost.
    EXPECT_EQ(t.model.cursorStyle, 1);
    // A repaint (after a resize or fg) shows the cursor again: CTerm puts
    // back its own shape then, so the block must follow.
    t.shown.known = false;
    t.render(f);
    EXPECT_EQ(t.model.cursorStyle, 1);
    EXPECT_TRUE(t.model.cursorVisible);
}

} // namespace
