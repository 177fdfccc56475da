// A blind sysop's path, heard through a real screen reader: Debian's fenrir
// runs around the editor in tmux (its pty screen and keyboard drivers, its
// stock key layout, which takes the bare Esc for "shut up", and the generic
// speech driver appending each utterance to a file), and each step is
// judged by what it said.
#include "../temp_dir.h"
#include "tmux_session.h"

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string kBinary = QUILMOR_BINARY;

class Reader : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path spoken = dir.path() / "spoken.log";
    std::unique_ptr<TmuxSession> reader;

    void SetUp() override {
#ifdef QUILMOR_EMULATED
        GTEST_SKIP() << "the screen reader is not run around an emulated program";
#endif
        if (output(
                "command -v fenrir >/dev/null && /usr/bin/python3 -c 'import pyte' && echo yes") !=
            "yes\n")
            GTEST_SKIP() << "fenrir and python3-pyte are not installed";
    }

    // The editor under the reader; the shell stays after it till the test ends, so
    // that what is said below the screen is read too.
    void start(const std::string& options) {
        const fs::path layout = "/etc/fenrirscreenreader/keyboard/pty.conf";
        const fs::path say = dir.path() / "say.sh";
        std::ofstream(say) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " << shellQuote(spoken.string())
                           << "\n";
        fs::permissions(say, fs::perms(0755));
        const fs::path run = dir.path() / "run.sh";
        std::ofstream(run) << "#!/bin/sh\ncd " << shellQuote(dir.path().string()) << " && "
                           << shellQuote(kBinary) << " " << options << " 5; exec sleep infinity\n";
        fs::permissions(run, fs::perms(0755));
        const std::string settings =
            "screen#driver=ptyDriver;keyboard#driver=ptyDriver;keyboard#keyboardLayout=" +
            layout.string() + ";speech#genericSpeechCommand=" + say.string() +
            " fenrirText;sound#enabled=False;general#debugFile=" +
            (dir.path() / "fenrir.log").string();
        // The reader has read the first screen (a busy machine may keep it
        // a while: fenrir is a Python program), and has done. On a busy
        // machine fenrir now and then starts deaf, saying nothing of any
        // screen even after 40 s: it is started again.
        bool reads = false;
        for (int attempt = 0; attempt < 3 && !reads; ++attempt) {
            reader.reset();
            fs::remove(spoken);
            reader = std::make_unique<TmuxSession>(
                dir.path(),
                "SHELL=" + shellQuote(run.string()) +
                    " fenrir -s /etc/fenrirscreenreader/settings/settings-pty.conf -o " +
                    shellQuote(settings));
            ASSERT_TRUE(reader->waitForText("Editing LNG-File:", 15000));
            reads = waitUntil([&] { return heard().find("Editing") != std::string::npos; }, 20000);
        }
        ASSERT_TRUE(reads) << heard();
        quiet();
    }

    std::string heard() {
        std::ifstream in(spoken);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits until nothing more is said for a while: the driver cancels an
    // utterance when the next comes, so each step is heard alone.
    std::string quiet() {
        waitForQuiet([&] { return heard(); }, 800, 8000);
        return heard();
    }
    // What keys typed at once make the reader say: once it has begun to
    // speak (a busy machine may keep it a while), until it stops.
    std::string after(const std::vector<std::string>& keys) {
        const std::size_t before = quiet().size();
        reader->keys(keys);
        waitUntil([&] { return heard().size() > before; }, 8000);
        return quiet().substr(before);
    }
    std::string after(const std::string& key) {
        return after(std::vector<std::string>{key});
    }
};

TEST_F(Reader, InTheReadersModeEveryStepIsHeard) {
    ASSERT_NO_FATAL_FAILURE(start("--reader"));
    // Every bar move: the entry's number, what it takes, its own text.
    EXPECT_NE(after("Down").find("Entry 2 of 61, hot key for entry 1: W"), std::string::npos);
    // Past the list's last row, so that it scrolls: the keys in one burst,
    // what the last one leaves heard.
    reader->keys(std::vector<std::string>(18, "Down"));
    std::string said = after("Down");
    EXPECT_NE(said.find("Entry 21 of 61, max. 6: Date"), std::string::npos) << said;
    said = after("Up");
    EXPECT_NE(said.find("Entry 20 of 61, max. 6: Msg"), std::string::npos) << said;
    // Editing: the mode and the length, as they change; a refused key.
    EXPECT_NE(after("Enter").find("Ovr 3 of 6"), std::string::npos);
    EXPECT_NE(after("Insert").find("Ins 3 of 6"), std::string::npos);
    EXPECT_NE(after("x").find("Ins 4 of 6"), std::string::npos);
    after("y");
    after("z");
    said = after("w");
    EXPECT_NE(said.find("field full"), std::string::npos) << said;
    after("Enter");
    // The question alone, without the list's rows beside it; Ctrl-X, as Esc
    // is the reader's.
    said = after("C-x");
    EXPECT_NE(said.find("Save LNG"), std::string::npos) << said;
    EXPECT_EQ(said.find("gain"), std::string::npos) << said;
    EXPECT_EQ(said.find("ext"), std::string::npos) << said;
    // And what became of the file.
    said = after("y");
    EXPECT_NE(said.find("PALVEK5.LNG saved"), std::string::npos) << said;
}

