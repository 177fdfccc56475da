// A set of kept edits as a PO file of ours: per language file and per
// caller, each entry with the text it had when the edit began (its base).
#pragma once

#include "langfile/catalogue.h"

#include <optional>
#include <string>
#include <vector>

struct KeptEntry {
    int entry = 0;
    EntryText base; // the text when the edit began
    EntryText text; // the text as the edit left it
};

struct KeptSet {
    std::string caller;             // UTF-8
    std::string languageFile;       // the language file's name, as the header names it
    std::string since;              // when the first of them was kept (a PO date)
    std::vector<KeptEntry> entries; // in entry order, each entry once
};

// A kept set as its PO text, and back: a PO text is a kept set only with
// our header fields and a base for every entry it has a text for. One with
// our header that is not whole is no set, and notWhole says why (empty for
// a PO text that is no kept set at all).
std::string keptPoText(const KeptSet& set);
struct PoContents;
std::optional<KeptSet> keptSetOf(const PoContents& po, std::string* notWhole = nullptr);
