// The editor as a door: the BBS's end of a TCP connection on 127.0.0.1
// handed to the program through DOOR32.SYS, the caller's end read and typed
// here as a telnet client would, and the line pulled at any moment.
#include "../cterm_model.h"
#include "../record_fixtures.h"
#include "../temp_dir.h"
#include "console/character_set_hint.h"
#include "interchange/kept_names.h"
#include "os/link_rule.h"
#include "os/owners.h"
#include "tmux_session.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <regex>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kBinary = QUILMOR_BINARY;

// What a telnet client sends first: it would like the server to suppress
// go-ahead, and it reports its window (NAWS) of columns x rows.
std::string naws(int columns, int rows) {
    const std::string size{static_cast<char>(columns >> 8), static_cast<char>(columns & 0xFF),
                           static_cast<char>(rows >> 8), static_cast<char>(rows & 0xFF)};
    return "\xFF\xFA\x1F" + size + "\xFF\xF0";
}
const std::string kNegotiation = std::string("\xFF\xFD\x03\xFF\xFB\x1F", 6) + naws(80, 25);

std::string door32(int socket, int emulation = 1) {
    return "2\r\n" + std::to_string(socket) +
           "\r\n38400\r\nTest BBS 1.0\r\n1\r\nSys Op\r\nsysop\r\n255\r\n60\r\n" +
           std::to_string(emulation) + "\r\n1\r\n";
}

// The bytes as the caller's terminal takes them: telnet's doubled 255 once.
std::string undoubled(const std::string& wire) {
    std::string out;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        out += wire[i];
        if (wire[i] == '\xFF' && i + 1 < wire.size() && wire[i + 1] == '\xFF') ++i;
    }
    return out;
}

// The language file's entry e as the disk holds it.
std::string entryIn(const fs::path& dir, int e) {
    const Bytes b = readBytes(dir / "PALVEK5.LNG");
    return b.size() == 2000 ? textOf(b, e) : "(no file)";
}

class Door : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path errors = fs::temp_directory_path() / ("quilmor-door-" + std::to_string(::getpid()));
    int caller = -1;     // what the caller types goes here
    int callerRead = -1; // and what the door sends comes from here, where not the same
    pid_t pid = -1;
    int board = -1; // the board's own end, kept beside the door's
    // What the board sets on its end before it hands it to the door.
    std::function<void(int)> boardSets = [](int) {};
    // The door as quilmor.exe runs it under wine, board and door in one
    // process (wine hands no socket to a child), the caller relayed over
    // its standard input and output.
    bool onWindows = false;
    std::string wire; // every byte the program sent the caller
    // Set in the door's environment: NAME, value.
    std::vector<std::pair<std::string, std::string>> environment;
    // How the caller's terminal answers a cursor report request: not at
    // all, as a terminal of one byte a cell (its window rows high), or as a
    // UTF-8 one; firstAnswer, where set, stands for the first report and
    // what comes before it (a device-attributes answer).
    enum class Answers { None, OneByteACell, Utf8 } answers = Answers::None;
    std::string firstAnswer;
    int windowRows = 25;
    std::size_t answered = 0;

    void SetUp() override {
#ifdef QUILMOR_EMULATED
        GTEST_SKIP() << "the caller's side forks the test program, which qemu-user cannot follow";
#endif
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (caller >= 0) ::close(caller);
        if (callerRead >= 0) ::close(callerRead);
        if (board >= 0) ::close(board);
        fs::remove(errors);
    }

    // Connects a caller and starts the door on the BBS's end, whose number
    // drop writes into the drop file.
    void start(
        const std::function<std::string(int)>& drop = [](int s) { return door32(s); },
        const std::string& dropName = "DOOR32.SYS", bool onStandardStreams = false) {
        if (onWindows) return startOnWindows();
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
        caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        const int bbs = ::accept(listener, nullptr, nullptr); // inherited by the door
        ::close(listener);
        ASSERT_GE(bbs, 0);
        boardSets(bbs);
        if (board >= 0) ::close(board);
        board = ::fcntl(bbs, F_DUPFD_CLOEXEC, 0);
        wire.clear();
        answered = 0;
        const std::string text = drop(bbs);
        writeBytes(dir.path() / dropName, Bytes(text.begin(), text.end()));
        pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_RDWR);
            // The caller is on the socket the drop file names, or on
            // standard input and output.
            ::dup2(onStandardStreams ? bbs : null, 0);
            ::dup2(onStandardStreams ? bbs : null, 1);
            ::dup2(err, 2);
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            ::execl(kBinary.c_str(), kBinary.c_str(), "--door", dropName.c_str(), "5", nullptr);
            ::_exit(127);
        }
        ::close(bbs);
    }
    void startOnWindows() {
        const char* exe = std::getenv("QUILMOR_WINDOWS_EXE");
        ASSERT_NE(exe, nullptr);
        const std::string door = (fs::path(exe).parent_path() / "door_loopback.exe").string();
        const std::string wine = (fs::path(QUILMOR_SOURCE_DIR) / "tools" / "wine-run").string();
        int typed[2], shown[2];
        ASSERT_EQ(::pipe(typed), 0);
        ASSERT_EQ(::pipe(shown), 0);
        wire.clear();
        answered = 0;
        pid = ::fork();
        if (pid == 0) {
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(typed[0], 0);
            ::dup2(shown[1], 1);
            ::dup2(err, 2);
            for (const int fd : {typed[0], typed[1], shown[0], shown[1]})
                ::close(fd);
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            ::execl(wine.c_str(), wine.c_str(), door.c_str(), "--door", "DOOR32.SYS", "5", nullptr);
            ::_exit(127);
        }
        ::close(typed[0]);
        ::close(shown[1]);
        if (callerRead >= 0) ::close(callerRead);
        caller = typed[1];
        callerRead = shown[0];
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(caller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads what the program sends until done says so, for at most ms.
    bool readUntil(const std::function<bool()>& done, int ms = 5000) {
        if (onWindows && ms >= 1000) ms *= 3; // wine's start, on a busy machine
        for (int waited = 0; !done(); waited += 20) {
            if (waited >= ms) return false;
            const int from = callerRead >= 0 ? callerRead : caller;
            pollfd p{from, POLLIN, 0};
            if (from >= 0 && ::poll(&p, 1, 20) > 0) {
                char buf[4096];
                const ssize_t n = ::read(from, buf, sizeof buf);
                if (n > 0) wire.append(buf, static_cast<std::size_t>(n));
                answerReports();
            }
        }
        return true;
    }
    // The probe's two reports: where the cursor stands after six two-byte
    // UTF-8 characters, and where the window's corner is.
    void answerReports() {
        if (answers == Answers::None) return;
        std::size_t asked = 0;
        for (std::size_t at = wire.find("\x1b[6n"); at != std::string::npos;
             at = wire.find("\x1b[6n", at + 1))
            ++asked;
        for (; answered < asked; ++answered)
            send(answered % 2 == 1          ? "\x1b[" + std::to_string(windowRows) + ";80R"
                 : !firstAnswer.empty()     ? firstAnswer
                 : answers == Answers::Utf8 ? "\x1b[1;7R"
                                            : "\x1b[1;13R");
    }
    // Reads until nothing more has come for ms: the program has sent what
    // it had to.
    void settle(int ms = 300) {
        using Clock = std::chrono::steady_clock;
        std::size_t seen = wire.size();
        auto since = Clock::now();
        readUntil(
            [&] {
                if (wire.size() != seen) {
                    seen = wire.size();
                    since = Clock::now();
                }
                return Clock::now() - since >= std::chrono::milliseconds(ms);
            },
            10000);
    }
    CtermModel screen() const {
        CtermModel m;
        m.feed(undoubled(wire));
        return m;
    }
    bool shows(const std::string& text) {
        return readUntil([&] {
            const CtermModel m = screen();
            for (int y = 1; y <= 25; ++y) {
                std::string row;
                for (int x = 1; x <= 80; ++x) {
                    const auto b = unicodeToCp437(m.cells[(y - 1) * 80 + x - 1].glyph);
                    row += static_cast<char>(b.value_or('?'));
                }
                if (row.find(text) != std::string::npos) return true;
            }
            return false;
        });
    }
    int exitStatus(int ms = -1) {
        if (ms < 0) ms = onWindows ? 20000 : 5000;
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms)) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void hangUp() {
        ::close(caller);
        caller = -1;
    }
    std::string entry(int e) {
        return entryIn(dir.path(), e);
    }
    std::string said() {
        return readText(errors);
    }
    // The board's log, each line's message without its prefix (the local
    // time, the node and the caller where known); a line without that
    // prefix stays whole, so that a comparison shows it.
    std::string logged() {
        static const std::regex prefix(
            R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d( node \S+)?( "[^"]*")? quilmor: )");
        std::string out;
        std::istringstream in(said());
        for (std::string line; std::getline(in, line);)
            out += std::regex_replace(line, prefix, "", std::regex_constants::format_first_only) +
                   "\n";
        return out;
    }
    // The client's negotiation, then the first screen.
    bool negotiated() {
        send(kNegotiation);
        return shows("editor for PALVEK");
    }
    // Esc, and answer at the save question: false where it did not come.
    bool answerSaveQuestion(const std::string& answer) {
        send("\x1b");
        if (!shows("Save LNG-file ?")) return false;
        send(answer);
        return true;
    }
    // The same, then the exit status; -2 where the question did not come.
    int leave(const std::string& answer) {
        return answerSaveQuestion(answer) ? exitStatus() : -2;
    }
    int saveAndLeave() {
        return leave("y");
    }
    // A new call (the caller's drop file made by drop) that is offered kept
    // edits and takes them in: whether the offer and then what was taken
    // in showed.
    bool takeIn(
        const std::string& offer, const std::string& taken,
        const std::function<std::string(int)>& drop = [](int s) { return door32(s); }) {
        start(drop);
        send(kNegotiation);
        if (!shows(offer)) return false;
        send("y");
        return shows(taken);
    }
};

