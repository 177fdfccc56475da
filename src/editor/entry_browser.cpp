#include "editor/entry_browser.h"

#include "base/cp437.h"
#include "console/text_console.h"
#include "editor/editor_screen.h"
#include "editor/line_editor.h"
#include "editor/new_findings.h"
#include "editor/row_notes.h"
#include "editor/save_dialog.h"

#include "langfile/catalogue.h"
#include "langfile/language_file.h"
#include <string>
#include <utility>
#include <vector>

#include <cstdio>
#include <optional>

namespace {

constexpr std::uint8_t kEnter = 13, kEsc = 27;
constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kEnd = 79, kDown = 80, kPgDn = 81;
constexpr int kLastTopEntry = kEntryCount - kListRows + 1; // 44

struct Browser {
    Session& session;
    int currentEntry = 1;
    int barRow = 1; // list row 1..18 of the bar
    std::uint8_t dialogAnswer = 0;
    // What the file's texts had wrong already, found when first needed (a
    // save that succeeds ends the browser, so the document still holds the
    // texts as loaded): the editor's start-up does not wait for it.
    std::vector<Finding> atLoad;
    bool atLoadKnown = false;
};

const std::vector<Finding>& findingsAtLoad(Browser& b) {
    if (!b.atLoadKnown) {
        b.atLoad = checkTexts(languageDocument.texts);
        b.atLoadKnown = true;
    }
    return b.atLoad;
}

int screenRow(int listRow) {
    return listRow + kListTopRow - 1;
}

void drawEntry(int entry, int listRow) {
    gotoXY(1, screenRow(listRow));
    writeText(entries.currentText[entry]);
}

void drawBar(const Browser& b) {
    gotoXY(1, screenRow(b.barRow));
    setEntryColours(true);
    writeText(entries.currentText[b.currentEntry]);
    setEntryColours(false);
}

// The bar's text drawn again in the normal pair, which is in force.
void unhighlight(const Browser& b) {
    drawEntry(b.currentEntry, b.barRow);
}

void redrawList(int topEntry) {
    setWindow(1, kListTopRow, 80, kListTopRow + kListRows - 1);
    clearWindow();
    setWindow(1, 1, 80, 25);
    for (int r = 1; r <= kListRows; ++r)
        drawEntry(topEntry + r - 1, r);
}

void scrollListUp() {
    scrollWindowUp(1, kListTopRow, 80, kListTopRow + kListRows - 1, 1, kNormalAttr);
}

void scrollListDown() {
    scrollWindowDown(1, kListTopRow, 80, kListTopRow + kListRows - 1, 1, kNormalAttr);
}

// What row 25 says of a character the last edit could not take, or nothing.
std::string untypableLine(const Untypable& untypable) {
    std::optional<std::uint8_t> glyph;
    if (untypable.glyph != 0)
        glyph = untypable.glyph;
    else if (untypable.unicode != 0)
        glyph = unicodeToCp437(untypable.unicode); // ☺ is byte 1: shown, not typed
    if (glyph)
        return "\xFE " + std::string(1, static_cast<char>(*glyph)) +
               " cannot be typed here; an --import can set it";
    if (untypable.unicode == 0) return {};
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(untypable.unicode));
    return "\xFE " + std::string(code) +
           " has no place in code page 437: no language file can hold it";
}

// While editing in the reader's mode: what the cursor's shape and a
// refused key would tell a sighted user.
void sayFieldStatus(bool insertMode, int length, int maximum, bool refused) {
    if (refused) {
        showMessageRow("\xFE field full: Backspace, then the key", 14);
        return;
    }
    showMessageRow(std::string(insertMode ? "Ins " : "Ovr ") + std::to_string(length) + " of " +
                       std::to_string(maximum),
                   7);
}

