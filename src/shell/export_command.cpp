/*
 * Prints a language file's texts, or a template, as PO text.
 */
#include "shell/command_list.h"

#include "interchange/po_export_file.h"
#include "shell/output.h"

#include <cstdio>

int exportCommand(const Options& o) {
    const bool asTemplate = o.action == Action::Template;
    const ExportOutcome r = exportPoFile(
        {asTemplate ? std::string() : o.numbers[0], o.source, o.language, o.file, asTemplate});
    if (!r.ok) {
        say(stderr, "quilmor: " + r.problem);
        return 1;
    }
    // Warnings go to standard error, so that redirected standard output holds just the PO text.
    for (const std::string& warning : r.warnings)
        say(stderr, "quilmor: " + warning);
    emit(stdout, r.text);
    return 0;
}
