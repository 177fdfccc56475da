#include "editor/entry_browser.h"

#include "base/cp437.h"
#include "console/text_console.h"
#include "editor/editor_screen.h"
#include "editor/entry_search.h"
#include "editor/line_editor.h"
#include "editor/new_findings.h"
#include "editor/row_notes.h"
#include "editor/save_dialog.h"

#include "langfile/catalogue.h"
#include "langfile/language_file.h"
#include <string>
#include <utility>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr std::uint8_t kEnter = 13, kEsc = 27, kCtrlF = 6, kCtrlX = 24;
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
    // The text of the last search, and whether the key before was one:
    // then Ctrl-F goes on to the next entry that holds it.
    std::string searched;
    bool searching = false;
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
    if (b.session.readerMode) {
        watch.status = sayFieldStatus;
        // Nothing but the text where the reader reads, and a hot key
        // replaced by the key typed.
        watch.fill = ' ';
        watch.startOnFirst = isHotKeyEntry(e);
    }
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

void handleKey(Browser& b, KeyEvent key);

// The bar to the entry, the list moved as moves of the bar would move it:
// within the view the bar alone, otherwise the entry at the view's edge.
void moveBarTo(Browser& b, int entry) {
    const int top = b.currentEntry - b.barRow + 1;
    unhighlight(b);
    int newTop = top;
    if (entry < top)
        newTop = entry;
    else if (entry >= top + kListRows)
        newTop = entry - kListRows + 1;
    const int shift = newTop - top;
    if (shift > 0 && shift < kListRows) {
        scrollWindowUp(1, kListTopRow, 80, kListTopRow + kListRows - 1, shift, kNormalAttr);
        for (int r = kListRows - shift + 1; r <= kListRows; ++r)
            drawEntry(newTop + r - 1, r);
    } else if (shift < 0 && -shift < kListRows) {
        scrollWindowDown(1, kListTopRow, 80, kListTopRow + kListRows - 1, -shift, kNormalAttr);
        for (int r = 1; r <= -shift; ++r)
            drawEntry(newTop + r - 1, r);
    } else if (shift != 0) {
        redrawList(newTop);
    }
    b.currentEntry = entry;
    b.barRow = entry - newTop + 1;
    drawBar(b);
}

// Digits typed in the list: the entry of that number, the second digit
// taken when it follows within a second.
void jumpByNumber(Browser& b, std::uint8_t first) {
    int number = first - '0';
    KeyEvent next;
    const bool more = readKeyWithin(1000, next);
    const bool second = more && next.charCode >= '0' && next.charCode <= '9';
    if (second) number = number * 10 + (next.charCode - '0');
    if (number >= 1 && number <= kEntryCount)
        moveBarTo(b, number);
    else
        showMessageRow("\xFE No entry " + std::to_string(number) + ": the entries are 1 to " +
                           std::to_string(kEntryCount),
                       12);
    if (more && !second) {
        clearMessageRow();
        handleKey(b, next);
    }
}

// Ctrl-F: a text asked for on row 25, and the bar to the next entry that
// holds it; Ctrl-F right after goes on with the same text.
void findEntry(Browser& b) {
    if (!b.searching || b.searched.empty()) {
        const std::optional<std::string> asked = askForText(b.session, "\xFE Find: ");
        if (!asked || asked->empty()) return;
        b.searched = *asked;
    }
    b.searching = true;
    const int found = nextEntryHolding(b.session, b.searched, b.currentEntry);
    // Nothing further to find: the next Ctrl-F asks again. Saying the same
    // line once more would change no cell, and a screen reader says nothing.
    if (found == 0 || found == b.currentEntry) {
        b.searching = false;
        if (found == 0)
            showMessageRow("\xFE No entry holds \"" + b.searched + "\"", 12);
        else
            showMessageRow(
                "\xFE Only entry " + std::to_string(found) + " holds \"" + b.searched + "\"", 14);
        return;
    }
    moveBarTo(b, found);
    showMessageRow("\xFE Entry " + std::to_string(found) + " holds \"" + b.searched +
                       "\"; Ctrl-F finds the next",
                   14);
}

