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
static_assert(std::is_sorted(std::begin(kTable), std::end(kTable),
                             [](const Nearest& a, const Nearest& b) { return a.from < b.from; }));

} // namespace

const char* nearestFormOf(char32_t cp) {
    const auto* it = std::lower_bound(std::begin(kTable), std::end(kTable), cp,
                                      [](const Nearest& n, char32_t c) { return n.from < c; });
    return it != std::end(kTable) && it->from == cp ? it->to : nullptr;
}

namespace {

std::string utf8Of(char32_t cp) {
    char buf[4];
    return std::string(buf, static_cast<std::size_t>(appendUtf8(cp, buf)));
}

} // namespace

Transliteration transliterated(std::string_view utf8) {
    Transliteration out;
    if (!isValidUtf8(utf8)) {
        out.text = utf8;
        return out;
    }
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const char32_t cp = *nextCodePoint(utf8, i);
        const char* to = nearestFormOf(cp);
        if (to == nullptr) {
            out.text.append(utf8.substr(start, i - start));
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
        s += utf8Of(cp) + "\xE2\x86\x92" + nearestFormOf(cp);
    }
    return s;
}
