// A command's lines to a console as the console takes them: on Windows a
// console is written in UTF-16 (WriteConsoleW), whatever its code page; a
// file, a pipe and every POSIX terminal take the UTF-8 bytes as they are.
#pragma once

#include <cstdio>
#include <string_view>

// Writes utf8 to the console behind to, after what the stream holds; false
// (nothing written) where to is no console.
bool writeConsoleText(std::FILE* to, std::string_view utf8);

// Whether the console is this process's alone, and its keys and screen
// the program's: on Windows, one opened for it because Explorer started it
// (a double-click, a drag-and-drop, "Open with"); never on POSIX.
bool consoleIsOurOwn();
