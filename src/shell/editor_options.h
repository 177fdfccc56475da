// The editor's options of ours, before the language number:
// "--reference M" takes the texts of PALVEK<M>.LNG as the examples on row 1,
// "--spell DICT" (with "--words FILE") names a misspelt word of the entry
// just edited on row 25, "--door DROPFILE" runs the editor for a BBS's
// caller, "--idle MINUTES" ends a session idle that long.
#pragma once

#include "console/line_setup.h"
#include "langfile/catalogue.h"
#include "shell/editing_session.h"
#include "shell/line_session.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline bool isEditorOptionsLine(int argc, const char* const* argv) {
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    return first == "--reference" || first == "--spell" || first == "--words" ||
           first == "--door" || first == "--idle" || first == "--reader" || first == "--open";
}

// What the editor runs with: its own command line (the program's name,
// then N), its line and its limits.
struct EditorSession {
    std::vector<const char*> args;
    std::optional<std::string> openPath; // --open PATH: the file in place of N
    LineSetup line;
    SessionLimits limits;
    EditorChoices choices;
};

// Sets up what the options ask for (reference texts go to texts) and fills
// session. -1 when the editor is to run; otherwise the exit status, the
// reason said on standard error (or to a door's caller), before anything
// is drawn.
int prepareEditorOptions(int argc, const char* const* argv, EntryTexts& texts,
                         EditorSession& session);
