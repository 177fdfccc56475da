// What the devices of a line share, the terminal on a POSIX tty and a
// door's caller on a telnet socket (on POSIX and on Windows): the screen
// rendered as escape sequences and paced to what the line can take
// (line_pacing.h), keys decoded in their order with the sizes reported
// among them (line_input.h), the probe of a caller's terminal
// (terminal_probe.h). Each device opens its line, knows its window's size
// and answers its own signals.
#pragma once

#include "console/device.h"
#include "console/input_reader.h"
#include "console/key_decoder.h"
#include "console/line_profile.h"
#include "console/line_setup.h"
#include "console/output_buffer.h"
#include "console/renderer.h"
#include "console/terminal_profile.h"

#include <deque>
#include <string>
#include <utility>

// One line's state for the whole run, made where the line is opened and
// handed to every call on it (the device's self).
struct Terminal {
    bool drawsScreen = false; // a terminal or a socket, not a pipe or a file
    bool socket = false;      // a caller's telnet socket
    // The device's own: the window's size now, and what the signals asked
    // for since the last look.
    void (*querySize)(Terminal& terminal) = nullptr;
    void (*answerSignals)(Terminal& terminal) = nullptr;
    // Ctrl-Z: back to the shell, where there is one.
    void (*suspend)(Terminal& terminal) = nullptr;
    // The line's modes while the screen is shown: a tty's raw mode; a
    // socket's options, put back as the board had them.
    void (*enterRaw)(Terminal& terminal) = nullptr;
    void (*leaveRaw)(Terminal& terminal) = nullptr;
    long long (*stillToSend)(int fd, bool socket) = lineBacklog;
    // Looks at what came after each read: the probe's, while its answers
    // may still come.
    void (*afterInput)(Terminal& terminal) = nullptr;
    // Ctrl-U on a caller's line: the screen in the other character set.
    void (*switchCharacterSet)(Terminal& terminal) = nullptr;
    bool keyTaken = false; // a key has reached the editor: Ctrl-U's hint is gone
    InputReader input;
    OutputBuffer output;
    TerminalScreen screen; // what the terminal shows now
    ScreenFrame lastFrame;
    bool framePending = false;
    bool frameHeld = false; // pending while the line still sends an earlier one
    // Sizes the client reported, each with the keys still ahead of it; the
    // one the screen was last drawn for.
    std::deque<std::pair<std::size_t, TelnetSize>> resizes;
    TelnetSize appliedSize;
    std::deque<KeyEvent> keys;
    TerminalProfile profile; // what the terminal speaks
    std::string warning;     // for standard error once the screen is left
    // The caller's window as the probe found it, where the client reports
    // no size of its own; 0 when not known.
    int probedColumns = 0, probedRows = 0;
    // The probe's answers taken in so far; the caller's choice of character
    // set (Ctrl-U), after which answers no longer choose it.
    std::size_t answersTaken = 0;
    bool characterSetChosen = false;
};

// The device over the line, which must outlive it.
Device lineDevice(Terminal& terminal);

// The profile chosen for the line taken on, and the key wait it needs.
void takeLineChoice(Terminal& terminal, const LineChoice& choice);

// What puts the terminal's output modes back: at the end, and from a fatal
// signal's handler.
std::string restoreBytes(const Terminal& terminal);

// Raw mode and the output modes are set up and put back here, and only here.
void enterScreenMode(Terminal& terminal);
void leaveScreenMode(Terminal& terminal, bool moveBelowScreen);

// The caller's socket made ready for the line, in each system's way: a
// caller who vanishes without a word noticed in time, the program's breaks
// and terminations answered.
void prepareSocketLine(int fd);

// The caller's socket handed back to the board as it came: every option
// and mode the door changed put back.
void restoreSocketLine();
