#include "langfile/three_way_merge.h"

#include "langfile/checks.h"
#include "langfile/entry_units.h"

#include <algorithm>

namespace {

bool sameTexts(const LanguageRecord& a, const LanguageRecord& b, const std::vector<int>& unit) {
    return std::all_of(unit.begin(), unit.end(),
                       [&](int e) { return recordText(a, e).view() == recordText(b, e).view(); });
}

} // namespace

ThreeWayMerge mergeRecords(const LanguageRecord& base, const LanguageRecord& ours,
                           const LanguageRecord& theirs) {
    ThreeWayMerge m;
    m.record = ours;
    std::array<bool, kRecordSize> isText{}; // the length bytes and characters of the texts
    // Units by the letters either side changed: a wording changed on each
    // side of a yes/no prompt merges as any two entries do.
    const EntryTexts texts[] = {recordTexts(base), recordTexts(ours), recordTexts(theirs)};
    const EntryTexts* const versions[] = {&texts[0], &texts[1], &texts[2]};
    for (const std::vector<int>& unit : entryUnits(versions)) {
        const bool oursChanged = !sameTexts(ours, base, unit);
        const bool theirsChanged = !sameTexts(theirs, base, unit);
        const LanguageRecord& from = !oursChanged && theirsChanged ? theirs : ours;
        if (oursChanged && theirsChanged && !sameTexts(ours, theirs, unit)) {
            MergeConflict c;
            for (int e : unit) {
                const EntryText b = recordText(base, e), o = recordText(ours, e),
                                t = recordText(theirs, e);
                if (o.view() == b.view() && t.view() == b.view()) continue;
                c.entries.push_back(e);
                c.ours.push_back(o);
                c.theirs.push_back(t);
                c.base.push_back(b);
            }
            m.conflicts.push_back(c);
        }
        // The bytes behind a text go with it: a text taken from one side
        // with the other side's slack would mix two texts' leftovers. Where
        // neither side changed the unit, its slack merges byte by byte.
        const bool oneSideWins = oursChanged || theirsChanged;
        for (int e : unit) {
            const FieldPlace f = kFieldPlace[e];
            if (oneSideWins)
                std::copy_n(from.begin() + f.offset, f.width, m.record.begin() + f.offset);
            const EntryText merged = recordText(from, e);
            writeField(m.record, e, merged);
            const int taken = oneSideWins || f.width == 1 ? f.width : 1 + merged.length;
            for (int i = 0; i < taken; ++i)
                isText[f.offset + i] = true;
        }
    }
    // Every other byte: the signature, the bytes behind the texts neither
    // side changed, the tail.
    for (int p = 0; p < kRecordSize; ++p) {
        if (isText[p]) continue;
        const std::uint8_t b = base[p], o = ours[p], t = theirs[p];
        if (o == b && t != b) {
            m.record[p] = t;
        } else if (o != t && t != b) {
            MergeConflict c;
            c.offset = p;
            c.ourByte = o;
            c.theirByte = t;
            c.baseByte = b;
            m.conflicts.push_back(c);
        }
    }
    // Each side sound, the two together not (the same key twice in a menu):
    // git must stop there too.
    const std::vector<Finding> had[] = {checkTexts(recordTexts(ours)),
                                        checkTexts(recordTexts(theirs))};
    for (const Finding& f : checkTexts(recordTexts(m.record))) {
        const bool old = std::any_of(std::begin(had), std::end(had), [&](const auto& side) {
            return std::any_of(side.begin(), side.end(),
                               [&](const Finding& h) { return sameMistake(h, f); });
        });
        if (old) continue;
        MergeConflict c;
        c.findingEntry = f.entry;
        c.finding = f.message;
        m.conflicts.push_back(c);
    }
    return m;
}
