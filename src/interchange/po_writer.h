// A language file as a PO file: one message per entry, in entry order, the
// context naming the entry, comments saying what the entry is and how long
// it may be. Deterministic: the same texts give the same bytes.
#pragma once

#include "langfile/catalogue.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PoExport {
    std::string fileName;     // the language file, for the header
    std::string language;     // the Language header; "und" when not known
    std::string revisionDate; // "YYYY-MM-DD HH:MM+0000", or empty for a new file
    EntryTexts source{};      // the msgids: English, or another language's texts
    bool sourceIsEnglish = true;
    EntryTexts translation{}; // the msgstrs
    bool translated = true;   // false: every msgstr empty, a template
    bool isTemplate = false;  // a POT file: of no language file, its header's placeholders
    // An update of a translator's file: the header as theirs was (its
    // "Field: value" lines), their translations kept as they are (UTF-8,
    // those equal to the msgid included), entries whose msgid changed
    // fuzzy with the msgid they had.
    std::string keptHeader;
    // Their comments above the header (lines each ending in a newline),
    // written instead of ours where there are any, and its fuzzy mark.
    std::string keptHeaderComments;
    bool keptHeaderFuzzy = false;
    std::array<std::optional<std::string>, kEntryCount + 1> keptTranslation{};
    std::array<bool, kEntryCount + 1> fuzzy{};
    std::array<std::string, kEntryCount + 1> previousMsgid{};
    std::array<std::optional<std::string>, kEntryCount + 1> previousContext{};
    // What else the translator's file had with each entry, carried through:
    // their comments (lines each ending in a newline) and flags not ours.
    std::array<std::string, kEntryCount + 1> keptComments{};
    std::array<std::vector<std::string>, kEntryCount + 1> keptFlags{};
    // Messages of no entry, written as obsolete (#~) at the end, as
    // msgmerge keeps them.
    struct Obsolete {
        std::optional<std::string> context;
        std::string msgid, msgstr, comments;
        std::optional<std::string> previousMsgid, previousContext;
        bool fuzzy = false;
        std::vector<std::string> flags; // other than fuzzy
    };
    std::vector<Obsolete> obsolete;
    // Kept edits: each entry's text when the edit began (UTF-8), written as
    // "#. base: ..." under our comments, and header fields of ours.
    std::array<std::optional<std::string>, kEntryCount + 1> keptBase{};
    std::vector<std::pair<std::string, std::string>> ourFields;
};

std::string writePo(const PoExport& po);

// A modification time as PO headers give it, in UTC.
std::string formatPoDate(long long secondsSinceEpoch);
