// What a caller's kept file is called: one file per language file and per
// caller, named so that no text from outside can steer the name (the
// caller's name reduced to letters, digits, _ and -, with a short hash of
// the whole name).
#pragma once

#include <string>
#include <string_view>

// "Sys_Op-1a2b3c4d" for "Sys Op": safe in any file name on any system.
std::string callerTag(std::string_view caller);

// Beside the language file: PALVEK5.LNG.Sys_Op-1a2b3c4d.unsaved.po.
std::string keptEditsName(std::string_view languageFileName, std::string_view caller);

// Whether a name is one of the kept files of the language file (any caller).
bool isKeptEditsNameOf(std::string_view name, std::string_view languageFileName);
