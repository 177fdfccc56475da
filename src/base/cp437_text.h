// Texts of the language file as Unicode for PO files and messages, and
// back: every byte through the code-page-437 glyph table, so that each byte
// value survives a round trip and no control character leaves the program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Byte 0 has no glyph of its own in the code page; it is shown as the
// symbol for NUL.
constexpr char32_t kNulSymbol = 0x2400;

// UTF-8 for code-page-437 bytes: 1..31 and 127 as their glyphs, 255 as
// U+00A0, 0 as U+2400.
std::string glyphsToUtf8(std::span<const std::uint8_t> bytes);
inline std::string glyphsToUtf8(std::string_view bytes) {
    return glyphsToUtf8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The code-page-437 bytes of a UTF-8 text; a letter followed by a combining
// accent counts as the composed letter where the code page has one.
struct Cp437Text {
    std::vector<std::uint8_t> bytes;
    std::optional<char32_t> missing;  // the first code point the code page lacks
    std::vector<char32_t> allMissing; // every one it lacks, once each, in order
    std::size_t missingCount = 0;     // how often they occur
    bool malformed = false;           // not UTF-8
};
Cp437Text utf8ToGlyphs(std::string_view utf8);

// A UTF-8 line for a terminal that speaks code page 437: each character as
// its byte, '?' for one the code page lacks and for control characters.
std::string utf8ToCp437Line(std::string_view utf8);

// "U+20AC €": how a character is named in a message.
std::string describeCodePoint(char32_t cp);
