#include "interchange/po_update_file.h"

#include "base/text.h"

#include "base/cp437_text.h"
#include "interchange/entry_context.h"
#include "interchange/po_import_file.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"
#include "langfile/language_document.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/replace_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>

namespace {

// Bytes that are no UTF-8 in a file that declares no other charset cannot
// be written into a UTF-8 file as they are: where, or nothing.
std::optional<PoProblem> whyNotUtf8(const PoContents& theirs) {
    const auto valid = [](const PoMessage& m) {
        return isValidUtf8(m.msgid) && isValidUtf8(m.msgstr) && isValidUtf8(m.comments) &&
               isValidUtf8(m.context.value_or("")) && isValidUtf8(m.previousMsgid.value_or("")) &&
               isValidUtf8(m.previousContext.value_or(""));
    };
    for (const auto* list : {&theirs.messages, &theirs.obsolete})
        for (const PoMessage& m : *list)
            if (!valid(m)) return PoProblem{0, {}, PoProblemKind::NotUtf8, m.context};
    if (!isValidUtf8(theirs.header)) return PoProblem{0, {}, PoProblemKind::HeaderNotUtf8};
    return std::nullopt;
}

// The entry a message's context names, or 0.
int entryOf(const PoMessage& m) {
    return m.context ? entryOfContext(*m.context).value_or(0) : 0;
}

// The messages of each entry, in the file's order (the last one counts).
std::array<std::vector<std::size_t>, kEntryCount + 1> messagesOfEntries(const PoContents& theirs) {
    std::array<std::vector<std::size_t>, kEntryCount + 1> ofEntry;
    for (std::size_t i = 0; i < theirs.messages.size(); ++i)
        if (const int e = entryOf(theirs.messages[i]); e != 0) ofEntry[e].push_back(i);
    return ofEntry;
}

// An entry's translation the file holds only as obsolete (the entry was
// gone from an earlier source, or a tool put it aside), the last of each
// entry: it comes back where the file has no message of the entry, as
// msgmerge brings it back.
std::array<std::optional<std::size_t>, kEntryCount + 1>
obsoleteOfEntries(const PoContents& theirs) {
    std::array<std::optional<std::size_t>, kEntryCount + 1> ofEntry{};
    for (std::size_t i = 0; i < theirs.obsolete.size(); ++i) {
        const PoMessage& m = theirs.obsolete[i];
        if (const int e = entryOf(m); e != 0 && !m.plural && !m.msgstr.empty()) ofEntry[e] = i;
    }
    return ofEntry;
}

// Their message of entry e carried into the update.
void keepMessage(const PoMessage& m, int e, PoExport& po, UpdatedPo& out) {
    // Theirs, whatever becomes of the translation: comments, flags.
    po.keptComments[e] = m.comments;
    po.keptFlags[e] = m.flags;
    const std::string now = glyphsToUtf8(po.source[e].text());
    if (m.msgstr.empty()) return; // nothing of theirs to keep
    po.keptTranslation[e] = m.msgstr;
    po.fuzzy[e] = m.fuzzy;
    // The text the translation was made from, as msgmerge --previous keeps
    // it: a fuzzy one's own previous msgid (none where it has none), else
    // the msgid it translates.
    const std::string madeFrom = m.fuzzy ? m.previousMsgid.value_or("") : m.msgid;
    if (m.msgid != now) {
        po.fuzzy[e] = true;
        po.previousMsgid[e] = madeFrom;
        po.previousContext[e] = m.fuzzy ? m.previousContext : m.context;
        ++out.madeFuzzy;
    } else {
        if (m.fuzzy && m.previousMsgid) po.previousMsgid[e] = *m.previousMsgid;
        if (m.fuzzy) po.previousContext[e] = m.previousContext;
        ++out.kept;
    }
}

} // namespace

