#include "base/cp437.h"
#include "console/character_set_hint.h"
#include "console/renderer.h"
#include "frame_fixtures.h"
#include "terminal_model.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The model shows what the frame holds on every visible row; blanks compare
// by background alone, as they look.
void expectShows(TerminalModel& m, const ScreenFrame& f, int visibleRows) {
    ASSERT_TRUE(m.errors.empty()) << m.errors.front();
    for (int y = 1; y <= visibleRows; ++y)
        for (int x = 1; x <= 80; ++x) {
            const std::uint8_t c = cellChar(f.cells, x, y);
            const std::uint8_t a = cellAttr(f.cells, x, y);
            const TerminalModel::Cell& got = m.at(x, y);
            ASSERT_EQ(got.glyph, cp437ToUnicode(c)) << x << "," << y;
            if (c == ' ' || c == 0)
                ASSERT_EQ(got.attr & 0x70, a & 0x70) << x << "," << y;
            else
                ASSERT_EQ(got.attr, a) << x << "," << y;
        }
}

struct Rendered {
    TerminalScreen shown;
    TerminalModel model;
    std::string last;
    explicit Rendered(int rows = 25, int columns = 80) : model(columns, rows) {
        shown.rows = rows;
        shown.columns = columns;
        model.feed("\x1b[?7l"); // the device turns autowrap off at start
    }
    std::string render(const ScreenFrame& f) {
        last.clear();
        renderFrame(shown, f, last);
        model.feed(last);
        return last;
    }
};

TEST(Renderer, EveryByteShowsAsItsGlyphAndNoneAsAControlCode) {
    ScreenFrame f = blankFrame();
    for (int i = 0; i < 256; ++i)
        put(f, 1 + i % 80, 1 + i / 80, static_cast<std::uint8_t>(i),
            static_cast<std::uint8_t>(i)); // every attribute too, blink included
    Rendered r;
    r.render(f);
    expectShows(r.model, f, 25);
    for (char c : r.last) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20) {
            ASSERT_EQ(b, 0x1B) << "control byte " << int(b);
        }
    }
}

// Renders 300 frames, each made from the last by change, and checks after
// every one that the terminal shows the frame, cursor included.
void replayRandomFrames(unsigned seed, ScreenFrame f, void (*change)(ScreenFrame&, std::mt19937&)) {
    std::mt19937 rng(seed);
    Rendered r;
    r.render(f);
    for (int frame = 0; frame < 300; ++frame) {
        change(f, rng);
        r.render(f);
        expectShows(r.model, f, 25);
        if (!cursorHidden(f.cursor)) {
            ASSERT_TRUE(r.model.cursorVisible);
            ASSERT_EQ(r.model.x, f.cursorX);
            ASSERT_EQ(r.model.y, f.cursorY);
        } else {
            ASSERT_FALSE(r.model.cursorVisible);
        }
    }
}

TEST(Renderer, RandomChangesKeepTheTerminalInStep) {
    replayRandomFrames(7, blankFrame(), [](ScreenFrame& f, std::mt19937& rng) {
        const int changes = 1 + static_cast<int>(rng() % 60);
        for (int k = 0; k < changes; ++k) {
            const int x = 1 + static_cast<int>(rng() % 80), y = 1 + static_cast<int>(rng() % 25);
            // Mostly a few attributes and blanks, as real screens are.
            const std::uint8_t c = rng() % 3 == 0 ? ' ' : static_cast<std::uint8_t>(rng());
            const std::uint8_t a = rng() % 2 ? 0x07 : static_cast<std::uint8_t>(rng());
            put(f, x, y, c, a);
        }
        f.cursor = rng() % 2 ? CursorShape{12, 13} : CursorShape{0x20, 0};
        f.cursorX = static_cast<std::uint8_t>(1 + rng() % 80);
        f.cursorY = static_cast<std::uint8_t>(1 + rng() % 25);
    });
}

TEST(Renderer, FirstFrameClearsInLightGreyOnBlack) {
    Rendered r;
    const std::string out = r.render(blankFrame());
    // The editor's cursor shape goes along once, so showing it later is cheap.
    EXPECT_EQ(out, "\x1b[0;37;40m\x1b[H\x1b[2J\x1b[3 q\x1b[?25l");
}

