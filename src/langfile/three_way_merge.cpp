#include "langfile/three_way_merge.h"

ThreeWayMerge mergeRecords(const LanguageRecord& base, const LanguageRecord& ours,
                           const LanguageRecord& theirs) {
    ThreeWayMerge m;
    m.record = ours;
    std::array<bool, kRecordSize> isText{}; // the length bytes and characters of the texts
    for (int e = 1; e <= kEntryCount; ++e) {
        const EntryText b = recordText(base, e), o = recordText(ours, e), t = recordText(theirs, e);
        EntryText merged = o;
        if (o.view() == b.view() && t.view() != b.view())
            merged = t;
        else if (o.view() != t.view() && t.view() != b.view())
            m.conflicts.push_back({e, 0, o, t, b, 0, 0, 0});
        writeField(m.record, e, merged);
        const FieldPlace f = kFieldPlace[e];
        const int used = f.width == 1 ? 1 : 1 + merged.length;
        for (int i = 0; i < used; ++i)
            isText[f.offset + i] = true;
    }
    // Every other byte: the signature, the bytes behind each text, the tail.
    for (int p = 0; p < kRecordSize; ++p) {
        if (isText[p]) continue;
        const std::uint8_t b = base[p], o = ours[p], t = theirs[p];
        if (o == b && t != b)
            m.record[p] = t;
        else if (o != t && t != b)
            m.conflicts.push_back({0, p, {}, {}, {}, o, t, b});
    }
    return m;
}
