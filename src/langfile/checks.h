// The mistakes that are made in language files: a hot key that no longer
// matches its bracketed letter, a lower-case or accented key, a control byte or a
// dropped trailing blank in a text, a damaged length byte.
#pragma once

#include "langfile/catalogue.h"
#include "langfile/language_document.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Which text a hot key belongs to: the n-th one-letter bracket ("[S]") of
// the text entry, or, for the marks and answers, a purpose of its own.
struct KeyOwner {
    int textEntry = 0; // 0 when the key has a purpose instead
    int bracket = 0;   // 1-based
    const char* purpose = nullptr;
};

// For a hot key entry; textEntry 0 and purpose null for a text entry.
KeyOwner hotKeyOwner(int entry);

// The rules the checks hold texts to, for those who write them: a prompt
// the mail program prints the answer behind ends with a blank; a yes/no
// prompt shows the answer keys 49 and 50 as (Y/n) or (y/N).
bool mustEndWithABlank(int entry);
bool showsTheAnswerKeys(int entry);
constexpr int kYesKeyEntry = 49, kNoKeyEntry = 50;

// The yes and no letters of a text's "(Y/n)" or "(y/N)", if it shows them.
std::optional<std::array<std::uint8_t, 2>> answerLetters(std::span<const std::uint8_t> text);

// The letter of the n-th one-letter bracket in a text, if it has one.
std::optional<std::uint8_t> bracketedLetter(std::span<const std::uint8_t> text, int n);

// Letters of code page 437 folded to one case, for comparing keys with
// letters whatever their case.
std::uint8_t foldCase(std::uint8_t c);

enum class FindingKind {
    File,              // about the whole file
    HotKeyUnset,       // byte 0 or a blank
    HotKeyLowerCase,   //
    HotKeyOtherLetter, // a letter of a case pair the mail program may not know (é, É, ñ…)
    HotKeyNoBracket,   // its text has no bracketed letter for it
    HotKeyMismatch,    // not the bracketed letter
    EmptyText,
    ControlByte,
    NoTrailingBlank,
    AnswerKey,   // the yes or no key is not the letter its prompt shows
    HotKeyTwice, // the same key as another of its menu
    LengthByte,
};

// One finding. The message holds code-page-437 bytes (texts of the file are
// quoted as they are), to be shown through the glyph table. entry 0 is a
// finding about the whole file; related is the other entry involved, if any.
// The same mistake is the same kind, entries and letters (the key, the
// letter it should be, a control byte and its place), whatever else the
// texts it quotes hold.
struct Finding {
    int entry = 0;
    int related = 0;
    std::string message;
    FindingKind kind = FindingKind::File;
    std::string letters;
};

bool sameMistake(const Finding& a, const Finding& b);

// The findings about the 61 texts (hot keys, control bytes, trailing
// blanks), as they stand in texts[1..61].
std::vector<Finding> checkTexts(const std::array<EntryText, kEntryCount + 1>& texts);

// Everything the editor would see in an inspected file: the file itself
// (missing, too short, foreign, longer than a record, damaged length bytes)
// and, where it has texts, checkTexts of them. Not for an Unusable file.
std::vector<Finding> checkLanguageFile(const FileInspection& file);
