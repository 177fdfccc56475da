// The peer for the benchmarks: the same text console shown through ncurses,
// one colour pair per attribute, the whole frame handed to ncurses and
// doupdate called where the terminal device renders.
#pragma once

#include "console/device.h"

#include <cstdio>

// Starts ncurses on the given streams (the terminal's, or others for
// measuring in-process) and returns the device.
Device openNcursesDevice(FILE* out, FILE* in);
