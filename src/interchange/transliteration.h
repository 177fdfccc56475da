// Letters and punctuation that code page 437 cannot hold put to their
// nearest form in characters it can (ł→l, ő→ö, Ó→O, ǖ→ü, „→", …→...), by a
// table of ours: for translations into languages the code page was not
// made for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Transliteration {
    std::string text;            // UTF-8, every character of the table replaced
    std::vector<char32_t> chars; // the characters replaced, once each, in order
};

// The text with each character the table has replaced, a letter written as
// a base and combining marks composed first; a text that is not UTF-8 comes
// back as it is.
Transliteration transliterated(std::string_view utf8);

// The text with each letter written as a base and combining marks (s and
// U+0301) composed (ś), where the composition is a Latin letter; a text
// that is not UTF-8 comes back as it is.
std::string composedLetters(std::string_view utf8);

// The nearest form the table has for a character (UTF-8), or null.
const char* nearestFormOf(char32_t cp);

// "ł→l, „→"": the replacements of the characters, as a message lists them.
std::string transliterationsSaid(const std::vector<char32_t>& chars);