UpdatedPo updatePo(const PoContents& theirs, const EntryTexts& source, bool sourceIsEnglish) {
    UpdatedPo out;
    out.problem = whyNotUtf8(theirs);
    if (out.problem) return out;
    PoExport po;
    po.source = source;
    po.sourceIsEnglish = sourceIsEnglish;
    po.fileName = theirs.project;
    po.keptHeader = theirs.header;
    po.keptHeaderComments = theirs.headerComments;
    po.keptHeaderFuzzy = theirs.headerFuzzy;
    // What is written is UTF-8, the header too: it says so.
    if (!theirs.charset.empty() && !equalIgnoringAsciiCase(theirs.charset, "UTF-8") &&
        !equalIgnoringAsciiCase(theirs.charset, "UTF8")) {
        out.converted = theirs.charset;
        const auto at = po.keptHeader.find("charset=" + theirs.charset);
        if (at != std::string::npos) po.keptHeader.replace(at + 8, theirs.charset.size(), "UTF-8");
    }
    std::vector<bool> used(theirs.messages.size(), false);
    std::vector<bool> revived(theirs.obsolete.size(), false);
    const auto ofEntry = messagesOfEntries(theirs);
    const auto obsoleteOfEntry = obsoleteOfEntries(theirs);
    po.translated = false; // what they have not translated stays untranslated
    po.translation = po.source;
    for (int e = 1; e <= kEntryCount; ++e) {
        const PoMessage* m = nullptr;
        for (const std::size_t i : ofEntry[e]) {
            m = &theirs.messages[i];
            used[i] = true;
        }
        if (m == nullptr && obsoleteOfEntry[e]) {
            m = &theirs.obsolete[*obsoleteOfEntry[e]];
            revived[*obsoleteOfEntry[e]] = true;
        }
        if (m == nullptr)
            ++out.added;
        else
            keepMessage(*m, e, po, out);
    }
    // Messages of no entry, and those already obsolete, stay as obsolete,
    // with all they had, in the file's order.
    std::vector<const PoMessage*> obsolete;
    for (std::size_t i = 0; i < theirs.messages.size(); ++i)
        if (!used[i] && !theirs.messages[i].plural) {
            obsolete.push_back(&theirs.messages[i]);
            ++out.obsolete;
        }
    for (std::size_t i = 0; i < theirs.obsolete.size(); ++i)
        if (!theirs.obsolete[i].plural && !revived[i]) obsolete.push_back(&theirs.obsolete[i]);
    std::stable_sort(obsolete.begin(), obsolete.end(),
                     [](const PoMessage* a, const PoMessage* b) { return a->order < b->order; });
    for (const PoMessage* m : obsolete)
        po.obsolete.push_back({m->context, m->msgid, m->msgstr, m->comments, m->previousMsgid,
                               m->previousContext, m->fuzzy, m->flags});
    out.text = writePo(po);
    return out;
}

namespace {

// The updated text in the layout theirs had: its line end (CR LF where its
// lines end so) and its byte-order mark. Mixed line ends become one kind,
// which is said.
std::string inTheirLayout(std::string text, std::string_view theirs,
                          std::vector<std::string>& notes) {
    std::size_t crlf = 0, lf = 0;
    for (std::size_t at = theirs.find('\n'); at != std::string_view::npos;
         at = theirs.find('\n', at + 1))
        ++(at > 0 && theirs[at - 1] == '\r' ? crlf : lf);
    if (crlf > 0 && lf > 0)
        notes.push_back(std::string("its lines ended in both CR LF and LF; all now end in ") +
                        (crlf >= lf ? "CR LF" : "LF"));
    if (crlf > 0 && crlf >= lf) {
        std::string withCr;
        withCr.reserve(text.size() + text.size() / 16);
        for (const char c : text) {
            if (c == '\n') withCr += '\r';
            withCr += c;
        }
        text = std::move(withCr);
    }
    if (theirs.starts_with("\xEF\xBB\xBF")) text.insert(0, "\xEF\xBB\xBF");
    return text;
}

} // namespace

UpdateOutcome updatePoFile(const UpdateRequest& request) {
    UpdateOutcome out;
    std::string text, why;
    FileIdentity read;
    if (!readPoText(request.path, text, why, &read)) {
        out.problem = request.path + ": " + why;
        return out;
    }
    const PoContents theirs = readPo(text);
    if (!theirs.problems.empty()) {
        out.poProblem = theirs.problems.front();
        return out;
    }
    EntryTexts sourceTexts{};
    for (int e = 1; e <= kEntryCount; ++e)
        sourceTexts[e].assign(defaultTextOf(e));
    bool english = true;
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
            if (source.texts[e].length > 0) sourceTexts[e] = source.texts[e];
        english = false;
    }
    UpdatedPo done = updatePo(theirs, sourceTexts, english);
    if (done.problem) {
        out.poProblem = done.problem;
        return out;
    }
    out.madeFuzzy = done.madeFuzzy;
    out.added = done.added;
    out.kept = done.kept;
    out.obsolete = done.obsolete;
    out.converted = done.converted;
    std::vector<std::string> notes;
    const std::string updated = inTheirLayout(done.text, text, notes);
    for (const std::string& note : notes)
        out.warnings.push_back(request.path + ": " + note);
    // Written over theirs as an export is: crash-safely, owner and mode kept.
    FilePlace place, real;
    std::string refused;
    if (openPlace(request.path, place, Intent::Write, &refused) != 0 ||
        followLink(place, real, Intent::Write, &refused) != 0) {
        out.problem = request.path + ": " + (refused.empty() ? std::strerror(errno) : refused);
        return out;
    }
    // Only the file read is replaced: a PO editor's save meanwhile is not
    // overwritten.
    switch (replaceFileContents(real, bytesOf(updated), &read, why)) {
    case WriteOutcome::Saved: break;
    case WriteOutcome::Unflushed: out.warnings.push_back(request.path + ": " + why); break;
    case WriteOutcome::NotSaved: out.problem = request.path + ": not saved: " + why; return out;
    case WriteOutcome::Moved:
        out.problem = request.path + ": not saved: it changed while it was updated; run --update "
                                     "again";
        return out;
    }
    out.ok = true;
    return out;
}
