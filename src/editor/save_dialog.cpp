#include "editor/save_dialog.h"

#include "console/screen_slots.h"
#include "console/text_console.h"
#include "editor/editor_screen.h"
#include "editor/line_editor.h"
#include "editor/row_notes.h"
#include "langfile/language_file.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr std::uint8_t kEnter = 13, kEsc = 27, kNo = 78, kYes = 89, kCtrlX = 24;
constexpr std::uint8_t kAskAgain = 0; // no answer: the question again

constexpr std::string_view kQuestion = "  Save LNG-file ? (Y/n)  ";

void drawBox() {
    gotoXY(26, 11);
    writeChar(213); // ╒
    writeRepeated(205, 25);
    writeChar(184); // ╕
    gotoXY(26, 12);
    writeChar(179); // │
    writeText(kQuestion);
    writeChar(179);
    writeChar(176); // ░ shadow
    gotoXY(26, 13);
    writeChar(212); // ╘
    writeRepeated(205, 25);
    writeChar(190); // ╛
    writeChar(176);
    gotoXY(28, 14);
    writeRepeated(176, 26);
}

// The next code of the answer: a character code, or the scan code of an
// extended key, whose character code 0 is read as a code of its own.
std::uint8_t readAnswer() {
    bool scanPending = false;
    std::uint8_t pendingScan = 0;
    for (;;) {
        std::uint8_t code;
        if (scanPending) {
            code = pendingScan;
            scanPending = false;
        } else {
            const KeyEvent key = readKey();
            code = key.charCode;
            if (code == 0) {
                scanPending = true;
                pendingScan = key.scanCode;
            }
            // Ctrl-X answers as Esc does, where Esc does not come through.
            if (code == kCtrlX) return kEsc;
        }
        if (code >= 'a' && code <= 'z') code = static_cast<std::uint8_t>(code - 32);
        if (code == kEnter || code == kEsc || code == kNo || code == kYes) return code;
    }
}

// A line on row 25, kept off the last cell, where a write would scroll the
// screen.
void showMessage(std::string line, int colour) {
    line = fittedToRow(std::move(line), 79);
    line.resize(79, ' ');
    gotoXY(1, kMessageRow);
    setTextColor(colour);
    writeText(line);
    setTextColor(7);
}

void showSaveFailure(const SaveWords& words, const SaveResult& r) {
    const std::string why = words.whyNotSaved != nullptr ? words.whyNotSaved(r) : r.reason;
    showMessageRow("\xFE " + languageDocument.place.name + " not saved: " + why, 12);
}

std::vector<std::string> warningsOf(const SaveWords& words, const SaveResult& r) {
    return words.warnings != nullptr ? words.warnings(r) : r.warnings;
}

// What was saved meanwhile and is now lost stays on record below the screen.
// After a start on the built-in texts because the file could not be read,
// the file's texts were there all along: the save says it took them in
// where nothing was edited, and which of them an edit replaced.
void reportOverwritten(const SaveWords& words, const SaveResult& r, bool unreadAtLoad,
                       const EntryTexts& ours) {
    const std::string& name = languageDocument.place.name;
    for (const std::string& warning : warningsOf(words, r))
        writeAfterScreen("\xFE " + name + ": " + warning);
    if (unreadAtLoad) {
        int kept = 0;
        for (int e = 1; e <= kEntryCount; ++e)
            kept += r.texts[e].view() != ours[e].view();
        if (kept > 0)
            writeAfterScreen("\xFE " + name + " could be read again: " + std::to_string(kept) +
                             " of its texts kept where not edited");
        for (const OverwrittenEntry& o : r.overwritten)
            writeAfterScreen("\xFE " + name + " entry " + std::to_string(o.entry) +
                             ": replaced \"" + std::string(o.lost.view()) +
                             "\", the file's own text");
        return;
    }
    if (words.overwritten == nullptr) return;
    for (const OverwrittenEntry& o : r.overwritten)
        writeAfterScreen("\xFE " + name + " " + words.overwritten(o));
}

} // namespace

bool askOnMessageRow(const std::string& question) {
    const int x = whereX(), y = whereY();
    showMessage(question, 14);
    gotoXY(std::min<int>(static_cast<int>(fittedToRow(question, 79).size()) + 2, 79), kMessageRow);
    const std::uint8_t answer = readAnswer();
    gotoXY(1, kMessageRow);
    writeRepeated(' ', 79);
    gotoXY(x, y);
    return answer == kEnter || answer == kYes;
}

std::optional<std::string> askForText(const Session& session, const std::string& label) {
    const int x = whereX(), y = whereY();
    showMessage(label, 14);
    const auto column = static_cast<std::uint8_t>(label.size() + 1);
    const auto maximum = static_cast<std::uint8_t>(std::min(40, 80 - column));
    FieldWatch watch;
    // Blanks, not the usual fill, where a screen reader reads the row.
    if (session.readerMode) watch.fill = ' ';
    EditText text;
    const std::uint8_t key =
        editField(column, kMessageRow, maximum, AllowedChars, FieldText{}, text, watch);
    gotoXY(1, kMessageRow);
    writeRepeated(' ', 79);
    gotoXY(x, y);
    if (key != kEnter) return std::nullopt;
    return std::string(text.view());
}

