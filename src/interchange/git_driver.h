// What git asks of a language file: its text for diffs (textconv), and a
// three-way merge of two versions against their base (a merge driver).
#pragma once

#include "langfile/language_document.h"
#include "langfile/three_way_merge.h"

#include <optional>
#include <string>
#include <vector>

struct TextOutcome {
    bool ok = false;
    std::string problem; // "FILE: why"
    std::string text;
    std::string note; // ok, but something to say (a save of it was cut short)
};

TextOutcome languageFileAsText(const std::string& path);

struct MergeOutcome {
    bool ok = false;     // merged and written over ours (conflicts or not)
    std::string problem; // not ok, unless the save said why: "FILE: why"
    std::vector<MergeConflict> conflicts;
    // The save over ours, where one was made: not ok, why it wrote nothing;
    // ok, what it says beside.
    std::optional<SaveResult> save;
};

// A base that is empty or missing (an add on both sides) is the built-in
// defaults. The result replaces ours crash-safely.
MergeOutcome mergeLanguageFiles(const std::string& base, const std::string& ours,
                                const std::string& theirs);
