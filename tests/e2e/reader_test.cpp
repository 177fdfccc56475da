// A blind sysop's path, heard through a real screen reader: Debian's fenrir
// runs around the editor in tmux (its pty screen and keyboard drivers, a
// key layout without the bare Esc that Debian binds to "shut up", and the
// generic speech driver appending each utterance to a file), and each step
// is judged by what it said.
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
        const fs::path layout = dir.path() / "pty.conf";
        std::ifstream in("/etc/fenrirscreenreader/keyboard/pty.conf");
        std::ofstream out(layout);
        for (std::string line; std::getline(in, line);)
            if (line != "^[=shut_up") out << line << "\n";
        out.close();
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
        reader = std::make_unique<TmuxSession>(
            dir.path(), "SHELL=" + shellQuote(run.string()) +
                            " fenrir -s /etc/fenrirscreenreader/settings/settings-pty.conf -o " +
                            shellQuote(settings));
        ASSERT_TRUE(reader->waitForText("Editing LNG-File:", 15000));
        // The reader has read the first screen (a busy machine may keep it
        // a while), and has done.
        ASSERT_TRUE(waitUntil([&] { return heard().find("Editing") != std::string::npos; }, 15000))
            << heard();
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
    // What one key makes the reader say: once it has begun to speak (a busy
    // machine may keep it a while), until it stops.
    std::string after(const std::string& key) {
        const std::size_t before = quiet().size();
        reader->key(key);
        waitUntil([&] { return heard().size() > before; }, 8000);
        return quiet().substr(before);
    }
};

TEST_F(Reader, InTheReadersModeEveryStepIsHeard) {
    start("--reader");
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
    // The question alone, without the list's rows beside it.
    said = after("Escape");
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
    start("");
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