namespace {

// Row 25 while the question stands: what a yes would replace comes first,
// then what the texts got wrong.
std::string questionNote(const std::vector<OverwrittenEntry>& meanwhile,
                         const std::string& findings) {
    std::vector<RowNote> notes = {{NoteKind::NewMistake, findings}};
    // A file unread at the load had its texts all along.
    const bool unreadAtLoad = languageDocument.loaded.kind == FileKind::Unusable;
    if (!meanwhile.empty())
        notes.push_back({NoteKind::SavedMeanwhile,
                         "\xFE entry " + std::to_string(meanwhile.front().entry) +
                             (unreadAtLoad ? " is \"" : " was saved meanwhile as \"") +
                             std::string(meanwhile.front().lost.view()) +
                             (unreadAtLoad ? "\" in the file" : "\"") +
                             "; Y replaces it, Esc goes back",
                         static_cast<int>(meanwhile.size())});
    return notesLine(notes).line;
}

// For a screen reader the question stands alone on its line, without the
// box's frame and shadow and what the list has beside it, which would be
// spoken with it. What the texts got wrong takes the entry line's place,
// so that it is said again as the question comes; the entry line comes
// back with the list, and says where the bar is.
void standAlone(const std::string& findings) {
    gotoXY(26, 12);
    writeRepeated(' ', 28);
    // The words alone in the box's colour: the cursor behind them stands on
    // a plain blank, which a reader names no colour of.
    gotoXY(29, 12);
    setTextColor(5);
    writeText(kQuestion.substr(2, kQuestion.size() - 4));
    gotoXY(1, 3);
    writeRepeated(' ', 80);
    gotoXY(1, 3);
    setTextColor(12);
    writeText(fittedToRow(findings, 80));
    setTextColor(7);
}

std::uint8_t askToSave(Session& session, const std::string& findings,
                       std::vector<OverwrittenEntry>& meanwhile) {
    saveScreen(1);
    if (session.readerMode) {
        for (int y = 11; y <= 14; ++y) {
            gotoXY(1, y);
            writeRepeated(' ', 80);
        }
    }
    setTextColor(5);
    drawBox();
    setTextColor(7);
    if (session.readerMode)
        standAlone(findings);
    else if (!findings.empty())
        showMessage(findings, 12);
    // Where a screen reader looks: on the question, or in the reader's mode
    // behind it, as a prompt's answer goes.
    gotoXY(session.readerMode ? 50 : 29, 12);
    const std::uint8_t answer = readAnswer();
    bool saved = true;
    SaveResult result;
    const bool unreadAtLoad = languageDocument.loaded.kind == FileKind::Unusable;
    const EntryTexts ours = entries.currentText; // the save makes them the file's
    if (answer == kEnter || answer == kYes) {
        saved = saveLanguageFile(session.saveWords.waiting, &result, &meanwhile);
        // A termination signal held back during the save ends the program
        // now that the file is whole.
        checkInterrupts();
        // Saved meanwhile since the question was asked: nothing was
        // written, and the question comes again with it.
        if (!saved && !result.meanwhile.empty()) {
            restoreScreen(1);
            meanwhile.insert(meanwhile.end(), result.meanwhile.begin(), result.meanwhile.end());
            return kAskAgain;
        }
        if (saved) reportOverwritten(session.saveWords, result, unreadAtLoad, ours);
        if (saved && session.afterSave != nullptr) session.afterSave(session);
        if (!saved) beep();
    }
    restoreScreen(1);
    if (!saved) {
        showSaveFailure(session.saveWords, result);
        return kEsc;
    }
    // What became of the file, said once the screen is gone.
    if (session.readerMode && (answer == kEnter || answer == kYes))
        writeAfterScreen(languageDocument.place.name + " saved");
    if (session.readerMode && answer == kNo) writeAfterScreen("left without saving");
    // Saved, but not all is well (no lock, not flushed): row 25 says it
    // too, for as long as the screen stands.
    if (const std::vector<std::string> warnings = warningsOf(session.saveWords, result);
        !warnings.empty())
        showMessageRow("\xFE " + languageDocument.place.name + ": " + warnings.front(), 14);
    return answer;
}

} // namespace

std::uint8_t runSaveDialog(Session& session, const std::string& findings) {
    // Entries changed here that another saved since the load: said before
    // the answer, looked at without the lock.
    std::vector<OverwrittenEntry> meanwhile = savedMeanwhile(languageDocument, entries.currentText);
    for (;;) {
        const std::uint8_t answer =
            askToSave(session, questionNote(meanwhile, findings), meanwhile);
        if (answer != kAskAgain) return answer;
    }
}

void showMessageRow(const std::string& line, int colour) {
    showMessage(line, colour);
}

NotesLine messageRowNote() {
    NotesLine note;
    for (int x = 1; x <= 79; ++x)
        note.line += static_cast<char>(cellChar(console.screen.cells, x, kMessageRow));
    while (!note.line.empty() && note.line.back() == ' ')
        note.line.pop_back();
    note.colour = cellAttr(console.screen.cells, 1, kMessageRow) & 0x0F;
    return note;
}

void putAheadOnMessageRow(const std::string& lead, int colour) {
    const NotesLine standing = messageRowNote();
    showMessage(lead, colour);
    if (standing.line.empty() || lead.size() + 2 >= 79) return;
    gotoXY(static_cast<int>(lead.size()) + 3, kMessageRow);
    setTextColor(standing.colour);
    writeText(fittedToRow(standing.line, 79 - lead.size() - 2));
    setTextColor(7);
}

bool messageRowShown() {
    for (int x = 1; x <= 79; ++x)
        if (cellChar(console.screen.cells, x, kMessageRow) != ' ') return true;
    return false;
}

void clearMessageRow() {
    if (!messageRowShown()) return;
    gotoXY(1, kMessageRow);
    writeRepeated(' ', 79);
}