// The door on both systems: under wine (where QUILMOR_WINDOWS_EXE names the
// Windows build), the board's Winsock socket by its handle in DOOR32.SYS.
class DoorOnEither : public Door, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        Door::SetUp();
        onWindows = GetParam();
        if (onWindows && std::getenv("QUILMOR_WINDOWS_EXE") == nullptr)
            GTEST_SKIP() << "QUILMOR_WINDOWS_EXE names no Windows build";
    }
};

INSTANTIATE_TEST_SUITE_P(Systems, DoorOnEither, ::testing::Values(false, true),
                         [](const auto& system) { return system.param ? "Windows" : "Linux"; });

TEST_P(DoorOnEither, AfterTheClientsNegotiationTheCallerGetsWhatABbsTerminalGets) {
    start();
    ASSERT_TRUE(negotiated());
    settle();
    // The same program on a BBS terminal today: what it wrote, recorded.
    const fs::path log =
        fs::temp_directory_path() / ("quilmor-door-wire-" + std::to_string(::getpid()));
    TmuxSession bbs(dir.path(), "script -qefc " +
                                    shellQuote("env TERM=xterm QUILMOR_TERMINAL=bbs " +
                                               shellQuote(kBinary) + " 5") +
                                    " " + shellQuote(log.string()));
    ASSERT_TRUE(bbs.waitForText("editor for PALVEK"));
    ASSERT_TRUE(waitForQuietFile(log, 0, 300)); // all the first frame, as script wrote it
    const Bytes b = readBytes(log);
    fs::remove(log);
    std::string recorded(b.begin(), b.end());
    recorded = recorded.substr(recorded.find('\n') + 1); // script's header line
    // The door asked the caller's terminal first, and got no answer.
    std::string probe = "\x1b[1;1H";
    for (int i = 0; i < 6; ++i)
        probe += "\xC3\xA9";
    probe += "\x1b[c\x1b[6n\x1b[999;999H\x1b[6n\x1b[1;1H" + std::string(12, ' ') + "\x1b[1;1H";
    ASSERT_EQ(recorded.rfind("\x1b[?7l", 0), 0u);
    // And a caller's row 25 names Ctrl-U, in the title's colour.
    const std::string hint = "\x1b[25H" + std::string(kCharacterSetHint);
    std::string withoutHint = wire;
    const std::size_t at = withoutHint.find(hint);
    ASSERT_NE(at, std::string::npos);
    withoutHint.erase(at, hint.size());
    EXPECT_EQ(withoutHint, "\x1b[?7l" + probe + recorded.substr(5));
    EXPECT_EQ(wire.find('\xFF'), std::string::npos); // and no negotiation of ours
    EXPECT_TRUE(screen().errors.empty());
}

