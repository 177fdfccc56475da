/*
 * Looks a language up in a fixed table of alphabets and returns those of its letters that
 * unicodeToCp437 cannot map.
 */
#include "interchange/language_letters.h"

#include "base/cp437.h"
#include "base/text.h"

#include <algorithm>
#include <iterator>

namespace {

struct Alphabet {
    std::string_view code;    // ISO 639-1
    std::string_view letters; // UTF-8, beyond a to z, small then capital
};

// From each language's own alphabet; sorted by code.
constexpr Alphabet kAlphabets[] = {
    {"ca", "àçèéíïòóúüÀÇÈÉÍÏÒÓÚÜ"},
    {"cs", "áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ"},
    {"cy", "âêîôûŵŷÂÊÎÔÛŴŶ"},
    {"da", "æøåÆØÅ"},
    {"de", "äöüßÄÖÜ"},
    {"eo", "ĉĝĥĵŝŭĈĜĤĴŜŬ"},
    {"es", "áéíñóúüÁÉÍÑÓÚÜ"},
    {"et", "äöõüšžÄÖÕÜŠŽ"},
    {"fi", "äöåšžÄÖÅŠŽ"},
    {"fr", "àâæçéèêëîïôœùûüÿÀÂÆÇÉÈÊËÎÏÔŒÙÛÜŸ"},
    {"ga", "áéíóúÁÉÍÓÚ"},
    {"hr", "čćđšžČĆĐŠŽ"},
    {"hu", "áéíóöőúüűÁÉÍÓÖŐÚÜŰ"},
    {"is", "áðéíóúýþæöÁÐÉÍÓÚÝÞÆÖ"},
    {"it", "àèéìíòóùúÀÈÉÌÍÒÓÙÚ"},
    {"lt", "ąčęėįšųūžĄČĘĖĮŠŲŪŽ"},
    {"lv", "āčēģīķļņšūžĀČĒĢĪĶĻŅŠŪŽ"},
    {"mt", "ċġħżĊĠĦŻ"},
    {"nb", "æøåÆØÅ"},
    {"nl", "éëïóöüÉËÏÓÖÜ"},
    {"nn", "æøåÆØÅ"},
    {"no", "æøåÆØÅ"},
    {"pl", "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"},
    {"pt", "áâãàçéêíóôõúÁÂÃÀÇÉÊÍÓÔÕÚ"},
    {"ro", "ăâîșțĂÂÎȘȚ"},
    {"sk", "áäčďéíĺľňóôŕšťúýžÁÄČĎÉÍĹĽŇÓÔŔŠŤÚÝŽ"},
    {"sl", "čšžČŠŽ"},
    {"sq", "çëÇË"},
    {"sv", "åäöÅÄÖ"},
    {"tr", "çğıİöşüÇĞÖŞÜ"},
};
// The lookup below is linear and does not rest on this order; two equal codes would pass here, and
// the first would be used.
static_assert(std::is_sorted(std::begin(kAlphabets), std::end(kAlphabets),
                             [](const Alphabet& a, const Alphabet& b) { return a.code < b.code; }));

} // namespace

std::vector<char32_t> lettersCp437Lacks(std::string_view code) {
    // The code ends at the first separator, so "pl_PL.UTF-8" gives "pl"; without one it stays
    // whole. The match is exact, so "PL" finds nothing.
    const std::string_view language = code.substr(0, code.find_first_of("_@.-"));
    const auto* it = std::find_if(std::begin(kAlphabets), std::end(kAlphabets),
                                  [&](const Alphabet& a) { return a.code == language; });
    std::vector<char32_t> out;
    if (it == std::end(kAlphabets)) return out;
    for (std::size_t i = 0; i < it->letters.size();) {
        // nextCodePoint moves i on, and its result is used unchecked, which relies on the table
        // being well-formed UTF-8.
        const char32_t cp = *nextCodePoint(it->letters, i);
        // For "pl", ó is left out because the code page has it, while Ó is returned; "de" gives an
        // empty list.
        if (!unicodeToCp437(cp)) out.push_back(cp);
    }
    return out;
}
