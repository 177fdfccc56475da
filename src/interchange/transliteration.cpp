#include "interchange/transliteration.h"

#include "base/cp437.h"
#include "base/text.h"

#include <algorithm>
#include <iterator>

namespace {

struct Nearest {
    char32_t from;
    const char* to; // UTF-8, characters of code page 437 only
};

constexpr Nearest kTable[] = {
#include "interchange/transliteration_table.inc"
};
// The binary search in nearestFormOf needs ascending order, so an entry out of place stops the
// build here.
static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Nearest& a, const Nearest& b) { return a.from < b.from; }));

// A letter as a base letter and a combining mark, composed.
struct Composition {
    char32_t base, mark, letter;
};

constexpr Composition kCompositions[] = {
#include "interchange/transliteration_compositions.inc"
};
static_assert(std::is_sorted(std::begin(kCompositions), std::end(kCompositions),
                             [](const Composition& a, const Composition& b) {
                                 return a.base != b.base ? a.base < b.base : a.mark < b.mark;
                             }));

// The letter that base and mark compose, or 0.
char32_t composed(char32_t base, char32_t mark) {
    const auto* it = std::lower_bound(
        std::begin(kCompositions), std::end(kCompositions), Composition{base, mark, 0},
        [](const Composition& a, const Composition& b) {
            return a.base != b.base ? a.base < b.base : a.mark < b.mark;
        });
    return it != std::end(kCompositions) && it->base == base && it->mark == mark ? it->letter : 0;
}

} // namespace

const char* nearestFormOf(char32_t cp) {
    const auto* it = std::lower_bound(std::begin(kTable), std::end(kTable), cp,
                                      [](const Nearest& n, char32_t c) { return n.from < c; });
    return it != std::end(kTable) && it->from == cp ? it->to : nullptr;
}

namespace {

// The character at i, with the combining marks after it that compose a
// letter with it (s and a combining acute are ś); i moves past them.
// joined: whether any did.
char32_t nextLetter(std::string_view utf8, std::size_t& i, bool& joined) {
    char32_t cp = *nextCodePoint(utf8, i);
    joined = false;
    for (std::size_t next = i; next < utf8.size();) {
        const char32_t letter = composed(cp, *nextCodePoint(utf8, next));
        if (letter == 0) break;
        cp = letter;
        i = next;
        joined = true;
    }
    return cp;
}

} // namespace

std::string composedLetters(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return std::string(utf8);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        bool joined = false;
        const char32_t cp = nextLetter(utf8, i, joined);
        if (joined)
            out += utf8Of(cp);
        else
            out.append(utf8.substr(start, i - start));
    }
    return out;
}

Transliteration transliterated(std::string_view utf8) {
    Transliteration out;
    if (!isValidUtf8(utf8)) {
        out.text = utf8;
        return out;
    }
    // Decomposed text (a macOS file, some input methods) is composed first.
    const std::string letters = composedLetters(utf8);
    for (std::size_t i = 0; i < letters.size();) {
        const std::size_t start = i;
        const char32_t cp = *nextCodePoint(letters, i);
        const char* to = nearestFormOf(cp);
        if (to == nullptr) {
            out.text.append(letters.substr(start, i - start));
            continue;
        }
        out.text += to;
        if (std::find(out.chars.begin(), out.chars.end(), cp) == out.chars.end())
            out.chars.push_back(cp);
    }
    return out;
}

std::string transliterationsSaid(const std::vector<char32_t>& chars) {
    std::string s;
    for (const char32_t cp : chars) {
        if (!s.empty()) s += ", ";
        // The character must be in the table, as those from transliterated are: a null from
        // nearestFormOf cannot be appended.
        s += utf8Of(cp) + "\xE2\x86\x92" + nearestFormOf(cp);
    }
    return s;
}
