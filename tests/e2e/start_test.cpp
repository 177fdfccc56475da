// The program started in a real terminal (tmux) and through pipes: the
// argument check, the screens it leaves, exit codes and signals.
#include "../record_fixtures.h"
#include "../temp_dir.h"
#include "interchange/kept_names.h"
#include "os/link_rule.h"
#include "os/owners.h"
#include "tmux_session.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

namespace fs = std::filesystem;

const std::string kBinary = QUILMOR_BINARY;
const std::string kWrong = "■ No or wrong parameter !";
const std::string kUsage = "■ USAGE: QUILMOR.EXE <LngNo(0..99)> / e.g. 2 for PALVEK2.LNG";

std::string command(const std::string& args) {
    return shellQuote(kBinary) + " " + args;
}

class Start : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(Start, NoArgumentOrABadOneShowsTheUsageAndEndsWithZero) {
    for (const char* arg : {"", "100", "5a", "a5", "+5", "-1", "x", "$'\\xe4'", "$'5\\xb0'"}) {
        SCOPED_TRACE(arg);
        TmuxSession t(dir.path(), command(arg));
        ASSERT_EQ(t.exitStatus(), 0);
        EXPECT_EQ(t.line(1), kWrong);
        EXPECT_EQ(t.line(2), kUsage);
        const Cursor c = t.cursor();
        EXPECT_TRUE(c.visible);
        EXPECT_EQ(c.y, 2); // at the start of row 3, where the shell's prompt goes
        EXPECT_EQ(c.x, 0);
    }
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(Start, GoodArgumentOpensTheEditorInItsColours) {
    TmuxSession t(dir.path(), command("5"));
    ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
    EXPECT_EQ(t.line(1), "eg: [W]rite");
    std::string rule;
    for (int i = 0; i < 79; ++i)
        rule += "─";
    EXPECT_EQ(t.line(2), rule);
    EXPECT_EQ(t.line(3), "Expect string with max. length 12");
    EXPECT_EQ(t.line(5), "[W]rite");
    EXPECT_EQ(t.line(22), "S");
    EXPECT_EQ(t.line(24),
              "Editing LNG-File: PALVEK5.LNG          QUILMOR 1.0 - language editor for PALVEK");
    EXPECT_FALSE(t.cursor().visible);

    TerminalModel m = t.colours();
    EXPECT_EQ(m.at(1, 1).attr & 0x7F, 0x04); // example row in red
    EXPECT_EQ(m.at(1, 3).attr & 0x7F, 0x0C); // hint row in light red
    EXPECT_EQ(m.at(1, 2).attr & 0x0F, 0x0F); // frame in white
    EXPECT_EQ(m.at(1, 5).attr, 0x70);        // the bar
    EXPECT_EQ(m.at(8, 5).attr & 0x70, 0x00); // exactly as wide as the text
    EXPECT_EQ(m.at(1, 6).attr, 0x07);
    EXPECT_EQ(m.at(1, 24).attr & 0x0F, 0x03);  // cyan label
    EXPECT_EQ(m.at(19, 24).attr & 0x0F, 0x02); // green name
    EXPECT_EQ(m.at(40, 24).attr & 0x0F, 0x03);
}

TEST_F(Start, PipedOutputIsPlainText) {
    int status = -1;
    const std::string out = output(command("") + " | cat", &status);
    EXPECT_EQ(out, kWrong + "\n" + kUsage + "\n");
    const std::string aborted = [&] {
        writeBytes(dir.path() / "PALVEK9.LNG", Bytes(10, 0));
        return output("cd " + shellQuote(dir.path().string()) + " && " + command("9") +
                      " </dev/null | cat");
    }();
    EXPECT_EQ(aborted, "■ Read error !\n■ Editor aborted.\n");
}

TEST_F(Start, KeysFromAPipeAreDecodedAndEndOfInputEndsWith255) {
#ifdef QUILMOR_PIPE_UNWATCHED
    GTEST_SKIP() << "under qemu-user the test cannot tell when the program has taken its keys";
#endif
    int status = -1;
    // Enter, Backspace, "x", Enter: entry 1 becomes "[W]ritx" ... then the input ends.
    output("cd " + shellQuote(dir.path().string()) + " && printf '\\r\\177x\\r' | " + command("5") +
               " >/dev/null",
           &status);
    EXPECT_EQ(status, 255);
    // Nothing saved; the edit is kept aside, as for a line that drops.
    const std::string kept = keptEditsName("PALVEK5.LNG", userNameOf(ourId()));
    EXPECT_EQ(dir.names(), std::vector<std::string>{kept});
    EXPECT_NE(readText(dir.path() / kept).find("msgstr \"[W]ritx\""), std::string::npos);
    fs::remove(dir.path() / kept); // else the next start offers it first
    // Esc, taken alone once the program has slept past its wait for the
    // rest of a sequence (a remote one too), then "y": saved.
    PipedProgram piped("cd " + shellQuote(dir.path().string()) + " && exec " + command("5") +
                       " >/dev/null");
    ASSERT_TRUE(piped.send("\r\177x\r\033"));
    ASSERT_TRUE(piped.waitUntilTaken(500));
    ASSERT_TRUE(piped.send("y"));
    status = piped.finish();
    EXPECT_EQ(status, 0);
    const Bytes file = readBytes(dir.path() / "PALVEK5.LNG");
    ASSERT_EQ(file.size(), 2000u);
    EXPECT_EQ(std::string(file.begin() + 6, file.begin() + 14), "\x07[W]ritx");
}

TEST_F(Start, CtrlCInTheEditorEndsWith255AndRestoresTheTerminal) {
    TmuxSession t(dir.path(), command("5"));
    ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
    t.keys({"Enter", "BSpace", "z"});
    ASSERT_TRUE(t.waitForText("[W]ritz"));
    t.key("C-c");
    EXPECT_EQ(t.exitStatus(), 255);
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_EQ(t.line(1), "eg: [W]rite"); // the screen is neither cleared nor scrolled
    EXPECT_TRUE(dir.names().empty());
}

// Every signal that ends the editor leaves the terminal as it was found
// (the cursor shown, autowrap back: a line longer than the pane wraps), and
// the program ends as the signal says: a break with 255, the rest by the
// signal itself.
TEST_F(Start, EverySignalThatEndsTheEditorRestoresTheTerminal) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(sig);
        TmuxSession t(dir.path(),
                      "ulimit -c 0; " + command("5") + "; s=$?; printf '%0100d\\n' 0; (exit $s)");
        ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
        const int pid = t.commandPid();
        ASSERT_GT(pid, 0);
        ::kill(pid, sig);
        EXPECT_EQ(t.exitStatus(), sig == SIGINT ? 255 : 128 + sig);
        EXPECT_TRUE(t.cursor().visible);
        const std::vector<std::string> rows = t.lines();
        const auto wrapped = std::find(rows.begin(), rows.end(), std::string(80, '0'));
        ASSERT_NE(wrapped, rows.end());
        ASSERT_NE(wrapped + 1, rows.end());
        // The rest of the line on the next row (over what the screen left there).
        const std::string& next = *(wrapped + 1);
        EXPECT_TRUE(next.starts_with(std::string(20, '0'))) << next;
        EXPECT_FALSE(next.size() > 20 && next[20] == '0') << next;
    }
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(Start, AContinueFromOutsideLeavesTheTerminalAsItWasFound) {
    TmuxSession t(dir.path(),
                  "stty -g > before; " + command("5") + "; s=$?; stty -g > after; (exit $s)");
    ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
    const int pid = t.commandPid();
    ASSERT_GT(pid, 0);
    ::kill(pid, SIGSTOP);
    ASSERT_TRUE(waitForProcessState(pid, 'T'));
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(waitUntilAsleep(pid, 200)); // the terminal set up again
    ::kill(pid, SIGCONT);                   // and one that follows no stop at all
    ASSERT_TRUE(waitUntilAsleep(pid, 200));
    t.key("Down");
    ASSERT_TRUE(t.waitForText("eg: W"));
    ASSERT_TRUE(t.leave("n"));
    EXPECT_EQ(t.exitStatus(), 0);
    const Bytes before = readBytes(dir.path() / "before");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(readBytes(dir.path() / "after"), before);
}

