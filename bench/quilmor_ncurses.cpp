// The editor with the ncurses device in place of the terminal device: the
// peer that the wire and start-up benchmarks run beside quilmor.
#include "console/text_console.h"
#include "ncurses_device.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    endProgram(runProgram(argc, argv, openNcursesDevice(stdout, stdin)));
}
