// The editor's built-in knowledge of the 61 texts of a language file: each
// entry's English default, its maximum length and a one-line hint, beside
// the current text that is loaded, edited and saved.
#pragma once

#include "base/counted_string.h"

#include <array>
#include <cstdint>
#include <string_view>

constexpr int kEntryCount = 61;

using EntryText = CountedString<80>;
using EntryTexts = std::array<EntryText, kEntryCount + 1>; // [1..61]

// Four parallel tables indexed by entry number 1..61; index 0 is unused.
struct EntryTable {
    std::array<EntryText, kEntryCount + 1> currentText{};
    std::array<EntryText, kEntryCount + 1> defaultText{};
    std::array<EntryText, kEntryCount + 1> hintText{};
    std::array<std::uint8_t, kEntryCount + 1> maxLength{};
};

extern EntryTable entries;

// A hot key is one key character of the mail program; every other entry is
// a text.
inline bool isHotKeyEntry(int entry) {
    return entries.maxLength[entry] == 1;
}

// The maximum length of each entry, fixed by the file format: a hot key is
// one byte of the record, a text a length byte and that many characters.
constexpr std::array<std::uint8_t, kEntryCount + 1> kMaxLength = {
    0,  12, 1,  65, 1,  1,  79, 11, 1, 11, 1,  11, 1,  11, 1,  11, 1,  11, 1,  11, 6,
    6,  6,  6,  6,  60, 60, 60, 75, 1, 1,  1,  1,  1,  40, 40, 30, 60, 60, 40, 30, 40,
    30, 30, 50, 50, 50, 1,  1,  1,  1, 30, 50, 50, 50, 10, 10, 10, 10, 10, 10, 10};

// Clears the whole table, then sets every entry's default, maximum length
// and hint. Every current text is left empty.
void buildCatalogue();

// The English default of an entry, as a new file holds it.
std::string_view defaultTextOf(int entry);

// Every entry's English default, [1..61].
EntryTexts defaultTexts();

// Every current text := its default.
void applyDefaults();

// The decimal digits of n, with a leading "-" when negative.
CountedString<11> formatDecimal(std::int32_t n);

// How a hot key is stored: a-z and the three German umlauts ä ö ü in upper
// case; all else unchanged.
std::uint8_t upcaseChar(std::uint8_t c);