// The usual screen, after the list has scrolled: what the reader says of
// the rows that change is what the screen shows (a reader's model that took
// a bare reset of the scroll region for another region said "ExpeW" here).
TEST_F(Reader, AfterAScrollTheDefaultScreenIsReadAsItStands) {
    ASSERT_NO_FATAL_FAILURE(start(""));
    reader->keys(std::vector<std::string>(18, "Down")); // entry 19, the list scrolled once
    std::string said = after("Down");                   // entry 20, "Msg"
    EXPECT_NE(said.find("eg: Msg"), std::string::npos) << said;
    EXPECT_NE(said.find("Expect string with max. length 6"), std::string::npos) << said;
    said = after("Down"); // and once more
    EXPECT_NE(said.find("eg: Date"), std::string::npos) << said;
    said = after("Up");
    EXPECT_NE(said.find("eg: Msg"), std::string::npos) << said;
    EXPECT_EQ(said.find("ExpeW"), std::string::npos) << said;
}

} // namespace

namespace {

// No fill, frame or shadow character is ever spoken (UTF-8 as fenrir
// hands them on).
bool onlyWords(const std::string& said) {
    for (const char* glyph : {"\u2593", "\u2502", "\u2591", "\u2550", "\u2552", "\u2555"})
        if (said.find(glyph) != std::string::npos) return false;
    return true;
}

TEST_F(Reader, ABlindSysopJumpsFindsEditsAndSavesWithoutEsc) {
    ASSERT_NO_FATAL_FAILURE(start("--reader"));
    // Entry 12 by its number, both digits at once: its line, the number first.
    std::string said = after(std::vector<std::string>{"1", "2"});
    EXPECT_EQ(said.rfind("Entry 12 of 61, hot key for entry 11: B", 0), 0u) << said;
    // One digit alone goes after a second: entry 6, whose line goes on at a
    // word on row 25, heard whole.
    said = after("6");
    EXPECT_EQ(said.rfind("Entry 6 of 61, max. ", 0), 0u) << said;
    EXPECT_NE(said.find("Subject"), std::string::npos) << said;
    // Found by its text: the question, then where the bar went.
    said = after("C-f");
    EXPECT_NE(said.find("Find"), std::string::npos) << said;
    reader->type("date");
    quiet();
    said = after("Enter");
    // (The rows the list scrolled in come after the entry line.)
    const std::size_t line = said.find("Entry 21 of 61, max. 6: Date");
    EXPECT_NE(line, std::string::npos) << said;
    EXPECT_LT(line, said.find("Reply")) << said;
    EXPECT_NE(said.find("Entry 21 holds"), std::string::npos) << said;
    // The hot key of entry 11 edited: its field opens on the key, which the
    // typed one replaces, and the mistake is heard at Enter...
    after(std::vector<std::string>{"1", "2"});
    said = after("Enter");
    EXPECT_NE(said.find("Ovr 1 of 1"), std::string::npos) << said;
    after("x");
    said = after("Enter");
    EXPECT_NE(said.find("hot key"), std::string::npos) << said;
    EXPECT_NE(said.find("bracketed letter"), std::string::npos) << said;
    // ...and again at the question, which Ctrl-X opens.
    said = after("C-x");
    EXPECT_NE(said.find("Save LNG"), std::string::npos) << said;
    EXPECT_NE(said.find("hot key"), std::string::npos) << said;
    // Back from it, the bar's place.
    said = after("C-x");
    EXPECT_NE(said.find("Entry 12 of 61, hot key for entry 11: X"), std::string::npos) << said;
    // Saved with the second key, and the outcome heard.
    after("C-x");
    said = after("y");
    EXPECT_NE(said.find("PALVEK5.LNG saved"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(dir.path() / "PALVEK5.LNG"));
    const std::string everything = heard();
    EXPECT_TRUE(onlyWords(everything)) << everything;
}

} // namespace
