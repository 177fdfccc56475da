// Where the edits of a session that ended without the user's leave are
// kept, beside the language file, and whether they still wait for an
// import. Looked at when the editor starts, so kept with the editor's own
// code: the writing of them lives with the PO export.
#pragma once

#include <string>
#include <string_view>

// The kept edits of a language file: PALVEK5.LNG.unsaved.po.
std::string keptEditsName(std::string_view languageFileName);

// Edits kept earlier that no save has followed yet: the kept file is there
// and not older than the language file.
bool keptEditsWaiting(std::string_view languageFileName);
