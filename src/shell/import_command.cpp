#include "shell/command_list.h"

#include "base/cp437_text.h"
#include "interchange/po_import_file.h"
#include "interchange/transliteration.h"
#include "langfile/language_document.h"
#include "shell/output.h"
#include "shell/po_problem_words.h"
#include "shell/save_words.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string describeProblem(const std::string& from, const ImportProblem& p) {
    // GNU form, so that an editor's jump to the error works.
    const std::string where = p.line > 0 ? from + ":" + std::to_string(p.line) : from;
    if (p.entry > 0)
        return where + ": entry " + std::to_string(p.entry) + ": " + importProblemText(p);
    return where + ": " + importProblemText(p);
}

void sayWaiting(const std::string& name, int waitedMs, const std::string& holder) {
    if (waitedMs == 0) say(stderr, "quilmor: " + waitingLine(name, holder));
    std::fflush(stderr);
    const timespec pause{0, 20 * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// "taking entries 1, 2 from theirs.po (2 with the entries named: ...)".
std::string takenLine(const std::vector<int>& taken, const std::vector<int>& named,
                      const std::string& from) {
    const auto listed = [](const std::vector<int>& entries) {
        std::string s;
        for (int e : entries)
            s += (s.empty() ? "" : ", ") + std::to_string(e);
        return s;
    };
    std::vector<int> added;
    for (int e : taken)
        if (std::find(named.begin(), named.end(), e) == named.end()) added.push_back(e);
    std::string line =
        (taken.size() == 1 ? "taking entry " : "taking entries ") + listed(taken) + " from " + from;
    if (!added.empty())
        line += " (" + listed(added) + (added.size() == 1 ? " goes" : " go") +
                " with the entries named: a key and its letter change together)";
    return line;
}

// A text of the file (code page 437) in a line of the outcome: the one
// conversion the import's words make.
std::string fileText(std::string_view cp437) {
    return glyphsToUtf8(cp437);
}

// What a done import says before its count: the save's warnings, what it
// overwrote, the PO file's other target, the units taken, transliterations,
// and in a dry run (or of entries named) each change.
void progressLines(const ImportOutcome& r, const std::vector<int>& named, bool dryRun,
                   std::vector<std::string>& lines) {
    std::vector<std::string> warnings = r.save ? saveWarnings(*r.save) : std::vector<std::string>{};
    warnings.insert(warnings.end(), r.warnings.begin(), r.warnings.end());
    for (const std::string& warning : warnings)
        lines.push_back("quilmor: " + r.fileName + ": " + warning);
    if (r.save)
        for (const OverwrittenEntry& lost : r.save->overwritten)
            lines.push_back(r.fileName + ": " + fileText(overwrittenLine(lost)));
    if (!r.madeFor.empty())
        lines.push_back(r.fileName + ": warning: " + r.from + " was made for " + r.madeFor);
    if (!r.taken.empty()) lines.push_back(r.fileName + ": " + takenLine(r.taken, named, r.from));
    for (const TransliteratedEntry& t : r.transliterated)
        lines.push_back(r.fileName + ": entry " + std::to_string(t.entry) + ": transliterated " +
                        transliterationsSaid(t.chars) + ": \"" + t.before + "\" -> \"" + t.after +
                        "\"");
    // A dry run shows what it would do, entry by entry, before the count;
    // so does an import of entries named, which may take more.
    if (dryRun || !named.empty())
        for (const ImportOutcome::Change& c : r.changes)
            lines.push_back(r.fileName + ": entry " + std::to_string(c.entry) + ": \"" +
                            fileText(c.before.view()) + "\" -> \"" + fileText(c.after.view()) +
                            "\"");
}

// The count, then what the new texts got wrong (while the translator is
// still at it) and each kept edit that stays kept.
void resultLines(const ImportOutcome& r, bool dryRun, std::vector<std::string>& lines) {
    std::string summary = r.fileName + ": " + std::to_string(r.changedCount) + " of " +
                          std::to_string(kEntryCount) +
                          (dryRun ? " entries would change" : " entries changed");
    if (r.fuzzySkipped > 0) summary += ", " + std::to_string(r.fuzzySkipped) + " fuzzy skipped";
    if (dryRun) summary += " (dry run, nothing written)";
    lines.push_back(summary);
    for (const Finding& f : r.findings)
        lines.push_back(r.fileName + ": entry " + std::to_string(f.entry) +
                        ": warning: " + fileText(f.message));
    for (const ImportOutcome::KeptConflict& c : r.keptConflicts) {
        const std::string where = r.keptLeft.empty() ? "" : " in " + r.keptLeft;
        if (c.heldWith != 0)
            lines.push_back(r.fileName + ": entry " + std::to_string(c.entry) + ": the kept \"" +
                            fileText(c.kept.view()) + "\" stays kept" + where + " with entry " +
                            std::to_string(c.heldWith) + " of its unit, saved meanwhile");
        else
            lines.push_back(r.fileName + ": entry " + std::to_string(c.entry) +
                            ": saved meanwhile as \"" + fileText(c.onDisk.view()) +
                            "\"; the kept \"" + fileText(c.kept.view()) + "\" (made against \"" +
                            fileText(c.base.view()) + "\") stays kept" + where);
    }
}

// The one place an import's outcome is worded: the lines it says on
// standard error, in UTF-8; named: the entries the command line named.
std::vector<std::string> importOutcomeLines(const ImportOutcome& r, const std::vector<int>& named,
                                            bool dryRun) {
    std::vector<std::string> lines;
    if (!r.failure.empty()) {
        lines.push_back("quilmor: " + r.failure);
    } else if (r.refusal != ImportRefusal::None) {
        lines.push_back("quilmor: " + r.from + ": " + importRefusalText(r));
    } else if (r.save && !r.save->saved) {
        lines.push_back("quilmor: " + r.fileName + ": not saved: " + whyNotSaved(*r.save));
    } else if (!r.problems.empty()) {
        for (const ImportProblem& p : r.problems)
            lines.push_back(describeProblem(r.from, p));
    } else {
        progressLines(r, named, dryRun, lines);
        resultLines(r, dryRun, lines);
    }
    return lines;
}

} // namespace

int importCommand(const Options& o) {
    ImportChoice choice{o.useFuzzy, std::nullopt, o.transliterate};
    if (!o.entries.empty()) {
        choice.only.emplace();
        for (int e : o.entries)
            (*choice.only)[e] = true;
    }
    const ImportOutcome r = importPoFile({o.numbers[0], *o.file, choice, o.dryRun, {sayWaiting}});
    for (const std::string& line : importOutcomeLines(r, o.entries, o.dryRun))
        say(stderr, line);
    const bool done = r.failure.empty() && r.refusal == ImportRefusal::None && r.problems.empty() &&
                      (!r.save || r.save->saved);
    return done && r.keptConflicts.empty() ? 0 : 1;
}
