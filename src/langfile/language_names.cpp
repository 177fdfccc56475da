/*
 * Builds language file names from a number and tells such names, and bare numbers, from other
 * words.
 */
#include "langfile/language_document.h"

#include "base/text.h"

#include <algorithm>

bool isLanguageFileName(const std::string& name) {
    const std::string n = asciiUpper(name);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The length is settled first, so the digit positions exist: "palvek7.lng" has 11 characters,
    // "PALVEK12.LNG" has 12.
    if (n.size() == 11) return n.starts_with("PALVEK") && digit(n[6]) && n.ends_with(".LNG");
    if (n.size() == 12)
        return n.starts_with("PALVEK") && digit(n[6]) && digit(n[7]) && n.ends_with(".LNG");
    return false;
}

std::string languageFileNameFor(std::string_view languageNumber) {
    std::string built = "PALVEK";
    built += languageNumber;
    built += ".LNG";
    // Longer numbers lose the end of the name: "1234" gives "PALVEK1234.LN".
    return built.substr(0, 13);
}

bool isLanguageNumberWord(std::string_view word) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return (word.size() == 1 || word.size() == 2) && std::all_of(word.begin(), word.end(), digit);
}

std::string languageFileDisplayName(const std::string& numberOrPath) {
    return isLanguageNumberWord(numberOrPath) ? languageFileNameFor(numberOrPath) : numberOrPath;
}
