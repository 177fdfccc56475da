// The terminal device on a caller's socket, in a process of its own: a frame
// waits while the line still sends an earlier one, and the latest state goes
// once it has room.
#include "console/open_line.h"
#include "cterm_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Global because the lambda given to the device captures nothing; the test sets it to play the
// amount the line has yet to send.
long long backlog = 0;

// Needs a non-blocking descriptor: the loop ends when read returns -1 for no data or 0 at the end
// of the stream. A blocking one would hang here once emptied.
std::string drain(int fd) {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    return got;
}

ScreenFrame frameWith(char c) {
    ScreenFrame f;
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) {
            cellChar(f.cells, x, y) = ' ';
            cellAttr(f.cells, x, y) = 0x07;
        }
    for (int x = 1; x <= 10; ++x)
        cellChar(f.cells, x, 3) = static_cast<std::uint8_t>(c);
    f.cursor = {0x20, 0};
    return f;
}

// Replays into a fresh model, so wire must hold everything sent since the first frame; a later
// update alone may carry just the changes.
std::string row3(const std::string& wire) {
    CtermModel m;
    m.feed(wire);
    std::string row;
    for (int x = 1; x <= 10; ++x)
        row += static_cast<char>(m.at(x, 3).glyph);
    return row;
}

// The child process draws 'a', then presents 'b' and 'c' while backlog is 300, and nothing may be
// sent. Once backlog is 0, the held state goes out during the readKey call that times out, so 'c'
// arrives and 'b' is skipped. The child also keeps the changed environment variable away from
// other tests.
TEST(TerminalDevice, AFrameWaitsWhileTheLineStillSendsAnEarlierOne) {
    SKIP_DEATH_TEST_UNDER_EMULATION();
    EXPECT_EXIT(
        {
            const auto fail = [](const char* what) {
                std::fprintf(stderr, "%s", what);
                std::_Exit(1);
            };
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) fail("socketpair");
            ::fcntl(sv[1], F_SETFL, O_NONBLOCK);
            ::setenv("QUILMOR_TERMINAL", "bbs", 1);
            const Device d = openLineDevice({sv[0], false, [](int, bool) { return backlog; }});
            d.present(d.self, frameWith('a'));
            std::string wire = drain(sv[1]);
            if (row3(wire) != "aaaaaaaaaa") fail("the first frame is drawn");
            backlog = 300; // the line has not sent it all yet
            d.present(d.self, frameWith('b'));
            d.present(d.self, frameWith('c'));
            if (!drain(sv[1]).empty()) fail("nothing is drawn while the line is busy");
            backlog = 0;
            KeyEvent key;
            if (d.readKey(d.self, key, 100) != KeyWait::TimedOut) fail("no key came");
            const std::string caughtUp = drain(sv[1]);
            if (caughtUp.find('b') != std::string::npos) fail("a state gone by is drawn");
            if (row3(wire + caughtUp) != "cccccccccc") fail("the latest state is drawn");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
