/*
 * Has updatePoFile bring a PO file up to date and reports on standard error: a problem inside the
 * PO file, another failure, or the warnings and a summary.
 */
#include "shell/command_list.h"

#include "interchange/po_update_file.h"
#include "shell/output.h"
#include "shell/po_problem_words.h"

#include <cstdio>
#include <string>

int updateCommand(const Options& o) {
    // o.file must be set; it is dereferenced without a test.
    const UpdateOutcome r = updatePoFile({*o.file, o.source});
    if (!r.ok && r.poProblem) {
        const std::size_t line = r.poProblem->line;
        say(stderr, "quilmor: " + *o.file + (line > 0 ? ":" + std::to_string(line) : "") + ": " +
                        poProblemText(*r.poProblem));
        return 1;
    }
    if (!r.ok) {
        say(stderr, "quilmor: " + r.problem);
        return 1;
    }
    for (const std::string& warning : r.warnings)
        say(stderr, "quilmor: " + warning);
    std::string summary = *o.file + ": " + std::to_string(r.madeFuzzy) + " made fuzzy, " +
                          std::to_string(r.added) + " added, " + std::to_string(r.kept) +
                          " translations kept as they were";
    // These two parts appear when there is something to tell, so a plain update ends after the
    // kept translations.
    if (r.obsolete > 0)
        summary += ", " + std::to_string(r.obsolete) + " of no entry kept as obsolete";
    if (!r.converted.empty()) summary += "; converted from " + r.converted + " to UTF-8";
    say(stderr, summary);
    return 0;
}
