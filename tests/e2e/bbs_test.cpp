// A sysop on a BBS terminal: the bytes SyncTERM sends typed into the pane,
// everything the editor writes recorded, and the terminal left as found.
#include "../temp_dir.h"
#include "base/cp437.h"
#include "tmux_session.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = QUILMOR_BINARY;

class BbsTerminal : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path log = fs::temp_directory_path() / ("quilmor-wire-" + std::to_string(::getpid()));

    void TearDown() override { fs::remove(log); }

    // The editor under script(1), which keeps every byte it writes.
    std::unique_ptr<TmuxSession> open(const std::string& environment) {
        const std::string command = "env " + environment + " " + shellQuote(kBinary) + " 5";
        auto t = std::make_unique<TmuxSession>(dir.path(), "script -qefc " + shellQuote(command) +
                                                               " " + shellQuote(log.string()));
        EXPECT_TRUE(t->waitFor([&] {
            return wire().find("editor for PALVEK") != std::string::npos; // the first frame
        }));
        return t;
    }
    // The last sequences the editor wrote put the terminal back.
    static void expectLeftAsFound(const std::string& w, const std::string& end) {
        const auto at = w.rfind(end);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(w.find('\x1b', at + end.size()), std::string::npos); // script's trailer only
    }
    std::string wire() {
        const Bytes b = readBytes(log);
        return {b.begin(), b.end()};
    }
    // Edits entry 1 with the bytes SyncTERM sends: Enter, End (CSI K), ä as
    // 0x84, Enter; then Esc and y.
    void editAndSave(TmuxSession& t) {
        const std::uintmax_t before = sizeOf(log);
        t.keys({"-H", "0d", "1b", "5b", "4b", "84", "0d"});
        EXPECT_TRUE(waitForQuietFile(log, before, 200)); // the edit drawn and ended
        t.keys({"-H", "1b"});
        // The answer only once the question stands: sent at once, a busy
        // machine could hand the editor both bytes in one read, an Alt-y.
        EXPECT_TRUE(t.waitFor([&] { return wire().find("Save LNG-file") != std::string::npos; }));
        t.keys({"-H", "79"});
    }
    std::string entryOne() {
        const Bytes b = readBytes(dir.path() / "PALVEK5.LNG");
        return b.size() == 2000 ? std::string(b.begin() + 6, b.begin() + 6 + 1 + b[6]) : "";
    }
};

TEST_F(BbsTerminal, SynctermGetsDoorWayAndIsLeftAsFound) {
    auto t = open("TERM=syncterm");
    editAndSave(*t);
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_EQ(entryOne(), "\x08[W]rite\x84");
    const std::string w = wire();
    EXPECT_EQ(w.find("\x1b[=255h"), w.find("\x1b[?7l") + 5); // DoorWay on at the start
    EXPECT_NE(w.find("\xC4\x1b[78b"), std::string::npos);    // box lines: one byte, then REP
    EXPECT_EQ(w.find("\xE2\x94\x80"), std::string::npos);    // and not UTF-8
    expectLeftAsFound(w, "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[=255l");
}

TEST_F(BbsTerminal, BbsProfileSendsNoDoorWayAndNoNul) {
    auto t = open("TERM=xterm QUILMOR_TERMINAL=bbs");
    editAndSave(*t);
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_EQ(entryOne(), "\x08[W]rite\x84");
    const std::string w = wire();
    EXPECT_EQ(w.find('\0'), std::string::npos);
    EXPECT_EQ(w.find("=255"), std::string::npos);
    EXPECT_EQ(w.find(" q"), std::string::npos); // no cursor shape set, none to put back
    expectLeftAsFound(w, "\x1b[0m\x1b[?25h\x1b[?7h");
}

TEST_F(BbsTerminal, ABadProfileNameWarnsOnceTheScreenIsLeft) {
    auto t = open("TERM=xterm QUILMOR_TERMINAL=amiga");
    ASSERT_TRUE(t->leave("n"));
    EXPECT_EQ(t->exitStatus(), 0);
    EXPECT_TRUE(t->waitForText(
        "quilmor: QUILMOR_TERMINAL=amiga is not syncterm, bbs or unicode; TERM decides"));
    EXPECT_NE(wire().find("\xE2\x94\x80"), std::string::npos); // TERM decided: UTF-8
}

// The editor's first screen as ANSI art in code page 437: each row placed
// by CUP, each colour as ANSI.SYS has it.
std::string ansiArt(TerminalModel& m, int rows) {
    static constexpr int kAnsiFromPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string out;
    int attr = -1;
    for (int y = 1; y <= rows; ++y) {
        out += "\x1b[" + std::to_string(y) + ";1H";
        for (int x = 1; x <= 80; ++x) {
            const TerminalModel::Cell& c = m.at(x, y);
            if (c.attr != attr) {
                attr = c.attr;
                out += "\x1b[0;";
                if (attr & 0x08) out += "1;";
                if (attr & 0x80) out += "5;";
                out += std::to_string(30 + kAnsiFromPc[attr & 7]) + ";" +
                       std::to_string(40 + kAnsiFromPc[(attr >> 4) & 7]) + "m";
            }
            out += static_cast<char>(unicodeToCp437(c.glyph).value_or('?'));
        }
    }
    return out;
}

