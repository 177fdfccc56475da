// This machine and its processes, as a lock file names its holder: a lock
// left by a process of this machine that has gone is nobody's.
#pragma once

#include <string>

// The machine's name as the network knows it; "unknown" where the system
// gives none.
std::string thisHostName();

unsigned long thisProcessId();

// Whether a process of this machine with that id runs now; true where the
// system cannot tell, so that a lock is never taken from one that may live.
bool processRuns(unsigned long pid);
