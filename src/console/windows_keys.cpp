#include "console/windows_keys.h"

#include "base/cp437.h"
#include "console/pc_keys.h"

namespace {

// Virtual-key codes.
constexpr std::uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B,
                        kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
                        kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
                        kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70, kVkF12 = 0x7B;

std::optional<std::uint8_t> editingKeyScan(std::uint16_t vk) {
    switch (vk) {
    case kVkPrior: return kScanPgUp;
    case kVkNext: return kScanPgDn;
    case kVkEnd: return kScanEnd;
    case kVkHome: return kScanHome;
    case kVkLeft: return kScanLeft;
    case kVkUp: return kScanUp;
    case kVkRight: return kScanRight;
    case kVkDown: return kScanDown;
    case kVkInsert: return kScanIns;
    case kVkDelete: return kScanDel;
    default: return std::nullopt;
    }
}

KeyEvent character(char16_t c) {
    // A UTF-16 surrogate half names no character on its own.
    if (c >= 0xD800 && c <= 0xDFFF) return {0, 0, U'\uFFFD'};
    if (const std::optional<std::uint8_t> b = unicodeToCp437(c); b && *b >= 32) return {*b, 0};
    return {0, 0, c}; // none of the PC's, but named
}

} // namespace

std::optional<KeyEvent> pcKeyOf(const WindowsKeyEvent& e) {
    if (!e.keyDown) return std::nullopt;
    const bool alt = (e.controls & (kRightAltPressed | kLeftAltPressed)) != 0;
    const bool ctrl = (e.controls & (kRightCtrlPressed | kLeftCtrlPressed)) != 0;
    const bool shift = (e.controls & kShiftPressed) != 0;
    const bool altGr = (e.controls & kRightAltPressed) != 0 && ctrl; // a layout's third level
    // Keys that mean the same whatever the console puts in the character.
    switch (e.virtualKey) {
    case kVkEscape: return KeyEvent{27, 0};
    case kVkReturn: return KeyEvent{13, 0};
    case kVkBack: return KeyEvent{8, 0};
    case kVkTab: return shift ? extendedKey(kScanBackTab) : KeyEvent{9, 0};
    default: break;
    }
    if (const auto scan = editingKeyScan(e.virtualKey)) {
        // As from a terminal: a cursor key with a modifier is none.
        if (alt || ctrl || shift) return std::nullopt;
        return extendedKey(*scan);
    }
    if (e.virtualKey >= kVkF1 && e.virtualKey <= kVkF12) {
        const int n = e.virtualKey - kVkF1 + 1;
        if (alt || ctrl) return modifiedFunctionKey(n, alt);
        return functionKey(n, shift);
    }
    // Alt and a letter or digit: the BIOS gives its scan code alone.
    if (alt && !altGr && e.scanCode != 0 && e.scanCode < 0x80 &&
        ((e.virtualKey >= 'A' && e.virtualKey <= 'Z') ||
         (e.virtualKey >= '0' && e.virtualKey <= '9')))
        return extendedKey(static_cast<std::uint8_t>(e.scanCode));
    if (e.character == 0) return std::nullopt; // a modifier alone, or a key without a code
    if (e.character < 32) return KeyEvent{static_cast<std::uint8_t>(e.character), 0}; // Ctrl-A..
    return character(e.character);
}
