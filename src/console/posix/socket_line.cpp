// A door's caller on a POSIX socket, the board's and inherited: made ready
// for the line (a caller who vanishes noticed within about two minutes),
// and handed back to the board as it came.
#include "console/line_device.h"
#include "console/posix/signals.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// Each option the door sets, what it sets, and what the board had.
struct SocketOption {
    int level, name;
    int ours;
    int found = 0;
    bool changed = false;
};

// Keep-alive after 30 s of quiet, every 10 s, 5 unanswered probes; and
// data (or probes) the caller does not acknowledge for 75 s give up the
// line: a caller who vanished is noticed well within two minutes.
SocketOption options[] = {
    {SOL_SOCKET, SO_KEEPALIVE, 1},           {IPPROTO_TCP, TCP_KEEPIDLE, 30},
    {IPPROTO_TCP, TCP_KEEPINTVL, 10},        {IPPROTO_TCP, TCP_KEEPCNT, 5},
    {IPPROTO_TCP, TCP_USER_TIMEOUT, 75'000},
};

int preparedFd = -1;

} // namespace

void prepareSocketLine(int fd) {
    preparedFd = fd;
    for (SocketOption& o : options) {
        socklen_t size = sizeof o.found;
        // Not a TCP socket (a local pair): only what it has is set.
        o.changed = ::getsockopt(fd, o.level, o.name, &o.found, &size) == 0 &&
                    ::setsockopt(fd, o.level, o.name, &o.ours, sizeof o.ours) == 0;
    }
    installSignalHandlers(-1, {}, nullptr);
}

void restoreSocketLine() {
    if (preparedFd < 0) return;
    for (SocketOption& o : options)
        if (o.changed) ::setsockopt(preparedFd, o.level, o.name, &o.found, sizeof o.found);
    preparedFd = -1;
}

bool lineIsSocket(int fd) {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}
