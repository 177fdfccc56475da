#include "langfile/language_document.h"

Merge mergeTexts(const LanguageDocument& doc, const LanguageRecord* disk, const EntryTexts& here) {
    Merge m;
    if (disk != nullptr)
        m.record = *disk;
    else
        m.record = doc.loaded.kind == FileKind::Language ? doc.loaded.record : newRecord();
    for (int e = 1; e <= kEntryCount; ++e) {
        const EntryText now = disk != nullptr ? recordText(*disk, e) : doc.texts[e];
        if (here[e].view() == doc.texts[e].view()) {
            m.texts[e] = now;
        } else {
            if (now.view() != doc.texts[e].view() && now.view() != here[e].view())
                m.overwritten.push_back({e, now});
            m.texts[e] = here[e];
        }
        // Every field is written, so a damaged length byte comes out cut to
        // its field whichever side the text came from.
        writeField(m.record, e, m.texts[e]);
    }
    return m;
}
