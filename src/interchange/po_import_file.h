// The import as a use case: a PO file's translations into a language file,
// through the one save every writer of language files takes.
#pragma once

#include "os/file_place.h"

#include "interchange/po_import.h"
#include "langfile/checks.h"
#include "langfile/language_document.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ImportRequest {
    std::string number; // the language file's number
    std::string path;   // the PO file; "-" for standard input
    // only: the entries named, which the import widens to the members of
    // their units whose letters change.
    ImportChoice choice;
    bool dryRun = false;
    SaveWaiting waiting; // how a wait for another save is shown
};

// Why nothing was imported where the PO file itself is why, as facts the
// command words.
enum class ImportRefusal {
    None,
    NoEntryContext, // no message has an entry's context: not a file for an import
    KeptOfAnother,  // kept edits (of keptFor) in a file of keptOwner, not ours
    KeptNotWhole,   // kept edits, but keptFlaw says what makes the set less than whole
};

struct ImportOutcome {
    std::string from;     // the PO file as messages name it ("<stdin>" for -)
    std::string fileName; // the language file as found
    // A problem that stopped the import ("NAME: why", UTF-8), or empty.
    std::string failure;
    ImportRefusal refusal = ImportRefusal::None; // from, the PO file, is why
    std::string keptOwner, keptFlaw;
    std::vector<ImportProblem> problems; // the PO file's: nothing was taken
    int changedCount = 0;
    // Each entry that changes (or, in a dry run, would): its text before
    // and after, in code page 437.
    struct Change {
        int entry = 0;
        EntryText before, after;
    };
    std::vector<Change> changes;
    int fuzzySkipped = 0;
    std::vector<int> taken; // with entries named: those looked at, units whole
    std::vector<TransliteratedEntry> transliterated;
    bool written = false;
    // The save, where one was made: not written, why it wrote nothing;
    // written, what it overwrote and says beside.
    std::optional<SaveResult> save;
    std::vector<std::string> warnings; // written, what the import says after the save's
    // The PO file names another language file than the one it goes into.
    std::string madeFor;
    std::vector<Finding> findings; // what the changed texts got wrong
    // Kept edits: whose they are, and each entry someone saved since its
    // base, left as it is on disk, its kept text still kept; and each held
    // back with such an entry of its unit.
    std::string keptFor;
    struct KeptConflict {
        int entry = 0;
        EntryText onDisk, kept, base;
        int heldWith = 0; // the entry of its unit saved meanwhile; 0: this one was
    };
    std::vector<KeptConflict> keptConflicts;
    std::string keptLeft; // the kept file after: "" gone, else what stays in it
};

ImportOutcome importPoFile(const ImportRequest& request);

// The whole of a PO file by path ("-": standard input), at most the size of
// any PO text a language file needs; false with why.
bool readPoText(const std::string& path, std::string& text, std::string& why,
                FileIdentity* identity = nullptr, unsigned* owner = nullptr);