// Acts on one key; the handlers are tried in this order and at most one acts.
void handleKey(Browser& b, KeyEvent key) {
    if (key.charCode != kCtrlF) b.searching = false;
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
    } else if (c >= '0' && c <= '9') {
        jumpByNumber(b, c);
    } else if (c == kCtrlF) {
        findEntry(b);
    } else if (c == kEsc || c == kCtrlX) {
        b.dialogAnswer = runSaveDialog(
            b.session,
            findingsLine(newFindings(findingsAtLoad(b), checkTexts(entries.currentText), 0)));
    }
}

// The texts the opening offer took in, each named, with what it left on
// row 25 and the mistakes they brought back, in row 25's one order.
void nameWhatWasTakenIn(Browser& b, const EntryTexts& beforeOffer) {
    std::vector<int> took;
    for (int e = 1; e <= kEntryCount; ++e)
        if (entries.currentText[e].view() != beforeOffer[e].view()) took.push_back(e);
    if (took.empty()) return;
    const auto tookIn = [&](int e) { return std::find(took.begin(), took.end(), e) != took.end(); };
    std::vector<Finding> found;
    for (const Finding& f : newFindings(findingsAtLoad(b), checkTexts(entries.currentText), 0))
        if (tookIn(f.entry) || tookIn(f.related)) found.push_back(f);
    const std::size_t n = took.size();
    std::string line = "\xFE " + std::to_string(n) + " kept edit" + (n == 1 ? "" : "s") +
                       " taken in (entr" + (n == 1 ? "y " : "ies ");
    for (std::size_t i = 0; i < n; ++i)
        line += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + std::to_string(took[i]);
    line += ")";
    // The offer's own line for a take-in without more to say is this one.
    const NotesLine standing = messageRowNote();
    std::vector<RowNote> notes;
    if (standing.line.find(" taken in; ") == std::string::npos) {
        // Its conflicts, first and counted, as the offer counted them.
        RowNote conflicts{NoteKind::SavedMeanwhile, standing.line};
        if (const auto more = standing.line.rfind(" (and "); more != std::string::npos) {
            conflicts.line = standing.line.substr(0, more);
            conflicts.count += std::atoi(standing.line.c_str() + more + 6);
        }
        notes.push_back(conflicts);
    }
    if (!found.empty())
        notes.push_back(
            {NoteKind::NewMistake, findingsLine({found.front()}), static_cast<int>(found.size())});
    const NotesLine rest = notesLine(notes);
    if (rest.line.empty())
        showMessageRow(line + "; the save question puts them on disk", 14);
    else
        showMessageRow(line + "; " + rest.line.substr(2), rest.colour);
}

bool browserDone(const Browser& b) {
    return b.dialogAnswer == 13 || b.dialogAnswer == 78 || b.dialogAnswer == 89;
}

} // namespace

void browseEntries(Session& session) {
    Browser b{session, 1, 1, 0, {}, false, {}, false};
    setTextColor(7);
    for (int r = 1; r <= kListRows; ++r)
        drawEntry(r, r);
    drawBar(b);
    if (session.openingOffer != nullptr) {
        const EntryTexts beforeOffer = entries.currentText;
        session.openingOffer(session);
        for (int r = 1; r <= kListRows; ++r)
            drawEntry(r, r);
        drawBar(b);
        nameWhatWasTakenIn(b, beforeOffer);
    }
    do {
        drawEntryHeader(session, b.currentEntry);
        // What of the reader's line row 3 cannot hold goes on row 25, at a
        // word, ahead of any note there.
        if (session.readerMode)
            if (const PartedLine line = partedAtWord(readerLine(session, b.currentEntry), 80);
                !line.rest.empty())
                putAheadOnMessageRow(line.rest, 12);
        // The hidden cursor stands where a screen reader reads: on the bar,
        // or in the reader's mode on the entry line.
        gotoXY(1, session.readerMode ? 3 : screenRow(b.barRow));
        const KeyEvent key = readKey();
        clearMessageRow();
        handleKey(b, key);
    } while (!browserDone(b));
}
