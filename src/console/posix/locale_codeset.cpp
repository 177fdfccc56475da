// The character set of the user's locale, as nl_langinfo says.
#include "console/terminal_profile.h"

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <string_view>

std::string localeCodeset() {
    // Loading a locale costs the editor more memory than all its own data, so
    // only a locale whose name says 437 is loaded and asked; every other one
    // is not code page 437 for this purpose.
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && *name != '\0') break;
    }
    if (name == nullptr || std::string_view(name).find("437") == std::string_view::npos) return {};
    // Read without leaving the locale set: the rest of the program runs in C.
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    std::string codeset;
    if (std::setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.c_str());
    return codeset;
}
