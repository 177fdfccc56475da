// Row 25 has one order for the notes that want it: whichever of them come
// together, the first by that order is shown and the others are counted
// ("(and 2 more)"), so that no note hides another without a word.
#pragma once

#include <string>
#include <vector>

enum class NoteKind {
    LimitWarning,
    FailedSave,
    SavedMeanwhile, // a conflict with what another saved
    NewMistake,
    KeptWaiting,
    Untypable, // a character that could not be typed
    Spelling,
};

struct RowNote {
    NoteKind kind = NoteKind::NewMistake;
    std::string line; // code page 437, "■ ..." as shown
    int count = 1;    // how many notes of its kind it stands for
};

// The line to show and its colour: the first note by kind, with how many
// more there are. Empty for none.
struct NotesLine {
    std::string line;
    int colour = 14;
};
NotesLine notesLine(std::vector<RowNote> notes);
