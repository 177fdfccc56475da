// Where this user's programs keep their state between runs.
#pragma once

#include <string>

// $XDG_STATE_HOME, else (on Windows %LOCALAPPDATA%, else) ~/.local/state;
// empty where none is known. A variable that is not an absolute path is
// passed over.
std::string userStateHome();
