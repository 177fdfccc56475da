/*
 * Splits the process's UTF-16 command line into UTF-8 arguments, program name first, and falls
 * back to argv as given when Windows cannot split it.
 */
#include "os/program_arguments.h"

#include "os/windows/wide_text.h"

#include <windows.h>

#include <shellapi.h>

std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(utf8Of(wide[i]));
    LocalFree(wide);
    return out;
}
