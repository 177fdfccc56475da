#include "console/terminal_device.h"
#include "console/text_console.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    endProgram(runProgram(argc, argv, openTerminalDevice()));
}
