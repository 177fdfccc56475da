/*
 * Builds the file name of a caller's kept edits from the language file's name, a tag for the
 * caller and a fixed suffix. The tag joins a cleaned, shortened form of the name to a hash of the
 * whole name, so "Sys Op" and "Sys_Op", which clean alike, are told apart by the hash. The former
 * pair differs only in its hash.
 */
#include "interchange/kept_names.h"

#include "interchange/sha256.h"

#include <cstdint>
#include <cstdio>
#include <span>

namespace {

constexpr std::string_view kSuffix = ".unsaved.po";

// The caller's name as letters, digits, _ and -, cut to 24.
std::string safePart(std::string_view name) {
    std::string tag;
    for (const char c : name) {
        if (tag.size() == 24) break;
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        tag += safe ? c : '_';
    }
    return tag;
}

std::string formerCallerTag(std::string_view name) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    // Without the cast a byte above 0x7F would be sign-extended where char is signed and give
    // another hash.
    for (const char c : name)
        hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    char hex[12];
    std::snprintf(hex, sizeof hex, "-%08x", static_cast<unsigned>(hash));
    return safePart(name) + hex;
}

} // namespace

std::string callerTag(std::string_view name) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(name.data()),
                                              name.size());
    return safePart(name) + "-" + sha256Hex(bytes).substr(0, 16);
}

std::string keptEditsName(std::string_view languageFileName, std::string_view name) {
    return std::string(languageFileName) + "." + callerTag(name) + std::string(kSuffix);
}

std::string formerKeptEditsName(std::string_view languageFileName, std::string_view name) {
    return std::string(languageFileName) + "." + formerCallerTag(name) + std::string(kSuffix);
}

bool isKeptEditsNameOf(std::string_view name, std::string_view languageFileName) {
    // The strict length test demands at least one character of tag, and keeps the index after it
    // within the name.
    return name.size() > languageFileName.size() + 1 + kSuffix.size() &&
           name.starts_with(languageFileName) && name[languageFileName.size()] == '.' &&
           name.ends_with(kSuffix);
}
