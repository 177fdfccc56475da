// The stack protector's guard and its failure, ours rather than GCC's
// libssp: that one seeds the guard through the old CryptoAPI, whose
// provider brings user32 and gdi32 into the process at start, and Windows
// sends no logoff or shutdown event to a console program that has loaded
// either. The system's random source (advapi32's RtlGenRandom) loads
// neither. Built without the protector itself: it sets the guard.
#include <windows.h>

#include <ntsecapi.h>

extern "C" {

void* __stack_chk_guard = reinterpret_cast<void*>(0x2f8a5e1c9b3d7046ull);

[[noreturn]] void __stack_chk_fail() {
    static const char said[] = "*** stack smashing detected ***: terminated\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), said, sizeof said - 1, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) {
    }
}

// A fortified call's overflow, as libssp reports it.
[[noreturn]] void __chk_fail() {
    static const char said[] = "*** buffer overflow detected ***: terminated\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), said, sizeof said - 1, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) {
    }
}
}

namespace {

// Before every other constructor, while only the C runtime's own frames
// (which carry no guard) are on the stack.
__attribute__((constructor(101))) void seedStackGuard() {
    void* guard = nullptr;
    if (RtlGenRandom(&guard, sizeof guard) && guard != nullptr) {
        __stack_chk_guard = guard;
        return;
    }
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    __stack_chk_guard = reinterpret_cast<void*>(
        reinterpret_cast<ULONG_PTR>(__stack_chk_guard) ^ static_cast<ULONG_PTR>(now.QuadPart) ^
        (static_cast<ULONG_PTR>(GetCurrentProcessId()) << 32) ^ GetTickCount64());
}

} // namespace
