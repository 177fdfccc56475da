// The commands' one way to standard output and standard error: messages
// made in UTF-8 leave in the terminal's character set, and a write that
// fails is noticed, as GNU tools notice it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// A message line to out (stdout or stderr).
void say(std::FILE* to, const std::string& line);
// Text as it is (a PO file, the help).
void emit(std::FILE* to, std::string_view text);

// Flushes and closes both streams; a failed write or close of either turns
// status into failureStatus (saying so on standard error where it still
// can). The exit status to end with.
int finishOutput(int status, int failureStatus);
