// Who holds the save lock on an open file, where the system shows it: for
// the line that says whose save is waited for.
#pragma once

#include <string>

// "process PID (user NAME)", or empty where it cannot be told.
std::string holderOf(int fd);
