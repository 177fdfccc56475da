// Code page 437: the glyph of every byte, and the byte of every glyph.
#pragma once

#include <cstdint>
#include <optional>

// The Unicode code point shown for a byte of the text memory. Byte 0 shows as
// a blank; bytes 1 to 31 and 127 show their PC glyphs, never a control code.
char32_t cp437ToUnicode(std::uint8_t byte);

// The code-page-437 byte whose glyph is the code point, if there is one.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint);
