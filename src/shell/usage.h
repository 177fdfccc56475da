// What --help prints: every way to start the program, its options, the
// environment it reads and its exit status.
#pragma once

extern const char* const kUsage;