// The caller's character set, found without asking the caller: a UTF-8
// terminal gets the frame lines in UTF-8, one of a byte a cell (or one that
// does not answer) code page 437, one whose answer fits neither (or a VT100
// whose column cannot tell) plain ASCII; a client's NAWS of 0 means "not
// known".
TEST_F(Door, TheCallersCharacterSetAndSizeAreFoundWithoutAsking) {
    const struct {
        const char* what;
        Answers answers;
        std::string naws;
        const char* frameLine; // how ═ goes on the wire
        std::string firstAnswer = {};
    } cases[] = {
        {"UTF-8", Answers::Utf8, naws(80, 25), "\xE2\x95\x90\xE2\x95\x90"},
        {"UTF-8, two characters split", Answers::Utf8, naws(80, 25), "\xE2\x95\x90\xE2\x95\x90",
         "\x1b[1;9R"},
        {"one byte a cell", Answers::OneByteACell, naws(80, 25), "\xCD\xCD"},
        {"a VT100 counting bytes", Answers::OneByteACell, naws(80, 25),
         "========", "\x1b[?1;2c\x1b[1;13R"},
        {"nearer neither", Answers::OneByteACell, naws(80, 25), "========", "\x1b[1;10R"},
        {"on another row", Answers::OneByteACell, naws(80, 25), "========", "\x1b[2;7R"},
        {"no answer", Answers::None, naws(80, 25), "\xCD\xCD"},
        {"NAWS 0x0", Answers::None, naws(0, 0), "\xCD\xCD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers = c.answers;
        firstAnswer = c.firstAnswer;
        start();
        send(std::string("\xFF\xFD\x03\xFF\xFB\x1F", 6) + c.naws);
        ASSERT_TRUE(readUntil([&] { return wire.find("editor for PALVEK") != std::string::npos; }));
        EXPECT_NE(wire.find(c.frameLine), std::string::npos);
        // The editor works: the keys act.
        send("\x1b[B");
        EXPECT_TRUE(
            readUntil([&] { return wire.find("Hot-Key for string above") != std::string::npos; }));
        EXPECT_EQ(saveAndLeave(), 0);
        ::close(caller);
        caller = -1;
    }
}

// Answers that come after the probe's wait (a far line's) are the probe's,
// never keys: the screen is drawn again in the profile and size they show.
// And the caller can switch the character set themselves with Ctrl-U.
TEST_F(Door, LateAnswersRedrawTheScreenAndCtrlUSwitchesTheCharacterSet) {
    const std::string utf8Line = "\xE2\x95\x90\xE2\x95\x90", cp437Line = "\xCD\xCD";
    start();
    ASSERT_TRUE(negotiated());
    EXPECT_NE(wire.find(cp437Line), std::string::npos); // nothing answered: code page 437
    std::size_t from = wire.size();
    send("\x1b[1;7R\x1b[25;80R"); // a UTF-8 terminal's answers, 700 ms on
    ASSERT_TRUE(readUntil([&] { return wire.find(utf8Line, from) != std::string::npos; }));
    for (const std::string& next : {cp437Line, utf8Line}) {
        settle(100);
        from = wire.size();
        send("\x15");
        ASSERT_TRUE(readUntil([&] { return wire.find(next, from) != std::string::npos; }));
        EXPECT_TRUE(shows("editor for PALVEK"));
    }
    // Neither the answers nor Ctrl-U were keys: the bar is on entry 1 and
    // nothing was edited.
    send("\x1b[B");
    EXPECT_TRUE(shows("Hot-Key for string above"));
    EXPECT_EQ(saveAndLeave(), 0);
    EXPECT_EQ(entry(1), "[W]rite");
}

// An 80x24 window that reports no size (the board took the NAWS): the probe
// finds 24 rows, row 25's note overlays row 24, and nothing ever scrolls.
TEST_F(Door, An80x24WindowNeverScrollsWhateverRow25Says) {
    answers = Answers::OneByteACell;
    windowRows = 24;
    start();
    send(std::string("\xFF\xFD\x03", 3));
    ASSERT_TRUE(readUntil([&] { return wire.find("editor for PALVEK") != std::string::npos; }));
    // A new mistake on row 25: entry 2's key no longer its letter.
    send("\x1b[B\r\x08q\r");
    ASSERT_TRUE(
        readUntil([&] { return wire.find("is not the bracketed letter") != std::string::npos; }));
    settle();
    CtermModel m(80, 24);
    m.feed(undoubled(wire));
    EXPECT_TRUE(m.errors.empty()) << m.errors.front();
    std::string first, second, last;
    for (int x = 1; x <= 80; ++x) {
        first += static_cast<char>(unicodeToCp437(m.at(x, 1).glyph).value_or('?'));
        second += static_cast<char>(unicodeToCp437(m.at(x, 2).glyph).value_or('?'));
        last += static_cast<char>(unicodeToCp437(m.at(x, 24).glyph).value_or('?'));
    }
    // Row 1 is still the example's, row 2 the frame's: nothing scrolled.
    EXPECT_EQ(first.rfind("eg: W", 0), 0u) << first;
    EXPECT_EQ(second, std::string(79, '\xC4') + " ") << second;
    EXPECT_NE(last.find("is not the bracketed letter"), std::string::npos) << last;
}

// Row 25 of a caller's first frame names Ctrl-U until the first key, where
// the window has a row 25: an 80x24 window, whether the client or the
// probe tells its size, keeps its title on row 24 and never hears of it.
TEST_F(Door, Row25NamesCtrlUUntilTheFirstKeyWhereTheWindowHasIt) {
    const std::string said = "Frame lines look wrong? Ctrl-U draws the screen in the other "
                             "character set";
    const struct {
        const char* what;
        std::string negotiation;
        int rows;
    } cases[] = {
        {"80x25 by NAWS", kNegotiation, 25},
        {"80x24 by NAWS", std::string("\xFF\xFD\x03\xFF\xFB\x1F", 6) + naws(80, 24), 24},
        {"80x24 by the probe", std::string("\xFF\xFD\x03", 3), 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers = Answers::OneByteACell;
        windowRows = c.rows;
        start();
        send(c.negotiation);
        ASSERT_TRUE(readUntil([&] { return wire.find("editor for PALVEK") != std::string::npos; }));
        settle(200);
        CtermModel m(80, c.rows);
        m.feed(undoubled(wire));
        const auto row = [&](int y) {
            std::string text;
            for (int x = 1; x <= 80; ++x)
                text += static_cast<char>(unicodeToCp437(m.at(x, y).glyph).value_or('?'));
            return text;
        };
        EXPECT_EQ(row(24).rfind("Editing LNG-File: PALVEK5.LNG", 0), 0u) << row(24);
        if (c.rows == 25) {
            EXPECT_EQ(row(25), said + std::string(80 - said.size(), ' '));
            send("\x1b[B"); // the first key: the hint has done its work
            ASSERT_TRUE(readUntil(
                [&] { return wire.find("Hot-Key for string above") != std::string::npos; }));
            settle(200);
            CtermModel after(80, 25);
            after.feed(undoubled(wire));
            for (int x = 1; x <= 80; ++x)
                EXPECT_EQ(after.at(x, 25).glyph, U' ') << x;
        } else {
            EXPECT_EQ(wire.find("Ctrl-U"), std::string::npos);
        }
        EXPECT_EQ(saveAndLeave(), 0);
        hangUp();
    }
}

TEST_P(DoorOnEither, EnterAsTelnetSendsItIsOneEnterAndTheEditIsSaved) {
    start();
    ASSERT_TRUE(negotiated());
    // One burst: Enter as CR NUL with the next keys behind it, Backspace,
    // "x", Enter as CR LF; a second Enter would open the edit again for "Q".
    send(std::string("\r\0\x08x\r\nQ", 7));
    ASSERT_TRUE(shows("[W]ritx "));
    EXPECT_EQ(saveAndLeave(), 0);
    EXPECT_EQ(entry(1), "[W]ritx");
}

// DOOR.SYS names no socket: a board that gives the caller's connection as
// standard input and output.
TEST_F(Door, ACallerOnStandardStreamsThroughDoorSysGetsTheSameDoor) {
    start(
        [](int) {
            return "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nN\r\nN\r\nJo Caller\r\n"
                   "Here\r\n\r\n\r\n\r\n10\r\n1\r\n01/01/26\r\n3600\r\n60\r\nGR\r\n24\r\n";
        },
        "door.sys", true);
    ASSERT_TRUE(negotiated());
    send(std::string("\r\0\x08x\r\n", 6));
    ASSERT_TRUE(shows("[W]ritx "));
    EXPECT_EQ(saveAndLeave(), 0);
    EXPECT_EQ(entry(1), "[W]ritx");
    EXPECT_EQ(wire.find("\xE2\x94"), std::string::npos); // the bbs profile: no UTF-8
}

TEST_F(Door, AnArrowWhoseBytesComeApartIsStillOneKey) {
    start();
    ASSERT_TRUE(negotiated());
    send("\x1b[");
    // The door has read them and waited 100 ms, far past a local
    // terminal's wait for the rest.
    ASSERT_TRUE(waitUntilAsleep(pid, 100));
    send("B"); // Down: to entry 2, a hot key, then edit it to Z
    settle(100);
    send(std::string("\r\0\x08Z\r\0", 6));
    ASSERT_TRUE(shows("Z "));
    EXPECT_EQ(saveAndLeave(), 0);
    EXPECT_EQ(entry(2), "Z");
}

TEST_P(DoorOnEither, EveryByte255IsDoubledOnTheWire) {
    Bytes file = newFileBytes();
    setField(file, 1,
             "A\xFF"
             "B");
    writeBytes(dir.path() / "PALVEK5.LNG", file);
    start();
    ASSERT_TRUE(negotiated());
    settle();
    EXPECT_NE(wire.find("A\xFF\xFF"
                        "B"),
              std::string::npos);
    std::size_t lone = 0;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] != '\xFF') continue;
        if (i + 1 < wire.size() && wire[i + 1] == '\xFF')
            ++i;
        else
            ++lone;
    }
    EXPECT_EQ(lone, 0u);
    EXPECT_TRUE(shows("A\xFF"
                      "B")); // the caller's terminal shows one cell for it
}

