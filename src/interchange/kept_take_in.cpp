/*
 * Sorts a kept set for taking in by comparing each entry's base, its kept text and the file's text
 * now. Both public functions build their versions through fillVersions, so they form the same
 * units. compareKept settles the conflict of each unit before it sorts, because a conflict can
 * hold back an entry that stands earlier in the set.
 */
#include "interchange/kept_take_in.h"

#include "langfile/entry_units.h"

#include <algorithm>
#include <array>

namespace {

// With base "A" and kept text "B", a file that now has "C" is a conflict; "A" or "B" is not.
bool savedMeanwhile(const KeptEntry& k, const EntryTexts& now) {
    return now[k.entry].view() != k.text.view() && now[k.entry].view() != k.base.view();
}

// The texts the kept edits were made against and the texts they leave,
// beside the file's now: the versions whose letters decide the units.
struct KeptVersions {
    EntryTexts bases, texts;
    // Points into this same object, so a copied KeptVersions would still point at the first one's
    // texts.
    std::array<const EntryTexts*, 3> all;
};

void fillVersions(KeptVersions& v, const KeptSet& set, const EntryTexts& now) {
    v.bases = now;
    v.texts = now;
    for (const KeptEntry& k : set.entries) {
        v.bases[k.entry] = k.base;
        v.texts[k.entry] = k.text;
    }
    v.all = {&now, &v.bases, &v.texts};
}

} // namespace

EntrySet keptWithTheirUnits(const KeptSet& set, const EntryTexts& now, const EntrySet& named) {
    KeptVersions v;
    fillVersions(v, set, now);
    return withTheirUnits(named, v.all);
}

KeptAgainstFile compareKept(const KeptSet& set, const EntryTexts& now) {
    // Which entry of each entry's unit, if any, was saved meanwhile.
    std::array<int, kEntryCount + 1> conflictOfUnit{};
    KeptVersions v;
    fillVersions(v, set, now);
    for (const std::vector<int>& unit : entryUnits(v.all)) {
        int conflict = 0;
        for (const KeptEntry& k : set.entries)
            if (conflict == 0 && savedMeanwhile(k, now) &&
                std::find(unit.begin(), unit.end(), k.entry) != unit.end())
                conflict = k.entry;
        for (const int e : unit)
            conflictOfUnit[e] = conflict;
    }
    KeptAgainstFile out;
    for (const KeptEntry& k : set.entries) {
        // A conflict marks its own unit too, so it is tested first; a text already there is still
        // held back with its unit.
        if (savedMeanwhile(k, now))
            out.conflicts.push_back(k);
        else if (conflictOfUnit[k.entry] != 0)
            out.heldBack.push_back({k, conflictOfUnit[k.entry]});
        else if (now[k.entry].view() == k.text.view())
            out.already.push_back(k);
        else
            out.takeable.push_back(k);
    }
    return out;
}
