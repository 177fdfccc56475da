// The PC keyboard's extended keys as its BIOS reports them: character code
// 0 and a scan code. Every way in (terminal bytes, Windows console events)
// gives the same codes.
#pragma once

#include "console/device.h"

#include <cstdint>

constexpr std::uint8_t kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75,
                       kScanRight = 77, kScanEnd = 79, kScanDown = 80, kScanPgDn = 81,
                       kScanIns = 82, kScanDel = 83, kScanBackTab = 15;

constexpr KeyEvent extendedKey(std::uint8_t scan) {
    return {0, scan};
}

// F1..F12, and with Shift.
constexpr KeyEvent functionKey(int n, bool shift) {
    if (n <= 10) return extendedKey(static_cast<std::uint8_t>((shift ? 83 : 58) + n));
    return extendedKey(
        static_cast<std::uint8_t>((shift ? 124 : 122) + n)); // F11 133, Shift+F11 135
}

// F1..F12 with Alt (alt true) or Control.
constexpr KeyEvent modifiedFunctionKey(int n, bool alt) {
    if (n <= 10) return extendedKey(static_cast<std::uint8_t>((alt ? 103 : 93) + n));
    return extendedKey(
        static_cast<std::uint8_t>((alt ? 128 : 126) + n)); // Ctrl+F11 137, Alt+F11 139
}
