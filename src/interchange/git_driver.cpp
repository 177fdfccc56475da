#include "interchange/git_driver.h"

#include "interchange/record_text.h"
#include "langfile/language_document.h"

#include <cerrno>
#include <cstring>

namespace {

// The record of the file at path, or why it has none.
bool readRecordAt(const std::string& path, bool emptyIsDefaults, LanguageRecord& record,
                  std::string& why, std::string* note = nullptr) {
    FilePlace place;
    std::string refused;
    if (openPlace(path, place, Intent::Read, &refused) != 0) {
        why = path + ": " + (refused.empty() ? std::strerror(errno) : refused);
        return false;
    }
    const FileInspection f = loadFileAt(place);
    if (note != nullptr) *note = f.note;
    const bool empty = f.kind == FileKind::Missing || (f.kind == FileKind::TooShort && f.size == 0);
    if (emptyIsDefaults && empty) {
        record = newRecord();
        for (int e = 1; e <= kEntryCount; ++e) {
            EntryText t;
            t.assign(defaultTextOf(e));
            writeField(record, e, t);
        }
        return true;
    }
    if (f.kind == FileKind::Language) {
        record = f.record;
        return true;
    }
    const std::string reason = whyNoTexts(f);
    why = path + ": " + (reason.empty() ? std::strerror(ENOENT) : reason);
    return false;
}

} // namespace

TextOutcome languageFileAsText(const std::string& path) {
    TextOutcome out;
    LanguageRecord record{};
    if (!readRecordAt(path, false, record, out.problem, &out.note)) return out;
    out.text = recordAsText(record);
    out.ok = true;
    return out;
}

namespace {

// The merge is made again from what ours holds at the moment of writing,
// in case another writer changed it since it was read.
struct MergeAgainst {
    const LanguageRecord& base;
    const LanguageRecord& theirs;
    std::vector<MergeConflict> conflicts;
};

LanguageRecord composeMerge(void* self, const LanguageRecord& ours) {
    MergeAgainst& m = *static_cast<MergeAgainst*>(self);
    ThreeWayMerge merged = mergeRecords(m.base, ours, m.theirs);
    m.conflicts = std::move(merged.conflicts);
    return merged.record;
}

} // namespace

MergeOutcome mergeLanguageFiles(const std::string& base, const std::string& ours,
                                const std::string& theirs) {
    MergeOutcome out;
    LanguageRecord b{}, o{}, t{};
    if (!readRecordAt(base, true, b, out.problem) || !readRecordAt(ours, false, o, out.problem) ||
        !readRecordAt(theirs, false, t, out.problem))
        return out;
    const ThreeWayMerge m = mergeRecords(b, o, t);
    out.conflicts = m.conflicts;
    if (m.record == o) { // nothing of theirs to take: ours stays untouched
        out.ok = true;
        return out;
    }
    // Written as every writer of language files writes: under the lock, into
    // the file read and no other.
    LanguageDocument doc;
    if (!openLanguageDocumentAt(ours, doc)) {
        out.problem = ours + ": " + std::strerror(errno);
        return out;
    }
    MergeAgainst again{b, t, {}};
    out.save = saveLanguageRecord(doc, {&again, composeMerge}, {});
    if (!out.save->saved) return out;
    out.conflicts = std::move(again.conflicts);
    out.ok = true;
    return out;
}
