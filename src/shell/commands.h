// The command-line options beside the editor: a first word that begins
// with "--" selects one; every other first word runs the editor.
#pragma once

#include <span>
#include <string>

// True when the first word of the command line is an option.
bool isCommandLine(int argc, const char* const* argv);

// Runs --export, --import, --check, --help or --version on the words after
// the program's name, as the shell passed them; returns the exit status.
int runCommand(std::span<const std::string> words);
