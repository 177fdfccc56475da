// Small text helpers every layer uses: ASCII case, and the lines of a text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

inline char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool equalIgnoringAsciiCase(std::string_view a, std::string_view b);

// The lines of a text, without their line ends; a last line without one
// counts too.
std::vector<std::string_view> linesOf(std::string_view text);

// A message line that quotes bytes from outside (a drop file, a file name,
// a PO line, a link's text) as plain text: every control character (C0,
// DEL, C1) and every bidirectional control (U+202A..U+202E,
// U+2066..U+2069) written as an escape (\x1B, \u009B, \u202E), and a byte
// that is not UTF-8 as \xHH, so that nothing in them acts on the terminal
// or turns the text around.
std::string withControlsEscaped(std::string_view line);
// The same for a line in code page 437, whose bytes 0x80..0xFF are letters.
std::string withControlsEscapedCp437(std::string_view line);

// A line cut to at most columns (a byte a column, as code page 437 has
// it): the longest word, which in a message is a name (a file's, a
// user's), loses its middle to "..." until the line fits; where no word is
// long enough, the line's end goes.
std::string fittedToColumns(std::string_view line, std::size_t columns);

// Decodes the UTF-8 sequence at s[i] and steps i past it; nullopt when it
// is not well formed (overlong, a surrogate, past U+10FFFF, cut short).
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i);

// Whether bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point; returns the number of bytes.
int appendUtf8(char32_t codePoint, char* out);
// The UTF-8 form of a code point as a string.
std::string utf8Of(char32_t codePoint);
