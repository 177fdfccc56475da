/*
 * A save copies the console's text memory into a numbered slot, and a restore copies it back and
 * empties the slot; numbers outside 1 to 3 are ignored.
 */
#include "console/screen_slots.h"

#include "console/text_console.h"

#include <new>

ScreenSlot screenSlots[kScreenSlotCount + 1];

namespace {

TextMemory* newBlock() {
    if (console.device.slotBlock != nullptr) return console.device.slotBlock(console.device.self);
    return new (std::nothrow) TextMemory;
}

bool validSlot(std::uint8_t slot) {
    return slot >= 1 && slot <= kScreenSlotCount;
}

} // namespace

void saveScreen(std::uint8_t slot) {
    if (!validSlot(slot)) return;
    TextMemory* block = screenSlots[slot].image;
    // A second save without a restore reuses the block, so the newer copy replaces the older.
    if (block == nullptr) block = newBlock();
    if (block == nullptr) {
        // The heap cannot hold the copy: the run ends here, as a fatal error.
        writeLine("Runtime error 203");
        endProgram(203);
    }
    *block = console.screen.cells;
    screenSlots[slot].image = block;
}

void restoreScreen(std::uint8_t slot) {
    if (!validSlot(slot) || screenSlots[slot].image == nullptr) return;
    console.screen.cells = *screenSlots[slot].image;
    delete screenSlots[slot].image;
    // Null marks the slot empty: another restore then leaves the screen alone.
    screenSlots[slot].image = nullptr;
}
