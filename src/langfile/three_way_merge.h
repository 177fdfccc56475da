// Three language records merged as a version control system merges files:
// the texts entry by entry, every other byte byte by byte, against what
// both sides started from.
#pragma once

#include "langfile/language_record.h"

#include <vector>

struct MergeConflict {
    int entry = 0;                // the entry both sides changed, or 0 for a byte
    int offset = 0;               // entry 0: the byte's place in the record
    EntryText ours, theirs, base; // entry: the three texts
    std::uint8_t ourByte = 0, theirByte = 0, baseByte = 0;
};

struct ThreeWayMerge {
    LanguageRecord record{};              // ours, with what only theirs changed
    std::vector<MergeConflict> conflicts; // where ours stays though theirs differs
};

ThreeWayMerge mergeRecords(const LanguageRecord& base, const LanguageRecord& ours,
                           const LanguageRecord& theirs);
