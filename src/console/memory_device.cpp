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

bool readKey(void* p, KeyEvent& key) {
    MemoryDevice& d = self(p);
    if (d.keys.empty()) return false;
    key = d.keys.front();
    d.keys.pop_front();
    return true;
}

void bell(void* p) {
    ++self(p).beeps;
}

void line(void* p, std::span<const std::uint8_t> text) {
    self(p).lines.emplace_back(text.begin(), text.end());
}

void finish(void* p, const ScreenFrame& frame, int status) {
    self(p).shown = frame;
    self(p).finishedWith = status;
}

bool idle(void* p, int) {
    MemoryDevice& d = self(p);
    return ++d.idles != d.breakAfterIdles;
}

void after(void* p, std::span<const std::uint8_t> text) {
    self(p).after.emplace_back(text.begin(), text.end());
}

} // namespace

Device memoryDevice(MemoryDevice& device) {
    Device d;
    d.self = &device;
    d.present = present;
    d.readKey = readKey;
    d.bell = bell;
    d.line = line;
    d.finish = finish;
    d.idle = idle;
    d.after = after;
    return d;
}
