#include "interchange/kept_edits.h"

#include "interchange/po_export_file.h"
#include "interchange/po_glyphs.h"
#include "interchange/po_import.h"
#include "interchange/po_import_file.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"

#include <ctime>

namespace {

// What a kept file not yet imported holds against the texts loaded: a
// second drop must not throw away what the first one kept.
ImportResult earlierKept(std::string_view languageFileName, const EntryTexts& loaded) {
    ImportResult none;
    std::string text, why;
    if (!keptEditsWaiting(languageFileName) ||
        !readPoText(keptEditsName(languageFileName), text, why))
        return none;
    const ImportResult r = importPo(readPo(text), loaded);
    return r.problems.empty() ? r : none;
}

} // namespace

KeptEdits keepEdits(std::string_view languageFileName, const EntryTexts& loaded,
                    const EntryTexts& current) {
    KeptEdits kept;
    PoExport po;
    po.fileName = std::string(languageFileName);
    po.translated = false;
    po.revisionDate = formatPoDate(std::time(nullptr));
    const ImportResult earlier = earlierKept(languageFileName, loaded);
    for (int e = 1; e <= kEntryCount; ++e) {
        po.source[e].assign(defaultTextOf(e));
        // An entry emptied in an edit not finished would be left as it was.
        const bool edited = current[e].view() != loaded[e].view() && current[e].length > 0;
        if (!edited && !earlier.changed[e]) continue;
        // Kept as typed, even where that is the English text.
        po.keptTranslation[e] = glyphsToUtf8((edited ? current[e] : earlier.texts[e]).view());
        ++kept.entries;
    }
    if (kept.entries == 0) return kept;
    const ExportOutcome written = writePoText(keptEditsName(languageFileName), writePo(po), {});
    if (!written.ok) kept.problem = written.problem;
    if (!written.warnings.empty()) kept.warning = written.warnings.front();
    return kept;
}
