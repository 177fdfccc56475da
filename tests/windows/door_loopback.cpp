// The door on a Windows board, in one process: wine hands no socket to a
// child, so this program is the board and the door at once. It makes a
// loopback connection, writes DOOR32.SYS naming the board's end by its
// handle, and runs the program (its own command line: --door DOOR32.SYS 5)
// on it; the caller's end is relayed to standard input and output, for the
// test on the other side of them to read and type at as a telnet client.
// The end of standard input is the caller hanging up. Once the program
// ends, the board takes its end back and writes what it found to
// BOARD-END.TXT: whether it can set it blocking, its keep-alive as the
// board set it, a blocking recv of what the caller sends later and a send
// larger than the send buffer, and whether the door held a Winsock start
// of its own (where the test has made that file, empty).
#include <winsock2.h> // before windows.h
// After winsock2.h:
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <ws2tcpip.h>

int quilmorMain(int argc, char** argv); // the program's own main

namespace {

SOCKET caller = INVALID_SOCKET;
SOCKET board = INVALID_SOCKET;
volatile bool callerGone = false;

DWORD WINAPI typed(void*) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0)
        if (send(caller, buf, static_cast<int>(got), 0) != static_cast<int>(got)) break;
    callerGone = true;
    closesocket(caller); // the caller hangs up
    return 0;
}

// What the program sent the caller, relayed; at the program's exit the
// rest is relayed before the process goes, by whoever holds the lock.
CRITICAL_SECTION relaying;

bool readable(int waitMs) {
    fd_set in;
    FD_ZERO(&in);
    FD_SET(caller, &in);
    timeval t{0, waitMs * 1000};
    return select(0, &in, nullptr, nullptr, &t) == 1;
}

// false once the caller's end has nothing more.
bool relayOnce() {
    char buf[4096];
    const int n = recv(caller, buf, sizeof buf, 0);
    DWORD put = 0;
    return n > 0 &&
           WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buf, static_cast<DWORD>(n), &put, nullptr);
}

DWORD WINAPI shown(void*) {
    for (bool more = true; more;) {
        if (!readable(50)) continue;
        EnterCriticalSection(&relaying);
        more = relayOnce();
        LeaveCriticalSection(&relaying);
    }
    return 0;
}

void relayTheRest() {
    EnterCriticalSection(&relaying);
    while (readable(200) && relayOnce()) {
    }
}

DWORD WINAPI sendLater(void*) {
    Sleep(200); // after the board's recv has begun to wait
    send(caller, "later", 5, 0);
    return 0;
}

DWORD WINAPI drainCaller(void*) {
    char buf[65536];
    while (recv(caller, buf, sizeof buf, 0) > 0) {
    }
    return 0;
}

// The board's end after the door, as a board that goes on with it uses it.
void checkBoardEnd() {
    // Only where the test asks for it, by an empty file: the other tests'
    // directories stay as the program leaves them.
    FILE* out = std::fopen("BOARD-END.TXT", "r+b");
    if (out == nullptr) return;
    u_long nonBlocking = 0;
    std::fprintf(out, "blocking %s\n",
                 ioctlsocket(board, FIONBIO, &nonBlocking) == 0 ? "set" : "refused");
    BOOL keepAlive = TRUE;
    int size = sizeof keepAlive;
    getsockopt(board, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&keepAlive), &size);
    std::fprintf(out, "keep-alive %d\n", keepAlive ? 1 : 0);
    if (!callerGone) {
        CreateThread(nullptr, 0, sendLater, nullptr, 0, nullptr);
        char got[5];
        std::fprintf(out, "recv %d\n", recv(board, got, sizeof got, MSG_WAITALL));
        int buffer = 0;
        size = sizeof buffer;
        getsockopt(board, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&buffer), &size);
        const std::string big(static_cast<std::size_t>(buffer > 0 ? buffer : 65536) * 4, 'x');
        CreateThread(nullptr, 0, drainCaller, nullptr, 0, nullptr);
        const int sent = send(board, big.data(), static_cast<int>(big.size()), 0);
        std::fprintf(out, "send %s\n", sent == static_cast<int>(big.size()) ? "whole" : "short");
    }
    // The board's own Winsock start given back: the door's, if it made one,
    // still holds the sockets open.
    WSACleanup();
    size = sizeof keepAlive;
    std::fprintf(
        out, "door's winsock %s\n",
        getsockopt(board, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&keepAlive), &size) == 0
            ? "held"
            : "gone");
    std::fclose(out);
}

} // namespace

// The program ends with _Exit, past every atexit: the link sends its
// _exit here first (--wrap=_exit), where the rest is relayed and the board
// takes its end back.
extern "C" [[noreturn]] void __real__exit(int status);
extern "C" [[noreturn]] void __wrap__exit(int status) {
    relayTheRest();
    checkBoardEnd();
    __real__exit(status);
}

int wmain() {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 120;
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return 121;
    caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 122;
    board = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (board == INVALID_SOCKET) return 123;
    const BOOL off = FALSE; // the board's own choice, to be found again afterwards
    setsockopt(board, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&off), sizeof off);
    FILE* drop = std::fopen("DOOR32.SYS", "wb");
    if (drop == nullptr) return 124;
    std::fprintf(
        drop,
        "2\r\n%llu\r\n38400\r\nTest BBS 1.0\r\n1\r\nSys Op\r\nsysop\r\n255\r\n60\r\n1\r\n1\r\n",
        static_cast<unsigned long long>(board));
    std::fclose(drop);
    _setmode(_fileno(stdin), _O_BINARY);
    InitializeCriticalSection(&relaying);
    std::atexit(relayTheRest);
    CreateThread(nullptr, 0, typed, nullptr, 0, nullptr);
    CreateThread(nullptr, 0, shown, nullptr, 0, nullptr);
    char name[] = "quilmor";
    char* argv[] = {name, nullptr};
    return quilmorMain(1, argv); // it reads its arguments from the command line
}
