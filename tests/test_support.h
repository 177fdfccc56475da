// Shared helpers for tests that run the console on the in-memory device.
#pragma once

#include "console/memory_device.h"
#include "console/text_console.h"
#include "langfile/language_file.h"

#include <gtest/gtest.h>

// A death test forks the test program and waits for it; qemu-user, without
// the kernel's help for foreign binaries, cannot follow that fork.
#ifdef QUILMOR_EMULATED
#define SKIP_FORK_UNDER_EMULATION()                                                                \
    GTEST_SKIP() << "a test that forks itself is not run under emulation: qemu-user cannot "       \
                    "follow its fork"
#define SKIP_DEATH_TEST_UNDER_EMULATION()                                                          \
    GTEST_SKIP() << "death tests are not run under emulation: qemu-user cannot follow their fork"
#else
#define SKIP_FORK_UNDER_EMULATION()                                                                \
    do {                                                                                           \
    } while (0)
#define SKIP_DEATH_TEST_UNDER_EMULATION()                                                          \
    do {                                                                                           \
    } while (0)
#endif

#include <string>
#include <vector>

inline KeyEvent chr(std::uint8_t c) {
    return {c, 0};
}
inline KeyEvent ext(std::uint8_t scan) {
    return {0, scan};
}

namespace keys {
inline const KeyEvent Enter{13, 0}, Esc{27, 0}, Backspace{8, 0};
inline const KeyEvent Home{0, 71}, Up{0, 72}, PgUp{0, 73}, Left{0, 75}, Right{0, 77}, End{0, 79},
    Down{0, 80}, PgDn{0, 81}, Ins{0, 82}, Del{0, 83};
} // namespace keys

// Typed text as keys, one per byte.
inline std::vector<KeyEvent> typed(std::string_view s) {
    std::vector<KeyEvent> out;
    for (char c : s)
        out.push_back(chr(static_cast<std::uint8_t>(c)));
    return out;
}

class ConsoleTest : public ::testing::Test {
  protected:
    MemoryDevice device;
    void SetUp() override { startConsole(memoryDevice(device)); }

    void script(std::initializer_list<KeyEvent> ks) {
        device.keys.insert(device.keys.end(), ks.begin(), ks.end());
    }
    void script(const std::vector<KeyEvent>& ks) {
        device.keys.insert(device.keys.end(), ks.begin(), ks.end());
    }

    // The characters of a screen row (1-based), columns from..to.
    static std::string row(int y, int from = 1, int to = 80) {
        std::string s;
        for (int x = from; x <= to; ++x)
            s += static_cast<char>(cellChar(console.screen.cells, x, y));
        return s;
    }
    static std::uint8_t attr(int x, int y) { return cellAttr(console.screen.cells, x, y); }
    static std::uint8_t ch(int x, int y) { return cellChar(console.screen.cells, x, y); }
    // Text with trailing blanks removed.
    static std::string trimmed(std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
};

// The characters of a row of a presented frame, the fill character 178 shown
// as '#' so that scripts read easily.
inline std::string frameRow(const ScreenFrame& f, int y, int from = 1, int to = 80) {
    std::string s;
    for (int x = from; x <= to; ++x) {
        const std::uint8_t c = cellChar(f.cells, x, y);
        s += c == 178 ? '#' : static_cast<char>(c);
    }
    return s;
}

// The editor's save as a test makes it, and what the last one said.
// An environment variable set or removed, on POSIX and Windows alike.
inline void setEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}
inline void unsetEnvironment(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

inline SaveResult lastSave;
inline bool save(const SaveWaiting& waiting = {}) {
    return saveLanguageFile(waiting, &lastSave);
}
