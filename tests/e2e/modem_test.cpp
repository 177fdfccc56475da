// A caller on a modem line: Debian's minicom as the caller's terminal, on a
// pty pair with the door on the other end (DOOR.SYS, the caller on the
// door's standard streams), at full speed and at 2400 bit/s. minicom's
// VT102 emulation prints what it does not take, so its screen is read row
// by row against the same screen on a local terminal.
#include "../temp_dir.h"
#include "tmux_session.h"

#include <cstdio>
#include <fstream>

namespace {

namespace fs = std::filesystem;

const std::string kBinary = QUILMOR_BINARY;

// The glyphs of the frame lines, as a UTF-8 pane shows them, or (ascii)
// their plain ASCII form.
bool onlyFrameOrBlank(const std::string& row, bool ascii = false) {
    for (std::size_t i = 0; i < row.size();) {
        if (row[i] == ' ' || (ascii && (row[i] == '-' || row[i] == '='))) {
            ++i;
        } else if (row.compare(i, 3, "\xE2\x94\x80") == 0 ||
                   row.compare(i, 3, "\xE2\x95\x90") == 0) {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

class Modem : public ::testing::TestWithParam<int> {};

TEST_P(Modem, MinicomShowsNoStrayCharacter) {
#ifdef QUILMOR_EMULATED
    GTEST_SKIP() << "minicom is not run around an emulated program";
#endif
    if (output("command -v minicom").empty()) GTEST_SKIP() << "minicom is not installed";
    TempDir dir;
    const int bytesPerSecond = GetParam() / 10; // 8 data bits, a start and a stop bit
    output("cd " + shellQuote(dir.path().string()) + " && " + shellQuote(MODEM_LINE) + " " +
           std::to_string(bytesPerSecond) + " tty " + shellQuote(kBinary) +
           " --door DOOR.SYS 5 >/dev/null 2>door.err &");
    std::string tty;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::ifstream(dir.path() / "tty") >> tty;
            return !tty.empty();
        },
        5000));
    // minicom on 26 rows: the door's 25 and its own status line below.
    TmuxSession caller(dir.path(),
                       "env HOME=" + shellQuote(dir.path().string()) + " minicom -D " + tty +
                           " -b 38400 -o -c on",
                       80, 26);
    ASSERT_TRUE(caller.waitForText("CTRL-A Z for help", 10000));
    std::ofstream(dir.path() / "GO").close();
    // At 2400 bit/s the first screen takes half a minute.
    ASSERT_TRUE(caller.waitForText("editor for PALVEK", 90000));
    ASSERT_TRUE(caller.waitForQuietScreen(1000, 60000)); // a second's quiet: the screen is whole
    const std::vector<std::string> shown = caller.lines();
    for (const int y : {2, 4, 23})
        std::printf("row %d: %s\n", y, shown[static_cast<std::size_t>(y - 1)].c_str());
    TmuxSession local(dir.path(), "TERM=xterm " + shellQuote(kBinary) + " 5");
    ASSERT_TRUE(local.waitForText("editor for PALVEK"));
    ASSERT_TRUE(local.waitForQuietScreen(300));
    const std::vector<std::string> want = local.lines();
    ASSERT_GE(shown.size(), 25u);
    ASSERT_GE(want.size(), 24u);
    for (std::size_t y = 0; y < 24; ++y) {
        SCOPED_TRACE("row " + std::to_string(y + 1));
        // Text rows as the local terminal shows them, no stray character
        // (the q of a cursor shape) anywhere; frame rows show the frame
        // line: its glyphs, or on the slow line (where minicom counts each
        // byte of a split character as a cell) their ASCII form. Their
        // columns are not judged: at full speed the door writes the whole
        // frame in one write, yet minicom draws the 79th of a row of
        // box-drawing glyphs into column 80 (its own screen update moves
        // there, ESC[2;80H, before writing it), also for one row written
        // alone in one write; a single glyph put at column 79 lands there.
        if (onlyFrameOrBlank(want[y]) && want[y].find_first_not_of(' ') != std::string::npos) {
            EXPECT_TRUE(onlyFrameOrBlank(shown[y], GetParam() > 0)) << shown[y];
            EXPECT_NE(shown[y].find_first_not_of(' '), std::string::npos) << "a blank frame row";
        } else
            EXPECT_EQ(shown[y], want[y]);
    }
    // Row 25 names the caller's way to the other character set, whichever
    // this one takes.
    EXPECT_EQ(shown[24],
              "Frame lines look wrong? Ctrl-U draws the screen in the other character set");
    local.key("C-c");
    // The caller leaves: Esc, and no at the save question.
    caller.key("Escape");
    ASSERT_TRUE(caller.waitForText("Save LNG-file ?", 30000));
    caller.key("n");
    std::string status;
    caller.waitFor(
        [&] {
            std::ifstream(dir.path() / "STATUS") >> status;
            return !status.empty();
        },
        30000);
    EXPECT_EQ(status, "0");
}

INSTANTIATE_TEST_SUITE_P(Lines, Modem, ::testing::Values(0, 2400), [](const auto& rate) {
    return rate.param == 0 ? std::string("FullSpeed") : std::to_string(rate.param) + "Bits";
});

} // namespace
