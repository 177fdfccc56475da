// What --help prints: every way to start the program, its options, the
// environment it reads, what becomes of unsaved edits (in the system's own
// words) and its exit status.
#pragma once

#include <string>

// The forms, options and environment.
extern const char* const kUsage;

// kUsage, then the kept edits and the exit status.
std::string usageText();
