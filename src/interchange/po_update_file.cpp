#include "interchange/po_update_file.h"

#include "interchange/po_glyphs.h"
#include "interchange/po_import_file.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"
#include "langfile/language_document.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/replace_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

UpdateOutcome updatePoFile(const UpdateRequest& request) {
    UpdateOutcome out;
    std::string text, why;
    if (!readPoText(request.path, text, why)) {
        out.problem = request.path + ": " + why;
        return out;
    }
    const PoContents theirs = readPo(text);
    if (!theirs.problems.empty()) {
        const PoProblem& p = theirs.problems.front();
        out.problem =
            request.path + (p.line > 0 ? ":" + std::to_string(p.line) : "") + ": " + p.text;
        return out;
    }
    PoExport po;
    for (int e = 1; e <= kEntryCount; ++e)
        po.source[e].assign(defaultTextOf(e));
    if (request.source) {
        LanguageDocument source;
        if (!openLanguageDocumentNamed(*request.source, source)) {
            out.problem = languageFileDisplayName(*request.source) + ": " + std::strerror(errno);
            return out;
        }
        if (source.loaded.kind != FileKind::Language) {
            const std::string none = whyNoTexts(source.loaded);
            out.problem = source.loaded.name + ": " + (none.empty() ? std::strerror(ENOENT) : none);
            return out;
        }
        for (int e = 1; e <= kEntryCount; ++e)
            if (source.texts[e].length > 0) po.source[e] = source.texts[e];
        po.sourceIsEnglish = false;
    }
    po.fileName = theirs.project;
    po.keptHeader = theirs.header;
    po.translated = false; // what they have not translated stays untranslated
    po.translation = po.source;
    for (int e = 1; e <= kEntryCount; ++e) {
        const std::string context = "entry " + std::to_string(e);
        const PoMessage* m = nullptr;
        for (const PoMessage& candidate : theirs.messages)
            if (candidate.context && *candidate.context == context) m = &candidate;
        if (m == nullptr) {
            ++out.added;
            continue;
        }
        const std::string now = glyphsToUtf8(po.source[e].text());
        if (m->msgstr.empty()) continue; // nothing of theirs to keep
        po.keptTranslation[e] = m->msgstr;
        po.fuzzy[e] = m->fuzzy;
        if (m->msgid != now) {
            po.fuzzy[e] = true;
            po.previousMsgid[e] = m->msgid;
            ++out.madeFuzzy;
        } else {
            ++out.kept;
        }
    }
    const std::string updated = writePo(po);
    // Written over theirs as an export is: crash-safely, owner and mode kept.
    FilePlace place, real;
    std::string refused;
    if (openPlace(request.path, place, Intent::Write, &refused) != 0 ||
        followLink(place, real, Intent::Write, &refused) != 0) {
        out.problem = request.path + ": " + (refused.empty() ? std::strerror(errno) : refused);
        return out;
    }
    switch (replaceFileContents(real, bytesOf(updated), nullptr, why)) {
    case WriteOutcome::Saved: break;
    case WriteOutcome::Unflushed: out.warnings.push_back(request.path + ": " + why); break;
    case WriteOutcome::NotSaved:
    case WriteOutcome::Moved:
        out.problem = request.path + ": not saved: " + (why.empty() ? "it changed meanwhile" : why);
        return out;
    }
    out.ok = true;
    return out;
}