TEST_P(DoorOnEither, TheCallersWindowSizeCountsAlsoLaterInTheCall) {
    start();
    ASSERT_TRUE(negotiated());
    send(naws(60, 20));
    ASSERT_TRUE(shows("needs a terminal of at least 80x24"));
    send(std::string("\r\0x", 3)); // typed while the notice stands: dropped
    settle(200);
    send(naws(80, 25));
    ASSERT_TRUE(shows("editor for PALVEK"));
    EXPECT_EQ(saveAndLeave(), 0);
    EXPECT_EQ(entry(1), "[W]rite");
}

// A size is an event among the keys of one burst: the key before a shrink
// acts, the one while the notice stands is dropped, the one after acts.
TEST_F(Door, ASizeChangeTakesItsPlaceAmongTheKeys) {
    start();
    ASSERT_TRUE(negotiated());
    // Down, the window shrunk, Down, the window back, Down: in one burst.
    send("\x1b[B" + naws(60, 20) + "\x1b[B" + naws(80, 25) + "\x1b[B");
    settle(400);
    // Two of the three Downs acted: the bar stands on entry 3.
    CtermModel m = screen();
    int bar = 0;
    for (int y = 5; y <= 22; ++y)
        if ((m.at(1, y).attr & 0x70) == 0x70) bar = y - 4;
    EXPECT_EQ(bar, 3);
    EXPECT_EQ(saveAndLeave(), 0);
}

TEST_F(Door, ACallerWithoutAnsiIsToldAndNothingIsWritten) {
    start([](int s) { return door32(s, 0); });
    ASSERT_TRUE(readUntil([&] { return wire.find("\r\n") != std::string::npos; }));
    EXPECT_EQ(wire, "This editor needs a terminal that speaks ANSI. Switch your terminal to ANSI "
                    "and call again.\r\n");
    EXPECT_EQ(exitStatus(), 2);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"DOOR32.SYS"});
}

TEST_F(Door, AWrongDropFileIsNamedWithItsLine) {
    const struct {
        std::function<std::string(int)> drop;
        std::string says;
    } cases[] = {
        {[](int s) { return "2\r\n" + std::to_string(s) + "\r\n38400\r\n"; },
         "DOOR32.SYS: line 6: missing (the user's real name)\n"},
        {[](int) { return door32(0); }, // standard input, /dev/null: no socket
         "DOOR32.SYS: line 2: 0 is no socket this program was given\n"},
        {[](int s) { return "1\r\n" + std::to_string(s) + "\r\n"; },
         "DOOR32.SYS: line 1: a serial line (1): only telnet (2) or local (0) here\n"},
    };
    for (const auto& c : cases) {
        start(c.drop);
        EXPECT_EQ(exitStatus(), 2);
        EXPECT_EQ(logged(), c.says) << said();
        EXPECT_EQ(dir.names(), std::vector<std::string>{"DOOR32.SYS"});
        ::close(caller);
        caller = -1;
    }
}

