// The one seam between the PC text console and the world outside: a device
// shows frames of the text screen and hands over keys. The real terminal is
// one device, the in-memory one that tests script is the other.
#pragma once

#include <array>
#include <cstdint>
#include <span>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kTextMemorySize = kScreenColumns * kScreenRows * 2;

using TextMemory = std::array<std::uint8_t, kTextMemorySize>;

// A key as the PC keyboard reports it: a character code, or character code 0
// and the key's scan code.
struct KeyEvent {
    std::uint8_t charCode = 0;
    std::uint8_t scanCode = 0;
    // A character typed that code page 437 has no place for (€): the key is
    // then none (both codes 0), and this says what it was.
    char32_t unicode = 0;
    bool operator==(const KeyEvent&) const = default;
};

// Cursor scan lines; a start line with bit 5 set hides the cursor.
struct CursorShape {
    std::uint8_t start = 12;
    std::uint8_t end = 13;
    bool operator==(const CursorShape&) const = default;
};

inline bool cursorHidden(CursorShape s) {
    return (s.start & 0x20) != 0;
}

// What a device shows: the text memory and the hardware cursor.
struct ScreenFrame {
    TextMemory cells{};
    std::uint8_t cursorX = 1; // screen column, 1-based
    std::uint8_t cursorY = 1; // screen row, 1-based
    CursorShape cursor;
};

inline std::uint8_t& cellChar(TextMemory& m, int x, int y) {
    return m[((y - 1) * 80 + (x - 1)) * 2];
}
inline std::uint8_t& cellAttr(TextMemory& m, int x, int y) {
    return m[((y - 1) * 80 + (x - 1)) * 2 + 1];
}
inline std::uint8_t cellChar(const TextMemory& m, int x, int y) {
    return m[((y - 1) * 80 + (x - 1)) * 2];
}
inline std::uint8_t cellAttr(const TextMemory& m, int x, int y) {
    return m[((y - 1) * 80 + (x - 1)) * 2 + 1];
}

// What a wait for a key came to.
enum class KeyWait {
    Key,      // a key came
    TimedOut, // none came in the time given
    Break,    // the user asked to break off
    LineLost, // no key will come any more: the input ended, the line hung up
};

struct Device {
    void* self = nullptr;
    // Show the frame; called before every wait for a key and at the end.
    void (*present)(void* self, const ScreenFrame& frame) = nullptr;
    // Waits up to timeoutMs (-1: for as long as it takes) for the next key.
    KeyWait (*readKey)(void* self, KeyEvent& key, int timeoutMs) = nullptr;
    // The device's clock, in milliseconds from any fixed start.
    long long (*nowMs)(void* self) = nullptr;
    void (*bell)(void* self) = nullptr;
    // A line finished by writeLine, for devices that show plain lines
    // instead of a screen (output to a pipe).
    void (*plainLine)(void* self, std::span<const std::uint8_t> text) = nullptr;
    // Put the device back as it was found, the last frame shown, before the
    // program ends with the given status.
    void (*finish)(void* self, const ScreenFrame& frame, int status) = nullptr;
    // Waits up to ms while the program is busy (another save holds the
    // lock), keeping keys typed meanwhile. False when the user broke off (or
    // the input ended).
    bool (*busyWait)(void* self, int ms) = nullptr;
    // A line shown once the screen is left, after finish.
    void (*lineAfterScreen)(void* self, std::span<const std::uint8_t> text) = nullptr;
    // Where set: the block a saved screen is copied into, released with
    // delete, or null where memory ran out; from the heap otherwise.
    TextMemory* (*slotBlock)(void* self) = nullptr;
};
