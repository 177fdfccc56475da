// Three language records merged as a version control system merges files:
// a text with the hot keys of its brackets (and the yes/no prompts with
// their keys) as one unit where a side changed their letters, every other
// text entry by entry, the bytes behind
// a text with the side its text came from, every other byte byte by byte,
// against what both sides started from; and no merge may bring a mistake
// that neither side had.
#pragma once

#include "langfile/language_record.h"

#include <string>
#include <vector>

struct MergeConflict {
    // Texts both sides changed differently: the entries of one unit that
    // differ (one or more), with the three sides' texts, entry by entry.
    std::vector<int> entries;
    std::vector<EntryText> ours, theirs, base;
    // A byte outside the texts (entries empty): its place and the three values.
    int offset = 0;
    std::uint8_t ourByte = 0, theirByte = 0, baseByte = 0;
    // A mistake of the merged texts that neither side had (entries empty,
    // offset 0): as --check words it, with its entry.
    int findingEntry = 0;
    std::string finding;
};

struct ThreeWayMerge {
    LanguageRecord record{};              // ours, with what only theirs changed
    std::vector<MergeConflict> conflicts; // where ours stays though theirs differs
};

ThreeWayMerge mergeRecords(const LanguageRecord& base, const LanguageRecord& ours,
                           const LanguageRecord& theirs);
