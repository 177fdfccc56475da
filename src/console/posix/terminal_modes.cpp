/*
 * Switches a tty between the modes it was found in and raw mode, with one TerminalModes carrying
 * the state. takeModes has to come first: without savedValid, enterRawMode changes nothing and
 * leaveRawMode has nothing to undo.
 */
#include "console/posix/terminal_modes.h"

#include <cerrno>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// tcsetattr is called again when a signal cut it short.
int setModes(int fd, const termios& modes) {
    int r;
    do {
        r = ::tcsetattr(fd, TCSADRAIN, &modes); // keys typed ahead stay
    } while (r != 0 && errno == EINTR);
    return r;
}

// A failed tcgetpgrp counts as foreground, so waitForForeground does not stop a program that has
// no terminal.
bool inBackground(int fd) {
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground >= 0 && foreground != ::getpgrp();
}

} // namespace

void takeModes(TerminalModes& modes, int fd) {
    modes.fd = fd;
    modes.savedValid = ::isatty(fd) == 1 && ::tcgetattr(fd, &modes.saved) == 0;
}

void enterRawMode(TerminalModes& modes) {
    if (!modes.savedValid) return;
    termios raw = modes.saved;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Without ISIG, Ctrl-C and Ctrl-Z arrive as bytes, not as signals.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    // A read waits for one byte, with no timeout.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    modes.raw = setModes(modes.fd, raw) == 0;
}

void leaveRawMode(TerminalModes& modes) {
    if (!modes.raw) return;
    setModes(modes.fd, modes.saved);
    modes.raw = false;
}

bool terminalSize(int fd, int& columns, int& rows) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

void waitForForeground(int fd) {
    // SIGSTOP cannot be caught or ignored; after each continue the loop looks again.
    while (inBackground(fd))
        ::raise(SIGSTOP);
}
