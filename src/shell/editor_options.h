// The editor's options of ours, before the language number:
// "--reference M" takes the texts of PALVEK<M>.LNG as the examples on row 1,
// "--spell DICT" (with "--words FILE") names a misspelt word of the entry
// just edited on row 25.
#pragma once

#include "langfile/catalogue.h"

#include <string_view>
#include <vector>

inline bool isEditorOptionsLine(int argc, const char* const* argv) {
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    return first == "--reference" || first == "--spell" || first == "--words";
}

// Sets up what the options ask for (reference texts go to texts) and gives
// the editor's own command line in editorArgs (the program's name, then N).
// -1 when the editor is to run; otherwise the exit status, the reason said
// on standard error, before anything is drawn.
int prepareEditorOptions(int argc, const char* const* argv, EntryTexts& texts,
                         std::vector<const char*>& editorArgs);