// ansilove draws no REP, which only the syncterm profile sends: it judges
// the bbs profile's frame.
TEST_F(BbsTerminal, AnsiloveDrawsTheBbsFirstFrameAsTmuxShowsTheUnicodeOne) {
    if (output("command -v ansilove").empty()) GTEST_SKIP() << "ansilove is not installed";
    auto t = open("TERM=ansi-bbs");
    ASSERT_TRUE(waitForQuiet([&] { return wire(); }, 300));
    std::string recorded = wire();
    recorded = recorded.substr(recorded.find('\n') + 1); // script's header line
    t->key("C-c");
    TmuxSession unicode(dir.path(), shellQuote(kBinary) + " 5");
    ASSERT_TRUE(unicode.waitForText("Editing LNG-File:"));
    TerminalModel shown = unicode.colours();
    const fs::path a = dir.path() / "recorded.ans", b = dir.path() / "expected.ans";
    writeBytes(a, Bytes(recorded.begin(), recorded.end()));
    const std::string art = ansiArt(shown, 24); // row 25 is blank
    writeBytes(b, Bytes(art.begin(), art.end()));
    int status = -1;
    output("cd " + shellQuote(dir.path().string()) +
               " && ansilove -q -c 80 -o recorded.png recorded.ans && ansilove -q -c 80 -o "
               "expected.png expected.ans",
           &status);
    ASSERT_EQ(status, 0);
    const Bytes got = readBytes(dir.path() / "recorded.png");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got, readBytes(dir.path() / "expected.png"));
    EXPECT_LT(recorded.size(), 700u); // one byte a cell: about 620, against 1091 in UTF-8
}

TEST_F(BbsTerminal, TheSynctermFirstFrameFitsInUnderHalfASecondAt9600Bits) {
    auto t = open("TERM=syncterm");
    ASSERT_TRUE(waitForQuiet([&] { return wire(); }, 300));
    std::string recorded = wire();
    recorded = recorded.substr(recorded.find('\n') + 1); // script's header line
    t->key("C-c");
    // Up to the end of the first frame: the status line's last words.
    const std::size_t end = recorded.find("editor for PALVEK");
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end + std::string("editor for PALVEK").size(), 420u);
}

TEST_F(BbsTerminal, ThroughLuitTheBbsProfileShowsWhatTheUnicodeOneShows) {
    if (output("command -v luit").empty()) GTEST_SKIP() << "luit is not installed";
    if (output("luit -encoding CP437 -- true 2>&1").find("couldn't find charset") !=
        std::string::npos)
        GTEST_SKIP() << "this luit has no CP437 encoding: luit 1.1.1 (x11-utils) falls back to "
                        "ISO 8859-1; Debian's luit package (2.0) has it (tools/deps test)";
    TmuxSession unicode(dir.path(), shellQuote(kBinary) + " 5");
    ASSERT_TRUE(unicode.waitForText("Editing LNG-File:"));
    TmuxSession bbs(dir.path(), "LC_ALL=C.UTF-8 luit -encoding CP437 -- env QUILMOR_TERMINAL=bbs " +
                                    shellQuote(kBinary) + " 5");
    ASSERT_TRUE(bbs.waitForText("Editing LNG-File:"));
    EXPECT_EQ(bbs.lines(), unicode.lines());
    unicode.key("C-c");
    bbs.keys({"Enter", "End"});
    bbs.type("ä");
    bbs.key("Enter");
    ASSERT_TRUE(bbs.waitForText("[W]riteä"));
    ASSERT_TRUE(bbs.leave("y"));
    EXPECT_EQ(bbs.exitStatus(), 0);
    EXPECT_EQ(entryOne(), "\x08[W]rite\x84");
}

// A locale whose character set is code page 437, made for the test.
class Cp437Locale : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path locales = fs::temp_directory_path() / ("quilmor-locale-" + std::to_string(::getpid()));
    void TearDown() override { fs::remove_all(locales); }
    bool make() {
        fs::create_directories(locales);
        output("localedef -c -i en_US -f IBM437 " +
               shellQuote((locales / "en_US.IBM437").string()) + " >/dev/null 2>&1");
        return fs::exists(locales / "en_US.IBM437");
    }
    std::string command(const std::string& locale, const std::string& args = "") {
        return "cd " + shellQuote(dir.path().string()) +
               " && exec env -u QUILMOR_TERMINAL LOCPATH=" + shellQuote(locales.string()) +
               " LC_ALL=" + locale + " " + shellQuote(kBinary) + " " + args;
    }
    std::string run(const std::string& locale) { return output(command(locale) + " | cat"); }
};

TEST_F(Cp437Locale, TextGoesOutAndComesInAsCodePage437) {
#ifdef QUILMOR_PIPE_UNWATCHED
    GTEST_SKIP() << "under qemu-user the test cannot tell when the program has taken its keys";
#endif
    if (!make()) GTEST_SKIP() << "localedef cannot make an IBM437 locale here (Debian: locales)";
    EXPECT_EQ(run("en_US.IBM437").substr(0, 6), "\xFE No o");
    EXPECT_EQ(run("C.UTF-8").substr(0, 8), "\xE2\x96\xA0 No o");
    EXPECT_EQ(run("C").substr(0, 8), "\xE2\x96\xA0 No o"); // an unset locale keeps UTF-8
    // Keys from a pipe: Enter, End, 0x84, Enter, then Esc, and y once the
    // program has slept past its wait for the rest of a sequence.
    PipedProgram piped(command("en_US.IBM437", "5"));
    ASSERT_TRUE(piped.send("\r\033[F\204\r"));
    ASSERT_TRUE(piped.waitUntilTaken(500));
    ASSERT_TRUE(piped.send("\033"));
    ASSERT_TRUE(piped.waitUntilTaken(500));
    ASSERT_TRUE(piped.send("y"));
    piped.finish();
    const Bytes b = readBytes(dir.path() / "PALVEK5.LNG");
    ASSERT_EQ(b.size(), 2000u);
    EXPECT_EQ(std::string(b.begin() + 6, b.begin() + 15), "\x08[W]rite\x84");
}

} // namespace