TEST(Renderer, AnUnchangedFrameWritesNothing) {
    ScreenFrame f = blankFrame();
    put(f, 5, 5, 'x', 0x1E);
    Rendered r;
    r.render(f);
    EXPECT_EQ(r.render(f), "");
}

// Byte counts on fixed screens: what one change costs on the wire.
TEST(Renderer, OnlyChangedCellsAreWritten) {
    ScreenFrame f = blankFrame();
    Rendered r;
    r.render(f);
    struct Step {
        int x, y;
        std::uint8_t c, a;
        std::string out;
    } steps[] = {
        {10, 5, 'x', 0x07, "\x1b[5;10Hx"},
        {11, 5, 'y', 0x07, "y"}, // the cursor is already there
        {1, 6, 'z', 0x07,
         "\r\n"
         "z"},                               // start of the next row
        {1, 6, 'z', 0x70, "\r\x1b[30;47mz"}, // same glyph, new colours
        {40, 6, 205, 0x0F, "\x1b[38C\x1b[97;40m\xE2\x95\x90"},
    };
    for (const Step& s : steps) {
        put(f, s.x, s.y, s.c, s.a);
        // The hidden cursor where the write leaves the terminal's: no move.
        f.cursorX = static_cast<std::uint8_t>(s.x + 1);
        f.cursorY = static_cast<std::uint8_t>(s.y);
        EXPECT_EQ(r.render(f), s.out) << s.x << "," << s.y;
    }
    expectShows(r.model, f, 25);
}

TEST(Renderer, ShortGapIsRewrittenRatherThanJumpedOver) {
    ScreenFrame f = blankFrame();
    putRun(f, 3, 1, 10, 'a', 0x07);
    f.cursorX = 11; // the hidden cursor behind the row's text
    f.cursorY = 3;
    Rendered r;
    r.render(f);
    put(f, 2, 3, 'b', 0x07);
    put(f, 4, 3, 'b', 0x07);
    f.cursorX = 5;
    // The cursor stands behind the row's text: four bytes back beat a CUP.
    EXPECT_EQ(r.render(f), "\x1b[9Dbab");
}

TEST(Renderer, BlanksNeedNoForegroundChange) {
    ScreenFrame f = blankFrame();
    Rendered r;
    r.render(f);
    put(f, 1, 1, 'R', 0x04);
    putRun(f, 1, 2, 4, ' ', 0x0C); // blank in another foreground: looks the same
    put(f, 1, 1, 'R', 0x04);
    f.cursorX = 2;
    const std::string out = r.render(f);
    EXPECT_EQ(out, "\x1b[31mR"); // the cursor is at (1,1) after the clear
}

