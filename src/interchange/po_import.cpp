#include "interchange/po_import.h"

#include "base/cp437_text.h"
#include "interchange/transliteration.h"

#include <functional>
#include <optional>
#include <string_view>

namespace {

// Every character of the translation that the file cannot hold, named;
// true when there was one.
bool nameMissing(const Cp437Text& t, const std::function<void(ImportProblem)>& problem) {
    for (const char32_t cp : t.allMissing) {
        ImportProblem p;
        p.kind = cp < 0x20 || cp == 0x7F ? ImportProblemKind::ControlCharacter
                                         : ImportProblemKind::NotInCodePage;
        p.codePoint = cp;
        problem(std::move(p));
    }
    return !t.allMissing.empty();
}

// One entry's translation into r.texts, or its problems into r.problems.
void takeTranslation(const PoMessage& m, int e, const EntryTexts& current,
                     const ImportChoice& choice, ImportResult& r) {
    const std::function<void(ImportProblem)> problem = [&](ImportProblem p) {
        p.entry = e;
        p.line = m.line;
        r.problems.push_back(std::move(p));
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
        problem({.kind = ImportProblemKind::NotUtf8});
        return;
    }
    // Every problem of the entry at once, so that one run names them all.
    bool refused = nameMissing(t, problem);
    // As long as the file would hold it: one byte a character.
    const std::size_t length = t.bytes.size() + t.missingCount;
    const std::size_t limit = kMaxLength[e];
    if (limit == 1 && length != 1) {
        problem({.kind = ImportProblemKind::HotKeyLength, .text = translation, .length = length});
        refused = true;
    } else if (length > limit) {
        problem({.kind = ImportProblemKind::TooLong, .length = length, .limit = limit});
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
        r.problems.push_back({.line = p.line, .kind = ImportProblemKind::Reading, .read = p});
    std::array<bool, kEntryCount + 1> seen{};
    for (const PoMessage& m : po.messages) {
        if (!m.context) {
            r.problems.push_back(
                {.line = m.line, .kind = ImportProblemKind::NoContext, .text = m.msgid});
            continue;
        }
        const auto found = entryOfContext(*m.context);
        if (!found) {
            r.problems.push_back(
                {.line = m.line, .kind = ImportProblemKind::UnknownContext, .text = *m.context});
            continue;
        }
        const int e = *found;
        if (seen[e]) {
            r.problems.push_back(
                {.entry = e, .line = m.line, .kind = ImportProblemKind::RepeatedContext});
            continue;
        }
        seen[e] = true;
        if (m.plural) {
            r.problems.push_back({.entry = e, .line = m.line, .kind = ImportProblemKind::Plural});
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
