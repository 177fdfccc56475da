/*
 * Plays a scripted user to the program and records what it shows; each function finds its
 * MemoryDevice through the pointer that memoryDevice puts in the table.
 */
#include "console/memory_device.h"

namespace {

MemoryDevice& self(void* p) {
    return *static_cast<MemoryDevice*>(p);
}

void present(void* p, const ScreenFrame& frame) {
    self(p).shown = frame;
    self(p).frames.push_back(frame);
    ++self(p).presents;
}

KeyWait readKey(void* p, KeyEvent& key, int timeoutMs) {
    MemoryDevice& d = self(p);
    if (d.keys.empty()) {
        if (!d.idleAtEnd || timeoutMs < 0) return d.endsAs;
        // No real time passes: with clockMs 1000, a wait of 500 returns at once and leaves the
        // clock at 1500.
        d.clockMs += timeoutMs;
        return KeyWait::TimedOut;
    }
    // The key about to be read still counts: with actWhenKeysLeft 1, act runs just before the last
    // one.
    if (d.act != nullptr && static_cast<int>(d.keys.size()) == d.actWhenKeysLeft) d.act();
    key = d.keys.front();
    d.keys.pop_front();
    return KeyWait::Key;
}

long long nowMs(void* p) {
    return self(p).clockMs;
}

void bell(void* p) {
    ++self(p).beeps;
}

void plainLine(void* p, std::span<const std::uint8_t> text) {
    self(p).lines.emplace_back(text.begin(), text.end());
}

void finish(void* p, const ScreenFrame& frame, int status) {
    self(p).shown = frame;
    self(p).finishedWith = status;
}

bool busyWait(void* p, int) {
    MemoryDevice& d = self(p);
    // The count is at least 1 here, so -1 never matches; with 3, only the third wait returns
    // false.
    return ++d.idles != d.breakAfterIdles;
}

void lineAfterScreen(void* p, std::span<const std::uint8_t> text) {
    self(p).after.emplace_back(text.begin(), text.end());
}

constexpr Device kMemoryDevice{
    .present = present,
    .readKey = readKey,
    .nowMs = nowMs,
    .bell = bell,
    .plainLine = plainLine,
    .finish = finish,
    .busyWait = busyWait,
    .lineAfterScreen = lineAfterScreen,
};

} // namespace

Device memoryDevice(MemoryDevice& device) {
    Device d = kMemoryDevice;
    // Only the address is kept, so the MemoryDevice must outlive the returned table.
    d.self = &device;
    return d;
}
