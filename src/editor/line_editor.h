// Editing one text in place, in a one-row field of fixed width, with
// overwrite and insert modes; Esc brings back the text as it was.
#pragma once

#include "base/counted_string.h"

#include <algorithm>
#include <bitset>
#include <cstdint>

using CharSet = std::bitset<256>;
using FieldText = CountedString<255>;
using EditText = CountedString<80>;

extern CharSet AllowedChars; // the characters typed as text: 32..223

// The first character of an edit that could not be typed: a glyph of the
// code page outside the characters allowed (ß), or a character the code
// page has no place for (€); none when both are 0.
struct Untypable {
    std::uint8_t glyph = 0;
    char32_t unicode = 0;
};

constexpr std::uint8_t kFillChar = 178; // ▓ marks the free cells while editing

// What a field tells beside its text, and what it keeps of the keys.
struct FieldWatch {
    // Told, where set, once the field is drawn and after each key: the mode,
    // the text's length, and whether the key was a character the field could
    // not take (full, or the cursor behind the last place). For a screen
    // reader, which hears neither the cursor's shape nor a refusal.
    void (*status)(bool insertMode, int length, int maximum, bool refused) = nullptr;
    // The first character of the edit that could not be typed.
    Untypable untypable;
    // What the free cells show while editing.
    std::uint8_t fill = kFillChar;
    // The cursor starts on the first character instead of behind the text,
    // so that what is typed replaces it.
    bool startOnFirst = false;
};

// Edits text in the field at (column, row) and returns the key that ended
// editing: 13 (Enter) or 27 (Esc, which puts initial back into text; Ctrl-X
// acts as Esc, for where Esc does not come through).
std::uint8_t editField(std::uint8_t column, std::uint8_t row, std::uint8_t maximum, CharSet allowed,
                       FieldText initial, EditText& text);
std::uint8_t editField(std::uint8_t column, std::uint8_t row, std::uint8_t maximum, CharSet allowed,
                       FieldText initial, EditText& text, FieldWatch& watch);

// Removes count characters from index (1-based). An index below 1 starts at
// character 1 and shortens the count to match; a start behind the text or a
// count of 0 or less removes nothing; a count past the end removes the rest.
template <std::size_t N>
void deleteChars(CountedString<N>& s, std::int16_t index, std::int16_t count) {
    int start = index, n = count;
    if (start < 1) {
        n -= 1 - start;
        start = 1;
    }
    if (start > s.length || n <= 0) return;
    n = std::min(n, s.length - start + 1);
    std::copy(s.chars.begin() + start - 1 + n, s.chars.begin() + s.length,
              s.chars.begin() + start - 1);
    s.length = static_cast<std::uint8_t>(s.length - n);
}

// Inserts c before index (1-based); index length + 1 appends. A text at its
// capacity stays as it is.
template <std::size_t N> void insertChar(CountedString<N>& s, std::uint8_t c, int index) {
    if (s.length >= N) return;
    index = std::clamp(index, 1, s.length + 1);
    std::copy_backward(s.chars.begin() + index - 1, s.chars.begin() + s.length,
                       s.chars.begin() + s.length + 1);
    s.chars[index - 1] = c;
    ++s.length;
}
