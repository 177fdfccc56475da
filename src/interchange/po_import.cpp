#include "interchange/po_import.h"

#include "base/cp437_text.h"
#include "interchange/transliteration.h"

#include <functional>
#include <optional>
#include <string_view>

namespace {

std::string quotedUtf8(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

} // namespace

namespace {

// Every character of the translation that the file cannot hold, named;
// true when there was one.
bool nameMissing(const Cp437Text& t, const std::function<void(std::string)>& problem) {
    for (const char32_t cp : t.allMissing) {
        if (cp < 0x20 || cp == 0x7F) {
            const std::uint8_t byte = static_cast<std::uint8_t>(cp);
            problem(describeCodePoint(cp) + " is a control character; byte " + std::to_string(cp) +
                    " is written " + glyphsToUtf8(std::span<const std::uint8_t>(&byte, 1)));
        } else {
            const char* near = nearestFormOf(cp);
            problem(describeCodePoint(cp) + " is not in code page 437" +
                    (near != nullptr ? std::string(" (--transliterate writes it as ") + near + ")"
                                     : std::string()));
        }
    }
    return !t.allMissing.empty();
}

// One entry's translation into r.texts, or its problems into r.problems.
void takeTranslation(const PoMessage& m, int e, const EntryTexts& current,
                     const ImportChoice& choice, ImportResult& r) {
    const std::function<void(std::string)> problem = [&](std::string text) {
        r.problems.push_back({e, m.line, std::move(text)});
    };
    std::string translation = m.msgstr;
    std::vector<char32_t> replaced;
    if (choice.transliterate) {
        Transliteration near = transliterated(translation);
        translation = std::move(near.text);
        replaced = std::move(near.chars);
    } else {
        // A letter typed decomposed is named as the letter, with the form
        // --transliterate would give it, not as a stray accent.
        translation = composedLetters(translation);
    }
    const Cp437Text t = utf8ToGlyphs(translation);
    if (t.malformed) {
        problem("the translation is not valid UTF-8");
        return;
    }
    // Every problem of the entry at once, so that one run names them all.
    bool refused = nameMissing(t, problem);
    // As long as the file would hold it: one byte a character.
    const std::size_t length = t.bytes.size() + t.missingCount;
    const std::size_t limit = kMaxLength[e];
    if (limit == 1 && length != 1) {
        problem("a hot key is exactly one character, not " + std::to_string(length) + " (" +
                quotedUtf8(translation) + ")");
        refused = true;
    } else if (length > limit) {
        problem(std::to_string(length) + " characters, more than the limit of " +
                std::to_string(limit));
        refused = true;
    }
    if (refused) return;
    if (!replaced.empty())
        r.transliterated.push_back({e, m.msgstr, translation, std::move(replaced)});
    EntryText text;
    text.assign(t.bytes);
    // A key that is kept stays as it is, so an export and an import
    // change nothing; a new one is stored as the editor stores it.
    if (limit == 1 && text.view() != current[e].view()) text.chars[0] = upcaseChar(text.chars[0]);
    r.texts[e] = text;
}

} // namespace

ImportResult importPo(const PoContents& po, const EntryTexts& current, const ImportChoice& choice) {
    ImportResult r;
    r.texts = current;
    for (const PoProblem& p : po.problems)
        r.problems.push_back({0, p.line, p.text});
    std::array<bool, kEntryCount + 1> seen{};
    for (const PoMessage& m : po.messages) {
        if (!m.context) {
            r.problems.push_back(
                {0, m.line, "message " + quotedUtf8(m.msgid) + " has no context \"entry N\""});
            continue;
        }
        const auto found = entryOfContext(*m.context);
        if (!found) {
            r.problems.push_back({0, m.line, "unknown context " + quotedUtf8(*m.context)});
            continue;
        }
        const int e = *found;
        if (seen[e]) {
            r.problems.push_back(
                {e, m.line, "context \"entry " + std::to_string(e) + "\" appears more than once"});
            continue;
        }
        seen[e] = true;
        if (m.plural) {
            r.problems.push_back(
                {e, m.line, "a plural form (msgid_plural) has no place in a language file"});
            continue;
        }
        if (choice.only && !(*choice.only)[e]) continue;
        if (m.fuzzy && !choice.useFuzzy) {
            ++r.fuzzySkipped;
            continue;
        }
        if (m.msgstr.empty()) continue;
        takeTranslation(m, e, current, choice, r);
    }
    for (int e = 1; e <= kEntryCount; ++e) {
        r.changed[e] = r.texts[e].view() != current[e].view();
        if (r.changed[e]) ++r.changedCount;
    }
    return r;
}
