// A translator's PO file brought up to date with the texts it translates
// (the built-in English, or another language file's), keeping the work:
// every translation stays, an entry whose source text changed turns fuzzy
// with the text it had, comments and limits come from the source as it is.
#pragma once

#include "interchange/po_reader.h"
#include "langfile/catalogue.h"

#include <optional>
#include <string>
#include <vector>

struct UpdateRequest {
    std::string path;                  // the PO file, rewritten in place
    std::optional<std::string> source; // the msgids' language file, not English
};

struct UpdateOutcome {
    bool ok = false;
    std::string problem;                // "NAME: why", where not a problem of the PO file
    std::optional<PoProblem> poProblem; // the PO file's first problem, which stopped it
    std::vector<std::string> warnings;
    int madeFuzzy = 0, added = 0, kept = 0;
    int obsolete = 0;      // messages of no entry, kept as obsolete
    std::string converted; // the charset the file was in, where not UTF-8
};

UpdateOutcome updatePoFile(const UpdateRequest& request);

// The update itself, on a PO file's contents read without problems: the
// new text, and what changed.
struct UpdatedPo {
    std::optional<PoProblem> problem; // a file whose texts cannot be written as UTF-8: where
    std::string text;
    int madeFuzzy = 0, added = 0, kept = 0, obsolete = 0;
    std::string converted;
};
UpdatedPo updatePo(const PoContents& theirs, const EntryTexts& source, bool sourceIsEnglish);