TEST_F(Start, ATerminationDuringASaveEndsTheProgramOnceTheFileIsWhole) {
#ifdef QUILMOR_EMULATED
    GTEST_SKIP() << "strace slows the save; under emulation it would trace the emulator";
#endif
    if (output("command -v strace").empty()) GTEST_SKIP() << "strace is not installed";
    // The save's flush to disk is slowed, and the signal comes meanwhile.
    TmuxSession t(dir.path(), "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e "
                              "inject=fsync:delay_enter=1500000:when=1 " +
                                  command("5"));
    ASSERT_TRUE(t.waitForText("Editing LNG-File:", 15000));
    t.keys({"Enter", "End", "BSpace", "z", "Enter"});
    ASSERT_TRUE(t.waitForText("[W]ritz"));
    ASSERT_TRUE(t.leave("y"));
    // The signal comes while the temporary is written and held at its flush.
    ASSERT_TRUE(t.waitFor(
        [&] {
            for (const auto& e : fs::directory_iterator(dir.path()))
                if (e.path().filename().string().find(".quilmor-") != std::string::npos)
                    return true;
            return false;
        },
        10000));
    // The editor is strace's child, not anybody's "quilmor 5".
    const int tracer = t.commandPid();
    ASSERT_GT(tracer, 0);
    const std::string pids = output("pgrep -P " + std::to_string(tracer) + " | head -1");
    ASSERT_FALSE(pids.empty());
    ::kill(std::stoi(pids), SIGTERM);
    EXPECT_EQ(t.exitStatus(10000), 128 + SIGTERM);
    const Bytes file = readBytes(dir.path() / "PALVEK5.LNG");
    ASSERT_EQ(file.size(), 2000u);
    EXPECT_EQ(std::string(file.begin() + 6, file.begin() + 14), std::string("\x07[W]ritz"));
}

