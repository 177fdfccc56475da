#include "langfile/language_file.h"
#include "shell/program.h"
#include "temp_dir.h"
#include "test_support.h"

namespace {

TEST(Argument, OneOrTwoDigits) {
    struct Case {
        const char* arg;
        bool good;
    } cases[] = {{"0", true},     {"00", true},     {"7", true},        {"07", true},
                 {"99", true},    {"", false},      {"100", false},     {"5a", false},
                 {"a5", false},   {"+5", false},    {"-1", false},      {"x", false},
                 {"\xB5", false}, {"5\xB0", false}, {"\xD9\xA5", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isLanguageNumber(makeCounted<80>(c.arg)), c.good) << c.arg;
}

TEST(Argument, FirstWordOfTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        std::string first;
    } cases[] = {
        {{}, ""},       {{"5"}, "5"},          {{"5", "x"}, "5"}, {{" 5"}, "5"},
        {{"5 x"}, "5"}, {{"\t05\x01z"}, "05"}, {{"", "7"}, "7"},  {{"   "}, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"quilmor"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(firstArgument(static_cast<int>(argv.size()), argv.data()).view(), c.first);
    }
    const std::string longArg(100, '1');
    const char* argv[] = {"quilmor", longArg.c_str()};
    EXPECT_EQ(firstArgument(2, argv).length, 80);
}

class Program : public ConsoleTest {
  protected:
    TempDir dir;
    int run(std::vector<const char*> args, ProgramStart start = {}) {
        args.insert(args.begin(), "quilmor");
        Session session;
        return runProgram(static_cast<int>(args.size()), args.data(), memoryDevice(device), session,
                          start);
    }
};

TEST_F(Program, NoArgumentOrABadOneGetsTheUsageLines) {
    const std::vector<std::vector<const char*>> cases = {{},     {"100"}, {"5a"}, {"a5"},
                                                         {"+5"}, {"-1"},  {"x"},  {"\xE4"}};
    for (const std::vector<const char*>& args : cases) {
        SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
        device = MemoryDevice{};
        EXPECT_EQ(run(args), 0);
        EXPECT_EQ(device.lines.size(), 2u);
        EXPECT_EQ(trimmed(row(1)), "\xFE No or wrong parameter !");
        EXPECT_EQ(trimmed(row(2)),
                  "\xFE USAGE: QUILMOR.EXE <LngNo(0..99)> / e.g. 2 for PALVEK2.LNG");
        EXPECT_EQ(console.screen.cursor, (CursorShape{12, 13}));
        EXPECT_EQ(whereY(), 3);
        EXPECT_TRUE(dir.names().empty());
    }
}

TEST_F(Program, UnusableFileAbortsBeforeTheEditor) {
    writeBytes("PALVEK3.LNG", Bytes(100, 'x'));
    EXPECT_EQ(run({"3"}), 0);
    EXPECT_EQ(trimmed(row(1)), "\xFE Read error !");
    EXPECT_EQ(trimmed(row(2)), "\xFE Editor aborted.");
    EXPECT_EQ(row(24), std::string(80, ' '));
    EXPECT_EQ(device.presents, 0); // no key was ever asked for
    EXPECT_EQ(console.screen.cursor, (CursorShape{12, 13}));
}

TEST_F(Program, NormalEndClearsTheScreenAndShowsTheCursor) {
    script({chr(27), chr('y')});
    EXPECT_EQ(run({"5", "ignored"}), 0);
    for (int y = 1; y <= 25; ++y)
        EXPECT_EQ(row(y), std::string(80, ' ')) << y;
    EXPECT_EQ(console.textAttr, 0x07);
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 1);
    EXPECT_EQ(console.screen.cursor, (CursorShape{12, 13}));
    EXPECT_TRUE(cursorHidden(device.frames.front().cursor)); // hidden while browsing
    EXPECT_EQ(readBytes("PALVEK5.LNG").size(), 2000u);
}

// In a window that goes with the program, every ending with a message
// stays until a key; a reader past the script would end the test.
TEST_F(Program, InAWindowOfItsOwnAnEndingWithAMessageWaitsForAKey) {
    writeBytes("PALVEK3.LNG", Bytes(100, 'x'));
    Bytes foreign(2000, 0);
    writeBytes("PALVEK4.LNG", foreign);
    const struct {
        std::vector<const char*> args;
        std::string said;
        int row;
    } cases[] = {
        {{}, "\xFE USAGE: QUILMOR.EXE <LngNo(0..99)> / e.g. 2 for PALVEK2.LNG", 2},
        {{"C:\\x\\a.lng", "C:\\x\\b.lng"}, "\xFE No or wrong parameter !", 1},
        {{"3"}, "\xFE Editor aborted.", 2},
        {{"4"}, "\xFE Editor aborted.", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        device = MemoryDevice{};
        script({chr('x')});
        EXPECT_EQ(run(c.args, {.windowGoesAtTheEnd = true}), 0);
        EXPECT_EQ(trimmed(row(c.row)), c.said);
        EXPECT_EQ(trimmed(row(3)), "Press a key to close this window.");
        EXPECT_TRUE(device.keys.empty()); // the key was read
    }
}

TEST_F(Program, InAWindowOfItsOwnALeaveWithNothingToSayJustEnds) {
    script({chr(27), chr('y')});
    EXPECT_EQ(run({"5"}, {.windowGoesAtTheEnd = true}), 0);
    for (int y = 1; y <= 25; ++y)
        EXPECT_EQ(row(y), std::string(80, ' ')) << y;
    EXPECT_EQ(readBytes("PALVEK5.LNG").size(), 2000u);
}

} // namespace
