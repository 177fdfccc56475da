/*
 * Works on text as bytes: ASCII case, lines, escapes for what a terminal would act on, cutting to
 * a width, and UTF-8 both ways. withControlsEscaped and isValidUtf8 walk their text with
 * nextCodePoint, which moves the index only on success, so a caller that goes on after a failure
 * must step forward itself. appendUtf8 is the way back and does not check the code point.
 */
#include "base/text.h"

#include <algorithm>
#include <cstdio>

// Bytes from 0x80 up stay as they are, so UTF-8 sequences are not broken.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Also keeps b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// The views point into text, which must outlive them. "a\n\nb" gives "a", "" and "b"; an empty
// text gives no lines, and a '\r' stays in its line.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

namespace {

constexpr const char* kHexDigits = "0123456789ABCDEF";

// c is unsigned so that the shift gives an index of 0 to 15: 0x1B gives 1 and 11, written \x1B.
void appendByteEscape(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
}

// C1 controls and the bidirectional embeddings, overrides and isolates: a
// terminal acts on them, or they turn the text around them.
bool actsOnTheText(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

} // namespace

std::string withControlsEscaped(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        // A line feed is escaped too, so the result stays one line; only the tab passes.
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            appendByteEscape(out, c);
            ++i;
            continue;
        }
        const std::size_t at = i;
        const std::optional<char32_t> cp = nextCodePoint(line, i);
        if (!cp) { // not UTF-8: the byte, as a byte
            appendByteEscape(out, c);
            // Goes on at the very next byte, so in C3 41 the 'A' after the stray C3 is still read
            // as a letter.
            i = at + 1;
        } else if (actsOnTheText(*cp)) {
            // Room for six characters and the terminator: what actsOnTheText accepts has at most
            // four hex digits.
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04X", static_cast<unsigned>(*cp));
            out += u;
        } else {
            out.append(line.substr(at, i - at));
        }
    }
    return out;
}

std::string withControlsEscapedCp437(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        // No decoding here: bytes 0x80 to 0x9F would be C1 controls as code points but are letters
        // in this code page.
        if ((c < 0x20 && c != '\t') || c == 0x7F)
            appendByteEscape(out, c);
        else
            out += ch;
    }
    return out;
}

std::string fittedToColumns(std::string_view line, std::size_t columns) {
    std::string out(line);
    constexpr std::string_view kCut = "...";
    while (out.size() > columns) {
        // Each pass looks for the longest word anew, since the last cut may have made another one
        // the longest; of equals the first is taken.
        std::size_t longest = 0, at = 0;
        for (std::size_t i = 0; i < out.size();) {
            const std::size_t end = std::min(out.find(' ', i), out.size());
            if (end - i > longest) longest = end - i, at = i;
            i = end + 1;
        }
        const std::size_t over = out.size() - columns;
        // A word keeps a letter at each end around the cut.
        if (longest < kCut.size() + 2 + 1) {
            // With fewer than three columns only dots are left, two for a width of 2.
            out.resize(columns >= kCut.size() ? columns - kCut.size() : 0);
            return out + std::string(kCut.substr(0, std::min(columns, kCut.size())));
        }
        // "save verylongname.txt" is 21 long; for 16 columns, over is 5 and keep is 16 - 5 - 3 =
        // 8, giving "save very....txt". Where the word cannot take up the whole excess it shrinks
        // to five characters, too short to be cut again, so the loop ends.
        const std::size_t keep = longest > over + kCut.size() ? longest - over - kCut.size() : 2;
        const std::size_t head = (keep + 1) / 2, tail = keep - head;
        out = out.substr(0, at + head) + std::string(kCut) + out.substr(at + longest - tail);
    }
    return out;
}

// i must be below s.size(), as the lead byte is read unchecked. n counts the bytes after the lead:
// E2 82 AC has n = 2, and cp grows from 2 to 0x82 to 0x20AC.
std::optional<char32_t> nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    std::size_t n;
    char32_t cp;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        n = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 2, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 3, cp = lead & 0x07;
    } else {
        // A continuation byte, C0 or C1, which could only start overlong forms, or F5 and above,
        // which lie past U+10FFFF.
        return std::nullopt;
    }
    for (std::size_t k = 1; k <= n; ++k) {
        if (i + k >= s.size() || (b(i + k) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below 0x800.
    const char32_t lowest = n == 1 ? 0x80 : n == 2 ? 0x800 : 0x10000;
    if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += n + 1;
    return cp;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();)
        if (!nextCodePoint(bytes, i)) return false;
    return true;
}

// Writes from out[0] and adds no terminator, so out needs room for four bytes and the caller must
// use the returned length.
int appendUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

std::string utf8Of(char32_t cp) {
    char buf[4];
    return std::string(buf, static_cast<std::size_t>(appendUtf8(cp, buf)));
}
