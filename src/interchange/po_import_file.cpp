#include "interchange/po_import_file.h"

#include "base/text.h"
#include "interchange/kept_store.h"
#include "interchange/kept_take_in.h"
#include "os/file_io.h"
#include "os/file_place.h"
#include "os/file_system.h"
#include "os/link_rule.h"
#include "os/owners.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The PO text, refused before it is read whole when it is larger than any
// language file could need.

// Whether a real import could write the file, for a dry run.
std::string whyNotWritable(const LanguageDocument& doc) {
    if (doc.loaded.kind == FileKind::Language) return doc.loaded.reason;
    if (doc.loaded.kind == FileKind::Missing &&
        fileSystem.faccessat(doc.place.dirFd, ".", W_OK, AT_EACCESS) != 0)
        return std::strerror(errno);
    return {};
}

} // namespace

bool readPoText(const std::string& path, std::string& text, std::string& why,
                FileIdentity* identity, unsigned* owner) {
    const bool fromStdin = path == "-";
    why.clear();
    const int fd = fromStdin
                       ? STDIN_FILENO
                       : openFileAt(path, O_RDONLY | O_NOCTTY | O_CLOEXEC, Intent::Read, &why);
    if (fd < 0) {
        if (why.empty()) why = std::strerror(errno);
        return false;
    }
    FileStat st{};
    bool ok = true;
    if (fileSystem.fstat(fd, &st) != 0) {
        ok = false;
    } else if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        ok = false;
    } else if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > kMaxPoText) {
        errno = EFBIG;
        ok = false;
    } else {
        ok = readAll(fd, text, kMaxPoText);
        if (identity != nullptr) *identity = identityOf(st);
        if (owner != nullptr) *owner = ownerIdOf(st);
    }
    const int err = errno;
    if (!fromStdin) closeQuietly(fd);
    if (!ok)
        why = err == EFBIG ? "larger than 4 MiB, more than any language file needs"
                           : std::strerror(err);
    return ok;
}

namespace {

// The PO text read and parsed; false with out.failure or out.refusal where
// there is nothing to import.
bool readImport(const ImportRequest& request, ImportOutcome& out, PoContents& po, unsigned& owner) {
    std::string text, why;
    if (!readPoText(request.path, text, why, nullptr, &owner)) {
        out.failure = out.from + ": " + why;
        return false;
    }
    po = readPo(text);
    // A PO text with nothing for any entry (an empty input, another
    // program's catalogue) is no import at all, not one that changed nothing.
    const bool anyEntry =
        std::any_of(po.messages.begin(), po.messages.end(), [](const PoMessage& m) {
            return m.context && m.context->starts_with("entry ");
        });
    if (po.problems.empty() && !anyEntry) {
        out.refusal = ImportRefusal::NoEntryContext;
        return false;
    }
    return true;
}

// The language file the import goes into; false with out.failure.
bool openImportTarget(const ImportRequest& request, const PoContents& po, ImportOutcome& out,
                      LanguageDocument& doc) {
    if (!openLanguageDocumentNamed(request.number, doc)) {
        out.failure = out.fileName + ": " + std::strerror(errno);
        return false;
    }
    out.fileName = doc.loaded.name;
    if (const std::string none = whyNoTexts(doc.loaded); !none.empty()) {
        out.failure = out.fileName + ": " + none;
        return false;
    }
    // Our exports name their language file; a PALVEK name that is not this
    // one is most likely the wrong PO file.
    if (isLanguageFileName(po.project) && !equalIgnoringAsciiCase(po.project, doc.loaded.name))
        out.madeFor = po.project;
    return true;
}

// Kept edits are another session's edits: each lands only where the file
// still has the text it was made against. The entries that land, in
// keptTaken; false with out.failure or out.refusal.
bool chooseKeptEntries(const KeptSet& kept, unsigned owner, const LanguageDocument& doc,
                       ImportChoice& choice, ImportOutcome& out, std::vector<int>& keptTaken) {
    out.keptFor = kept.caller;
    if (owner != ourId()) {
        out.refusal = ImportRefusal::KeptOfAnother;
        out.keptOwner = userNameOf(owner);
        return false;
    }
    // A unit asked for is a unit taken in, or held back, whole.
    if (choice.only) choice.only = keptWithTheirUnits(kept, doc.texts, *choice.only);
    const KeptAgainstFile against = compareKept(kept, doc.texts);
    EntrySet landing{};
    for (const auto* list : {&against.takeable, &against.already})
        for (const KeptEntry& k : *list)
            if (!choice.only || (*choice.only)[k.entry]) {
                landing[k.entry] = true;
                keptTaken.push_back(k.entry);
            }
    for (const KeptEntry& k : against.conflicts)
        if (!choice.only || (*choice.only)[k.entry])
            out.keptConflicts.push_back({k.entry, doc.texts[k.entry], k.text, k.base});
    for (const KeptHeldBack& h : against.heldBack)
        if (!choice.only || (*choice.only)[h.kept.entry])
            out.keptConflicts.push_back(
                {h.kept.entry, doc.texts[h.kept.entry], h.kept.text, h.kept.base, h.conflict});
    std::sort(out.keptConflicts.begin(), out.keptConflicts.end(),
              [](const auto& a, const auto& b) { return a.entry < b.entry; });
    choice.only = landing;
    return true;
}

// The entries named, with the members of their units whose letters the PO
// file changes: its translations of the entries that may belong with them
// are read first to see which do.
EntrySet namedWithTheirUnits(const PoContents& po, const EntryTexts& file,
                             const ImportChoice& choice) {
    ImportChoice widest = choice;
    widest.only = withTheirUnits(*choice.only);
    const ImportResult candidates = importPo(po, file, widest);
    // Where some of them cannot be taken, the import names every problem.
    if (!candidates.problems.empty()) return *widest.only;
    const EntryTexts* const versions[] = {&file, &candidates.texts};
    return withTheirUnits(*choice.only, versions);
}

// The new texts saved, or in a dry run whether they could be; false with
// out.failure, or with out.save saying why it wrote nothing.
bool saveImport(const ImportRequest& request, LanguageDocument& doc, const ImportResult& r,
                ImportOutcome& out) {
    if (r.changedCount == 0) return true;
    if (request.dryRun) {
        const std::string cannot = whyNotWritable(doc);
        if (!cannot.empty()) {
            out.failure = out.fileName + ": not saved: " + cannot;
            return false;
        }
        return true;
    }
    out.save = saveLanguageDocument(doc, r.texts, request.waiting);
    out.written = out.save->saved;
    return out.written;
}

} // namespace

