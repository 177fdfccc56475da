#include "os/state_home.h"

#include "os/path_names.h"

#include <cstdlib>

std::string userStateHome() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        return state;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return joinPath(joinPath(home, ".local"), "state");
    return {};
}
