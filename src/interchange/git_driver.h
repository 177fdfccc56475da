// What git asks of a language file: its text for diffs (textconv), and a
// three-way merge of two versions against their base (a merge driver).
#pragma once

#include "langfile/three_way_merge.h"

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
    std::string problem; // not ok: "FILE: why"
    std::vector<MergeConflict> conflicts;
    std::vector<std::string> warnings; // written, but something to say (not flushed)
};

// A base that is empty or missing (an add on both sides) is the built-in
// defaults. The result replaces ours crash-safely.
MergeOutcome mergeLanguageFiles(const std::string& base, const std::string& ours,
                                const std::string& theirs);
