// The edits a session could not save, because its line dropped or its time
// ran out, kept as a PO file beside the language file: `--import` brings
// them back, through the same save as any import.
#pragma once

#include "langfile/catalogue.h"
#include "langfile/kept_edits_file.h"

#include <string>
#include <string_view>

struct KeptEdits {
    int entries = 0;     // entries kept; 0: nothing was unsaved, nothing written
    std::string problem; // where they could not be written: "NAME: why"
    std::string warning; // written, but not flushed
};

// Writes each entry whose current text differs from what was loaded; the
// others stay untranslated in the file, so that an import leaves them to
// whatever the disk holds by then.
KeptEdits keepEdits(std::string_view languageFileName, const EntryTexts& loaded,
                    const EntryTexts& current);
