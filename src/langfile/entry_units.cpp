/*
 * Works out which entries have to be taken together when texts from several versions are mixed, so
 * that a key is not parted from the letter it stands for. entryGroups gives the fixed ties,
 * lettersOf what each version shows of them, and entryUnits keeps together only the entries of a
 * group whose letters differ between versions. withTheirUnits widens a choice of entries to whole
 * units.
 */
#include "langfile/entry_units.h"

#include "langfile/checks.h"

#include <algorithm>
#include <string>

namespace {

// The groups of entries that belong together, whole: a text with the keys
// of its brackets, the yes/no prompts with the answer keys.
std::vector<std::vector<int>> entryGroups() {
    std::vector<std::vector<int>> groups;
    std::array<int, kEntryCount + 1> groupOf{};
    groupOf.fill(-1);
    // Two entries already in different groups would stay apart; the calls below never bring such a
    // pair.
    const auto join = [&](int a, int b) {
        if (groupOf[a] < 0 && groupOf[b] < 0) {
            groupOf[a] = groupOf[b] = static_cast<int>(groups.size());
            groups.push_back({a, b});
        } else if (groupOf[a] < 0) {
            groupOf[a] = groupOf[b];
            groups[static_cast<std::size_t>(groupOf[b])].push_back(a);
        } else if (groupOf[b] < 0) {
            groupOf[b] = groupOf[a];
            groups[static_cast<std::size_t>(groupOf[a])].push_back(b);
        }
    };
    for (int e = 1; e <= kEntryCount; ++e)
        if (const KeyOwner owner = hotKeyOwner(e); owner.textEntry != 0) join(owner.textEntry, e);
    for (int e : {35, 36, 51, 52, kNoKeyEntry})
        join(kYesKeyEntry, e);
    for (int e = 1; e <= kEntryCount; ++e)
        if (groupOf[e] < 0) groups.push_back({e});
    return groups;
}

// What binds an entry to its group: a hot key's key; a text's bracketed
// letters that keys stand for, and the answer letters it shows. A missing
// letter counts as a letter of its own.
std::string lettersOf(const EntryTexts& texts, int e) {
    const auto t = texts[e].text();
    if (kMaxLength[e] == 1) return std::string(t.begin(), t.end());
    std::string letters;
    for (int k = 1; k <= kEntryCount; ++k) {
        const KeyOwner owner = hotKeyOwner(k);
        if (owner.textEntry != e) continue;
        const auto letter = bracketedLetter(t, owner.bracket);
        // The "=" keeps a bracketed "-" apart from a missing letter: "[S]earch, [Q]uit" gives
        // "=S=Q", and without its second bracket "=S-".
        letters += letter ? std::string{'=', static_cast<char>(*letter)} : std::string("-");
    }
    if (showsTheAnswerKeys(e)) {
        const auto answers = answerLetters(t);
        letters += answers ? std::string{'=', static_cast<char>((*answers)[0]),
                                         static_cast<char>((*answers)[1])}
                           : std::string("-");
    }
    return letters;
}

bool lettersDiffer(TextVersions versions, int e) {
    // Versions must not hold null. With none, front() is never reached.
    return std::any_of(versions.begin(), versions.end(), [&](const EntryTexts* v) {
        return lettersOf(*v, e) != lettersOf(*versions.front(), e);
    });
}

} // namespace

std::vector<std::vector<int>> entryUnits(TextVersions versions) {
    std::vector<std::vector<int>> units;
    for (std::vector<int>& group : entryGroups()) {
        std::sort(group.begin(), group.end());
        // Without versions to compare, groups stay whole.
        if (versions.empty() || group.size() == 1) {
            units.push_back(group);
            continue;
        }
        std::vector<int> bound;
        // If one version has "[F]ind, [Q]uit" with key F for "[S]earch, [Q]uit" with key S,
        // entries 3 and 4 are bound and 5 stands alone.
        for (int e : group)
            if (lettersDiffer(versions, e))
                bound.push_back(e);
            else
                units.push_back({e});
        if (!bound.empty()) units.push_back(bound);
    }
    std::sort(units.begin(), units.end());
    return units;
}

EntrySet withTheirUnits(const EntrySet& set, TextVersions versions) {
    EntrySet out{};
    for (const std::vector<int>& unit : entryUnits(versions)) {
        // One named entry brings in its whole unit. Units do not overlap, so no entry is set
        // twice.
        const bool named = std::any_of(unit.begin(), unit.end(), [&](int e) { return set[e]; });
        for (int e : unit)
            out[e] = named;
    }
    return out;
}