ImportOutcome importPoFile(const ImportRequest& request) {
    ImportOutcome out;
    out.from = request.path == "-" ? "<stdin>" : request.path;
    out.fileName = languageFileDisplayName(request.number);
    unsigned owner = ourId();
    // Read and checked before the file is looked at: the lock is held only
    // by the save itself.
    PoContents po;
    if (!readImport(request, out, po, owner)) return out;
    LanguageDocument doc;
    if (!openImportTarget(request, po, out, doc)) return out;
    ImportChoice choice = request.choice;
    std::string notWhole;
    const std::optional<KeptSet> kept = keptSetOf(po, &notWhole);
    std::vector<int> keptTaken;
    // A kept set is taken in whole or not at all, never as a plain PO file.
    if (!notWhole.empty()) {
        out.refusal = ImportRefusal::KeptNotWhole;
        out.keptFlaw = notWhole;
        return out;
    }
    if (kept) {
        if (!chooseKeptEntries(*kept, owner, doc, choice, out, keptTaken)) return out;
    } else if (choice.only) {
        choice.only = namedWithTheirUnits(po, doc.texts, choice);
        for (int e = 1; e <= kEntryCount; ++e)
            if ((*choice.only)[e]) out.taken.push_back(e);
    }
    const ImportResult r = importPo(po, doc.texts, choice);
    out.problems = r.problems;
    if (!out.problems.empty()) return out;
    out.changedCount = r.changedCount;
    out.fuzzySkipped = r.fuzzySkipped;
    out.transliterated = r.transliterated;
    for (int e = 1; e <= kEntryCount; ++e)
        if (r.changed[e]) out.changes.push_back({e, doc.texts[e], r.texts[e]});
    if (!saveImport(request, doc, r, out)) return out;
    // What landed leaves the store; a conflict stays kept.
    if (kept && !request.dryRun && request.path != "-") {
        std::string left;
        if (!dropKeptEntries(request.path, keptTaken, left))
            out.warnings.push_back(request.path + ": " + left);
        out.keptLeft = out.keptConflicts.empty() ? "" : request.path;
    }
    for (const Finding& f : checkTexts(r.texts))
        if (r.changed[f.entry] || (f.related != 0 && r.changed[f.related]))
            out.findings.push_back(f);
    return out;
}
