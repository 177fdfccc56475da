// UTF-8, as the program carries text, and Win32's UTF-16: one conversion
// each way, for names of files, the arguments and the console's lines.
#pragma once

#include <string>
#include <string_view>

// strict: empty where utf8 is not well formed (a name no file can have).
std::wstring wideOf(std::string_view utf8, bool strict = false);

std::string utf8Of(const wchar_t* text);
