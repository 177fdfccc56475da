// Where kept edits are stored: the edits a session could not save, because
// its line dropped or its time ran out, per language file and per caller.
// Edits accumulate there, whatever saves happen between, until taken in. A
// set lies beside the language file; where that name is taken by something
// not ours, in the user's own state directory; where no file takes it, it
// is handed back as a PO text for standard error (the board's log).
#pragma once

#include "interchange/kept_po.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where kept edits went, or could not go.
enum class KeptPlace {
    Nowhere,        // nothing was unsaved
    Beside,         // beside the language file
    StateDirectory, // the name beside was taken by something not ours
    StandardError,  // no file would take them: poText is for standard error
};

struct KeptEdits {
    int entries = 0; // entries waiting now, this session's and earlier ones
    KeptPlace place = KeptPlace::Nowhere;
    std::string path;        // the file they are in
    std::string besideTaken; // why not beside the language file
    std::string whyNoFile;   // StandardError: why no file took them
    std::string poText;      // StandardError: the whole set, an importable PO text
    std::string notFlushed;  // written, but not flushed: why
};

// Adds each entry whose current text differs from what was loaded to the
// caller's kept set of the language file: a text kept before is replaced by
// the newer one and keeps its first base.
KeptEdits keepEdits(std::string_view languageFileName, std::string_view caller,
                    const EntryTexts& loaded, const EntryTexts& current);

// The caller's kept set of the language file, beside it or in the state
// directory, and its path; besideTaken says why one beside was passed over.
struct KeptLookup {
    std::optional<KeptSet> set;
    std::string path;
    std::string besideTaken;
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

// The file at path when it is a kept set of ours: a regular file, not
// reached through a link, owned by this user, with our header. Missing when
// nothing is there; NotOurs with why for anything else.
enum class KeptRead { Ours, Missing, NotOurs };
KeptRead readKeptFile(const std::string& path, KeptSet& set, std::string& why);

// The user's state directory for kept edits (quilmor in the user's state
// home); empty where none is known.
std::string keptEditsStateDirectory();
