#include "interchange/po_import.h"

#include "interchange/po_glyphs.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace {

// "entry N" with N from 1 to 61, written as the export writes it.
std::optional<int> entryOfContext(std::string_view ctx) {
    constexpr std::string_view prefix = "entry ";
    if (ctx.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view digits = ctx.substr(prefix.size());
    if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
    int n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (n < 1 || n > kEntryCount) return std::nullopt;
    return n;
}

std::string quotedUtf8(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

} // namespace

ImportResult importPo(const PoContents& po, const EntryTexts& current, bool useFuzzy) {
    ImportResult r;
    r.texts = current;
    for (const PoProblem& p : po.problems)
        r.problems.push_back({0, p.line, p.text});
    std::array<bool, kEntryCount + 1> seen{};
    for (const PoMessage& m : po.messages) {
        if (!m.context) {
            r.problems.push_back(
                {0, 0, "message " + quotedUtf8(m.msgid) + " has no context \"entry N\""});
            continue;
        }
        const auto found = entryOfContext(*m.context);
        if (!found) {
            r.problems.push_back({0, 0, "unknown context " + quotedUtf8(*m.context)});
            continue;
        }
        const int e = *found;
        const auto problem = [&](std::string text) {
            r.problems.push_back({e, 0, std::move(text)});
        };
        if (seen[e]) {
            problem("context \"entry " + std::to_string(e) + "\" appears more than once");
            continue;
        }
        seen[e] = true;
        if (m.plural) {
            problem("a plural form (msgid_plural) has no place in a language file");
            continue;
        }
        if (m.fuzzy && !useFuzzy) {
            ++r.fuzzySkipped;
            continue;
        }
        if (m.msgstr.empty()) continue;
        const Cp437Text t = utf8ToGlyphs(m.msgstr);
        if (t.malformed) {
            problem("the translation is not valid UTF-8");
            continue;
        }
        if (t.missing) {
            problem(describeCodePoint(*t.missing) + " is not in code page 437");
            continue;
        }
        const std::size_t limit = kMaxLength[e];
        if (limit == 1 && t.bytes.size() != 1) {
            problem("a hot key is exactly one character, not " + std::to_string(t.bytes.size()) +
                    " (" + quotedUtf8(m.msgstr) + ")");
            continue;
        }
        if (t.bytes.size() > limit) {
            problem(std::to_string(t.bytes.size()) + " characters, more than the limit of " +
                    std::to_string(limit));
            continue;
        }
        EntryText text;
        text.assign(t.bytes);
        // A key that is kept stays as it is, so an export and an import
        // change nothing; a new one is stored as the editor stores it.
        if (limit == 1 && text.view() != current[e].view())
            text.chars[0] = upcaseChar(text.chars[0]);
        r.texts[e] = text;
    }
    for (int e = 1; e <= kEntryCount; ++e) {
        r.changed[e] = r.texts[e].view() != current[e].view();
        if (r.changed[e]) ++r.changedCount;
    }
    return r;
}
