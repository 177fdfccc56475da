/*
 * Builds the file name that one caller's edits of one language file are kept under, and picks the
 * fallback directory from the environment. callerTag makes the middle part, keptEditsName joins it
 * to the language file's name and the suffix, and isKeptEditsNameOf recognises that shape without
 * checking the tag. The current caller is one string shared by the whole process.
 */
#include "langfile/kept_edits_file.h"

#include "os/link_rule.h"
#include "os/owners.h"
#include "os/path_names.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::string caller;

constexpr std::string_view kSuffix = ".unsaved.po";

} // namespace

void setKeptEditsCaller(std::string name) {
    caller = std::move(name);
}

const std::string& keptEditsCaller() {
    // Looked up at the first call and then remembered; setting an empty name brings this fallback
    // back.
    if (caller.empty()) caller = userNameOf(ourId());
    return caller;
}

std::string callerTag(std::string_view name) {
    std::string tag;
    for (const char c : name) {
        // With the dash and eight hex digits, a tag is at most 33 characters long.
        if (tag.size() == 24) break;
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        tag += safe ? c : '_';
    }
    // Two callers whose names reduce alike stay apart by the whole name's hash.
    std::uint32_t hash = 2166136261u;
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // give the same name another hash there.
    for (const char c : name)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    char hex[12];
    std::snprintf(hex, sizeof hex, "-%08x", static_cast<unsigned>(hash));
    return tag + hex;
}

std::string keptEditsName(std::string_view languageFileName, std::string_view name) {
    return std::string(languageFileName) + "." + callerTag(name) + std::string(kSuffix);
}

bool isKeptEditsNameOf(std::string_view name, std::string_view languageFileName) {
    // The length test comes first: it keeps the index in range and demands a tag of at least one
    // character. For PALVEK5.LNG a name needs more than 11 + 1 + 11 = 23, so
    // "PALVEK5.LNG..unsaved.po" is refused.
    return name.size() > languageFileName.size() + 1 + kSuffix.size() &&
           name.starts_with(languageFileName) && name[languageFileName.size()] == '.' &&
           name.ends_with(kSuffix);
}

std::string keptEditsStateDirectory() {
    // A relative value counts as unset, so the next variable is tried.
    const auto absolute = [](const char* v) { return v != nullptr && pathRootLength(v) > 0; };
    if (const char* state = std::getenv("XDG_STATE_HOME"); absolute(state))
        return std::string(state) + "/quilmor";
#ifdef _WIN32
    // Windows keeps a user's state in the local application data.
    if (const char* local = std::getenv("LOCALAPPDATA"); absolute(local))
        return std::string(local) + "\\quilmor";
#endif
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return std::string(home) + "/.local/state/quilmor";
    return {};
}
