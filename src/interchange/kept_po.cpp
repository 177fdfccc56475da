/*
 * Writes a set of kept edits as a PO text and rebuilds the set from a parsed one. Going out, texts
 * turn from code page 437 into UTF-8, and the caller and start date go escaped into header fields;
 * coming in, each step is undone and the texts are checked. One entry that fails refuses the whole
 * set, because the store rewrites a file from the set it read and would otherwise lose that entry.
 */
#include "interchange/kept_po.h"

#include "base/cp437_text.h"
#include "base/text.h"
#include "interchange/po_import.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::string_view kCallerField = "X-Quilmor-Kept-For";
constexpr std::string_view kSinceField = "X-Quilmor-Kept-Since";

// A header value from outside (a drop file's name) on one line, every byte
// of it kept: a backslash, a control byte and a byte that is not UTF-8 as
// \\ and \xHH, so that the name read back compares equal.
std::string escapedValue(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !nextCodePoint(s, i))) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
            // Only this one byte is escaped, and the scan resumes right after it wherever
            // nextCodePoint left i: FF 41 becomes \xFF, then A.
            i = at + 1;
        } else {
            if (c < 0x80) ++i;
            out.append(s.substr(at, i - at));
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string unescapedValue(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The doubled backslash is tested first: a literal \x41 is written as \\x41 and comes back
        // as it was, not as A.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hexDigit(s[i + 2]) >= 0 &&
                   hexDigit(s[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 2]) * 16 + hexDigit(s[i + 3]));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<std::string> headerField(std::string_view header, std::string_view field) {
    for (const std::string_view line : linesOf(header)) {
        // The colon must follow the name at once, so a longer field name with the same start does
        // not match.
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
    // The limit counts code page 437 bytes, not UTF-8 ones: é is two bytes there and one here. A
    // longer text is refused, not cut.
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
    po.ourFields = {{std::string(kCallerField), escapedValue(set.caller)},
                    {std::string(kSinceField), escapedValue(set.since)}};
    return writePo(po);
}

// notWhole is written only when an entry breaks the set, so the caller passes it in empty, as
// readKeptFile does.
std::optional<KeptSet> keptSetOf(const PoContents& po, std::string* notWhole) {
    const auto caller = headerField(po.header, kCallerField);
    if (!caller || !po.problems.empty()) return std::nullopt;
    const auto broken = [&](int entry, const char* why) {
        if (notWhole != nullptr) *notWhole = "entry " + std::to_string(entry) + " " + why;
        return std::nullopt;
    };
    KeptSet set;
    set.caller = unescapedValue(*caller);
    set.since = unescapedValue(headerField(po.header, kSinceField).value_or(""));
    set.languageFile = po.project;
    for (const PoMessage& m : po.messages) {
        const auto e = m.context ? entryOfContext(*m.context) : std::nullopt;
        // Skipped before the base is asked for, so a message without a translation needs no base.
        if (!e || m.msgstr.empty()) continue;
        if (!m.keptBase) return broken(*e, "has no base (its \"#. base:\" line)");
        const auto text = textOf(m.msgstr, *e);
        if (!text) return broken(*e, "has a kept text no entry can hold");
        const auto base = textOf(*m.keptBase, *e);
        if (!base) return broken(*e, "has a base no entry can hold");
        set.entries.push_back({*e, *base, *text});
    }
    // Messages come in the order of the file, which need not be entry order.
    std::sort(set.entries.begin(), set.entries.end(),
              [](const KeptEntry& a, const KeptEntry& b) { return a.entry < b.entry; });
    return set;
}
