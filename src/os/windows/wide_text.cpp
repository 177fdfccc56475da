/*
 * Converts in two Win32 calls each way, one to measure and one to fill a string of just that size.
 */
#include "os/windows/wide_text.h"

#include <windows.h>

std::wstring wideOf(std::string_view utf8, bool strict) {
    if (utf8.empty()) return {};
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int length = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, utf8.data(), length, out.data(), n);
    return out;
}

std::string utf8Of(const wchar_t* text) {
    // With -1 the count includes the terminating zero: "ab" gives 3 and a string of 2, whose own
    // terminator takes the zero.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}
