#include "interchange/record_text.h"

#include "interchange/po_glyphs.h"
#include "interchange/sha256.h"

#include <algorithm>
#include <cstdio>
#include <vector>

std::string recordAsText(const LanguageRecord& record) {
    std::string out;
    std::vector<std::uint8_t> other(record.begin(), record.begin() + 6); // the signature
    for (int e = 1; e <= kEntryCount; ++e) {
        const EntryText t = recordText(record, e);
        char number[8];
        std::snprintf(number, sizeof number, "%3d ", e);
        out += number;
        out += "\"" + glyphsToUtf8(t.text()) + "\"\n";
        const FieldPlace f = kFieldPlace[e];
        if (f.width > 1 && record[f.offset] != t.length)
            other.push_back(record[f.offset]); // a damaged length byte
        if (f.width > 1)                       // what stands behind the text in its field
            other.insert(other.end(), record.begin() + f.offset + 1 + t.length,
                         record.begin() + f.offset + f.width);
    }
    other.insert(other.end(), record.begin() + kUnusedTailOffset, record.end());
    const bool zero =
        std::all_of(other.begin() + 6, other.end(), [](std::uint8_t b) { return b == 0; });
    out += zero ? "    bytes outside the texts: all zero\n"
                : "    bytes outside the texts: sha256 " + sha256Hex(other) + "\n";
    return out;
}
