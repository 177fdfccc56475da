// A key event of the Windows console turned into the PC key it stands for:
// the console already reports the keyboard's scan codes, so the extended
// keys map one to one; characters come as UTF-16 and go to code page 437.
// Pure, so that it is tested on every build.
#pragma once

#include "console/device.h"

#include <cstdint>
#include <optional>

// KEY_EVENT_RECORD's fields, as ReadConsoleInputW gives them.
struct WindowsKeyEvent {
    bool keyDown = true;
    std::uint16_t virtualKey = 0;
    std::uint16_t scanCode = 0;
    char16_t character = 0;
    std::uint32_t controls = 0; // dwControlKeyState
};

// dwControlKeyState's bits.
constexpr std::uint32_t kRightAltPressed = 0x01, kLeftAltPressed = 0x02, kRightCtrlPressed = 0x04,
                        kLeftCtrlPressed = 0x08, kShiftPressed = 0x10;

// The PC key of an event, or none (a key released, a modifier alone, a key
// the PC keyboard has no code for).
std::optional<KeyEvent> pcKeyOf(const WindowsKeyEvent& event);
