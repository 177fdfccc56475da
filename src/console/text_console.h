// The PC text console the editor is written against: an 80x25 text memory,
// a window, the current attribute, the hardware cursor and the keyboard.
// Everything here is plain memory; the device shows it and supplies keys.
#pragma once

#include "base/counted_string.h"
#include "console/device.h"
#include "console/line_watch.h"

#include <csignal>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Why a session ends without the user's leave: the work not yet saved
// then has to be kept somewhere.
enum class LineEnd { HungUp, TimeUp, Idle, Terminated, Interrupted };

// The session around the console, handed to it at its start: its limits,
// and what the program does at their approach and at an end without leave.
struct LineSession {
    LineWatch watch;
    // Where set: keeps the unsaved work before such an end; handed work,
    // the state of whoever set it.
    void (*keepWork)(void* work, LineEnd why) = nullptr;
    void* work = nullptr;
    bool workKept = false; // once: a signal during the keeping keeps nothing again
    // Where set: tells the user a minute before a limit ends the session,
    // and in the time limit's last minute again at each key and every 10 s.
    void (*limitNear)(LimitKind which, long long msLeft) = nullptr;
    // A break (Ctrl-C) from a caller on a remote line is no leave of theirs:
    // the work is kept as at a hang-up.
    bool breakKeepsWork = false;
};

struct TextConsole {
    ScreenFrame screen;
    std::uint8_t winX1 = 1, winY1 = 1, winX2 = 80, winY2 = 25;
    std::uint8_t textAttr = 0x07;
    Device device;
    LineSession line;
    std::vector<std::string> afterScreen; // lines for once the screen is left
};

extern TextConsole console;

// A break or termination request that arrived by signal; acted on at the next
// write or key read. Holds the signal number, or 0.
extern volatile std::sig_atomic_t pendingInterrupt;

// Starts the console afresh on a device, in the session around it: whole
// screen as window, blank text memory in attribute 7, cursor at (1,1) with
// shape 12-13.
void startConsole(Device device, LineSession line = {});

// The session's limits from now, on the device's clock: minutes left (-1:
// none) and the idle minutes (-1: none).
void setSessionLimits(LineSession& line, const Device& device, int minutesLeft, int idleMinutes);

void clearWindow();
void setWindow(int x1, int y1, int x2, int y2);
void gotoXY(int x, int y);
int whereX(); // cursor column relative to the window
int whereY();
void writeChar(std::uint8_t c);
void writeText(std::span<const std::uint8_t> text);
void writeRepeated(std::uint8_t c, int count); // writeChar(c), count times
void writeText(std::string_view text);
template <std::size_t N> void writeText(const CountedString<N>& s) {
    writeText(s.text());
}
void writeLine(std::span<const std::uint8_t> text);
void writeLine(std::string_view text);
template <std::size_t N> void writeLine(const CountedString<N>& s) {
    writeLine(s.text());
}
void setTextColor(int color);
void setTextBackground(int color);
KeyEvent readKey();
// A key if one comes within ms; the screen is shown first, as for readKey.
bool readKeyWithin(int ms, KeyEvent& key);
void beep();
void setCursorShape(std::uint8_t start, std::uint8_t end);
void hideCursor();
void scrollWindowUp(int x1, int y1, int x2, int y2, int lines, std::uint8_t attr);
void scrollWindowDown(int x1, int y1, int x2, int y2, int lines, std::uint8_t attr);
bool isColorAdapter();

// Acts on a pending break or termination signal, if any; a hang-up or
// termination keeps the unsaved work first.
void checkInterrupts();

// Shows the screen and waits up to ms while the program is busy; a break
// meanwhile ends the program as it does while a key is awaited.
void idle(int ms);

// A line (code page 437) to show once the screen is left, below the
// shell's view of it; the lines come in the order given.
void writeAfterScreen(std::string_view text);

// Every way out of the program: the device shows the last frame and is put
// back, then the process ends with the status.
[[noreturn]] void endProgram(int status);
