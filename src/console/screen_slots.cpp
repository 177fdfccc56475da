/*
 * Keeps heap copies of the text screen, each good for one restore: saveScreen fills a slot,
 * restoreScreen copies it back and frees it. Slots out of range are ignored.
 */
#include "console/screen_slots.h"

#include "console/text_console.h"

#include <new>

ScreenSlot screenSlots[kScreenSlotCount + 1];

namespace {

TextMemory* allocateFromHeap() {
    return new (std::nothrow) TextMemory;
}

SlotAllocator slotAllocator = allocateFromHeap;

bool validSlot(std::uint8_t slot) {
    return slot >= 1 && slot <= kScreenSlotCount;
}

} // namespace

void setSlotAllocator(SlotAllocator allocate) {
    slotAllocator = allocate ? allocate : allocateFromHeap;
}

void saveScreen(std::uint8_t slot) {
    if (!validSlot(slot)) return;
    TextMemory* block = screenSlots[slot].image;
    // Saving again before a restore overwrites the block already there, so nothing leaks.
    if (block == nullptr) block = slotAllocator();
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
    // Freed with delete whatever allocator is set, so a replacement must hand out blocks made with
    // new.
    delete screenSlots[slot].image;
    screenSlots[slot].image = nullptr;
}
