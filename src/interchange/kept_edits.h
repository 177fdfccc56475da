// The store of edits a session could not save, because its line dropped or
// its time ran out: per language file and per caller, each entry with the
// text it had when the edit began (its base), as a PO file of ours. Edits
// accumulate there, whatever saves happen between, until taken in: in the
// editor, or by --import, a three-way merge that never writes over a text
// someone saved since its base.
#pragma once

#include "langfile/catalogue.h"
#include "langfile/kept_edits_file.h"

#include <optional>
#include <string>
#include <string_view>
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
// our header fields and a base for every entry it has a text for.
std::string keptPoText(const KeptSet& set);
struct PoContents;
std::optional<KeptSet> keptSetOf(const PoContents& po);

// Where kept edits went, or could not go.
enum class KeptPlace {
    Nowhere,        // nothing was unsaved
    Beside,         // beside the language file
    StateDirectory, // the name beside was taken by something not ours
    StandardError,  // no file would take them: written there as a PO text
};

struct KeptEdits {
    int entries = 0; // entries waiting now, this session's and earlier ones
    KeptPlace place = KeptPlace::Nowhere;
    std::string path;    // the file they are in
    std::string note;    // why not beside the language file
    std::string problem; // StandardError: why no file took them
    std::string warning; // written, but not flushed
};

// Adds each entry whose current text differs from what was loaded to the
// caller's kept set of the language file: a text kept before is replaced by
// the newer one and keeps its first base.
KeptEdits keepEdits(std::string_view languageFileName, std::string_view caller,
                    const EntryTexts& loaded, const EntryTexts& current);

// The caller's kept set of the language file, beside it or in the state
// directory, and its path; note says why one beside was passed over.
struct KeptLookup {
    std::optional<KeptSet> set;
    std::string path;
    std::string note;
};
KeptLookup lookUpKeptEdits(std::string_view languageFileName, std::string_view caller);

// Every kept set of the language file this user may take in (each caller's,
// beside and in the state directory), and what is there that is not ours.
struct KeptListing {
    std::vector<std::pair<std::string, KeptSet>> sets; // path, set
    std::vector<std::string> notOurs;                  // "NAME: why"
};
KeptListing listKeptEdits(std::string_view languageFileName);

// The set at path without the entries given (taken in): rewritten, or
// removed once empty. False with why.
bool dropKeptEntries(const std::string& path, const std::vector<int>& taken, std::string& why);

// A kept set against the file's texts now: what can be taken in (the text
// there is still the base), what is there already, and the conflicts (saved
// by someone else since the base).
struct KeptAgainstFile {
    std::vector<KeptEntry> takeable, already, conflicts;
};
KeptAgainstFile compareKept(const KeptSet& set, const EntryTexts& now);

// The file at path when it is a kept set of ours: a regular file, not
// reached through a link, owned by this user, with our header. Missing when
// nothing is there; NotOurs with why for anything else.
enum class KeptRead { Ours, Missing, NotOurs };
KeptRead readKeptFile(const std::string& path, KeptSet& set, std::string& why);
