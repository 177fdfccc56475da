// The command line as Windows hands it over, in UTF-16, cut into words by
// the rules its programs use: no SHELL32 for it, which would bring user32
// and gdi32 along, and with them the loss of the logoff and shutdown events.
#include "os/program_arguments.h"

#include "os/command_line_words.h"
#include "os/windows/wide_text.h"

#include <windows.h>

std::vector<std::string> programArguments(int argc, char** argv) {
    const wchar_t* line = GetCommandLineW();
    if (line == nullptr || *line == L'\0') return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (const std::wstring& word : commandLineWords(line))
        out.push_back(utf8Of(word.c_str()));
    return out;
}