// The caller's edits wait for them: the next call offers them, and the
// caller takes them in and saves without a shell.
TEST_P(DoorOnEither, AHangUpKeepsTheEditsAndTheNextCallTakesThemIn) {
    start();
    ASSERT_TRUE(negotiated());
    send(std::string("\r\0\x08x\r\0", 6));
    ASSERT_TRUE(shows("[W]ritx "));
    send(std::string("\r\0\x08y", 4)); // and an edit not finished: kept as it stands
    ASSERT_TRUE(shows("[W]rity"));
    hangUp();
    EXPECT_EQ(exitStatus(), 255);
    const std::string kept = keptEditsName("PALVEK5.LNG", "sysop");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"DOOR32.SYS", kept}));
    EXPECT_NE(said().find("The line dropped; 1 unsaved edit kept in " + kept), std::string::npos)
        << said();
    EXPECT_TRUE(takeIn("1 kept edit of sysop from ", "1 kept edit taken in"));
    EXPECT_TRUE(shows("[W]rity"));
    EXPECT_EQ(saveAndLeave(), 0);
    EXPECT_EQ(entry(1), "[W]rity");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"DOOR32.SYS", "PALVEK5.LNG"}));
}

// Two callers whose aliases gave one file name before (a long alias cut
// alike, with a colliding short hash), and a caller whose alias holds a
// control byte: each call's edits wait for that caller alone, and the next
// call of each takes in exactly their own.
TEST_F(Door, CallersWithAliasesAlikeEachGetTheirOwnEditsBack) {
    const auto as = [](const std::string& alias) {
        return [alias](int s) {
            std::string text = door32(s);
            text.replace(text.find("\r\nsysop\r\n"), 9, "\r\n" + alias + "\r\n");
            return text;
        };
    };
    const struct {
        std::string alias;
        const char* typed; // over the last letter of entry 1
    } callers[] = {
        {"A Very Long Sysop Alias Name", "x"},
        {"A Very Long Sysop Alias 8ynpnx", "z"},
        {std::string("sys\x01op"), "q"},
    };
    ASSERT_EQ(formerKeptEditsName("PALVEK5.LNG", callers[0].alias),
              formerKeptEditsName("PALVEK5.LNG", callers[1].alias));
    for (const auto& c : callers) {
        SCOPED_TRACE(c.alias);
        start(as(c.alias));
        ASSERT_TRUE(negotiated());
        send(std::string("\r\0\x08", 3) + c.typed + std::string("\r\0", 2));
        ASSERT_TRUE(shows(std::string("[W]rit") + c.typed + " "));
        hangUp();
        EXPECT_EQ(exitStatus(), 255);
        EXPECT_EQ(said().find("not of"), std::string::npos) << said();
    }
    // The control-byte caller's second call adds to their own set.
    start(as(callers[2].alias));
    send(kNegotiation);
    ASSERT_TRUE(shows("1 kept edit of sys"));
    send("n");
    ASSERT_TRUE(shows("Kept edits left for later"));
    send(std::string("\x1b[B\x1b[B\r\0\x08", 9) + "x" + std::string("\r\0", 2)); // entry 3
    ASSERT_TRUE(shows("[Q]uix"));
    hangUp();
    EXPECT_EQ(exitStatus(), 255);
    EXPECT_NE(said().find("2 unsaved edits kept in"), std::string::npos) << said();
    for (const auto& c : callers) {
        SCOPED_TRACE(c.alias);
        const bool both = c.alias == callers[2].alias;
        ASSERT_TRUE(takeIn(both ? "2 kept edits of sys" : "1 kept edit of " + c.alias + " from ",
                           both ? "2 kept edits taken in" : "1 kept edit taken in", as(c.alias)));
        EXPECT_TRUE(shows(std::string("[W]rit") + c.typed));
        ASSERT_EQ(leave("n"), 0);
    }
}

// The editor's take-in holds a unit back whole: a text saved meanwhile
// keeps its hot key kept with it, and the rest is taken in.
TEST_F(Door, TheTakeInHoldsBackAUnitWithAnEntrySavedMeanwhile) {
    Bytes disk = newFileBytes();
    setField(disk, 1, "[W]riteX"); // saved meanwhile by someone else
    writeBytes(dir.path() / "PALVEK5.LNG", disk);
    const std::string kept = keptEditsName("PALVEK5.LNG", "sysop");
    const std::string set = "msgid \"\"\nmsgstr \"\"\n"
                            "\"Project-Id-Version: PALVEK5.LNG\\n\"\n"
                            "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                            "\"X-Quilmor-Kept-For: sysop\\n\"\n"
                            "\"X-Quilmor-Kept-Since: 2027-01-04 10:00+0000\\n\"\n\n"
                            "#. base: \"[W]rite\"\nmsgctxt \"entry 1\"\nmsgid \"[W]rite\"\n"
                            "msgstr \"[S]chreiben\"\n\n"
                            "#. base: \"W\"\nmsgctxt \"entry 2\"\nmsgid \"W\"\nmsgstr \"S\"\n\n"
                            "#. base: \"Posting Message.\"\nmsgctxt \"entry 25\"\n"
                            "msgid \"Posting Message.\"\nmsgstr \"Neu\"\n";
    writeBytes(dir.path() / kept, Bytes(set.begin(), set.end()));
    ASSERT_TRUE(takeIn("3 kept edits of sysop from ",
                       "1 kept edit taken in (entry 25); entry 1 and its unit stay"));
    EXPECT_TRUE(shows("(and 1 more)"));
    ASSERT_EQ(saveAndLeave(), 0);
    EXPECT_EQ(entry(1), "[W]riteX");
    EXPECT_EQ(entry(2), "W");
    EXPECT_EQ(entry(25), "Neu");
    const Bytes left = readBytes(dir.path() / kept);
    const std::string text(left.begin(), left.end());
    EXPECT_NE(text.find("msgstr \"[S]chreiben\""), std::string::npos) << text;
    EXPECT_NE(text.find("msgstr \"S\""), std::string::npos) << text;
    EXPECT_EQ(text.find("msgstr \"Neu\""), std::string::npos) << text;
}

