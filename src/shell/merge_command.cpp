/*
 * Runs a three-way merge of language files and reports it on standard error. The parsed paths go
 * to the merge, whose outcome is told in order: a failure ends the run at once, then come the
 * warnings of the save, then one line for each conflict. The exit status sums it up for git: 0 for
 * no conflict, 1 for conflicts, 2 for a failure.
 */
#include "shell/command_list.h"

#include "base/cp437_text.h"
#include "interchange/git_driver.h"
#include "shell/output.h"
#include "shell/save_words.h"

#include <cstdio>
#include <string>
#include <vector>

// Indexes three paths unchecked: the option parser refuses a merge with fewer.
int mergeCommand(const Options& o) {
    const MergeOutcome r = mergeLanguageFiles(o.paths[0], o.paths[1], o.paths[2]);
    // A failed outcome that carries a save failed while saving, so the reason comes from there and
    // not from r.problem.
    if (!r.ok && r.save) {
        say(stderr, "quilmor: " + o.paths[1] + ": not saved: " + whyNotSaved(*r.save));
        return 2;
    }
    if (!r.ok) {
        say(stderr, "quilmor: " + r.problem);
        return 2;
    }
    // git hands temporary names; the fourth argument (%P) is the file's own.
    std::string name = o.paths.size() > 3 ? o.paths[3] : o.paths[1];
    if (r.save)
        for (const std::string& warning : saveWarnings(*r.save))
            say(stderr, "quilmor: " + name + ": " + warning);
    // The texts of a conflict's entries, one quoted text each.
    const auto quoted = [](const std::vector<EntryText>& texts) {
        std::string out;
        for (const EntryText& t : texts)
            out += (out.empty() ? "\"" : " \"") + glyphsToUtf8(t.view()) + "\"";
        return out;
    };
    for (const MergeConflict& c : r.conflicts) {
        // Tested first, so a conflict with a finding is told as one even if it lists entries too.
        if (!c.finding.empty()) {
            say(stderr,
                name + " entry " + std::to_string(c.findingEntry) +
                    ": the merge makes a mistake neither side had: " + glyphsToUtf8(c.finding));
        } else if (!c.entries.empty()) {
            // Entries 20, 21 and 22 read " entries 20, 21 and 22": the last one is joined by
            // "and", those between by commas.
            std::string which = c.entries.size() == 1 ? " entry " : " entries ";
            for (std::size_t i = 0; i < c.entries.size(); ++i)
                which += (i == 0                      ? ""
                          : i + 1 == c.entries.size() ? " and "
                                                      : ", ") +
                         std::to_string(c.entries[i]);
            say(stderr, name + which + ": ours " + quoted(c.ours) + ", theirs " + quoted(c.theirs) +
                            ", base " + quoted(c.base));
        } else {
            char line[96];
            std::snprintf(line, sizeof line, " byte %d: ours 0x%02X, theirs 0x%02X, base 0x%02X",
                          c.offset, c.ourByte, c.theirByte, c.baseByte);
            say(stderr, name + line);
        }
    }
    return r.conflicts.empty() ? 0 : 1;
}
