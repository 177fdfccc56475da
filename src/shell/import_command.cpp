#include "shell/command_list.h"

#include "base/cp437_text.h"
#include "interchange/po_import_file.h"
#include "interchange/transliteration.h"
#include "langfile/language_document.h"
#include "shell/output.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string describeProblem(const std::string& from, const ImportProblem& p) {
    // GNU form, so that an editor's jump to the error works.
    const std::string where = p.line > 0 ? from + ":" + std::to_string(p.line) : from;
    if (p.entry > 0) return where + ": entry " + std::to_string(p.entry) + ": " + p.text;
    return where + ": " + p.text;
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

} // namespace

int importCommand(const Options& o) {
    ImportChoice choice{o.useFuzzy, std::nullopt, o.transliterate};
    if (!o.entries.empty()) {
        choice.only.emplace();
        for (int e : o.entries)
            (*choice.only)[e] = true;
    }
    const ImportOutcome r = importPoFile({o.numbers[0], *o.file, choice, o.dryRun, {sayWaiting}});
    if (!r.failure.empty()) {
        say(stderr, "quilmor: " + r.failure);
        return 1;
    }
    if (!r.problems.empty()) {
        for (const ImportProblem& p : r.problems)
            say(stderr, describeProblem(r.from, p));
        return 1;
    }
    for (const std::string& warning : r.warnings)
        say(stderr, "quilmor: " + r.fileName + ": " + warning);
    for (const OverwrittenEntry& lost : r.overwritten)
        say(stderr, r.fileName + ": " + glyphsToUtf8(overwrittenMessage(lost)));
    if (!r.madeFor.empty())
        say(stderr, r.fileName + ": warning: " + r.from + " was made for " + r.madeFor);
    if (!r.taken.empty()) say(stderr, r.fileName + ": " + takenLine(r.taken, o.entries, r.from));
    for (const TransliteratedEntry& t : r.transliterated)
        say(stderr, r.fileName + ": entry " + std::to_string(t.entry) + ": transliterated " +
                        transliterationsSaid(t.chars) + ": \"" + t.before + "\" -> \"" + t.after +
                        "\"");
    // A dry run shows what it would do, entry by entry, before the count;
    // so does an import of entries named, which may take more.
    if (o.dryRun || !o.entries.empty())
        for (const ImportOutcome::Change& c : r.changes)
            say(stderr, r.fileName + ": entry " + std::to_string(c.entry) + ": \"" +
                            glyphsToUtf8(c.before.view()) + "\" -> \"" +
                            glyphsToUtf8(c.after.view()) + "\"");
    std::string summary = r.fileName + ": " + std::to_string(r.changedCount) + " of " +
                          std::to_string(kEntryCount) +
                          (o.dryRun ? " entries would change" : " entries changed");
    if (r.fuzzySkipped > 0) summary += ", " + std::to_string(r.fuzzySkipped) + " fuzzy skipped";
    if (o.dryRun) summary += " (dry run, nothing written)";
    say(stderr, summary);
    // What the new texts got wrong, while the translator is still at it.
    for (const Finding& f : r.findings)
        say(stderr, r.fileName + ": entry " + std::to_string(f.entry) +
                        ": warning: " + glyphsToUtf8(f.message));
    for (const ImportOutcome::KeptConflict& c : r.keptConflicts)
        say(stderr, r.fileName + ": entry " + std::to_string(c.entry) + ": saved meanwhile as \"" +
                        glyphsToUtf8(c.onDisk.view()) + "\"; the kept \"" +
                        glyphsToUtf8(c.kept.view()) + "\" (made against \"" +
                        glyphsToUtf8(c.base.view()) + "\") stays kept" +
                        (r.keptLeft.empty() ? "" : " in " + r.keptLeft));
    return r.keptConflicts.empty() ? 0 : 1;
}
