#include "console/terminal_device.h"
#include "console/text_console.h"
#include "shell/commands.h"
#include "shell/program.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Options never touch the terminal: they work in pipes and scripts.
    if (isCommandLine(argc, argv))
        return runCommand(std::vector<std::string>(argv + 1, argv + argc));
    endProgram(runProgram(argc, argv, openTerminalDevice()));
}
