// Language files made for tests: the built-in texts, random texts, one
// entry set to a given text.
#pragma once

#include "langfile/language_file.h"
#include "temp_dir.h"

#include <initializer_list>
#include <random>
#include <string_view>
#include <utility>

// The 2000 bytes of a file that holds the built-in texts, as checked in:
// every field at its place with its default, zeros behind.
inline Bytes newFileBytes() {
    static const Bytes golden = readBytes(QUILMOR_FIXTURES "/new_file.lng");
    return golden;
}

// Sets an entry's field: a hot key's byte, or a text's length and characters.
inline void setField(Bytes& b, int entry, std::string_view text) {
    const FieldPlace f = kFieldPlace[entry];
    if (f.width == 1) {
        b[f.offset] = static_cast<std::uint8_t>(text.at(0));
        return;
    }
    b[f.offset] = static_cast<std::uint8_t>(text.size());
    std::copy(text.begin(), text.end(), b.begin() + f.offset + 1);
}

// The bytes b with each of the entries given set to its text.
inline Bytes withFields(Bytes b, std::initializer_list<std::pair<int, std::string_view>> fields) {
    for (const auto& [entry, text] : fields)
        setField(b, entry, text);
    return b;
}

// The built-in texts with the yes/no prompts and the yes key in German
// ("(J/n)", "(j/N)", J): the prompts a merge or an import of named entries
// takes apart or together by their letters.
inline Bytes germanYesNoFileBytes() {
    return withFields(newFileBytes(), {{35, "Privat ? (j/N) "},
                                       {36, "Weiter ? (J/n) "},
                                       {51, "-MEHR (J/n)-"},
                                       {52, "Alias (j/N) ? "},
                                       {49, "J"}});
}

// The text of an entry as a file's bytes hold it, as the loader reads it.
inline std::string textOf(const Bytes& b, int entry) {
    if (b.size() < static_cast<std::size_t>(kRecordSize)) return "size " + std::to_string(b.size());
    LanguageRecord r{};
    std::copy_n(b.begin(), r.size(), r.begin());
    return std::string(recordText(r, entry).view());
}

// A valid file whose every text and key is made of random bytes, 0, control
// bytes and 255 included, of random length within its field.
inline Bytes randomTextsFile(unsigned seed) {
    Bytes b = newFileBytes();
    std::mt19937 rng(seed);
    for (int i = 1; i <= kEntryCount; ++i) {
        const FieldPlace f = kFieldPlace[i];
        if (f.width == 1) {
            b[f.offset] = static_cast<std::uint8_t>(rng());
            continue;
        }
        b[f.offset] = static_cast<std::uint8_t>(rng() % f.width);
        for (int k = 1; k < f.width; ++k)
            b[f.offset + k] = static_cast<std::uint8_t>(rng());
    }
    for (int k = kUnusedTailOffset; k < kRecordSize; ++k)
        b[k] = static_cast<std::uint8_t>(rng());
    return b;
}
