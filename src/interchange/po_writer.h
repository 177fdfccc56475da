// A language file as a PO file: one message per entry, in entry order, the
// context naming the entry, comments saying what the entry is and how long
// it may be. Deterministic: the same texts give the same bytes.
#pragma once

#include "langfile/catalogue.h"

#include <array>
#include <string>

struct PoExport {
    std::string fileName;     // the language file, for the header
    std::string language;     // the Language header; "und" when not known
    std::string revisionDate; // "YYYY-MM-DD HH:MM+0000", or empty for a new file
    EntryTexts source{};      // the msgids: English, or another language's texts
    bool sourceIsEnglish = true;
    EntryTexts translation{}; // the msgstrs
    bool translated = true;   // false: every msgstr empty, a template
    bool isTemplate = false;  // a POT file: of no language file, its header's placeholders
};

std::string writePo(const PoExport& po);

// A modification time as PO headers give it, in UTC.
std::string formatPoDate(long long secondsSinceEpoch);
