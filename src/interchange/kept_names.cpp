#include "interchange/kept_names.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr std::string_view kSuffix = ".unsaved.po";

} // namespace

std::string callerTag(std::string_view name) {
    std::string tag;
    for (const char c : name) {
        if (tag.size() == 24) break;
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        tag += safe ? c : '_';
    }
    // Two callers whose names reduce alike stay apart by the whole name's hash.
    std::uint32_t hash = 2166136261u;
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
    return name.size() > languageFileName.size() + 1 + kSuffix.size() &&
           name.starts_with(languageFileName) && name[languageFileName.size()] == '.' &&
           name.ends_with(kSuffix);
}
