#include "interchange/po_export_file.h"

#include "base/text.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"
#include "langfile/language_document.h"
#include "os/file_io.h"
#include "os/file_system.h"
#include "os/owners.h"
#include "os/path_names.h"
#include "os/replace_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

ExportOutcome refused(const std::string& name, const std::string& why) {
    ExportOutcome o;
    o.problem = name + ": " + why;
    return o;
}

// Lines wrapped as gettext's own tools wrap them, where its library can
// write: msgcat then gives the export back byte for byte. The max-length
// flags, which gettext drops, go back before each entry's context.
std::string wrappedAsGettext(const std::string& ours) {
    std::string plain;
    std::vector<std::string_view> flags;
    for (const std::string_view line : linesOf(ours)) {
        if (line.starts_with("#, max-length:"))
            flags.push_back(line);
        else
            plain.append(line).append("\n");
    }
    const std::optional<std::string> theirs = writeAsGettext(plain);
    if (!theirs) return ours;
    std::string out;
    std::size_t next = 0;
    for (const std::string_view line : linesOf(*theirs)) {
        if (line.starts_with("msgctxt \"entry ") && next < flags.size())
            out.append(flags[next++]).append("\n");
        out.append(line).append("\n");
    }
    return next == flags.size() ? out : ours;
}

// A device or a pipe takes the text as it is; one with no reader is not
// waited for. The name is opened as it stands: it must still be what was
// looked at.
bool writeToDevice(const FilePlace& place, const FileStat& looked, const std::string& text,
                   std::string& error) {
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                     O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        error = errno == ENXIO ? "no one reads from it" : std::strerror(errno);
        return false;
    }
    FileStat st{};
    bool ok = fileSystem.fstat(fd, &st) == 0;
    error = std::strerror(errno);
    if (ok && (identityOf(st) != identityOf(looked) || S_ISREG(st.st_mode))) {
        ok = false;
        error = "changed while it was opened";
    }
    if (ok && !(ok = fileSystem.clearNonBlocking(fd) == 0)) error = std::strerror(errno);
    if (ok && !(ok = writeFully(fd, bytesOf(text)))) error = std::strerror(errno);
    if (fileSystem.close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    return ok;
}

bool beginsWithSignature(const FilePlace& place) {
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) return false;
    LanguageRecord head{};
    const ssize_t got = readFully(fd, std::span<std::uint8_t>(head.data(), 6));
    closeQuietly(fd);
    return got == 6 && signatureMatches(head);
}

// A FIFO or a device that another user put in a sticky directory
// everyone writes: a trap as a link would be.
bool plantedInSharedDirectory(const FilePlace& place, const FileStat& st) {
    FileStat dir{};
    if (fileSystem.fstat(place.dirFd, &dir) != 0) return true;
    return sharedDirectory(dir) && !ownedByUs(st) && !sameOwner(st, dir);
}

} // namespace

ExportOutcome writePoText(const std::string& target, const std::string& text,
                          std::initializer_list<const LanguageDocument*> notOver) {
    ExportOutcome out;
    FilePlace place;
    std::string why;
    const auto failed = [&] { return refused(target, why.empty() ? std::strerror(errno) : why); };
    if (openPlace(target, place, Intent::Write, &why) != 0) return failed();
    // Never over a language file, nor under a name the editor would take
    // for one.
    if (isLanguageFileName(place.name))
        return refused(target, "is the name of a language file; the PO text goes elsewhere");
    // A link is followed by the link rule; from here on nothing under the
    // name is followed.
    FilePlace real;
    if (followLink(place, real, Intent::Write, &why) != 0) return failed();
    // A descriptor we were given (/dev/stdout, /dev/fd/N) takes the text
    // as itself, where it stands and as it was opened (appending, a pipe).
    if (const int given = fileSystem.ownDescriptorAt(real.dirFd, real.name.c_str()); given >= 0) {
        if (!writeFully(given, bytesOf(text))) return refused(target, std::strerror(errno));
        out.ok = true;
        return out;
    }
    FileStat st{};
    const bool exists =
        fileSystem.fstatat(real.dirFd, real.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return refused(target, std::strerror(errno));
    for (const LanguageDocument* d : notOver) {
        if (exists && d->loaded.kind == FileKind::Language && identityOf(st) == d->loaded.identity)
            return refused(target, "is the language file " + d->loaded.name);
    }
    if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) &&
        plantedInSharedDirectory(real, st))
        return refused(target, "belongs to another user in a shared directory");
    if (exists && S_ISREG(st.st_mode) && beginsWithSignature(real))
        return refused(target, "is a language file; the PO text goes elsewhere");
    std::string error;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !isLink(st)) {
        if (!writeToDevice(real, st, text, error)) return refused(target, error);
    } else {
        const FileIdentity expected = exists ? identityOf(st) : FileIdentity{};
        switch (replaceFileContents(real, bytesOf(text), &expected, error)) {
        case WriteOutcome::Saved: break;
        case WriteOutcome::Unflushed: out.warnings.push_back(target + ": " + error); break;
        case WriteOutcome::NotSaved: return refused(target, error);
        case WriteOutcome::Moved: return refused(target, "changed while it was written");
        }
    }
    out.ok = true;
    return out;
}

ExportOutcome exportPoFile(const ExportRequest& request) {
    LanguageDocument file, source;
    PoExport po;
    if (!request.asTemplate) {
        if (!openLanguageDocumentNamed(request.number, file))
            return refused(languageFileDisplayName(request.number), std::strerror(errno));
        if (const std::string why = whyNoTexts(file.loaded); !why.empty())
            return refused(file.loaded.name, why);
        // A path names a file that is there; only a number may be new.
        if (!isLanguageNumberWord(request.number) && file.loaded.kind == FileKind::Missing)
            return refused(request.number, std::strerror(ENOENT));
        po.fileName = isLanguageNumberWord(request.number)
                          ? languageFileNameFor(request.number)
                          : std::string(lastPathPart(request.number));
        po.language = request.language;
        po.translated = file.loaded.kind == FileKind::Language;
        if (po.translated) po.revisionDate = formatPoDate(file.loaded.modified);
        po.translation = file.texts;
    } else {
        po.isTemplate = true;
        po.translated = false;
    }
    for (int e = 1; e <= kEntryCount; ++e)
        po.source[e].assign(defaultTextOf(e));
    if (request.source) {
        if (!openLanguageDocumentNamed(*request.source, source))
            return refused(languageFileDisplayName(*request.source), std::strerror(errno));
        if (source.loaded.kind == FileKind::Missing)
            return refused(source.loaded.name, std::strerror(ENOENT));
        if (const std::string why = whyNoTexts(source.loaded); !why.empty())
            return refused(source.loaded.name, why);
        // An empty text cannot be a msgid; the English one stands in.
        for (int e = 1; e <= kEntryCount; ++e)
            if (source.texts[e].length > 0) po.source[e] = source.texts[e];
        po.sourceIsEnglish = false;
    }
    if (po.isTemplate) po.translation = po.source;
    ExportOutcome out;
    for (const LanguageDocument* d : {&file, &source})
        if (!d->loaded.note.empty()) out.warnings.push_back(d->loaded.note);
    out.text = wrappedAsGettext(writePo(po));
    if (!request.target || *request.target == "-") {
        out.ok = true;
        return out;
    }
    const ExportOutcome written = writePoText(*request.target, out.text, {&file, &source});
    if (!written.ok) return written;
    out.warnings.insert(out.warnings.end(), written.warnings.begin(), written.warnings.end());
    out.text.clear();
    out.ok = true;
    return out;
}
