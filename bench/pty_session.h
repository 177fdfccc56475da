// Starts a command on a pseudo-terminal of its own, types at it and records
// every byte it writes with the time it came.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

struct PtySession {
    pid_t pid = -1;
    int master = -1;
    std::chrono::steady_clock::time_point started;
    double lastByteMs = 0; // when the last byte came, in ms since the start
};

// Starts argv in directory dir on a terminal of cols x rows, with TERM and
// a UTF-8 locale set as a terminal emulator would.
bool startPty(PtySession& s, const std::vector<std::string>& argv, const std::string& dir,
              int cols = 80, int rows = 25);

double msSinceStart(const PtySession& s);

void sendBytes(PtySession& s, std::string_view bytes);

// What the command writes from now until it has been quiet for quietMs
// (after at least one byte, or after timeoutMs in all).
std::string collect(PtySession& s, int quietMs, int timeoutMs);

// Reads until the output so far contains marker or timeoutMs passes; the
// result holds all that was read. found says whether the marker came.
std::string collectUntil(PtySession& s, std::string_view marker, int timeoutMs, bool& found);

// Waits for the command to end; its status and resource usage.
int waitEnd(PtySession& s, rusage& usage, int timeoutMs);
