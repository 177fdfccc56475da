// The command-line options beside the editor: a first word that begins
// with "--" selects one; every other first word runs the editor.
#pragma once

#include <span>
#include <string>
#include <string_view>

// True when the first word of the command line is an option. Inline, so
// that the editor's start-up touches none of the commands' code.
inline bool isCommandLine(int argc, const char* const* argv) {
    return argc > 1 && std::string_view(argv[1]).substr(0, 2) == "--";
}

// Runs --export, --import, --check, --help or --version on the words after
// the program's name, as the shell passed them; returns the exit status.
int runCommand(std::span<const std::string> words);
