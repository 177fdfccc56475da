/*
 * Tries three environment variables in turn; an empty result means none was usable.
 */
#include "os/state_home.h"

#include "os/path_names.h"

#include <cstdlib>

std::string userStateHome() {
    // A value without a root is passed over like an unset one: "C:state" has root length 0.
    const auto absolute = [](const char* v) { return v != nullptr && pathRootLength(v) > 0; };
    if (const char* state = std::getenv("XDG_STATE_HOME"); absolute(state)) return state;
    // Windows keeps a user's state in the local application data.
    if (const char* local = std::getenv("LOCALAPPDATA"); absolute(local)) return local;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return joinPath(joinPath(home, ".local"), "state");
    return {};
}
