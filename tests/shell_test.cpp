/*
 * Checks how the command line picks a language file and how the program starts and ends around the
 * editor. Two plain tests try the argument helpers alone; the Program fixture then runs the
 * program on an in-memory device, with scripted keys going in and the screen, frames and files
 * examined afterwards. The console is global and the device outlives a run, so tests with several
 * cases reset the device before each one.
 */
#include "langfile/language_file.h"
#include "os/link_rule.h"
#include "shell/program.h"
#include "temp_dir.h"
#include "test_support.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// "100" is all digits, so only its length can refuse it; "\xD9\xA5" has an allowed length, so only
// a check for ASCII digits can.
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

// Blanks and control bytes separate words, and leading ones are skipped: "\t05\x01z" loses its tab
// and stops at byte 1, giving "05". An empty argument is passed over, so "" followed by "7" gives
// "7".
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
    // A word too long for the counted string is cut: 100 digits go in and 80 are kept.
    EXPECT_EQ(firstArgument(2, argv).length, 80);
}

class Program : public ConsoleTest {
  protected:
    TempDir dir;
    // args is a copy, so the program name can go in front as argv[0]. The array has no null
    // pointer after its last entry, unlike main's, so the count must bound every read. The Session
    // is new for each call, while device and console keep their state.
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
        // Without this reset, lines from earlier cases would add to the count of 2 expected below.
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

#ifndef _WIN32 // other users' links are POSIX's
// A refused link's reason fits row 1 whatever names it holds, so that
// "Editor aborted." stands on row 2.
TEST_F(Program, ARefusedLinksReasonFitsRowOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link to another user";
    fs::permissions(dir.path(), fs::perms(01777)); // others may write here
    // The link's name as the editor was given it: the number's, or a long
    // one opened by its path.
    const std::string longName = std::string(150, 'n') + ".LNG";
    for (const std::string& name : {std::string("PALVEK5.LNG"), longName}) {
        SCOPED_TRACE(name.size());
        device = MemoryDevice{};
        writeBytes("private.LNG", Bytes(2000, 0));
        fs::permissions("private.LNG", fs::perms(0600)); // nothing the link's maker may read
        fs::create_symlink("private.LNG", name);
        // lchown changes the owner of the link itself; chown would follow it and give private.LNG
        // away instead.
        ASSERT_EQ(::lchown(name.c_str(), 1, 1), 0);
        ProgramStart start;
        // The argument stays "5" in both rounds; in the second, this path decides which file is
        // opened.
        if (name == longName) start.openedPath = longName;
        EXPECT_EQ(run({"5"}, start), 0);
        const std::string reason = trimmed(row(1));
        // The long name has 154 characters, so it cannot appear in full, yet the checks below
        // still want its .LNG and the end of the sentence. At 79 the last column stays free.
        EXPECT_LE(reason.size(), 79u);
        EXPECT_THAT(reason, ::testing::StartsWith("\xFE "));
        EXPECT_THAT(reason, ::testing::HasSubstr(".LNG is a link " + userNameOf(1) + " made"));
        EXPECT_THAT(reason, ::testing::EndsWith("; not followed"));
        EXPECT_EQ(trimmed(row(2)), "\xFE Editor aborted.");
        fs::remove(name);
    }
}
#endif

TEST_F(Program, NormalEndClearsTheScreenAndShowsTheCursor) {
    script({chr(27), chr('y')});
    EXPECT_EQ(run({"5", "ignored"}), 0);
    for (int y = 1; y <= 25; ++y)
        EXPECT_EQ(row(y), std::string(80, ' ')) << y;
    EXPECT_EQ(console.textAttr, 0x07);
    EXPECT_EQ(whereX(), 1);
    EXPECT_EQ(whereY(), 1);
    EXPECT_EQ(console.screen.cursor, (CursorShape{12, 13}));
    // The first frame is examined because the cursor is visible again by the end of the run.
    EXPECT_TRUE(cursorHidden(device.frames.front().cursor)); // hidden while browsing
    EXPECT_EQ(readBytes("PALVEK5.LNG").size(), 2000u);
}

// In a window that goes with the program, every ending with a message
// stays until a key; a reader past the script would end the test.
TEST_F(Program, InAWindowOfItsOwnAnEndingWithAMessageWaitsForAKey) {
    writeBytes("PALVEK3.LNG", Bytes(100, 'x'));
    // 2000 zero bytes have the length of a new language file but not its contents, so this case is
    // refused for another reason than the 100-byte one.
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
        EXPECT_EQ(run(c.args, {.windowGoesAtTheEnd = true, .openedPath = {}}), 0);
        EXPECT_EQ(trimmed(row(c.row)), c.said);
        EXPECT_EQ(trimmed(row(3)), "Press a key to close this window.");
        EXPECT_TRUE(device.keys.empty()); // the key was read
    }
}

// Just the two keys for leaving are scripted, so a wait for a closing key would read past the
// script.
TEST_F(Program, InAWindowOfItsOwnALeaveWithNothingToSayJustEnds) {
    script({chr(27), chr('y')});
    EXPECT_EQ(run({"5"}, {.windowGoesAtTheEnd = true, .openedPath = {}}), 0);
    for (int y = 1; y <= 25; ++y)
        EXPECT_EQ(row(y), std::string(80, ' ')) << y;
    EXPECT_EQ(readBytes("PALVEK5.LNG").size(), 2000u);
}

} // namespace
