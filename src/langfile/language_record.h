// The language record: exactly 2000 bytes in which every entry has a field
// of fixed place and width, behind a six-byte signature.
#pragma once

#include "langfile/catalogue.h"

#include <array>
#include <cstdint>

constexpr int kRecordSize = 2000;
constexpr int kUnusedTailOffset = 1385; // bytes 1385..1999 belong to no entry

using LanguageRecord = std::array<std::uint8_t, kRecordSize>;

// Where an entry's field lies in the record: a text field is its length
// byte and maxLength characters, a hot key one byte.
struct FieldPlace {
    std::uint16_t offset;
    std::uint8_t width;
};

constexpr std::array<FieldPlace, kEntryCount + 1> fieldPlaces() {
    std::array<FieldPlace, kEntryCount + 1> out{};
    std::uint16_t offset = 6; // behind the signature
    for (int i = 1; i <= kEntryCount; ++i) {
        const std::uint8_t width =
            kMaxLength[i] == 1 ? 1 : static_cast<std::uint8_t>(kMaxLength[i] + 1);
        out[i] = {offset, width};
        offset = static_cast<std::uint16_t>(offset + width);
    }
    return out;
}

constexpr std::array<FieldPlace, kEntryCount + 1> kFieldPlace = fieldPlaces();
static_assert(kFieldPlace[kEntryCount].offset + kFieldPlace[kEntryCount].width ==
              kUnusedTailOffset);

// The signature's six bytes: the length 5, then "PALV4".
bool signatureMatches(const LanguageRecord& record);

// A record for a new file: zeros behind the signature.
LanguageRecord newRecord();

// The text of an entry's field in a record; a damaged length byte is cut to
// the field.
EntryText recordText(const LanguageRecord& record, int entry);

// The texts of all 61 entries, [1..61].
EntryTexts recordTexts(const LanguageRecord& record);

// One entry's field: a text's length byte (cut to the field) and
// characters, the bytes behind it kept; or a hot key's byte.
void writeField(LanguageRecord& record, int entry, const EntryText& text);
