// A UTF-8 line to a Windows console, which takes UTF-16 whatever its code
// page: for the editor's own screen buffer and for a command's lines.
#pragma once

#include <windows.h>

#include <string_view>

// False where the console refused it.
bool writeToConsole(HANDLE console, std::string_view utf8);
