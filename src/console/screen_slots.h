// Copies of the whole text screen, so that a box drawn over it can be taken
// away again by putting back exactly what was there.
#pragma once

#include "console/device.h"

#include <cstdint>

constexpr int kScreenSlotCount = 3;

struct ScreenSlot {
    TextMemory* image = nullptr; // taken at saveScreen, given back at restoreScreen
};

extern ScreenSlot screenSlots[kScreenSlotCount + 1]; // slots 1..3; index 0 unused

// A slot's block comes from the heap, or from the console's device where
// it has its own (Device::slotBlock).
void saveScreen(std::uint8_t slot);
void restoreScreen(std::uint8_t slot);