// A caller's Ctrl-C on the door is no leave of theirs: the edits are kept
// as at a hang-up, and the line and the log say why it ended.
TEST_F(Door, ACallersCtrlCKeepsTheEdits) {
    start();
    ASSERT_TRUE(negotiated());
    send(std::string("\r\0\x08x\r\0", 6));
    ASSERT_TRUE(shows("[W]ritx "));
    send("\x03");
    EXPECT_EQ(exitStatus(), 255);
    const std::string kept = keptEditsName("PALVEK5.LNG", "sysop");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"DOOR32.SYS", kept}));
    // The caller is told what happens to their edits, in lines that end
    // as a telnet line does; the path and the command are the sysop's.
    const std::string told =
        "Ctrl-C ended the editor; 1 unsaved edit kept: the editor offers them at your next call.";
    EXPECT_TRUE(readUntil([&] { return wire.find(told + "\r\n") != std::string::npos; }));
    settle(100);
    const std::size_t at = wire.find(told);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(wire.substr(at + told.size()), "\r\n");
    EXPECT_EQ(wire.find("quilmor --kept"), std::string::npos);
    EXPECT_EQ(wire.find(kept), std::string::npos);
    // The log names the call, the file and the command.
    EXPECT_NE(
        said().find(" node 1 \"sysop\" quilmor: Ctrl-C ended the editor; 1 unsaved edit kept in " +
                    kept +
                    ": the editor offers them at its next start (quilmor --kept 5 "
                    "lists them)."),
        std::string::npos)
        << said();
    EXPECT_NE(logged().find("Ctrl-C ended the editor; 1 unsaved edit kept in " + kept),
              std::string::npos)
        << said();
}

// Kept edits no file takes (the name beside is taken, the state directory
// cannot be made) are in the log, read as a sysop reads it: every line the
// door wrote names the time, the node and the caller, but for the PO text,
// which stands whole between two such lines, and once cut out from between
// them is a PO text that msgfmt takes and the editor imports.
TEST_F(Door, KeptEditsInTheLogStandBetweenTwoLinesOfTheCall) {
    writeBytes(dir.path() / "PALVEK5.LNG", newFileBytes());
    fs::create_directory(dir.path() / keptEditsName("PALVEK5.LNG", "sysop"));
    environment = {{"XDG_STATE_HOME", "/dev/null/state"}};
    start();
    ASSERT_TRUE(negotiated());
    send(std::string("\r\0\x08x\r\0", 6));
    ASSERT_TRUE(shows("[W]ritx "));
    hangUp();
    EXPECT_EQ(exitStatus(), 255);
    static const std::regex prefix(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d node 1 "sysop" quilmor: (.*)$)");
    const std::string begins = "The kept edits' PO text follows, up to the line \"The kept edits' "
                               "PO text ends.\"",
                      ends = "The kept edits' PO text ends.";
    std::string po, messages;
    int frames = 0;
    std::istringstream in(said());
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        const bool framed = std::regex_match(line, m, prefix);
        if (framed && m[1] == begins)
            ++frames;
        else if (framed && m[1] == ends)
            ++frames;
        else if (frames == 1)
            po += line + "\n";
        else if (framed)
            messages += m[1].str() + "\n";
        else
            ADD_FAILURE() << "a line of the log outside the PO text without the call's prefix: "
                          << line;
    }
    EXPECT_EQ(frames, 2) << said();
    EXPECT_NE(messages.find("The line dropped; 1 unsaved edit could not be kept in a file ("),
              std::string::npos)
        << said();
    EXPECT_NE(messages.find("): they are in the log as a PO text."), std::string::npos) << said();
    EXPECT_NE(po.find("msgstr \"[W]ritx\""), std::string::npos) << po;
    writeBytes(dir.path() / "cut.po", Bytes(po.begin(), po.end()));
    const std::string in_dir = "cd " + shellQuote(dir.path().string()) + " && ";
    int checked = -1, imported = -1;
    EXPECT_EQ(output(in_dir + "msgfmt --check -o /dev/null cut.po 2>&1", &checked), "");
    EXPECT_EQ(checked, 0);
    output(in_dir + shellQuote(kBinary) + " --import 5 cut.po >/dev/null 2>&1", &imported);
    EXPECT_EQ(imported, 0);
    EXPECT_EQ(entry(1), "[W]ritx");
}

// The options a board may have set on its end, and the door's own.
struct SocketOptions {
    int keepAlive, idle, interval, count, userTimeoutMs, flags;
    bool operator==(const SocketOptions&) const = default;
};

SocketOptions optionsOf(int fd) {
    SocketOptions o{};
    const auto get = [fd](int level, int name) {
        int v = -1;
        socklen_t size = sizeof v;
        return ::getsockopt(fd, level, name, &v, &size) == 0 ? v : -1;
    };
    o.keepAlive = get(SOL_SOCKET, SO_KEEPALIVE);
    o.idle = get(IPPROTO_TCP, TCP_KEEPIDLE);
    o.interval = get(IPPROTO_TCP, TCP_KEEPINTVL);
    o.count = get(IPPROTO_TCP, TCP_KEEPCNT);
    o.userTimeoutMs = get(IPPROTO_TCP, TCP_USER_TIMEOUT);
    o.flags = ::fcntl(fd, F_GETFL);
    return o;
}

std::ostream& operator<<(std::ostream& out, const SocketOptions& o) {
    return out << "keep-alive " << o.keepAlive << " idle " << o.idle << " interval " << o.interval
               << " count " << o.count << " user timeout " << o.userTimeoutMs << " flags "
               << o.flags;
}

