// Whose kept edits are whose, and where they lie: one file per language
// file and per caller, beside the language file, named so that no text from
// outside can steer the name (the caller's name reduced to letters, digits,
// _ and -, with a short hash of the whole name). Where that name is taken by
// something not ours, the user's own state directory holds them instead.
#pragma once

#include <string>
#include <string_view>

// The caller whose edits are kept: the door's caller (the drop file's alias,
// else the real name), else the user the program runs as. Set once, at start.
void setKeptEditsCaller(std::string caller);
const std::string& keptEditsCaller();

// "Sys_Op-1a2b3c4d" for "Sys Op": safe in any file name on any system.
std::string callerTag(std::string_view caller);

// Beside the language file: PALVEK5.LNG.Sys_Op-1a2b3c4d.unsaved.po.
std::string keptEditsName(std::string_view languageFileName, std::string_view caller);

// Whether a name is one of the kept files of the language file (any caller).
bool isKeptEditsNameOf(std::string_view name, std::string_view languageFileName);

// The user's state directory for kept edits: $XDG_STATE_HOME/quilmor, else
// (on Windows %LOCALAPPDATA%\quilmor, else) ~/.local/state/quilmor; empty
// where none is known.
std::string keptEditsStateDirectory();
