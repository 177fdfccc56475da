// The words of a language file's texts checked with hunspell and one of its
// dictionaries. The library is loaded when a check asks for it, so that the
// editor's start-up does not grow.
#pragma once

#include "langfile/catalogue.h"

#include <span>
#include <string>
#include <vector>

// The sysop's own words, one a line, beside the language files.
constexpr const char* kSysopWords = "quilmor.words";

struct Misspelling {
    int entry = 0;
    std::string word;                     // UTF-8
    std::vector<std::string> suggestions; // UTF-8, hunspell's best first
    bool suggestionsLeftOut = false;      // hunspell's were all outside code page 437
};

struct SpellRequest {
    std::string dictionary;         // "de_DE", or a path to DICT.dic
    std::vector<std::string> words; // more words to accept (UTF-8)
};

struct SpellOutcome {
    bool ok = false;
    std::string problem; // not ok: why no check could be made, and how to mend it
    std::string dictionaryName;
    std::vector<Misspelling> misspelt;
};

// "entry 25: "geschriben" is not in de_DE (geschrieben, geschrien?)", UTF-8.
std::string misspellingMessage(const Misspelling& m, const std::string& dictionary);

// A dictionary held open, with the words of the field and the request's
// added: for the editor, which checks one entry at a time. The entry's
// sources (its English text, the text it was translated from) are what the
// translator started from: a text still equal to one is not checked, and
// their words are known in it (a name such as ANSI is no misspelling).
// Suggestions code page 437 cannot hold are left out.
struct SpellChecker;
SpellChecker* openSpellChecker(const SpellRequest& request, SpellOutcome& outcome);
std::vector<Misspelling> misspellingsOf(SpellChecker& checker, int entry, const EntryText& text,
                                        std::span<const EntryText> sources);
void closeSpellChecker(SpellChecker* checker);

// Each text entry's words, a hot key's brackets joined with its word
// ("[S]chreiben" is checked as Schreiben); hot-key entries are skipped, and
// the words of the field (NetMail, QBBS, Sysop …) are known; sources as
// for misspellingsOf, each [1..61].
SpellOutcome checkSpelling(const EntryTexts& texts, const SpellRequest& request,
                           std::span<const EntryTexts* const> sources);

// The words of a text as they are checked, in UTF-8: a word's final period
// goes with it, so that the dictionary knows an abbreviation ("Nr.").
std::vector<std::string> wordsToCheck(const EntryText& text);

// A word list as the sysop keeps one: a word a line, # for a comment.
std::vector<std::string> wordsOfList(const std::string& text);

// The words of quilmor.words here, where there is one, and of the list at
// extra, where given; false with why when one cannot be read.
bool addWordLists(const std::string* extra, std::vector<std::string>& words, std::string& why);