// While the door runs, a caller who vanishes is noticed in about two
// minutes; however it ends, the board gets its socket back as it set it.
TEST_F(Door, TheBoardsSocketComesBackAsTheBoardSetIt) {
    boardSets = [](int fd) {
        const int off = 0, idle = 300, interval = 30, count = 4;
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &off, sizeof off);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    };
    const struct {
        const char* how;
        std::function<void()> end;
        int status;
    } endings[] = {
        {"a leave", [this] { ASSERT_TRUE(answerSaveQuestion("y")); }, 0},
        {"a hang-up", [this] { hangUp(); }, 255},
        {"a Ctrl-C", [this] { send("\x03"); }, 255},
        {"a termination", [this] { ::kill(pid, SIGTERM); }, 128 + SIGTERM},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.how);
        start();
        // As the board set it (the door may already have changed it now).
        const SocketOptions asSet{0, 300, 30, 4, 0, O_RDWR};
        ASSERT_TRUE(negotiated());
        const SocketOptions whileOn = optionsOf(board);
        EXPECT_EQ(whileOn, (SocketOptions{1, 30, 10, 5, 75'000, asSet.flags})) << whileOn;
        e.end();
        EXPECT_EQ(exitStatus(), e.status);
        EXPECT_EQ(optionsOf(board), asSet) << optionsOf(board);
        if (caller >= 0) {
            // And the line still works both ways for the board.
            const char later[] = "after";
            ASSERT_EQ(::write(caller, later, 5), 5);
            char got[5];
            EXPECT_EQ(::recv(board, got, sizeof got, MSG_WAITALL), 5);
            hangUp();
        }
        ::close(board);
        board = -1;
        fs::remove(dir.path() / keptEditsName("PALVEK5.LNG", "sysop"));
    }
}

// The door's peak resident memory so far, in kB.
long peakKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A caller who floods the line from the moment of connection, during the
// probe and after it, with letters, arrows or cursor reports: what waits
// for the editor is bounded, and the session's peak grows by at most 1 MB.
TEST_F(Door, AFloodFromTheCallerAddsAtMostAMegabyte) {
#ifdef QUILMOR_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory is no measure of the program's";
#endif
    const struct {
        const char* what;
        std::string unit;
    } floods[] = {
        {"nothing", ""}, {"letters", "a"}, {"arrows", "\x1b[B"}, {"reports", "\x1b[1;1R"}};
    long quiet = -1;
    for (const auto& f : floods) {
        SCOPED_TRACE(f.what);
        start();
        std::string chunk;
        while (!f.unit.empty() && chunk.size() < 60'000)
            chunk += f.unit;
        // Two seconds of flood, as fast as the door's socket takes it.
        std::string now = kNegotiation + chunk;
        std::size_t sent = 0, total = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            if (now.empty()) {
                settle(50);
                continue;
            }
            const ssize_t n = ::send(caller, now.data() + sent, now.size() - sent, MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                total += static_cast<std::size_t>(n);
            }
            if (sent == now.size()) {
                now = chunk;
                sent = 0;
            }
            if (n <= 0) settle(5); // the door's socket is full: take what it drew
        }
        const long peak = peakKb(pid);
        ASSERT_GT(peak, 0);
        if (quiet < 0) {
            quiet = peak;
        } else {
            EXPECT_LE(peak - quiet, 1024) << f.what << ": " << peak << " kB against " << quiet;
            EXPECT_GT(total, 1'000'000u) << "the flood was no flood";
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
        hangUp();
    }
}

// What the board finds on its end once the door has ended, used as a board
// that goes on with blocking calls does, in the words the Windows harness
// writes: whether it is blocking, its keep-alive as the board set it (off),
// and where the caller is still there, a blocking recv of what the caller
// sends later and a send larger than the send buffer.
std::string boardEndFound(int board, int caller) {
    std::string found = std::string("blocking ") +
                        ((::fcntl(board, F_GETFL) & O_NONBLOCK) == 0 ? "set" : "refused") +
                        "\nkeep-alive " + std::to_string(optionsOf(board).keepAlive) + "\n";
    if (caller < 0) return found;
    std::thread later([caller] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the recv waits first
        (void)!::send(caller, "later", 5, 0);
    });
    char got[5];
    found += "recv " + std::to_string(::recv(board, got, sizeof got, MSG_WAITALL)) + "\n";
    later.join();
    int buffer = 0;
    socklen_t size = sizeof buffer;
    ::getsockopt(board, SOL_SOCKET, SO_SNDBUF, &buffer, &size);
    const std::string big(static_cast<std::size_t>(buffer > 0 ? buffer : 65536) * 4, 'x');
    std::thread drain([caller] {
        char buf[65536];
        while (::recv(caller, buf, sizeof buf, 0) > 0) {
        }
    });
    const ssize_t sent = ::send(board, big.data(), big.size(), MSG_NOSIGNAL);
    found += std::string("send ") + (sent == static_cast<ssize_t>(big.size()) ? "whole" : "short") +
             "\n";
    ::shutdown(caller, SHUT_RDWR); // the drain ends
    drain.join();
    return found;
}

// The board takes its end back once the door has ended and goes on with it
// (on Windows the loopback harness, board and door in one process, which
// also says whether the door held a Winsock start of its own).
TEST_P(DoorOnEither, TheBoardGoesOnWithItsEndAfterTheDoor) {
    boardSets = [](int fd) {
        const int off = 0;
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &off, sizeof off);
    };
    const std::string winsock = onWindows ? "door's winsock held\n" : "";
    const std::string stillThere = "blocking set\nkeep-alive 0\nrecv 5\nsend whole\n" + winsock;
    const struct {
        const char* how;
        std::function<void()> end;
        int status;
        std::string found;
    } endings[] = {
        {"a leave", [this] { ASSERT_TRUE(answerSaveQuestion("y")); }, 0, stillThere},
        {"a Ctrl-C", [this] { send("\x03"); }, 255, stillThere},
        {"a hang-up", [this] { hangUp(); }, 255, "blocking set\nkeep-alive 0\n" + winsock},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.how);
        if (onWindows) writeBytes(dir.path() / "BOARD-END.TXT", Bytes{}); // the report, asked for
        start();
        ASSERT_TRUE(negotiated());
        e.end();
        EXPECT_EQ(exitStatus(), e.status);
        EXPECT_EQ(onWindows ? readText(dir.path() / "BOARD-END.TXT") : boardEndFound(board, caller),
                  e.found);
        if (caller >= 0) hangUp();
        fs::remove(dir.path() / keptEditsName("PALVEK5.LNG", "sysop"));
    }
}

// The loopback interface of a network namespace of this test's own up.
bool loopbackUp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq r{};
    std::strcpy(r.ifr_name, "lo");
    const bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &r) == 0 &&
                    (r.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &r) == 0);
    if (s >= 0) ::close(s);
    return up;
}

