// What a line's terminal speaks, decided in one place for every device: a
// caller's terminal is asked (on the bbs profile until it answers) unless
// the sysop decided; otherwise TERM, QUILMOR_TERMINAL and the locale say.
#pragma once

#include "console/line_setup.h"
#include "console/terminal_profile.h"

#include <string>

struct LineChoice {
    TerminalProfile profile;
    bool probes = false;      // the caller's terminal is to be asked what it takes
    bool farLine = false;     // a sequence's bytes can come far apart (a network between)
    bool callersLine = false; // a caller's through a board: they may switch the character set
    std::string warning;      // for standard error once the screen is left
};

// canProbe: the device can ask its terminal (a socket, a POSIX tty).
LineChoice chooseLineProfile(const LineSetup& line, bool canProbe);

// Whether the session came over ssh, which names its connection
// (SSH_CONNECTION) in every session it starts, with a terminal or without.
bool overSsh();
