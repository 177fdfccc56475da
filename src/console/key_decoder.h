// Turns the bytes a terminal sends into PC keys: UTF-8 text mapped to code
// page 437, and the escape sequences of cursor, editing and function keys.
// Pure: no I/O and no clock; the caller says when the wait for more bytes
// after a lone ESC has run out.
#pragma once

#include "console/device.h"
#include "console/terminal_profile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// How long an ESC waits for the rest of a sequence before it counts as Esc:
// on a terminal of this machine, and on a remote line (a socket, a BBS
// terminal, ssh), whose bytes can come far apart.
constexpr int kEscapeTimeoutMs = 40;
constexpr int kRemoteEscapeTimeoutMs = 300;

// Codes the decoder gives for the control keys that the console acts on.
constexpr std::uint8_t kBreakChar = 3;    // Ctrl-C
constexpr std::uint8_t kSuspendChar = 26; // Ctrl-Z
// On a caller's line: the screen in the other character set.
constexpr std::uint8_t kOtherCharacterSetChar = 21; // Ctrl-U

// A cursor position report (ESC [ row ; column R), the answer to ESC [ 6 n.
struct CursorReport {
    int row = 0, column = 0;
};

struct KeyDecoder {
    TerminalProfile profile; // what the terminal sends: UTF-8 or code page 437, xterm or BBS keys
    std::array<std::uint8_t, 32> pending{}; // an unfinished sequence or UTF-8 character
    std::size_t pendingLength = 0;
    bool discarding = false; // inside an over-long sequence, dropping to its end
    // Reports asked for and not yet come: while there are, a report is taken
    // as one, in its place among the keys, and never read as a key (it has
    // the shape of Shift-F3's), however late it comes.
    int reportsExpected = 0;
    std::array<CursorReport, 4> reports{};
    std::size_t reportCount = 0;
    // While reports are expected, a VT100-family device-attributes answer
    // (ESC [ ? ... c) is taken too: the terminal said it is one.
    bool vt100Answered = false;
};

// The scan codes of the PC keyboard's extended keys (character code 0).
bool isExtendedScanCode(std::uint8_t scan);

// Feeds bytes; completed keys are appended to out.
void decodeKeys(KeyDecoder& decoder, const std::uint8_t* bytes, std::size_t count,
                std::vector<KeyEvent>& out);

// True while bytes wait for more; the caller then waits at most the escape
// timeout for further input before calling expireKeys.
bool keysPending(const KeyDecoder& decoder);

// No further byte came in time: a lone ESC becomes Esc, any other unfinished
// sequence is dropped.
void expireKeys(KeyDecoder& decoder, std::vector<KeyEvent>& out);
