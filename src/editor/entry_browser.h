// The editor's main loop: the 61 entries as a list of 18 rows under a
// highlight bar, editing the entry under the bar, and leaving through the
// save dialog.
#pragma once

#include "base/counted_string.h"
#include "editor/session.h"
#include "langfile/catalogue.h"

#include <cstdint>

void browseEntries(Session& session);

template <std::size_t N> CountedString<N> upcaseText(const CountedString<N>& text) {
    CountedString<N> out = text;
    for (std::size_t i = 0; i < out.length; ++i)
        out.chars[i] = upcaseChar(out.chars[i]);
    return out;
}
