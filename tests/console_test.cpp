/*
 * Checks a text console of 80 by 25 character cells, and the three slots that save and restore its
 * contents, through an in-memory device that records beeps, finished lines and presented frames.
 * Tests drive the console with free functions that act on one global console state, then read
 * cells back with ch, attr and row. Those readers take absolute screen positions, while gotoXY,
 * whereX and whereY count from the current window's corner; both start at 1. Cases that end the
 * program run as death tests in a child process.
 */
#include "console/screen_slots.h"
#include "test_support.h"

#include <csignal>
#include <cstdio>

namespace {

using Console = ConsoleTest;

TEST_F(Console, StartsBlankInLightGreyWithWholeScreenWindow) {
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            // ASSERT stops at the first wrong cell, where EXPECT could report up to 4000 failures.
            ASSERT_EQ(ch(x, y), ' ');
            ASSERT_EQ(attr(x, y), 0x07);
        }
    EXPECT_EQ(console.textAttr, 0x07);
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 1);
}

TEST_F(Console, WriteTextStoresEveryByteButBellAndBackspace) {
    setTextColor(14);
    gotoXY(10, 3);
    const std::uint8_t bytes[] = {'A', 10, 13, 0, 255, 7, 'B', 8, 8, 'C'};
    // Line feed, carriage return, 0 and 255 each take a cell here, so A to 255 fill columns 10 to
    // 14. The bell only beeps, and B lands in column 15. The expected string needs its explicit
    // length because it contains a zero byte.
    writeText(bytes);
    // The two backspaces step back over B and 255; C then overwrites 255.
    EXPECT_EQ(row(3, 10, 15), std::string("A\n\r\0CB", 6));
    EXPECT_EQ(attr(10, 3), 14);
    EXPECT_EQ(device.beeps, 1);
    EXPECT_EQ(whereX(), 15);
}

TEST_F(Console, BackspaceStopsAtWindowLeftEdge) {
    setWindow(5, 2, 20, 4);
    const std::uint8_t bytes[] = {8, 8, 'x'};
    // No gotoXY is needed: setWindow has left the cursor in the window's top left corner, absolute
    // (5, 2).
    writeText(bytes);
    EXPECT_EQ(ch(5, 2), 'x');
    EXPECT_EQ(ch(4, 2), ' ');
}

TEST_F(Console, WritingWrapsAtWindowEdgeAndScrollsPastBottom) {
    setWindow(11, 2, 15, 3); // five columns, two rows
    writeText("abcdefghijklm");
    // "abcde" scrolled away, "fghij" moved up, "klm" on the bottom row.
    EXPECT_EQ(row(2, 11, 15), "fghij");
    EXPECT_EQ(row(3, 11, 15), "klm  ");
    // Window coordinates: column 4 of row 2 is absolute (14, 3).
    EXPECT_EQ(whereX(), 4);
    EXPECT_EQ(whereY(), 2);
    EXPECT_EQ(row(1), std::string(80, ' ')); // outside the window nothing moved
    EXPECT_EQ(ch(16, 2), ' ');
}

TEST_F(Console, EightyCharactersOnARowLeaveTheNextRowUntouched) {
    gotoXY(1, 2);
    writeText("keep");
    gotoXY(1, 1);
    // The 80th character wraps the cursor to row 2 at once, but wrapping must neither scroll nor
    // blank that row.
    writeText(std::string(80, '-'));
    EXPECT_EQ(row(2, 1, 4), "keep");
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 2);
}

TEST_F(Console, WriteInLastCellOfScreenScrollsIt) {
    gotoXY(1, 1);
    writeText("top");
    gotoXY(80, 25);
    // The scroll happens with the write itself, not with the next one, so z is already on row 24
    // and the old top row is gone.
    writeChar('z');
    EXPECT_EQ(row(1, 1, 3), "   ");
    EXPECT_EQ(ch(80, 24), 'z');
    EXPECT_EQ(whereY(), 25);
}

TEST_F(Console, WriteLineGoesToColumnOneOfNextRowAndTellsTheDevice) {
    gotoXY(5, 1);
    writeLine("one");
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 2);
    gotoXY(1, 25);
    // Ending a line on the bottom row scrolls the screen, which is why the text is found on row 24
    // with the cursor still on 25.
    writeLine("last");
    EXPECT_EQ(trimmed(row(24)), "last");
    EXPECT_EQ(whereY(), 25);
    EXPECT_EQ(device.lines, (std::vector<std::string>{"one", "last"}));
}

