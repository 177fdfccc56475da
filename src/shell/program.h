// The program's one pass: the argument, the language file, the editor, and
// the console put back at the end.
#pragma once

#include "base/counted_string.h"
#include "console/device.h"
#include "console/text_console.h"
#include "editor/session.h"

#include <optional>
#include <string>

// The first word of the command line; words are separated by characters of
// code 32 or below. Cut to 80 characters.
CountedString<80> firstArgument(int argc, const char* const* argv);

// One or two decimal digits.
bool isLanguageNumber(const CountedString<80>& argument);

// How the program was started, beside its words.
struct ProgramStart {
    // In a console window of its own (as Explorer starts it), which goes
    // with the program: an ending with something to say waits for a key.
    bool windowGoesAtTheEnd = false;
    // Where set (--open PATH, a file dropped on the program): the language
    // file the editor opens by its path, in place of the argument's
    // PALVEK<N>.LNG.
    std::optional<std::string> openedPath;
};

// Runs the program on the device in the line's session, the editor with
// the session, and returns its exit status.
int runProgram(int argc, const char* const* argv, Device device, Session& session,
               const ProgramStart& start = {}, LineSession line = {});
