/*
 * Merges the notes competing for the message row into one line with one colour.
 */
#include "editor/row_notes.h"

#include <algorithm>

namespace {

// Red for what went wrong or was refused, yellow for what to know.
int colourOf(NoteKind kind) {
    switch (kind) {
    case NoteKind::FailedSave:
    case NoteKind::SavedMeanwhile:
    case NoteKind::NewMistake:
    case NoteKind::Spelling: return 12;
    case NoteKind::LimitWarning:
    case NoteKind::KeptWaiting:
    case NoteKind::Untypable: return 14;
    }
    return 14;
}

} // namespace

NotesLine notesLine(std::vector<RowNote> notes) {
    std::erase_if(notes, [](const RowNote& n) { return n.line.empty() || n.count <= 0; });
    if (notes.empty()) return {};
    // The order of the NoteKind enumerators is the priority, so moving one changes which note is
    // shown; equal kinds keep the caller's order.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const RowNote& a, const RowNote& b) { return a.kind < b.kind; });
    int more = notes.front().count - 1;
    for (std::size_t i = 1; i < notes.size(); ++i)
        more += notes[i].count;
    NotesLine out{notes.front().line, colourOf(notes.front().kind)};
    // fittedToRow looks for this exact wording to spare the count when it cuts.
    if (more > 0) out.line += " (and " + std::to_string(more) + " more)";
    return out;
}
