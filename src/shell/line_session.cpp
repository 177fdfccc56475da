#include "shell/line_session.h"

#include "console/text_console.h"
#include "editor/entry_browser.h"
#include "editor/save_dialog.h"
#include "interchange/kept_edits.h"
#include "interchange/po_glyphs.h"
#include "langfile/kept_edits_file.h"
#include "langfile/language_file.h"

namespace {

std::string number;

std::string importCommand(const std::string& keptName) {
    return "quilmor --import " + number + " " + keptName;
}

// Row 25 over whatever is being done; the cursor and colour stay as they were.
void warnOfLimit(LimitKind which) {
    const int x = whereX(), y = whereY();
    const std::uint8_t attr = console.textAttr;
    showMessageRow(
        which == LimitKind::Idle
            ? "\xFE Idle: a key within a minute, or the editor ends and keeps unsaved edits"
            : "\xFE One minute left: then the editor ends and keeps unsaved edits",
        14);
    console.textAttr = attr;
    gotoXY(x, y);
}

void keepUnsavedEdits(LineEnd) {
    const std::string name = languageDocument.loaded.name;
    if (name.empty()) return; // nothing was loaded yet
    const KeptEdits kept = keepEdits(name, languageDocument.texts, entries.currentText);
    if (kept.entries == 0) return;
    // The lines are UTF-8 where they name a file; the screen's lines are
    // code page 437.
    if (!kept.problem.empty()) {
        writeAfterScreen("\xFE Unsaved edits could not be kept: " + utf8ToCp437Line(kept.problem));
        return;
    }
    const std::string keptName = keptEditsName(name);
    writeAfterScreen("\xFE " + std::to_string(kept.entries) + " unsaved edit" +
                     (kept.entries == 1 ? "" : "s") + " kept in " + utf8ToCp437Line(keptName) +
                     "; " + utf8ToCp437Line(importCommand(keptName)) + " brings them back");
    if (!kept.warning.empty()) writeAfterScreen("\xFE " + utf8ToCp437Line(kept.warning));
}

std::string keptEditsNote() {
    const std::string name = languageDocument.loaded.name;
    if (name.empty() || !keptEditsWaiting(name)) return {};
    return "\xFE Unsaved edits were kept: " + utf8ToCp437Line(importCommand(keptEditsName(name)));
}

} // namespace

void watchLine(const Device& device, const SessionLimits& limits,
               const std::string& languageNumber) {
    number = languageNumber;
    setSessionLimits(device, limits.minutesLeft, limits.idleMinutes);
    lineSession.keepWork = keepUnsavedEdits;
    lineSession.limitNear = warnOfLimit;
    openingNote = keptEditsNote;
}
