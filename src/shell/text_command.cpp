/*
 * Prints a language file as text on standard output and puts notes and problems on standard error,
 * so a pipe gets the text alone.
 */
#include "shell/command_list.h"

#include "interchange/git_driver.h"
#include "shell/output.h"

#include <cstdio>

int textCommand(const Options& o) {
    // Needs at least one path in o.paths.
    const TextOutcome r = languageFileAsText(o.paths[0]);
    if (!r.ok) {
        say(stderr, "quilmor: " + r.problem);
        return 1;
    }
    if (!r.note.empty()) say(stderr, "quilmor: " + r.note);
    emit(stdout, r.text);
    return 0;
}
