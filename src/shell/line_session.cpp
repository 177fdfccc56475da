#include "shell/line_session.h"

#include "base/cp437_text.h"
#include "console/text_console.h"
#include "editor/row_notes.h"
#include "editor/save_dialog.h"
#include "interchange/kept_store.h"
#include "interchange/kept_take_in.h"
#include "langfile/language_file.h"
#include "os/file_holders.h"
#include "os/link_rule.h"
#include "os/owners.h"
#include "shell/board_log.h"
#include "shell/output.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string cp437(const std::string& utf8) {
    return utf8ToCp437Line(utf8);
}

std::string quoted(const EntryText& text) {
    return "\"" + std::string(text.view()) + "\"";
}

// Row 25 over whatever is being done; the cursor and colour stay as they were.
void warnOfLimit(LimitKind which, long long msLeft) {
    const int x = whereX(), y = whereY();
    const std::uint8_t attr = console.textAttr;
    const long long seconds = std::max<long long>(0, (msLeft + 999) / 1000);
    showMessageRow(which == LimitKind::Idle
                       ? "\xFE Idle: a key within a minute, or the editor ends and keeps unsaved "
                         "edits"
                       : "\xFE " + std::to_string(seconds) + " second" + (seconds == 1 ? "" : "s") +
                             " left: then the editor ends and keeps unsaved edits",
                   14);
    console.textAttr = attr;
    gotoXY(x, y);
}

std::string whyItEnded(LineEnd why) {
    switch (why) {
    case LineEnd::HungUp: return "The line dropped";
    case LineEnd::TimeUp: return "The time is up";
    case LineEnd::Idle: return "No key for too long";
    case LineEnd::Terminated: return "The editor was stopped";
    case LineEnd::Interrupted: return "Ctrl-C ended the editor";
    }
    return "The editor ended";
}

// Said after the screen, on the user's line while it is there, and in
// the board's log; what only the sysop can act on (a path, a command) goes
// to the log alone when the user is a caller.
void sayEnding(const KeptWork& work, const std::string& line, const std::string& forTheSysop = {}) {
    const std::string& logged = forTheSysop.empty() ? line : forTheSysop;
    writeAfterScreen(work.limits.callersLine ? line : logged);
    if (work.limits.log.on)
        writeBoardLog(work.limits.log, glyphsToUtf8(std::string_view(logged).substr(2)));
}

// Kept edits no file would take, on standard error: in the board's log
// between two lines of its own, so that a sysop can tell whose call they
// are of and cut out the PO text whole.
void writeKeptPoText(const KeptWork& work, const KeptEdits& kept) {
    if (!work.limits.log.on) {
        std::fwrite(kept.poText.data(), 1, kept.poText.size(), stderr);
        std::fflush(stderr);
        return;
    }
    writeBoardLogText(work.limits.log,
                      "The kept edits' PO text follows, up to the line \"The kept edits' PO text "
                      "ends.\"",
                      kept.poText, "The kept edits' PO text ends.");
}

void keepUnsavedEdits(void* line, LineEnd why) {
    const KeptWork& work = *static_cast<const KeptWork*>(line);
    const std::string name = languageDocument.loaded.name;
    const std::string reason = "\xFE " + whyItEnded(why);
    if (name.empty()) { // nothing was loaded yet
        sayEnding(work, reason + ".");
        return;
    }
    const KeptEdits kept =
        keepEdits(name, work.caller, languageDocument.texts, entries.currentText);
    if (kept.entries == 0) {
        sayEnding(work, reason + "; nothing was unsaved.");
        return;
    }
    const std::string count =
        std::to_string(kept.entries) + " unsaved edit" + (kept.entries == 1 ? "" : "s");
    if (kept.place == KeptPlace::StandardError) {
        sayEnding(work, reason + "; " + count + " could not be kept in a file (" +
                            cp437(kept.whyNoFile) + "): they are in the log as a PO text.");
        writeKeptPoText(work, kept);
        return;
    }
    if (!kept.besideTaken.empty()) sayEnding(work, "\xFE " + cp437(kept.besideTaken));
    sayEnding(work, reason + "; " + count + " kept: the editor offers them at your next call.",
              reason + "; " + count + " kept in " + cp437(kept.path) +
                  ": the editor offers them at its next start (quilmor --kept " +
                  work.languageNumber + " lists them).");
    if (!kept.notFlushed.empty()) sayEnding(work, "\xFE " + cp437(kept.notFlushed));
}

} // namespace