// A caller whose machine stops answering at the packet level (not a
// process that stops: its kernel would still acknowledge): the door hears
// nothing more, its keep-alive goes unanswered, and the call ends as a
// hang-up, the edits kept, within about two minutes.
TEST_F(Door, ACallerWhoVanishesIsNoticedWithinTwoMinutes) {
    if (output("command -v nft").empty()) GTEST_SKIP() << "nftables (nft) is not installed";
    // This test's process in a network namespace of its own: its loopback,
    // its firewall; nothing outside it sees a packet.
    if (::unshare(CLONE_NEWNET) != 0)
        GTEST_SKIP() << "no network namespace of our own: " << std::strerror(errno);
    ASSERT_TRUE(loopbackUp());
    start();
    ASSERT_TRUE(negotiated());
    send(std::string("\r\0\x08x\r\0", 6));
    ASSERT_TRUE(shows("[W]ritx "));
    settle(200);
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ASSERT_EQ(::getsockname(caller, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const std::string drop = "nft add table inet vanish && nft add chain inet vanish in "
                             "'{ type filter hook input priority 0; }' && nft add rule inet "
                             "vanish in tcp sport " +
                             std::to_string(ntohs(a.sin_port)) + " drop && echo dropped";
    ASSERT_EQ(output(drop + " 2>&1"), "dropped\n");
    // 30 s of quiet, then probes every 10 s, given up on after 75 s.
    EXPECT_EQ(exitStatus(110'000), 255);
    const std::string kept = keptEditsName("PALVEK5.LNG", "sysop");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"DOOR32.SYS", kept}));
    EXPECT_NE(logged().find("The line dropped; 1 unsaved edit kept in " + kept), std::string::npos)
        << said();
}

// Whenever the line goes, the language file is wholly old or wholly new,
// nothing of ours is left behind, and what was not saved is kept.
TEST_F(Door, ALinePulledAtAnyMomentLeavesTheFileWholeAndTheEditsKept) {
    const Bytes old = newFileBytes();
    std::mt19937 random(20261219);
    int saved = 0, kept = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeBytes(dir.path() / "PALVEK5.LNG", old);
        fs::remove(dir.path() / keptEditsName("PALVEK5.LNG", "sysop"));
        start();
        ASSERT_TRUE(negotiated());
        send(std::string("\r\0\x08x\r\0", 6));
        ASSERT_TRUE(shows("[W]ritx "));
        // Esc, and "y" once the question stands; the line goes before,
        // between or after, at a moment drawn at random (the one time in
        // these tests that is chosen, not waited for).
        send("\x1b");
        int pull = std::uniform_int_distribution<int>(0, 700)(random);
        if (pull > 400) {
            ASSERT_TRUE(shows("Save LNG-file ?"));
            send("y");
            pull -= 400;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pull));
        hangUp();
        const int status = exitStatus();
        EXPECT_TRUE(status == 0 || status == 255) << status;
        const Bytes now = readBytes(dir.path() / "PALVEK5.LNG");
        Bytes saved1 = old;
        setField(saved1, 1, "[W]ritx");
        ASSERT_TRUE(now == old || now == saved1);
        if (now == saved1) {
            ++saved;
            continue;
        }
        ++kept;
        const std::string keptName = keptEditsName("PALVEK5.LNG", "sysop");
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"DOOR32.SYS", "PALVEK5.LNG", keptName}));
        int imported = -1;
        output("cd " + shellQuote(dir.path().string()) + " && " + shellQuote(kBinary) +
                   " --import 5 " + keptName + " >/dev/null 2>&1",
               &imported);
        EXPECT_EQ(imported, 0);
        EXPECT_EQ(readBytes(dir.path() / "PALVEK5.LNG"), saved1);
    }
    std::cout << "saved " << saved << ", kept " << kept << " of 12\n";
}

// Debian's own telnet client, as a caller runs it, against a board that
// negotiates as BBSes do and hands the connection to the door.
// Callers typed in tmux, the program started by a shell.
class DoorInTmux : public ::testing::Test {
  protected:
    TempDir dir;
    std::string entry(int e) { return entryIn(dir.path(), e); }
};

TEST_F(DoorInTmux, ATelnetClientShowsWhatTheLocalTerminalShowsAndItsKeysEdit) {
    if (output("command -v telnet").empty()) GTEST_SKIP() << "telnet is not installed";
    const fs::path portFile = dir.path() / "port";
    // UTF-8 for the pane, so that the two screens can be compared as text.
    output("cd " + shellQuote(dir.path().string()) + " && QUILMOR_TERMINAL=unicode " +
           shellQuote(DOOR_LISTENER) + " port " + shellQuote(kBinary) +
           " --door DOOR32.SYS 5 >/dev/null 2>&1 &");
    std::string port;
    waitUntil([&] {
        std::ifstream(portFile) >> port;
        return !port.empty();
    });
    ASSERT_FALSE(port.empty());
    fs::remove(portFile);
    TmuxSession client(dir.path(), "telnet 127.0.0.1 " + port);
    ASSERT_TRUE(client.waitForText("editor for PALVEK"));
    TmuxSession local(dir.path(), shellQuote(kBinary) + " 5");
    ASSERT_TRUE(local.waitForText("editor for PALVEK"));
    // The same screen, but for the caller's row 25, which names Ctrl-U
    // until the first key.
    const auto withoutRow25 = [](std::vector<std::string> lines) {
        if (lines.size() >= 25) lines.resize(24);
        return lines;
    };
    client.waitFor([&] { return withoutRow25(client.lines()) == withoutRow25(local.lines()); });
    EXPECT_EQ(withoutRow25(client.lines()), withoutRow25(local.lines()));
    ASSERT_GE(client.lines().size(), 25u);
    EXPECT_EQ(client.lines()[24], kCharacterSetHint);
    local.key("C-c");
    client.keys({"Down", "Enter", "BSpace"});
    client.type("k");
    client.key("Enter");
    ASSERT_TRUE(client.waitForText("[W]rite"));
    ASSERT_TRUE(client.leave("y"));
    EXPECT_TRUE(client.waitForText("Connection closed by foreign host."));
    EXPECT_EQ(entry(2), "K");
    EXPECT_EQ(entry(1), "[W]rite");
}

// A local terminal that goes away: the window closed, ssh dropped.
// A local terminal that goes away (the window closed, ssh dropped) or a
// kill: the edits are kept and the line below the screen says why and where.
TEST_F(DoorInTmux, AHangUpOrATerminationOfALocalTerminalKeepsTheEdits) {
    const struct {
        int signal;
        const char* says;
    } cases[] = {{SIGHUP, "The line dropped; 1 unsaved edit kept in"},
                 {SIGTERM, "The editor was stopped; 1 unsaved edit kept in"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        TmuxSession t(dir.path(), shellQuote(kBinary) + " 5");
        ASSERT_TRUE(t.waitForText("Editing LNG-File:"));
        t.keys({"Enter", "BSpace", "z", "Enter"});
        ASSERT_TRUE(t.waitForText("[W]ritz"));
        ::kill(t.commandPid(), c.signal);
        EXPECT_EQ(t.exitStatus(), 128 + c.signal);
        const std::string kept = keptEditsName("PALVEK5.LNG", userNameOf(ourId()));
        EXPECT_EQ(dir.names(), std::vector<std::string>{kept});
        EXPECT_NE(readText(dir.path() / kept).find("msgstr \"[W]ritz\""), std::string::npos);
        EXPECT_TRUE(t.waitForText(c.says));
        fs::remove(dir.path() / kept);
    }
}

} // namespace
