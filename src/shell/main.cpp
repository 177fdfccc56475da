#include "console/console_text.h"
#include "console/line_profile.h"
#include "console/open_line.h"
#include "console/text_console.h"
#include "os/file_system.h"
#include "os/program_arguments.h"
#include "os/standard_streams.h"
#include "shell/commands.h"
#include "shell/editing_session.h"
#include "shell/editor_options.h"
#include "shell/line_session.h"
#include "shell/program.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

// The editor on its line, with its limits; it ends the process. Its
// session and the line's share the kept edits made here.
[[noreturn]] void runEditor(int argc, const char* const* argv, const LineSetup& line,
                            const SessionLimits& limits, const EditorChoices& chosen,
                            const ProgramStart& start) {
    KeptWork kept;
    Session session = editingSession(chosen, kept);
    const Device device = openLineDevice(line);
    // A caller over ssh is on a remote line too: their Ctrl-C keeps the work.
    SessionLimits watched = limits;
    if (overSsh()) watched.remote = true;
    const LineSession around = watchLine(
        device, watched,
        start.openedPath ? *start.openedPath : std::string(firstArgument(argc, argv).view()), kept);
    endProgram(runProgram(argc, argv, device, session, start, around));
}

int main(int rawArgc, char** rawArgv) {
    writeStandardStreamsAsTheyAre();
    // UTF-8 inside, whatever the system hands over.
    static const std::vector<std::string> words = programArguments(rawArgc, rawArgv);
    static std::vector<char*> pointers;
    for (const std::string& w : words)
        pointers.push_back(const_cast<char*>(w.c_str()));
    pointers.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    char** argv = pointers.data();
    // Options never touch the terminal: they work in pipes and scripts.
    if (isEditorOptionsLine(argc, argv)) {
        static EntryTexts reference{};
        EditorSession session;
        const int refused = prepareEditorOptions(argc, argv, reference, session);
        if (refused >= 0) return refused;
        ProgramStart start;
        start.openedPath = session.openPath;
        runEditor(static_cast<int>(session.args.size()), session.args.data(), session.line,
                  session.limits, session.choices, start);
    }
    if (isCommandLine(argc, argv))
        return runCommand(std::vector<std::string>(argv + 1, argv + argc));
    // Started by Explorer: a language file double-clicked, dropped or
    // opened with the program comes as its path; whatever ends with a
    // message waits before its window goes. Anywhere else the argument
    // stays what it always was.
    ProgramStart start;
    if (consoleIsOurOwn()) {
        start.windowGoesAtTheEnd = true;
        FileStat st{};
        if (argc == 2 && !isLanguageNumber(firstArgument(argc, argv)) &&
            fileSystem.fstatat(AT_FDCWD, argv[1], &st, 0) == 0 && S_ISREG(st.st_mode))
            start.openedPath = argv[1];
    }
    runEditor(argc, argv, {}, {}, {}, start);
}