void editEntry(Browser& b) {
    const int e = b.currentEntry;
    const EditText before = entries.currentText[e];
    FieldText initial;
    initial.assign(entries.currentText[e]);
    FieldWatch watch;
    watch.status = b.session.readerMode ? sayFieldStatus : nullptr;
    editField(1, static_cast<std::uint8_t>(screenRow(b.barRow)), entries.maxLength[e], AllowedChars,
              initial, entries.currentText[e], watch);
    clearMessageRow();
    // An entry never ends up empty through editing.
    if (entries.currentText[e].length == 0) entries.currentText[e] = before;
    if (isHotKeyEntry(e)) entries.currentText[e] = upcaseText(entries.currentText[e]);
    drawBar(b);
    // What the kept text brings in is named at once, until the next key, in
    // row 25's one order: the first shown, the others counted.
    const bool changed = entries.currentText[e].view() != before.view();
    std::vector<RowNote> notes;
    if (changed) {
        const std::vector<Finding> found =
            newFindings(findingsAtLoad(b), checkTexts(entries.currentText), e);
        if (!found.empty())
            notes.push_back({NoteKind::NewMistake, findingsLine({found.front()}),
                             static_cast<int>(found.size())});
    }
    notes.push_back({NoteKind::Untypable, untypableLine(watch.untypable)});
    if (changed && b.session.spellingNote != nullptr)
        notes.push_back(
            {NoteKind::Spelling, b.session.spellingNote(b.session, e, entries.currentText[e])});
    const NotesLine shown = notesLine(notes);
    if (!shown.line.empty()) showMessageRow(shown.line, shown.colour);
}

// Acts on one key; the handlers are tried in this order and at most one acts.
void handleKey(Browser& b, KeyEvent key) {
    const std::uint8_t c = key.charCode;
    const std::uint8_t scan = c == 0 ? key.scanCode : 0;
    if (scan == kDown && b.currentEntry < kEntryCount && b.barRow < kListRows) {
        unhighlight(b);
        ++b.currentEntry;
        ++b.barRow;
        drawBar(b);
    } else if (scan == kDown && b.currentEntry < kEntryCount && b.barRow == kListRows) {
        unhighlight(b);
        ++b.currentEntry;
        scrollListUp();
        drawBar(b);
    } else if (scan == kUp && b.currentEntry > 1 && b.barRow > 1) {
        unhighlight(b);
        --b.barRow;
        --b.currentEntry;
        drawBar(b);
    } else if (scan == kUp && b.currentEntry > 1 && b.barRow == 1) {
        unhighlight(b);
        --b.currentEntry;
        scrollListDown();
        drawBar(b);
    } else if (scan == kPgDn && b.currentEntry < kEntryCount && b.barRow < kListRows) {
        unhighlight(b);
        b.currentEntry += kListRows - b.barRow;
        b.barRow = kListRows;
        drawBar(b);
    } else if (scan == kPgUp && b.currentEntry > 1 && b.barRow > 1) {
        unhighlight(b);
        b.currentEntry -= b.barRow - 1;
        b.barRow = 1;
        drawBar(b);
    } else if (scan == kHome && b.currentEntry != 1) {
        b.barRow = 1;
        b.currentEntry = 1;
        redrawList(1);
        drawBar(b);
    } else if (scan == kEnd && b.currentEntry != kEntryCount) {
        b.barRow = kListRows;
        b.currentEntry = kEntryCount;
        redrawList(kLastTopEntry);
        drawBar(b);
    } else if (c == kEnter) {
        editEntry(b);
    } else if (c == kEsc) {
        b.dialogAnswer = runSaveDialog(
            b.session,
            findingsLine(newFindings(findingsAtLoad(b), checkTexts(entries.currentText), 0)));
    }
}

bool browserDone(const Browser& b) {
    return b.dialogAnswer == 13 || b.dialogAnswer == 78 || b.dialogAnswer == 89;
}

} // namespace

void browseEntries(Session& session) {
    Browser b{session, 1, 1, 0, {}, false};
    setTextColor(7);
    for (int r = 1; r <= kListRows; ++r)
        drawEntry(r, r);
    drawBar(b);
    if (session.openingOffer != nullptr) {
        session.openingOffer(session);
        for (int r = 1; r <= kListRows; ++r)
            drawEntry(r, r);
        drawBar(b);
    }
    do {
        drawEntryHeader(session, b.currentEntry);
        // What of the reader's line row 3 cannot hold goes on row 25, where
        // no note stands.
        if (session.readerMode && !messageRowShown())
            if (const std::string line = readerLine(b.currentEntry); line.size() > 80)
                showMessageRow(line.substr(80), 12);
        // The hidden cursor stands on the bar, where a screen reader reads.
        gotoXY(1, screenRow(b.barRow));
        const KeyEvent key = readKey();
        clearMessageRow();
        handleKey(b, key);
    } while (!browserDone(b));
}
