// A BBS in miniature, for the tests: waits on 127.0.0.1 for one caller,
// negotiates as a BBS does (it will echo and suppress go-ahead, and asks
// for the window's size), then runs the door on that connection with a
// DOOR32.SYS in the current directory.
//   door_listener PORTFILE PROGRAM ARGS...   (the port is written to PORTFILE)
#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: door_listener PORTFILE PROGRAM ARGS...\n");
        return 2;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        std::perror("door_listener");
        return 1;
    }
    {
        const std::string part = std::string(argv[1]) + ".part";
        std::ofstream(part) << ntohs(a.sin_port) << "\n";
        std::rename(part.c_str(), argv[1]); // whole, or not there
    }
    const int caller = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    if (caller < 0) {
        std::perror("door_listener");
        return 1;
    }
    const unsigned char negotiation[] = {255, 251, 1, 255, 251, 3, 255, 253, 31};
    if (::write(caller, negotiation, sizeof negotiation) != sizeof negotiation) return 1;
    std::ofstream("DOOR32.SYS")
        << "2\r\n"
        << caller << "\r\n38400\r\nTest BBS\r\n1\r\nSys Op\r\nsysop\r\n255\r\n60\r\n1\r\n1\r\n";
    std::vector<char*> args(argv + 2, argv + argc);
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    std::perror("door_listener");
    return 127;
}
