/*
 * Sorts the entries into groups that must stay together and widens a set of entries to whole
 * groups. entryUnits joins hot keys to the texts hotKeyOwner names, then the prompts and the no
 * key to the yes key; withTheirUnits takes a group whole if one member is named.
 */
#include "langfile/entry_units.h"

#include "langfile/checks.h"

#include <algorithm>

std::vector<std::vector<int>> entryUnits() {
    std::vector<std::vector<int>> units;
    std::array<int, kEntryCount + 1> unitOf{};
    unitOf.fill(-1);
    // Does nothing for two entries already in different units; the calls below never bring such a
    // pair.
    const auto join = [&](int a, int b) {
        if (unitOf[a] < 0 && unitOf[b] < 0) {
            unitOf[a] = unitOf[b] = static_cast<int>(units.size());
            units.push_back({a, b});
        } else if (unitOf[a] < 0) {
            unitOf[a] = unitOf[b];
            units[static_cast<std::size_t>(unitOf[b])].push_back(a);
        } else if (unitOf[b] < 0) {
            unitOf[b] = unitOf[a];
            units[static_cast<std::size_t>(unitOf[a])].push_back(b);
        }
    };
    for (int e = 1; e <= kEntryCount; ++e)
        if (const KeyOwner owner = hotKeyOwner(e); owner.textEntry != 0) join(owner.textEntry, e);
    for (int e : {35, 36, 51, 52, kNoKeyEntry})
        join(kYesKeyEntry, e);
    for (int e = 1; e <= kEntryCount; ++e)
        if (unitOf[e] < 0) units.push_back({e});
    // Joining leaves the yes key first: 49, 35, 36, 51, 52, 50.
    for (std::vector<int>& u : units)
        std::sort(u.begin(), u.end());
    return units;
}

EntrySet withTheirUnits(const EntrySet& set) {
    EntrySet out{};
    for (const std::vector<int>& unit : entryUnits()) {
        const bool named = std::any_of(unit.begin(), unit.end(), [&](int e) { return set[e]; });
        for (int e : unit)
            out[e] = named;
    }
    return out;
}