TEST_F(Start, SuspendGivesTheTerminalBackAndResumeRepaints) {
    // A shell with job control, as a user has: Ctrl-Z stops the program and
    // the shell reads a line in the terminal's normal mode before "fg".
    const std::string script = "set -m; " + command("5") +
                               "; echo \"suspended $?\"; read -r line; echo \"read $line\"; fg";
    TmuxSession t(dir.path(), "bash -c " + shellQuote(script));
    ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
    t.keys({"Down", "C-z"});
    ASSERT_TRUE(t.waitForText("suspended 148"));
    EXPECT_TRUE(t.cursor().visible);
    t.type("go");
    t.key("Enter"); // the shell's read only returns on a line: the terminal is cooked again
    ASSERT_TRUE(t.waitFor([&] { return t.line(1) == "eg: W"; }));
    EXPECT_EQ(t.line(24),
              "Editing LNG-File: PALVEK5.LNG          QUILMOR 1.0 - language editor for PALVEK");
    EXPECT_FALSE(t.cursor().visible);
    t.key("Down");
    ASSERT_TRUE(t.waitForText("eg: [S]earch"));
    ASSERT_TRUE(t.leave("n"));
    EXPECT_EQ(t.exitStatus(), 0);
}

TEST_F(Start, AContinueWhileInTheBackgroundLeavesTheShellsScreenAlone) {
    const std::string script =
        "set -m; " + command("5") + "; echo \"suspended $?\"; jobs -p > pid; read -r line; fg";
    TmuxSession t(dir.path(), "bash -c " + shellQuote(script));
    ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
    t.keys({"Down", "C-z"});
    ASSERT_TRUE(t.waitForText("suspended 148"));
    ASSERT_TRUE(t.waitFor([&] {
        const Bytes b = readBytes(dir.path() / "pid");
        return std::find(b.begin(), b.end(), '\n') != b.end();
    }));
    const Bytes raw = readBytes(dir.path() / "pid");
    const std::string pid(raw.begin(), std::find(raw.begin(), raw.end(), '\n'));
    ASSERT_FALSE(pid.empty());
    const std::vector<std::string> shells = t.lines();
    ::kill(std::stoi(pid), SIGCONT); // from outside, while the shell has the terminal
    // Stopped again, and whatever it wrote before on the screen by now.
    EXPECT_TRUE(waitForProcessState(std::stoi(pid), 'T'));
    EXPECT_TRUE(t.waitForQuietScreen(200));
    EXPECT_EQ(t.lines(), shells);
    EXPECT_TRUE(t.cursor().visible);
    // It stopped again, and comes back when the shell brings it back.
    EXPECT_EQ(output("ps -o stat= -p " + pid).substr(0, 1), "T");
    t.type("go");
    t.key("Enter");
    ASSERT_TRUE(t.waitFor([&] { return t.line(1) == "eg: W"; }));
    ASSERT_TRUE(t.leave("n"));
    EXPECT_EQ(t.exitStatus(), 0);
}

TEST_F(Start, SmallTerminalShowsANoticeUntilItGrows) {
    TmuxSession t(dir.path(), command("5"), 80, 25);
    ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
    t.resize(60, 20);
    ASSERT_TRUE(t.waitForText("needs a terminal of at least 80x24"));
    // Keys typed at the notice act on nothing unseen: no edit, no save.
    t.keys({"Enter", "x", "Enter", "Escape"});
    ASSERT_TRUE(t.waitUntilTaken(500)); // the Esc alone, not with the "y"
    t.key("y");
    ASSERT_TRUE(t.waitUntilTaken(500));
    t.resize(80, 25);
    ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
    EXPECT_EQ(t.line(5), "[W]rite");
    EXPECT_EQ(t.line(1), "eg: [W]rite");
    EXPECT_TRUE(dir.names().empty());
    EXPECT_EQ(t.exitStatus(100), -1); // still running
}