TEST(Renderer, ColoursMapToAnsiOrder) {
    struct Case {
        int from, to;
        std::string sgr;
    } cases[] = {
        {0x07, 0x01, "\x1b[34m"},    {0x07, 0x04, "\x1b[31m"},    {0x07, 0x06, "\x1b[33m"},
        {0x07, 0x03, "\x1b[36m"},    {0x07, 0x0C, "\x1b[91m"},    {0x07, 0x09, "\x1b[94m"},
        {0x07, 0x0F, "\x1b[97m"},    {0x07, 0x08, "\x1b[90m"},    {0x07, 0x47, "\x1b[41m"},
        {0x07, 0x17, "\x1b[44m"},    {0x07, 0x87, "\x1b[5m"},     {0x87, 0x07, "\x1b[25m"},
        {0x07, 0x70, "\x1b[30;47m"}, {-1, 0x07, "\x1b[0;37;40m"}, {-1, 0xCE, "\x1b[0;93;41;5m"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendAttribute(c.from, c.to, out);
        EXPECT_EQ(out, c.sgr) << c.from << " -> " << c.to;
    }
}

TEST(Renderer, CursorShapesAndVisibility) {
    ScreenFrame f = blankFrame();
    Rendered r;
    r.render(f);
    f.cursor = {12, 13};
    f.cursorX = 3;
    f.cursorY = 7;
    EXPECT_EQ(r.render(f), "\x1b[7;3H\x1b[?25h"); // the shape was sent with the first frame
    f.cursor = {8, 13};
    EXPECT_EQ(r.render(f), "\x1b[1 q");
    f.cursor = {0x20, 0};
    EXPECT_EQ(r.render(f), "\x1b[?25l");
    f.cursor = {8, 13};
    EXPECT_EQ(r.render(f), "\x1b[?25h"); // still a block: only shown again
    f.cursor = {12, 13};
    EXPECT_EQ(r.render(f), "\x1b[3 q");
}

TEST(Renderer, TwentyFourRowTerminalShowsRowTwentyFiveOnlyWhenItHoldsSomething) {
    ScreenFrame f = blankFrame();
    putRun(f, 24, 1, 18, 'S', 0x03);
    Rendered r(24);
    r.render(f);
    EXPECT_EQ(r.model.at(1, 24).glyph, U'S');

    const std::string message = "\xFE not saved";
    for (std::size_t i = 0; i < message.size(); ++i)
        put(f, 1 + static_cast<int>(i), 25, static_cast<std::uint8_t>(message[i]), 0x0C);
    r.render(f);
    EXPECT_TRUE(r.model.errors.empty());
    EXPECT_EQ(r.model.at(1, 24).glyph, U'■');
    EXPECT_EQ(r.model.at(3, 24).glyph, U'n');
    EXPECT_EQ(r.model.at(15, 24).glyph, U' '); // nothing of row 24 shows through

    for (std::size_t i = 0; i < message.size(); ++i)
        put(f, 1 + static_cast<int>(i), 25, ' ', 0x07);
    r.render(f);
    EXPECT_EQ(r.model.at(1, 24).glyph, U'S');
    EXPECT_EQ(r.model.at(18, 24).glyph, U'S');
}

// Ctrl-U's hint takes row 25 only where the window has it and nothing else
// stands there; a 24-row window keeps row 24 (the title) whole.
TEST(Renderer, TheCharacterSetHintStandsOnlyOnABlankRow25ThatIsShown) {
    const std::string hint = kCharacterSetHint;
    const struct {
        const char* what;
        int rows;
        bool noteOn25;
        bool hinted;
    } cases[] = {
        {"25 rows", 25, false, true},
        {"more than 25 rows", 40, false, true},
        {"24 rows", 24, false, false},
        {"a note on row 25", 25, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenFrame f = blankFrame();
        putRun(f, 24, 1, 18, 'S', 0x03);
        if (c.noteOn25) putRun(f, 25, 1, 10, 'N', 0x0E);
        Rendered r(c.rows);
        r.render(withCharacterSetHint(f, c.rows));
        std::string row25, row24;
        for (int x = 1; x <= 79; ++x) {
            row24 += static_cast<char>(unicodeToCp437(r.model.at(x, 24).glyph).value_or('?'));
            if (c.rows >= 25)
                row25 += static_cast<char>(unicodeToCp437(r.model.at(x, 25).glyph).value_or('?'));
        }
        EXPECT_EQ(row24, std::string(18, 'S') + std::string(61, ' '));
        if (c.hinted) {
            EXPECT_EQ(row25, hint + std::string(79 - hint.size(), ' '));
        } else if (c.noteOn25) {
            EXPECT_EQ(row25, std::string(10, 'N') + std::string(69, ' '));
        }
    }
}

// Fills rows 5..22 with distinct texts, as the entry list does.
void fillList(ScreenFrame& f, int first) {
    for (int y = 5; y <= 22; ++y) {
        const std::string text = "entry " + std::to_string(first + y - 5) + " text";
        for (int x = 1; x <= 80; ++x)
            put(f, x, y, x <= static_cast<int>(text.size()) ? text[x - 1] : ' ', 0x07);
    }
}

TEST(Renderer, ScrolledListMovesInsideAScrollRegion) {
    ScreenFrame f = blankFrame();
    put(f, 1, 1, 'h', 0x04);
    put(f, 1, 23, 'f', 0x0F);
    fillList(f, 1);
    Rendered r;
    r.render(f);
    fillList(f, 2); // scrolled up by one
    std::string out = r.render(f);
    expectShows(r.model, f, 25);
    EXPECT_EQ(out.rfind("\x1b[5;22r\x1b[22H\x1b"
                        "D\x1b[1;25r",
                        0),
              0u)
        << out;
    EXPECT_LT(out.size(), 52u); // the regions, the move, and one row of text
    fillList(f, 1);             // and back down
    out = r.render(f);
    expectShows(r.model, f, 25);
    EXPECT_EQ(out.rfind("\x1b[5;22r\x1b[5H\x1b"
                        "M\x1b[1;25r",
                        0),
              0u)
        << out;
    EXPECT_LT(out.size(), 52u); // the regions, the move, and one row of text
}

TEST(Renderer, BlanksToTheEndOfARowAreOneErase) {
    ScreenFrame f = blankFrame();
    putRun(f, 4, 1, 70, 'w', 0x07);
    f.cursorX = 71;
    f.cursorY = 4;
    Rendered r;
    r.render(f);
    putRun(f, 4, 3, 70, ' ', 0x07);
    f.cursorX = 3;
    EXPECT_EQ(r.render(f), "\x1b[68D\x1b[K"); // back from where the row ended
    expectShows(r.model, f, 25);
}

TEST(Renderer, BlankScreenIsOneErase) {
    ScreenFrame f = blankFrame();
    for (int y = 1; y <= 24; ++y)
        putRun(f, y, 1, 79, '#', 0x1E);
    Rendered r;
    r.render(f);
    const std::string out = r.render(blankFrame());
    EXPECT_EQ(out, "\x1b[40m\x1b[2J");
    expectShows(r.model, blankFrame(), 25);
}

TEST(Renderer, RandomScrollsAndErasesKeepTheTerminalInStep) {
    // Every row different at the start, so that moved bands are worth a scroll.
    ScreenFrame start = blankFrame();
    for (int y = 1; y <= 25; ++y) {
        const std::string text = "row " + std::to_string(y) + std::string(y, '=');
        for (int x = 1; x <= static_cast<int>(text.size()); ++x)
            put(start, x, y, static_cast<std::uint8_t>(text[x - 1]), 0x07);
    }
    replayRandomFrames(11, start, [](ScreenFrame& f, std::mt19937& rng) {
        // A band of rows moved by one, as the list scrolls, then some new
        // text and some rows cut short.
        const int top = 1 + static_cast<int>(rng() % 20);
        const int bottom = top + 1 + static_cast<int>(rng() % (25 - top));
        const bool up = rng() % 2;
        ScreenFrame g = f;
        for (int y = top; y <= bottom; ++y) {
            const int from = up ? y + 1 : y - 1;
            for (int x = 1; x <= 80; ++x) {
                const bool in = from >= top && from <= bottom;
                put(g, x, y, in ? cellChar(f.cells, x, from) : ' ',
                    in ? cellAttr(f.cells, x, from)
                       : static_cast<std::uint8_t>(rng() % 2 ? 0x07 : 0x17));
            }
        }
        for (int k = 0; k < 10; ++k) {
            const int y = 1 + static_cast<int>(rng() % 25);
            const int x0 = 1 + static_cast<int>(rng() % 80);
            for (int x = x0; x <= 80; ++x)
                put(g, x, y, rng() % 4 ? ' ' : static_cast<std::uint8_t>('a' + rng() % 26),
                    k % 3 ? 0x07 : 0x70);
        }
        f = g;
    });
}

TEST(Renderer, TooSmallTerminalShowsANoticeOnce) {
    Rendered r(20, 60);
    ScreenFrame f = blankFrame();
    const std::string out = r.render(f);
    EXPECT_NE(out.find(kTooSmallNotice), std::string::npos);
    put(f, 1, 1, 'x', 0x07);
    EXPECT_EQ(r.render(f), "");
}

TEST(Renderer, RepaintAfterForgettingDrawsEverythingAgain) {
    ScreenFrame f = blankFrame();
    put(f, 30, 12, 'q', 0x5F);
    Rendered r;
    r.render(f);
    r.shown.known = false;
    r.model = TerminalModel(); // a terminal that lost what it showed
    r.model.feed("\x1b[?7l");
    r.render(f);
    expectShows(r.model, f, 25);
}

TEST(Renderer, AHiddenCursorStillStandsWhereTheProgramPutIt) {
    // Screen readers read the line under the cursor, shown or not.
    ScreenFrame f = blankFrame();
    putRun(f, 9, 1, 20, 'x', 0x70);
    f.cursorX = 1;
    f.cursorY = 9;
    Rendered r;
    r.render(f);
    EXPECT_EQ(r.model.x, 1);
    EXPECT_EQ(r.model.y, 9);
    EXPECT_FALSE(r.model.cursorVisible);
}

} // namespace
