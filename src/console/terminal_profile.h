// What kind of terminal is on the other end: the character set on the wire
// (UTF-8, or code page 437 as BBS terminals speak it), the dialect (xterm's,
// or ANSI-BBS as ANSI.SYS and SyncTERM's CTerm have it), and whether the
// glyphs of control bytes can be sent as DoorWay pairs. Chosen once, at
// start, from TERM, QUILMOR_TERMINAL and the locale's character set.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct TerminalProfile {
    bool cp437 = false;   // text goes out and comes in as code-page-437 bytes
    bool ansiBbs = false; // ANSI.SYS colours and sequences, BBS keys
    bool doorway = false; // control-byte glyphs as NUL + byte (CTerm's DoorWay mode)
    bool repeat = false;  // CTerm's REP (CSI n b): a run of one character in a few bytes
    // The cursor's shape can be set (CSI n SP q): a terminal known to take
    // it. Where not, none is sent: a VT102-era emulation prints the q.
    bool cursorShapes = true;
    // Frame lines and field fill as plain ASCII: a form every caller's
    // terminal shows, whichever character set it speaks.
    bool asciiLines = false;
    bool operator==(const TerminalProfile&) const = default;
};

constexpr TerminalProfile kUnicodeProfile{};
constexpr TerminalProfile kBbsProfile{true, true, false, false, false};
constexpr TerminalProfile kSynctermProfile{true, true, true, true, true};
// A caller's terminal the probe found speaking UTF-8: nothing known of it
// beyond what a VT102 takes.
constexpr TerminalProfile kCallerUnicodeProfile{false, false, false, false, false};
// A caller's terminal whose answers fit neither character set.
constexpr TerminalProfile kCallerAsciiProfile{true, true, false, false, false, true};

// From the values of TERM, QUILMOR_TERMINAL (each null when unset) and the
// locale's character set. A QUILMOR_TERMINAL that names no profile is left
// aside, and warning then says so.
TerminalProfile chooseTerminalProfile(const char* term, const char* override, const char* codeset,
                                      std::string& warning);

// The profile of the terminal this process talks to: TERM, QUILMOR_TERMINAL
// and the locale as the environment has them.
TerminalProfile profileFromEnvironment(std::string& warning);

// The character set of the user's locale (LC_CTYPE), as nl_langinfo says;
// empty for a locale whose name does not say 437, which is not looked up.
std::string localeCodeset();

// A line of code-page-437 text as the profile's character set has it:
// UTF-8 glyphs, or the bytes themselves with each control byte as '?'.
std::string lineForTerminal(const TerminalProfile& profile, std::span<const std::uint8_t> text);
