#include "console/console_text.h"

bool writeConsoleText(std::FILE*, std::string_view) {
    return false; // a terminal here takes the bytes
}

bool consoleIsOurOwn() {
    return false;
}
