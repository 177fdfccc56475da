// "--reference M N": the editor on PALVEK<N>.LNG, with the texts of
// PALVEK<M>.LNG as the examples on row 1 in place of the English ones.
#pragma once

#include "langfile/catalogue.h"

#include <string_view>
#include <vector>

inline bool isReferenceLine(int argc, const char* const* argv) {
    return argc > 1 && std::string_view(argv[1]) == "--reference";
}

// Reads M's texts into texts and gives the editor's own command line in
// editorArgs (the program's name, then N and what follows). -1 when the
// editor is to run; otherwise the exit status, the reason said on standard
// error, before anything is drawn.
int prepareReference(int argc, const char* const* argv, EntryTexts& texts,
                     std::vector<const char*>& editorArgs);
