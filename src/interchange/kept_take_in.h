// Taking kept edits in, in the editor or by --import: a three-way
// comparison that never writes over a text someone saved since its base.
#pragma once

#include "interchange/kept_po.h"
#include "langfile/entry_units.h"

#include <vector>

// A kept set against the file's texts now: what can be taken in (the text
// there is still the base), what is there already, and the conflicts (saved
// by someone else since the base). Entries travel with their unit, the one
// grouping the git merge and --entries use (a text with its hot keys, a
// prompt with its answer keys, bound where their letters change between the
// base, the kept text and the file): where one entry of a unit is a
// conflict, the unit's other kept entries are held back with it.
struct KeptHeldBack {
    KeptEntry kept;
    int conflict = 0; // the entry of its unit that was saved meanwhile
};
struct KeptAgainstFile {
    std::vector<KeptEntry> takeable, already, conflicts;
    std::vector<KeptHeldBack> heldBack;
};
KeptAgainstFile compareKept(const KeptSet& set, const EntryTexts& now);

// The entries named, each with the rest of its unit as compareKept forms it.
EntrySet keptWithTheirUnits(const KeptSet& set, const EntryTexts& now, const EntrySet& named);
