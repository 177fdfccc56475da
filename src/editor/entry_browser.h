// The editor's main loop: the 61 entries as a list of 18 rows under a
// highlight bar, editing the entry under the bar, and leaving through the
// save dialog.
#pragma once

#include "langfile/catalogue.h"

#include <string>

// Where set: the first misspelt word of an entry's text, as row 25 shows
// it (code page 437), or nothing.
extern std::string (*spellingNote)(int entry, const EntryText& text);

// Where set: run once the browser has drawn the list at its start; it may
// ask on row 25, change current texts (the list is drawn again after) and
// leave a note there.
extern void (*openingOffer)();

#include "base/counted_string.h"
#include "langfile/catalogue.h"

#include <cstdint>

void browseEntries();

template <std::size_t N> CountedString<N> upcaseText(const CountedString<N>& text) {
    CountedString<N> out = text;
    for (std::size_t i = 0; i < out.length; ++i)
        out.chars[i] = upcaseChar(out.chars[i]);
    return out;
}