TEST_F(Start, ABurstOfKeysCostsOneFrame) {
    // The same ten moves of the bar, one at a time and in one burst.
    const fs::path wire = dir.path().parent_path() / ("quilmor-burst-" + std::to_string(getpid()));
    std::size_t costs[2] = {0, 0};
    for (int burst = 0; burst < 2; ++burst) {
        fs::remove(wire);
        TmuxSession t(dir.path(),
                      "script -qefc " + shellQuote(command("5")) + " " + shellQuote(wire.string()));
        ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
        ASSERT_TRUE(waitForQuietFile(wire, 0, 200)); // the first frame, all of it
        const std::size_t before = readBytes(wire).size();
        if (burst) {
            t.keys(
                {"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down"});
        } else {
            // Each its own frame: the next key once the bar stands on its row.
            for (int k = 0; k < 10; ++k) {
                t.key("Down");
                ASSERT_TRUE(t.waitFor([&] { return t.colours().at(1, 6 + k).attr == 0x70; }));
            }
        }
        ASSERT_TRUE(t.waitForText("eg: [B]ack"));
        ASSERT_TRUE(waitForQuiet([&] { return sizeOf(wire); }, 300));
        costs[burst] = readBytes(wire).size() - before;
        t.key("C-c");
        EXPECT_EQ(t.exitStatus(), 255);
    }
    fs::remove(wire);
    std::printf("ten Downs: %zu bytes one at a time, %zu in one burst\n", costs[0], costs[1]);
    // One frame from entry 1 to entry 11: the two bar rows and the header.
    EXPECT_LT(costs[1] * 3, costs[0]) << costs[1] << " against " << costs[0];
}

TEST_F(Start, LargerTerminalShowsTheScreenInItsTopLeftCorner) {
    TmuxSession t(dir.path(), command("5"), 120, 40);
    ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
    EXPECT_EQ(t.line(1), "eg: [W]rite");
    EXPECT_EQ(t.line(24).size(), std::string("Editing LNG-File: PALVEK5.LNG          "
                                             "QUILMOR 1.0 - language editor for PALVEK")
                                     .size());
    for (int y = 25; y <= 40; ++y)
        EXPECT_EQ(t.line(y), "") << y;
    t.key("C-c");
    EXPECT_EQ(t.exitStatus(), 255);
    const Cursor c = t.cursor();
    EXPECT_EQ(c.y, 25); // on row 26, below the screen, for the shell's prompt
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(t.line(24).substr(0, 17), "Editing LNG-File:");
}

TEST_F(Start, TwentyFourRowsShowEverythingButTheBlankLastRow) {
    TmuxSession t(dir.path(), command("5"), 80, 24);
    ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
    EXPECT_EQ(t.lines().size(), 24u);
    EXPECT_EQ(t.line(22), "S");
}

// A language file by its path, whatever its name (a git stage file, one
// Explorer hands over): its texts in the editor, its name on row 24, and
// the save goes to it.
TEST_F(Start, OpenTakesALanguageFileByItsPath) {
    fs::create_directories(dir.path() / "stage");
    Bytes file = newFileBytes();
    setField(file, 1, "[S]chreiben");
    writeBytes(dir.path() / "stage" / "theirs.lng", file);
    TmuxSession t(dir.path(), command("--open stage/theirs.lng"));
    ASSERT_TRUE(t.waitForText("Editing LNG-File: theirs.lng"));
    EXPECT_TRUE(t.waitForText("[S]chreiben"));
    t.keys({"Enter", "BSpace", "x", "Enter"});
    ASSERT_TRUE(t.waitForText("[S]chreibex"));
    ASSERT_TRUE(t.leave("y"));
    EXPECT_EQ(t.exitStatus(), 0);
    EXPECT_EQ(textOf(readBytes(dir.path() / "stage" / "theirs.lng"), 1), "[S]chreibex");
    EXPECT_FALSE(fs::exists(dir.path() / "PALVEK5.LNG"));
}

// A file that cannot be read is never shown as if it were not there: row 25
// names it from the start.
TEST_F(Start, AFileThatCannotBeReadIsNamedAtTheStart) {
    fs::create_directory(dir.path() / "PALVEK5.LNG");
    TmuxSession t(dir.path(), command("5"));
    EXPECT_TRUE(t.waitForText("PALVEK5.LNG: Is a directory; the built-in texts are shown"));
}

} // namespace
