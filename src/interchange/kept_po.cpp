#include "interchange/kept_po.h"

#include "base/cp437_text.h"
#include "base/text.h"
#include "interchange/po_import.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr std::string_view kCallerField = "X-Quilmor-Kept-For";
constexpr std::string_view kSinceField = "X-Quilmor-Kept-Since";

// A header value from outside (a drop file's name) on one line.
std::string oneLine(std::string_view s) {
    std::string out;
    for (const char c : s)
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return out;
}

std::optional<std::string> headerField(std::string_view header, std::string_view field) {
    for (const std::string_view line : linesOf(header)) {
        if (line.size() > field.size() + 1 && line.starts_with(field) &&
            line[field.size()] == ':') {
            std::string_view value = line.substr(field.size() + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::optional<EntryText> textOf(const std::string& utf8, int entry) {
    const Cp437Text t = utf8ToGlyphs(utf8);
    if (t.malformed || t.missing || t.bytes.size() > kMaxLength[entry]) return std::nullopt;
    EntryText text;
    text.assign(t.bytes);
    return text;
}

} // namespace

std::string keptPoText(const KeptSet& set) {
    PoExport po;
    po.fileName = set.languageFile;
    po.translated = false;
    po.revisionDate = formatPoDate(std::time(nullptr));
    for (int e = 1; e <= kEntryCount; ++e)
        po.source[e].assign(defaultTextOf(e));
    for (const KeptEntry& k : set.entries) {
        // Kept as typed, even where that is the English text.
        po.keptTranslation[k.entry] = glyphsToUtf8(k.text.view());
        po.keptBase[k.entry] = glyphsToUtf8(k.base.view());
    }
    po.ourFields = {{std::string(kCallerField), oneLine(set.caller)},
                    {std::string(kSinceField), oneLine(set.since)}};
    return writePo(po);
}

std::optional<KeptSet> keptSetOf(const PoContents& po) {
    const auto caller = headerField(po.header, kCallerField);
    if (!caller || !po.problems.empty()) return std::nullopt;
    KeptSet set;
    set.caller = *caller;
    set.since = headerField(po.header, kSinceField).value_or("");
    set.languageFile = po.project;
    for (const PoMessage& m : po.messages) {
        const auto e = m.context ? entryOfContext(*m.context) : std::nullopt;
        if (!e || m.msgstr.empty()) continue;
        if (!m.keptBase) return std::nullopt;
        const auto text = textOf(m.msgstr, *e);
        const auto base = textOf(*m.keptBase, *e);
        if (!text || !base) return std::nullopt;
        set.entries.push_back({*e, *base, *text});
    }
    std::sort(set.entries.begin(), set.entries.end(),
              [](const KeptEntry& a, const KeptEntry& b) { return a.entry < b.entry; });
    return set;
}