TEST_F(Console, GotoIsRelativeToWindowAndIgnoredOutside) {
    setWindow(1, 5, 80, 22);
    struct Case {
        int x, y;
        // The cases depend on their order: a rejected move must leave the cursor where the
        // previous case put it. Row 18 of this window is absolute 5 + 18 - 1 = 22, so row 19 is
        // the first one outside.
        int wantX, wantY; // absolute
    } cases[] = {{1, 1, 1, 5},    {80, 18, 80, 22}, {3, 0, 80, 22}, {81, 1, 80, 22},
                 {1, 19, 80, 22}, {0, 5, 80, 22},   {2, 2, 2, 6}};
    for (const Case& c : cases) {
        gotoXY(c.x, c.y);
        EXPECT_EQ(console.screen.cursorX, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(console.screen.cursorY, c.wantY) << c.x << "," << c.y;
    }
}

TEST_F(Console, ClearWindowBlanksOnlyTheWindowInCurrentColours) {
    for (int y = 1; y <= 25; ++y) {
        gotoXY(1, y);
        // Stopping at 79 keeps the cursor on its row; an 80th character on row 25 would scroll the
        // screen.
        writeText(std::string(79, '#'));
    }
    setTextBackground(1);
    setWindow(1, 5, 80, 22);
    clearWindow();
    EXPECT_EQ(row(4, 1, 79), std::string(79, '#'));
    EXPECT_EQ(row(23, 1, 79), std::string(79, '#'));
    EXPECT_EQ(row(5), std::string(80, ' '));
    EXPECT_EQ(row(22), std::string(80, ' '));
    // Background 1 in the high digit, with the default foreground 7 kept.
    EXPECT_EQ(attr(80, 22), 0x17);
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(console.screen.cursorY, 5);
}

TEST_F(Console, ColourOperations) {
    struct Case {
        std::uint8_t before;
        bool foreground;
        int colour;
        std::uint8_t after;
    } cases[] = {
        {0x07, true, 15, 0x0F}, {0xF4, true, 2, 0x72},  // blink bit cleared, background kept
        {0x07, false, 7, 0x77}, {0x8C, false, 3, 0xBC}, // foreground and blink kept
        {0x70, true, 0, 0x70},  {0x07, false, 0, 0x07},
    };
    // A foreground change keeps only the background bits: 0xF4 & 0x70 = 0x70, and colour 2 gives
    // 0x72. A background change replaces just those bits: 0x8C & 0x8F = 0x8C, and 3 << 4 gives
    // 0xBC.
    for (const Case& c : cases) {
        console.textAttr = c.before;
        if (c.foreground)
            setTextColor(c.colour);
        else
            setTextBackground(c.colour);
        EXPECT_EQ(console.textAttr, c.after) << int(c.before) << " " << c.colour;
    }
}

TEST_F(Console, ScrollsMoveOnlyTheRectangleAndFillWithAttribute) {
    for (int y = 1; y <= 25; ++y) {
        gotoXY(1, y);
        // Each row gets its own letter, so a moved row can be recognised: row 5 holds E and row 22
        // holds V.
        writeChar(static_cast<std::uint8_t>('A' + y - 1));
    }
    gotoXY(7, 7);
    scrollWindowUp(1, 5, 80, 22, 1, 0x1E);
    EXPECT_EQ(ch(1, 4), 'D');
    EXPECT_EQ(ch(1, 5), 'F');
    EXPECT_EQ(ch(1, 21), 'V');
    EXPECT_EQ(ch(1, 22), ' ');
    EXPECT_EQ(attr(40, 22), 0x1E);
    EXPECT_EQ(ch(1, 23), 'W');
    EXPECT_EQ(whereX(), 7); // the cursor stays
    EXPECT_EQ(whereY(), 7);

    // Scrolling back does not bring E back. The blank row 22 drops out, V returns to it, and a new
    // blank row enters at row 5.
    scrollWindowDown(1, 5, 80, 22, 1, 0x07);
    EXPECT_EQ(ch(1, 5), ' ');
    EXPECT_EQ(ch(1, 6), 'F');
    EXPECT_EQ(ch(1, 22), 'V');
    EXPECT_EQ(ch(1, 23), 'W');
}

TEST_F(Console, ReadKeyShowsTheFrameBeforeWaiting) {
    writeText("hello");
    hideCursor();
    script({chr('q')});
    EXPECT_EQ(readKey(), chr('q'));
    // The writes alone present nothing; the single frame comes from readKey and already holds the
    // text and the hidden cursor.
    EXPECT_EQ(device.presents, 1);
    EXPECT_EQ(cellChar(device.shown.cells, 1, 1), 'h');
    EXPECT_TRUE(cursorHidden(device.shown.cursor));
}

TEST_F(Console, EndOfInputEndsWithBreakStatus) {
    SKIP_DEATH_TEST_UNDER_EMULATION();
    // No keys were scripted, so the read finds the input at its end.
    EXPECT_EXIT(readKey(), ::testing::ExitedWithCode(255), "");
}

TEST_F(Console, PendingBreakActsAtTheNextWrite) {
    SKIP_DEATH_TEST_UNDER_EMULATION();
    EXPECT_EXIT(
        {
            pendingInterrupt = SIGINT;
            writeChar('x');
            std::_Exit(0); // not reached when the break is acted on
        },
        ::testing::ExitedWithCode(255), "");
}

#ifndef _WIN32 // dies of a POSIX signal
// Unlike SIGINT, which ends in exit status 255, SIGTERM must kill the process as a real signal, so
// that its parent sees the cause of death.
TEST_F(Console, PendingTerminationDiesOfTheSignal) {
    SKIP_DEATH_TEST_UNDER_EMULATION();
    EXPECT_EXIT(
        {
            pendingInterrupt = SIGTERM;
            readKey();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}
#endif

// --- screen slots

class Slots : public ConsoleTest {
  protected:
    // The slots are global and outlive a test. Restoring empties a slot, so no image is carried
    // into the next test.
    void TearDown() override {
        for (int s = 1; s <= 3; ++s)
            restoreScreen(static_cast<std::uint8_t>(s));
    }
    static void fill(char c, std::uint8_t a) {
        console.textAttr = a;
        // Row 25 is left out because filling its last cell would scroll the screen. The fill ends
        // with the cursor at the start of row 25 and the new colour still set.
        for (int y = 1; y <= 24; ++y) {
            gotoXY(1, y);
            writeText(std::string(80, c));
        }
    }
};

TEST_F(Slots, RestoreBringsBackEveryCellAndEmptiesTheSlot) {
    fill('a', 0x1E);
    const TextMemory before = console.screen.cells;
    saveScreen(1);
    ASSERT_NE(screenSlots[1].image, nullptr);
    fill('b', 0x70);
    restoreScreen(1);
    EXPECT_EQ(console.screen.cells, before);
    EXPECT_EQ(screenSlots[1].image, nullptr);
}

TEST_F(Slots, NumbersOutsideOneToThreeDoNothing) {
    fill('a', 0x07);
    const TextMemory before = console.screen.cells;
    for (std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{4}, std::uint8_t{255}}) {
        saveScreen(slot);
        fill('b', 0x07);
        restoreScreen(slot);
        // Had the slot been accepted, the restore would have brought the a screen back and the
        // cells would be equal.
        EXPECT_NE(console.screen.cells, before) << int(slot);
        fill('a', 0x07);
    }
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(screenSlots[s].image, nullptr);
}

TEST_F(Slots, NestedSlotsRestoreTheirOwnScreens) {
    fill('1', 0x07);
    const TextMemory first = console.screen.cells;
    saveScreen(1);
    fill('2', 0x4F);
    const TextMemory second = console.screen.cells;
    saveScreen(2);
    // A third picture that is never saved makes sure that both restores really have to change the
    // screen.
    fill('3', 0x07);
    restoreScreen(2);
    EXPECT_EQ(console.screen.cells, second);
    restoreScreen(1);
    EXPECT_EQ(console.screen.cells, first);
}

TEST_F(Slots, CursorAndColoursAreNotPartOfTheCopy) {
    gotoXY(3, 3);
    console.textAttr = 0x1F;
    saveScreen(1);
    gotoXY(40, 20);
    console.textAttr = 0x4E;
    // Position, colours and shape all change after the save, so a restore that touched any of them
    // would show.
    setCursorShape(8, 13);
    restoreScreen(1);
    EXPECT_EQ(whereX(), 40);
    EXPECT_EQ(whereY(), 20);
    EXPECT_EQ(console.textAttr, 0x4E);
    EXPECT_EQ(console.screen.cursor, (CursorShape{8, 13}));
}

TEST_F(Slots, NoHeapForTheCopyEndsWithRuntimeError203) {
    SKIP_DEATH_TEST_UNDER_EMULATION();
    // The device tells what was written when the program ends.
    console.device.finish = [](void* self, const ScreenFrame&, int) {
        for (const std::string& line : static_cast<MemoryDevice*>(self)->lines)
            std::fprintf(stderr, "line: %s\n", line.c_str());
    };
    // The lines recorded in the child are lost with it, and EXPECT_EXIT matches its pattern
    // against the child's stderr; that is why finish prints them there. A null block makes
    // saveScreen end the program with 203 before _Exit(0) is reached.
    EXPECT_EXIT(
        {
            console.device.slotBlock = [](void*) -> TextMemory* { return nullptr; };
            gotoXY(1, 10);
            saveScreen(1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(203), "line: Runtime error 203\n");
}

} // namespace
