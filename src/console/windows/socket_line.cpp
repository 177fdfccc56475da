// A door's caller on a Winsock socket, the board's and inherited: the
// line's wait is the socket's event beside the console events', its write
// a send, its backlog a send buffer that has no room. The screen, the keys,
// the telnet framing and the limits are the shared line's.
#include <winsock2.h> // before windows.h
// After winsock2.h:
#include "console/input_reader.h"
#include "console/line_device.h"
#include "console/output_buffer.h"
#include "console/telnet_filter.h"
#include "console/windows/console_events.h"

#include <vector>

namespace {

HANDLE socketEvent = nullptr; // the socket's: bytes came, or the caller hung up
HANDLE wakeEvent = nullptr;   // the console's: a break, a close, a logoff

SOCKET socketOf(int fd) {
    return static_cast<SOCKET>(static_cast<unsigned>(fd));
}

bool winsockStarted() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Whether the socket has room for more now.
bool writable(SOCKET s, int waitMs) {
    fd_set out;
    FD_ZERO(&out);
    FD_SET(s, &out);
    timeval t{waitMs / 1000, (waitMs % 1000) * 1000};
    return select(0, nullptr, &out, nullptr, &t) == 1;
}

} // namespace

bool lineIsSocket(int fd) {
    if (fd < 0 || !winsockStarted()) return false;
    int type = 0;
    int size = sizeof type;
    return getsockopt(socketOf(fd), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) ==
           0;
}

long long monotonicMs() {
    return static_cast<long long>(GetTickCount64());
}

bool inputReady(const InputReader& reader) {
    u_long waiting = 0;
    return !reader.ended && ioctlsocket(socketOf(reader.fd), FIONREAD, &waiting) == 0 &&
           waiting > 0;
}

void waitForInput(InputReader& reader, int timeoutMs, std::vector<KeyEvent>& keys) {
    const SOCKET s = socketOf(reader.fd);
    if (!inputReady(reader)) {
        const HANDLE handles[2] = {socketEvent, wakeEvent};
        const DWORD r =
            WaitForMultipleObjects(wakeEvent != nullptr ? 2 : 1, handles, FALSE,
                                   timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        if (r == WAIT_FAILED) {
            reader.ended = true;
            return;
        }
        if (r != WAIT_OBJECT_0) return; // the time is up, or a console event
        WSANETWORKEVENTS happened{};
        WSAEnumNetworkEvents(s, socketEvent, &happened);
    }
    std::uint8_t buf[256];
    const int n = recv(s, reinterpret_cast<char*>(buf), sizeof buf, 0);
    if (n > 0) {
        takeInput(reader, buf, static_cast<std::size_t>(n), keys);
    } else if (n == 0 || (WSAGetLastError() != WSAEWOULDBLOCK && WSAGetLastError() != WSAEINTR)) {
        reader.ended = true; // hung up (0, WSAECONNRESET, WSAECONNABORTED) or gone
    }
}

void flushOutput(OutputBuffer& out) {
    if (out.telnet) out.pending = escapeTelnetOutput(out.pending);
    const SOCKET s = socketOf(out.fd);
    std::size_t done = 0;
    while (done < out.pending.size() && !out.dead) {
        const int n =
            send(s, out.pending.data() + done,
                 static_cast<int>(std::min<std::size_t>(out.pending.size() - done, 1u << 20)), 0);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
            writable(s, 100);
        else
            out.dead = true;
    }
    out.pending.clear();
}

// Windows tells no count of bytes not sent: a send buffer without room is
// the sign that the line has not taken the last frame yet.
long long lineBacklog(int fd, bool) {
    return writable(socketOf(fd), 0) ? 0 : 1;
}

namespace {

// Each option the door sets, what it sets, and what the board had. The
// TCP ones by Windows' documented numbers, which mingw's headers lack;
// where a Windows cannot read one, it is left alone.
struct SocketOption {
    int level, name;
    DWORD ours;
    DWORD found = 0;
    bool changed = false;
};

// Keep-alive after 30 s of quiet, every 10 s, 5 unanswered probes; and
// data the caller does not acknowledge for 75 s gives up the line.
SocketOption options[] = {
    {SOL_SOCKET, SO_KEEPALIVE, 1},
    {IPPROTO_TCP, 3 /* TCP_KEEPALIVE: idle, s */, 30},
    {IPPROTO_TCP, 17 /* TCP_KEEPINTVL */, 10},
    {IPPROTO_TCP, 16 /* TCP_KEEPCNT */, 5},
    {IPPROTO_TCP, 5 /* TCP_MAXRT, s */, 75},
};

SOCKET prepared = INVALID_SOCKET;

} // namespace

void prepareSocketLine(int fd) {
    winsockStarted();
    const SOCKET s = prepared = socketOf(fd);
    for (SocketOption& o : options) {
        int size = sizeof o.found;
        o.changed = getsockopt(s, o.level, o.name, reinterpret_cast<char*>(&o.found), &size) == 0 &&
                    setsockopt(s, o.level, o.name, reinterpret_cast<const char*>(&o.ours),
                               sizeof o.ours) == 0;
    }
    // The socket's event also makes it non-blocking.
    socketEvent = WSACreateEvent();
    WSAEventSelect(s, socketEvent, FD_READ | FD_CLOSE);
    wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    watchConsoleEvents(wakeEvent);
}

// The event selection cleared, the socket blocking again (Winsock cannot
// tell the mode it had: a board's socket is blocking unless it chose
// otherwise, which a board handing it to a door does not), the options as
// found. Sends after this (the lines after the screen) block as a board's.
void restoreSocketLine() {
    if (prepared == INVALID_SOCKET) return;
    WSAEventSelect(prepared, nullptr, 0);
    u_long nonBlocking = 0;
    ioctlsocket(prepared, FIONBIO, &nonBlocking);
    for (SocketOption& o : options)
        if (o.changed)
            setsockopt(prepared, o.level, o.name, reinterpret_cast<const char*>(&o.found),
                       sizeof o.found);
    prepared = INVALID_SOCKET;
}
