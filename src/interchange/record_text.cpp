#include "interchange/record_text.h"

#include "base/cp437_text.h"
#include "interchange/sha256.h"

#include <algorithm>
#include <cstdio>

std::string recordAsText(const LanguageRecord& record) {
    std::string out;
    // The record with its fields masked out: the bytes behind a text are
    // leftovers of longer texts, which every shortening would show. What
    // counts is the signature, the tail and a damaged length byte.
    LanguageRecord other = record;
    for (int e = 1; e <= kEntryCount; ++e) {
        const EntryText t = recordText(record, e);
        char number[8];
        std::snprintf(number, sizeof number, "%3d ", e);
        out += number;
        out += "\"" + glyphsToUtf8(t.text()) + "\"\n";
        const FieldPlace f = kFieldPlace[e];
        if (f.width == 1) {
            other[f.offset] = 0;
            continue;
        }
        if (record[f.offset] == t.length) other[f.offset] = 0;
        std::fill_n(other.begin() + f.offset + 1, f.width - 1, std::uint8_t{0});
    }
    const bool zero =
        std::all_of(other.begin() + 6, other.end(), [](std::uint8_t b) { return b == 0; });
    out += zero ? "    bytes outside the texts: all zero\n"
                : "    bytes outside the texts: sha256 " + sha256Hex(other) + "\n";
    return out;
}
