/*
 * Moves entry texts in and out of the fixed-width fields of a language record, and makes and
 * checks its signature. Reading and writing both find the field through kFieldPlace and cut
 * lengths to its width, so neither runs into the next entry.
 */
#include "langfile/language_record.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace {

// The hex escape ends at P, which is no hex digit, so this is six bytes.
constexpr std::string_view kSignature = "\x05PALV4";

} // namespace

bool signatureMatches(const LanguageRecord& record) {
    return std::equal(kSignature.begin(), kSignature.end(), record.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

LanguageRecord newRecord() {
    LanguageRecord r{};
    std::copy(kSignature.begin(), kSignature.end(), r.begin());
    return r;
}

EntryText recordText(const LanguageRecord& record, int entry) {
    // Entries count from 1; place 0 is an empty filler with no field.
    const FieldPlace f = kFieldPlace[entry];
    const std::uint8_t* field = record.data() + f.offset;
    EntryText text;
    if (f.width == 1) {
        text.assign(std::span<const std::uint8_t>(field, 1));
    } else {
        // A damaged length byte is cut to the field, so a save repairs it.
        const std::size_t length = std::min<std::size_t>(field[0], f.width - 1u);
        text.assign(std::span<const std::uint8_t>(field + 1, length));
    }
    return text;
}

void writeField(LanguageRecord& record, int entry, const EntryText& text) {
    const FieldPlace f = kFieldPlace[entry];
    std::uint8_t* field = record.data() + f.offset;
    if (f.width == 1) {
        field[0] = text.length > 0 ? text.chars[0] : field[0];
    } else {
        // With a width of 9, a text of 12 characters is stored as length 8 and its first 8
        // characters.
        const auto length = static_cast<std::uint8_t>(std::min<int>(text.length, f.width - 1));
        field[0] = length;
        std::copy_n(text.chars.begin(), length, field + 1);
    }
}

EntryTexts recordTexts(const LanguageRecord& record) {
    EntryTexts t{};
    for (int e = 1; e <= kEntryCount; ++e)
        t[e] = recordText(record, e);
    return t;
}
