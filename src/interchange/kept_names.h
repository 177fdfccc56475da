// What a caller's kept file is called: one file per language file and per
// caller, named so that no text from outside can steer the name (the
// caller's name reduced to letters, digits, _ and -), and so that no
// caller can pick a name that lands on another's file (64 bits of the
// whole name's SHA-256). The file itself records whose it is, and that is
// what decides.
#pragma once

#include <string>
#include <string_view>

// "Sys_Op-1a2b3c4d5e6f7a8b" for "Sys Op": safe in any file name on any system.
std::string callerTag(std::string_view caller);

// Beside the language file: PALVEK5.LNG.Sys_Op-1a2b3c4d5e6f7a8b.unsaved.po.
std::string keptEditsName(std::string_view languageFileName, std::string_view caller);

// The name earlier versions gave the caller's kept file (a 32-bit hash):
// sets kept there are found and moved to the name above.
std::string formerKeptEditsName(std::string_view languageFileName, std::string_view caller);

// Whether a name is one of the kept files of the language file (any caller).
bool isKeptEditsNameOf(std::string_view name, std::string_view languageFileName);
