#include "interchange/record_text.h"

#include "base/cp437_text.h"
#include "interchange/sha256.h"

#include <algorithm>
#include <cstdio>

namespace {

// Up to this many bytes behind a text are shown as they are; more as their
// digest, so that a line stays a line.
constexpr std::size_t kSlackShownInHex = 16;

// What lies behind a text in its field, where any of it is not zero: the
// bytes up to the last non-zero one in hex (the rest are zeros), or the
// digest of all of them. Empty where all are zero.
std::string slackOf(std::span<const std::uint8_t> slack) {
    const auto last =
        std::find_if(slack.rbegin(), slack.rend(), [](std::uint8_t b) { return b != 0; });
    if (last == slack.rend()) return {};
    const auto used = static_cast<std::size_t>(slack.rend() - last);
    if (used > kSlackShownInHex) return " behind it: sha256 " + sha256Hex(slack);
    std::string out = " behind it:";
    for (std::size_t i = 0; i < used; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02x", slack[i]);
        out += hex;
    }
    return out;
}

} // namespace

std::string recordAsText(const LanguageRecord& record) {
    std::string out;
    // The record with its fields masked out: what a field holds is on the
    // entry's own line. What is left is the signature, the tail and a
    // damaged length byte.
    LanguageRecord other = record;
    for (int e = 1; e <= kEntryCount; ++e) {
        const EntryText t = recordText(record, e);
        char number[8];
        std::snprintf(number, sizeof number, "%3d ", e);
        out += number;
        out += "\"" + glyphsToUtf8(t.text()) + "\"";
        const FieldPlace f = kFieldPlace[e];
        if (f.width == 1) {
            other[f.offset] = 0;
            out += "\n";
            continue;
        }
        const auto behind =
            std::span(record).subspan(f.offset + 1u + t.length, f.width - 1u - t.length);
        out += slackOf(behind) + "\n";
        if (record[f.offset] == t.length) other[f.offset] = 0;
        std::fill_n(other.begin() + f.offset + 1, f.width - 1, std::uint8_t{0});
    }
    const bool zero =
        std::all_of(other.begin() + 6, other.end(), [](std::uint8_t b) { return b == 0; });
    out += zero ? "    bytes outside the texts: all zero\n"
                : "    bytes outside the texts: sha256 " + sha256Hex(other) + "\n";
    return out;
}
