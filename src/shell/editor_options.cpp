#include "shell/editor_options.h"

#include "base/counted_string.h"
#include "editor/editor_screen.h"
#include "editor/entry_browser.h"
#include "interchange/po_glyphs.h"
#include "interchange/spell_check.h"
#include "langfile/language_document.h"
#include "shell/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "quilmor: %s\n", why.c_str());
    return 2;
}

// A wrong use of the options, told as any other option's.
int usageError(const std::string& why) {
    std::fprintf(stderr, "quilmor: %s\nTry 'quilmor --help'.\n", why.c_str());
    return 2;
}

SpellChecker* speller = nullptr;
std::string dictionaryName;

// The first word of the entry's text that the dictionary does not know, as
// row 25 shows it.
std::string firstMisspelling(int entry, const EntryText& text) {
    const std::vector<Misspelling> m = misspellingsOf(*speller, entry, text);
    if (m.empty()) return {};
    const Cp437Text line = utf8ToGlyphs(misspellingMessage(m.front(), dictionaryName));
    return "\xFE " + std::string(line.bytes.begin(), line.bytes.end());
}

bool isNumber(const std::string& word) {
    return isLanguageNumber(makeCounted<80>(word));
}

} // namespace

int prepareEditorOptions(int argc, const char* const* argv, EntryTexts& texts,
                         std::vector<const char*>& editorArgs) {
    std::optional<std::string> reference, dictionary, words;
    int at = 1;
    for (; at < argc; at += 2) {
        const std::string name = argv[at];
        std::optional<std::string>* slot = name == "--reference" ? &reference
                                           : name == "--spell"   ? &dictionary
                                           : name == "--words"   ? &words
                                                                 : nullptr;
        if (slot == nullptr) break;
        if (at + 1 >= argc) {
            if (name == "--reference")
                return usageError("'--reference' needs a language number M, then N");
            return usageError("option '" + name + "' needs a value");
        }
        *slot = argv[at + 1];
    }
    if (at >= argc) {
        if (reference) return usageError("'--reference' needs a language number M, then N");
        return usageError("the editor needs a language number N");
    }
    if (at + 1 < argc)
        return usageError("a second language number '" + std::string(argv[at + 1]) + "'");
    // M may be a path too; N is the editor's own language number.
    if (reference && reference->empty())
        return usageError("'--reference' needs a language number M, then N");
    if (!isNumber(argv[at]))
        return usageError("'" + std::string(argv[at]) +
                          "' is not a language number (one or two digits)");
    if (words && !dictionary) return usageError("'--words' goes with '--spell DICT'");
    if (reference) {
        const FileInspection f = inspectLanguageFileNamed(*reference);
        if (f.kind != FileKind::Language) {
            const std::string why = whyNoTexts(f);
            return refuse(f.name + ": " + (why.empty() ? std::strerror(ENOENT) : why));
        }
        texts = recordTexts(f.record);
        exampleTexts = &texts;
    }
    if (dictionary) {
        SpellRequest request;
        request.dictionary = *dictionary;
        std::string why;
        if (!addWordLists(words ? &*words : nullptr, request.words, why)) return refuse(why);
        SpellOutcome outcome;
        speller = openSpellChecker(request, outcome);
        if (speller == nullptr) return refuse(outcome.problem);
        dictionaryName = outcome.dictionaryName;
        spellingNote = firstMisspelling;
    }
    editorArgs.assign({argv[0], argv[at]});
    return -1;
}
