/*
 * Converts code-page-437 bytes to UTF-8 and back, a character at a time and with no state between
 * calls. Both directions use the glyph table behind cp437ToUnicode and unicodeToCp437, with byte 0
 * handled apart as kNulSymbol. Of the two ways back, utf8ToGlyphs records what it could not
 * convert, while utf8ToCp437Line puts '?' in its place and goes on.
 */
#include "base/cp437_text.h"

#include <algorithm>

#include "base/cp437.h"
#include "base/text.h"

#include <array>
#include <cstdio>

namespace {

// Letters of the code page that a decomposing input method or a macOS file
// name may give as a base letter and a combining accent.
struct Composition {
    char32_t base, accent;
    std::uint8_t byte;
};
constexpr char32_t kGrave = 0x300, kAcute = 0x301, kCircumflex = 0x302, kTilde = 0x303,
                   kDiaeresis = 0x308, kRing = 0x30A, kCedilla = 0x327;
// Every base is ASCII, which the test for a last byte below 0x80 in utf8ToGlyphs relies on.
constexpr std::array<Composition, 31> kCompositions = {{
    {'C', kCedilla, 0x80},    {'u', kDiaeresis, 0x81}, {'e', kAcute, 0x82},
    {'a', kCircumflex, 0x83}, {'a', kDiaeresis, 0x84}, {'a', kGrave, 0x85},
    {'a', kRing, 0x86},       {'c', kCedilla, 0x87},   {'e', kCircumflex, 0x88},
    {'e', kDiaeresis, 0x89},  {'e', kGrave, 0x8A},     {'i', kDiaeresis, 0x8B},
    {'i', kCircumflex, 0x8C}, {'i', kGrave, 0x8D},     {'A', kDiaeresis, 0x8E},
    {'A', kRing, 0x8F},       {'E', kAcute, 0x90},     {'o', kCircumflex, 0x93},
    {'o', kDiaeresis, 0x94},  {'o', kGrave, 0x95},     {'u', kCircumflex, 0x96},
    {'u', kGrave, 0x97},      {'y', kDiaeresis, 0x98}, {'O', kDiaeresis, 0x99},
    {'U', kDiaeresis, 0x9A},  {'a', kAcute, 0xA0},     {'i', kAcute, 0xA1},
    {'o', kAcute, 0xA2},      {'u', kAcute, 0xA3},     {'n', kTilde, 0xA4},
    {'N', kTilde, 0xA5},
}};

std::optional<std::uint8_t> composed(char32_t base, char32_t accent) {
    for (const Composition& c : kCompositions)
        if (c.base == base && c.accent == accent) return c.byte;
    return std::nullopt;
}

} // namespace

std::string glyphsToUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    char buf[4];
    for (std::uint8_t c : bytes) {
        // The table shows byte 0 as a blank, from which it could not be told apart on the way
        // back.
        const char32_t cp = c == 0 ? kNulSymbol : cp437ToUnicode(c);
        out.append(buf, static_cast<std::size_t>(appendUtf8(cp, buf)));
    }
    return out;
}

Cp437Text utf8ToGlyphs(std::string_view s) {
    Cp437Text out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto cp = nextCodePoint(s, i);
        // nextCodePoint has not moved i, so going on from here would loop forever. The bytes
        // converted so far stay in the result.
        if (!cp) {
            out.malformed = true;
            return out;
        }
        if (*cp == kNulSymbol) {
            out.bytes.push_back(0);
            continue;
        }
        // A combining accent joins the letter before it.
        if (*cp >= 0x300 && *cp <= 0x36F && !out.bytes.empty() && out.bytes.back() < 0x80) {
            // 'e' and then U+0301 turns the last byte 0x65 into 0x82 and adds none. A pair not in
            // the table falls through, and the accent is looked up by itself.
            if (const auto c = composed(out.bytes.back(), *cp)) {
                out.bytes.back() = *c;
                continue;
            }
        }
        const auto byte = unicodeToCp437(*cp);
        // A raw control code, a line feed too, counts as missing whatever the table says; low
        // bytes come from their glyphs, as 13 from U+266A.
        if (!byte || *cp < 0x20) {
            if (!out.missing) out.missing = *cp;
            if (std::find(out.allMissing.begin(), out.allMissing.end(), *cp) ==
                out.allMissing.end())
                out.allMissing.push_back(*cp);
            ++out.missingCount;
            continue;
        }
        out.bytes.push_back(*byte);
    }
    return out;
}

std::string utf8ToCp437Line(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = i;
        const auto cp = nextCodePoint(s, i);
        if (!cp) {
            out += '?';
            // Only one byte is skipped, so a sequence cut short after E2 82 gives two '?'.
            i = at + 1;
            continue;
        }
        const auto byte = *cp == kNulSymbol ? std::nullopt : unicodeToCp437(*cp);
        // The byte is tested, not the code point: U+266A has byte 13, which a terminal would take
        // as a carriage return.
        out += byte && *byte >= 0x20 && *byte != 0x7F ? static_cast<char>(*byte) : '?';
    }
    return out;
}

std::string describeCodePoint(char32_t cp) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
    std::string out = name;
    // Only a visible character is shown beside its number.
    if (cp > 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0) && !(cp >= 0x300 && cp <= 0x36F)) {
        char buf[4];
        out += ' ';
        out.append(buf, static_cast<std::size_t>(appendUtf8(cp, buf)));
    }
    return out;
}
