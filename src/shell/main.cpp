#include "console/terminal_device.h"
#include "console/text_console.h"
#include "editor/editor_screen.h"
#include "shell/commands.h"
#include "shell/editor_options.h"
#include "shell/program.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Options never touch the terminal: they work in pipes and scripts.
    if (isEditorOptionsLine(argc, argv)) {
        static EntryTexts reference{};
        std::vector<const char*> editor;
        const int refused = prepareEditorOptions(argc, argv, reference, editor);
        if (refused >= 0) return refused;
        endProgram(
            runProgram(static_cast<int>(editor.size()), editor.data(), openTerminalDevice()));
    }
    if (isCommandLine(argc, argv))
        return runCommand(std::vector<std::string>(argv + 1, argv + argc));
    endProgram(runProgram(argc, argv, openTerminalDevice()));
}
