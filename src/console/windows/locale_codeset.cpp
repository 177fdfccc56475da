// Windows has no locale character set of this kind: the console takes
// UTF-16, and lines for a pipe go out as UTF-8.
#include "console/terminal_profile.h"

std::string localeCodeset() {
    return {};
}
