// The translations of a PO file applied to a language file's texts, with
// every limit of the file enforced: either all of it fits, or nothing is
// taken and every problem is named.
#pragma once

#include "interchange/entry_context.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"
#include "langfile/entry_units.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What keeps a PO file from being imported, as facts the command words.
enum class ImportProblemKind {
    Reading,          // what reading the file found: read
    NoContext,        // a message without an entry's context: text is its msgid
    UnknownContext,   // text is the context, which names no entry
    RepeatedContext,  // the entry's context appears more than once
    Plural,           // a plural form (msgid_plural)
    NotUtf8,          // the translation is not valid UTF-8
    ControlCharacter, // codePoint, a control character, which the file holds as a glyph
    NotInCodePage,    // codePoint, which code page 437 lacks
    HotKeyLength,     // a hot key of length characters; text is the translation
    TooLong,          // length characters, more than limit
};

struct ImportProblem {
    int entry = 0;        // 0 when no entry is known
    std::size_t line = 0; // 0 when the line is not known
    ImportProblemKind kind = ImportProblemKind::Reading;
    std::string text{}; // UTF-8; what the kind says it is
    char32_t codePoint = 0;
    std::size_t length = 0, limit = 0;
    PoProblem read{};
};

// What an import takes: fuzzy translations too or not, only some entries
// (with their units, as the caller named them) or all, every character code
// page 437 lacks as it is or put to its nearest form where the table has one.
struct ImportChoice {
    bool useFuzzy = false;
    std::optional<EntrySet> only;
    bool transliterate = false;
};

// An entry's translation with characters put to their nearest forms.
struct TransliteratedEntry {
    int entry = 0;
    std::string before, after; // UTF-8
    std::vector<char32_t> chars;
};

struct ImportResult {
    EntryTexts texts{};                          // the new texts, [1..61]
    std::array<bool, kEntryCount + 1> changed{}; // differs from the file's text
    int changedCount = 0;
    int fuzzySkipped = 0;
    std::vector<ImportProblem> problems; // not empty: nothing may be taken
    std::vector<TransliteratedEntry> transliterated;
};

// An entry is found by its context "entry N"; an empty msgstr keeps the
// file's text, and so does a fuzzy one unless useFuzzy; an entry not in
// only keeps it too, and its translation is not looked at. A hot key that
// changes is stored in upper case, as the editor stores it.
ImportResult importPo(const PoContents& po, const EntryTexts& current,
                      const ImportChoice& choice = {});
