// The editor's session as this program runs it, made in this one place:
// the reader's mode, the examples on row 1, the spelling notes, the kept
// edits offered at the start and let go of once saved.
#pragma once

#include "editor/session.h"
#include "langfile/catalogue.h"

#include <string>

struct SpellChecker;
struct KeptWork;

// What the editor's options chose, before anything is drawn.
struct EditorChoices {
    bool reader = false;                   // --reader
    const EntryTexts* reference = nullptr; // --reference M's texts
    SpellChecker* speller = nullptr;       // --spell DICT, held open
    std::string dictionaryName;            // as the notes name it
};

// The session for those choices, its kept edits in work (which must
// outlive it); QUILMOR_READER=1 in the environment asks for the reader's
// mode too, for a whole system's sessions at once.
Session editingSession(const EditorChoices& chosen, KeptWork& work);
