// Taking kept edits in, in the editor or by --import: a three-way
// comparison that never writes over a text someone saved since its base.
#pragma once

#include "interchange/kept_po.h"

#include <vector>

// A kept set against the file's texts now: what can be taken in (the text
// there is still the base), what is there already, and the conflicts (saved
// by someone else since the base).
struct KeptAgainstFile {
    std::vector<KeptEntry> takeable, already, conflicts;
};
KeptAgainstFile compareKept(const KeptSet& set, const EntryTexts& now);
