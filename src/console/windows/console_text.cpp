/*
 * Writes UTF-8 to a Windows console as UTF-16, and turns down a stream that is not a console, such
 * as a pipe.
 */
#include "console/console_text.h"

#include "console/windows/console_write.h"
#include "os/windows/wide_text.h"

bool writeToConsole(HANDLE console, std::string_view utf8) {
    const std::wstring wide = wideOf(utf8);
    DWORD written = 0;
    return wide.empty() ||
           WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

bool writeConsoleText(std::FILE* to, std::string_view utf8) {
    const HANDLE h = GetStdHandle(to == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || h == nullptr || !GetConsoleMode(h, &mode)) return false;
    // Text still in the stream's buffer goes out first, or this direct write would overtake it.
    std::fflush(to);
    return writeToConsole(h, utf8);
}

bool consoleIsOurOwn() {
    // A count of 1 means no shell shares the console.
    DWORD processes[2];
    DWORD mode = 0;
    return GetConsoleProcessList(processes, 2) == 1 &&
           GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) &&
           GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}