void dropTakenEdits(Session& session) {
    KeptWork& work = *session.keptWork;
    if (work.takenFrom.empty()) return;
    std::string why;
    if (!dropKeptEntries(work.takenFrom, work.taken, why))
        writeAfterScreen("\xFE " + cp437(work.takenFrom) + ": " + cp437(why));
    work.takenFrom.clear();
    work.taken.clear();
}

void offerKeptEdits(Session& session) {
    KeptWork& work = *session.keptWork;
    const std::string name = languageDocument.loaded.name;
    if (name.empty()) return;
    // A file that could not be read (held by another program, unreadable)
    // is never shown as if it were not there.
    if (languageDocument.loaded.kind == FileKind::Unusable) {
        showMessageRow("\xFE " + cp437(fileAndReason(name, languageDocument.loaded.reason)) +
                           "; the built-in texts are shown",
                       12);
        return;
    }
    const KeptLookup found = lookUpKeptEdits(name, work.caller);
    if (!found.set || found.set->entries.empty()) {
        if (!found.besideTaken.empty()) showMessageRow("\xFE " + cp437(found.besideTaken), 14);
        return;
    }
    const KeptSet& set = *found.set;
    const KeptAgainstFile against = compareKept(set, languageDocument.texts);
    const std::size_t n = set.entries.size();
    const std::string question = "\xFE " + std::to_string(n) + " kept edit" + (n == 1 ? "" : "s") +
                                 " of " + cp437(set.caller) +
                                 (set.since.empty() ? "" : " from " + cp437(set.since)) +
                                 ": take in? (Y/n)";
    if (!askOnMessageRow(question)) {
        // The command is the sysop's: a caller has no shell to run it in.
        const std::string forTheSysop =
            "\xFE Kept edits left for later: quilmor --kept " + work.languageNumber + " lists them";
        if (work.limits.log.on)
            writeBoardLog(work.limits.log, glyphsToUtf8(std::string_view(forTheSysop).substr(2)));
        showMessageRow(work.limits.callersLine
                           ? "\xFE Kept edits left for later: offered again at your next call"
                           : forTheSysop,
                       14);
        return;
    }
    work.takenFrom = found.path;
    work.taken.clear();
    for (const KeptEntry& k : against.takeable) {
        entries.currentText[k.entry] = k.text;
        work.taken.push_back(k.entry);
    }
    for (const KeptEntry& k : against.already)
        work.taken.push_back(k.entry);
    if (!against.conflicts.empty()) {
        // The first conflict, and the entries of its unit held back with it.
        const KeptEntry& c = against.conflicts.front();
        const auto heldWithIt =
            std::count_if(against.heldBack.begin(), against.heldBack.end(),
                          [&](const KeptHeldBack& h) { return h.conflict == c.entry; });
        // Said first where a unit stays with it: a long line is cut at its end.
        const std::string entry = "\xFE entry " + std::to_string(c.entry);
        const std::string saved = "saved meanwhile as " + quoted(languageDocument.texts[c.entry]);
        const NotesLine shown = notesLine(
            {{NoteKind::SavedMeanwhile,
              heldWithIt > 0
                  ? entry + " and its unit stay kept: " + saved + ", kept " + quoted(c.text)
                  : entry + " was " + saved + "; kept " + quoted(c.text) + " stays kept",
              static_cast<int>(against.conflicts.size() + against.heldBack.size())}});
        showMessageRow(shown.line, shown.colour);
    } else {
        showMessageRow("\xFE " + std::to_string(against.takeable.size()) + " kept edit" +
                           (against.takeable.size() == 1 ? "" : "s") +
                           " taken in; the save question puts them on disk",
                       14);
    }
}

LineSession watchLine(const Device& device, const SessionLimits& limits,
                      const std::string& languageNumber, KeptWork& work) {
    work = {languageNumber,
            limits,
            limits.caller.empty() ? userNameOf(ourId()) : limits.caller,
            {},
            {}};
    LineSession line;
    setSessionLimits(line, device, limits.minutesLeft, limits.idleMinutes);
    line.keepWork = keepUnsavedEdits;
    line.work = &work;
    line.limitNear = warnOfLimit;
    line.breakKeepsWork = limits.remote;
    return line;
}
