/*
 * Parses the words after the program's name, runs the one command they select and turns its result
 * into the exit status. Both ways out go through finishOutput, which takes the status and the one
 * to give when the output failed.
 */
#include "shell/commands.h"

#include "shell/command_list.h"
#include "shell/options.h"
#include "shell/output.h"
#include "shell/usage.h"

#include <cstdio>

int runCommand(std::span<const std::string> words) {
    std::string problem;
    const auto o = parseOptions(words, problem);
    if (!o) {
        say(stderr, "quilmor: " + problem);
        say(stderr, "Try 'quilmor --help'.");
        return finishOutput(2, 2);
    }
    int status = 0;
    switch (o->action) {
    case Action::Help: emit(stdout, usageText()); break;
    case Action::Version: say(stdout, "quilmor 1.0"); break;
    // Both share one command, which looks at the action again to tell them apart.
    case Action::Export:
    case Action::Template: status = exportCommand(*o); break;
    case Action::Update: status = updateCommand(*o); break;
    case Action::Import: status = importCommand(*o); break;
    case Action::Kept: status = keptCommand(*o); break;
    case Action::Check: status = checkCommand(*o); break;
    case Action::Text: status = textCommand(*o); break;
    case Action::Merge: status = mergeCommand(*o); break;
    }
    // --check's 1 means findings: a failed output is its 2, as for a file
    // it could not check.
    return finishOutput(status, o->action == Action::Check || o->action == Action::Merge ? 2 : 1);
}
