/*
 * Finds the mistakes in the 61 texts of a language file and words each as a Finding.
 * checkLanguageFile judges the file as a whole first and, where it holds a record, decodes the
 * texts and hands them to checkTexts. That goes over the entries one by one, with checkHotKey for
 * the keys, then over the prompts, the yes/no forms and the menus, and sorts what it found by
 * entry. The passes share nothing but the texts and the growing list. A key that is 0 or a blank
 * is reported in the first pass, and the later ones pass over it.
 */
#include "langfile/checks.h"

#include "base/text.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// Entries whose defaults end in a blank: the mail program prints the
// caller's answer right behind them.
constexpr std::array<int, 4> kPromptsWithTrailingBlank = {34, 35, 36, 52};

// Texts whose "(Y/n)" or "(y/N)" shows the yes and no keys.
constexpr std::array<int, 4> kYesNoTexts = {35, 36, 51, 52};
// The same numbers as kYesKeyEntry and kNoKeyEntry in the header, which entry_units.cpp groups by;
// the two pairs have to change together.
constexpr int kYesKey = 49, kNoKey = 50;

// The hot keys the mail program offers together, one menu each: a key used
// twice in one can never reach the second.
constexpr int kListKeys[] = {4, 5};                      // [S]earch, [Q]uit
constexpr int kMessageMenuKeys[] = {29, 30, 31, 32, 33}; // the menu of entry 28
constexpr int kReaderKeys[] = {8, 10, 12, 14, 16, 18};   // the reader's commands, 7 to 18
constexpr int kAnswerKeys[] = {kYesKey, kNoKey};
// Spans, as the menus differ in length. Order counts within a menu: of two equal keys the one
// listed later gets the finding, and the earlier is named as related.
constexpr std::array<std::span<const int>, 4> kMenus = {kListKeys, kMessageMenuKeys, kReaderKeys,
                                                        kAnswerKeys};

// A hot key entry's key, 0 when its text is empty.
std::uint8_t keyOf(const std::array<EntryText, kEntryCount + 1>& texts, int entry) {
    // An empty text and a stored byte 0 come out alike, so callers test one value for a key that
    // is not set.
    return texts[entry].length > 0 ? texts[entry].chars[0] : 0;
}

std::string quoted(std::span<const std::uint8_t> text) {
    std::string s = "\"";
    s.append(text.begin(), text.end());
    s += '"';
    return s;
}

// Byte 255 is the code page's no-break space: a blank on every screen.
constexpr std::uint8_t kNoBreakSpace = 0xFF;

// A key as a message names it; a no-break space by name, as quoted it would
// read as a blank.
std::string quotedChar(std::uint8_t c) {
    if (c == kNoBreakSpace) return "a no-break space";
    return quoted(std::span<const std::uint8_t>(&c, 1));
}

// A byte handed in comes out as digits, 7 as "7"; appended to a string directly it would go in as
// the raw character.
std::string number(long long n) {
    return std::to_string(n);
}

bool isBlank(std::uint8_t c) {
    return c == ' ' || c == kNoBreakSpace;
}

bool isControl(std::uint8_t c) {
    return c < 32 || c == 127;
}

bool isLetterOfTheCodePage(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0xA5) ||
           c == 0xE1;
}

// A letter beyond A to Z, Ä, Ö and Ü, either case: the mail program
// compares keys in the case pairs it knows, which are no more than those.
bool hasCaseTheMailProgramMayNotKnow(std::uint8_t c) {
    // This exit has to come first: the six umlaut bytes lie between 0x80 and 0x9A, a range the
    // next test takes whole.
    if (c < 0x80 || c == 0x8E || c == 0x99 || c == 0x9A || c == 0x84 || c == 0x94 || c == 0x81)
        return false;
    return c <= 0x9A || (c >= 0x9F && c <= 0xA5) || (c >= 0xE0 && c <= 0xEB) || c == 0xED ||
           c == 0xEE;
}

// "(Y/n)" or "(y/N)": two letters, one of each case, in brackets.
struct YesNo {
    // The letters as the text has them, case kept; shown is the whole five-byte form, for quoting
    // in a message.
    std::uint8_t yes, no;
    std::string shown;
};
std::optional<YesNo> yesNoForm(std::span<const std::uint8_t> t) {
    // The form is five bytes long. The bound is written as a sum because size() - 4 would wrap
    // round for a text shorter than four.
    for (std::size_t i = 0; i + 4 < t.size(); ++i) {
        if (t[i] != '(' || t[i + 2] != '/' || t[i + 4] != ')') continue;
        const std::uint8_t y = t[i + 1], n = t[i + 3];
        if (!isLetterOfTheCodePage(y) || !isLetterOfTheCodePage(n)) continue;
        // Both halves are needed: upcaseChar leaves é as it is, so the first alone would take é
        // for a capital. foldCase changes only the upper letter of a pair it knows, and a letter
        // it has no pair for counts as lower case.
        const bool yUpper = upcaseChar(y) == y && foldCase(y) != y;
        const bool nUpper = upcaseChar(n) == n && foldCase(n) != n;
        const bool yLower = foldCase(y) == y, nLower = foldCase(n) == n;
        // "(J/n)" gives yes J and no n. "(Y/N)" and "(y/n)" fit neither half, and the search goes
        // on behind them; the first form that fits wins.
        if ((yUpper && nLower) || (yLower && nUpper))
            return YesNo{y, n, std::string(t.begin() + i, t.begin() + i + 5)};
    }
    return std::nullopt;
}

// An answer key's prompts, for a key that cannot be typed: "; the prompts
// of entries 35 and 36 show the answer no as "N"" (the key as stored), or
// nothing where none shows it.
std::string promptsServed(const std::array<EntryText, kEntryCount + 1>& texts, int key) {
    std::vector<int> prompts;
    std::uint8_t letter = 0;
    for (const int e : kYesNoTexts)
        if (const auto form = yesNoForm(texts[e].text())) {
            // The letter is taken from the first prompt that shows a form; later prompts only add
            // their number to the list.
            if (prompts.empty()) letter = key == kYesKey ? form->yes : form->no;
            prompts.push_back(e);
        }
    if (prompts.empty()) return {};
    std::string list;
    // Three prompts read "35, 36 and 51": nothing before the first, " and " before the last, a
    // comma before those between.
    for (std::size_t i = 0; i < prompts.size(); ++i)
        list += (i == 0 ? "" : i + 1 == prompts.size() ? " and " : ", ") + number(prompts[i]);
    return std::string("; the prompt") + (prompts.size() > 1 ? "s" : "") + " of entr" +
           (prompts.size() > 1 ? "ies " : "y ") + list + " show the answer " +
           (key == kYesKey ? "yes" : "no") + " as " + quotedChar(upcaseChar(letter));
}

void checkHotKey(const std::array<EntryText, kEntryCount + 1>& texts, int e,
                 std::vector<Finding>& out) {
    const std::uint8_t key = keyOf(texts, e);
    // A key that is not set ends the check here, since comparing it with a bracket would only
    // report the same mistake again.
    if (key == 0 || isBlank(key)) {
        // An answer key that cannot be typed is one mistake, however many
        // prompts show it.
        const std::string served = e == kYesKey || e == kNoKey ? promptsServed(texts, e) : "";
        // The letters are built with a count, so byte 0 stays a string of one character and
        // differs from no letters at all.
        out.push_back({e, 0,
                       std::string(key == 0     ? "hot key is byte 0"
                                   : key == ' ' ? "hot key is a blank"
                                                : "hot key is a no-break space, a blank to the "
                                                  "caller") +
                           served,
                       FindingKind::HotKeyUnset, std::string(1, char(key))});
        return;
    }
    // At most one of these two is reported, and neither ends the check: a lower-case key can still
    // be found to have no bracket or the wrong one.
    if (upcaseChar(key) != key)
        out.push_back({e, 0,
                       "hot key " + quotedChar(key) + " is not upper case; the editor stores " +
                           quotedChar(upcaseChar(key)),
                       FindingKind::HotKeyLowerCase, std::string(1, char(key))});
    else if (hasCaseTheMailProgramMayNotKnow(key))
        out.push_back({e, 0,
                       "hot key " + quotedChar(key) +
                           " is a letter whose other case the mail program may not know: a "
                           "caller pressing it with Shift, or on a terminal that sends the other "
                           "case, may not reach it",
                       FindingKind::HotKeyOtherLetter, std::string(1, char(key))});
    // The marks and the answer keys have no bracket to match and stop here; checkTexts compares
    // the answer keys with their prompts.
    const KeyOwner owner = hotKeyOwner(e);
    if (owner.textEntry == 0) return;
    const auto letter = bracketedLetter(texts[owner.textEntry].text(), owner.bracket);
    const std::string where = "entry " + number(owner.textEntry);
    // The letters are compared folded, so key S fits "[s]earch" as well as "[S]earch"; the message
    // still quotes both as they stand.
    if (!letter) {
        out.push_back({e, owner.textEntry,
                       "hot key " + quotedChar(key) + " has no bracketed letter " +
                           (owner.bracket > 1 ? "number " + number(owner.bracket) + " " : "") +
                           "in " + where + " " + quoted(texts[owner.textEntry].text()),
                       FindingKind::HotKeyNoBracket, std::string(1, char(key))});
    } else if (foldCase(*letter) != foldCase(key)) {
        out.push_back({e,
                       owner.textEntry,
                       "hot key " + quotedChar(key) + " is not the bracketed letter [" +
                           std::string(1, static_cast<char>(*letter)) + "] of " + where + " " +
                           quoted(texts[owner.textEntry].text()),
                       FindingKind::HotKeyMismatch,
                       {char(key), char(*letter)}});
    }
}

} // namespace

std::optional<std::array<std::uint8_t, 2>> answerLetters(std::span<const std::uint8_t> text) {
    const auto form = yesNoForm(text);
    if (!form) return std::nullopt;
    return std::array<std::uint8_t, 2>{form->yes, form->no};
}

bool mustEndWithABlank(int entry) {
    return std::find(kPromptsWithTrailingBlank.begin(), kPromptsWithTrailingBlank.end(), entry) !=
           kPromptsWithTrailingBlank.end();
}

bool showsTheAnswerKeys(int entry) {
    return std::find(kYesNoTexts.begin(), kYesNoTexts.end(), entry) != kYesNoTexts.end();
}

KeyOwner hotKeyOwner(int entry) {
    switch (entry) {
    case 2:
    case 8:
    case 10:
    case 12:
    case 14:
    case 16:
    case 18: return {entry - 1, 1, nullptr};
    case 4: return {3, 1, nullptr};
    case 5: return {3, 2, nullptr};
    case 29:
    case 30:
    case 31:
    case 32:
    // The five keys take the brackets of entry 28 in order: entry 31 belongs to the third, 31 -
    // 28.
    case 33: return {28, entry - 28, nullptr};
    case 47: return {0, 0, "the new-mail mark"};
    case 48: return {0, 0, "the cursor mark"};
    case 49: return {0, 0, "the answer yes"};
    case 50: return {0, 0, "the answer no"};
    default: return {};
    }
}

std::optional<std::uint8_t> bracketedLetter(std::span<const std::uint8_t> t, int n) {
    for (std::size_t i = 0; i + 2 < t.size(); ++i) {
        if (t[i] == '[' && t[i + 2] == ']' && t[i + 1] != ' ' && t[i + 1] != '[' &&
            t[i + 1] != ']') {
            // With n = 2, "[S]earch, [Q]uit" counts n down to 1 at S, skips to the closing bracket
            // and returns Q. Brackets round a blank or another bracket are not counted, nor are
            // longer ones such as "[Esc]".
            if (--n == 0) return t[i + 1];
            i += 2;
        }
    }
    return std::nullopt;
}

// Folds to lower case and knows more pairs than upcaseChar, É and Ñ among them. A byte without a
// pair here comes back unchanged, so it equals only itself.
std::uint8_t foldCase(std::uint8_t c) {
    if (c < 128) return static_cast<std::uint8_t>(asciiLower(static_cast<char>(c)));
    switch (c) {
    case 0x8E: return 0x84; // Ä ä
    case 0x99: return 0x94; // Ö ö
    case 0x9A: return 0x81; // Ü ü
    case 0x90: return 0x82; // É é
    case 0x80: return 0x87; // Ç ç
    case 0x8F: return 0x86; // Å å
    case 0x92: return 0x91; // Æ æ
    case 0xA5: return 0xA4; // Ñ ñ
    default: return c;
    }
}

std::vector<Finding> checkTexts(const std::array<EntryText, kEntryCount + 1>& texts) {
    std::vector<Finding> out;
    for (int e = 1; e <= kEntryCount; ++e) {
        // Read from the constant table, as isHotKeyEntry looks in entries, which holds zeros until
        // buildCatalogue has run.
        if (kMaxLength[e] == 1) {
            checkHotKey(texts, e, out);
            continue;
        }
        const auto t = texts[e].text();
        if (t.empty()) {
            out.push_back({e,
                           0,
                           "the text is empty; the mail program shows nothing there",
                           FindingKind::EmptyText,
                           {}});
            continue;
        }
        // Each control byte gets a finding of its own. Its position, counted from 1, goes into the
        // letters as one char, which is wide enough for the 80 characters a text can have.
        for (std::size_t i = 0; i < t.size(); ++i)
            if (isControl(t[i]))
                out.push_back({e,
                               0,
                               "control byte " + number(t[i]) + " at position " + number(i + 1),
                               FindingKind::ControlByte,
                               {char(t[i]), char(i + 1)}});
    }
    for (int e : kPromptsWithTrailingBlank) {
        const auto t = texts[e].text();
        // Emptiness is tested first because back() needs a character. An empty prompt therefore
        // gets this finding besides the one for an empty text.
        if (t.empty() || !isBlank(t.back()))
            out.push_back({e,
                           0,
                           "no blank at the end; the mail program prints the answer right "
                           "behind " +
                               quoted(t),
                           FindingKind::NoTrailingBlank,
                           {}});
    }
    for (int e : kYesNoTexts) {
        const auto form = yesNoForm(texts[e].text());
        if (!form) continue;
        // Each prompt is compared on its own: with Y as the yes key and "(J/n)" in entries 35 and
        // 36, entry 49 gets two findings, one related to each.
        for (const auto& [key, letter, word] :
             {std::tuple{kYesKey, form->yes, "yes"}, std::tuple{kNoKey, form->no, "no"}}) {
            const std::uint8_t k = keyOf(texts, key);
            if (k == 0 || isBlank(k)) continue; // said with the key
            if (foldCase(k) != foldCase(letter))
                out.push_back({key,
                               e,
                               std::string(word) + " key " + quotedChar(k) + " is not the " + word +
                                   " letter of " + form->shown + " in entry " + number(e),
                               FindingKind::AnswerKey,
                               {char(k), char(letter)}});
        }
    }
    for (const std::span<const int> menu : kMenus) {
        for (std::size_t i = 0; i < menu.size(); ++i) {
            const int e = menu[i];
            const std::uint8_t key = keyOf(texts, e);
            if (key == 0 || isBlank(key)) continue; // said already
            // Only earlier keys are looked at, and the first match ends the search, so a pair is
            // reported once. If entries 29, 30 and 31 share a key, 30 and 31 each get one finding,
            // both naming 29.
            for (std::size_t j = 0; j < i; ++j) {
                const int earlier = menu[j];
                const std::uint8_t other = keyOf(texts, earlier);
                if (foldCase(other) != foldCase(key)) continue;
                out.push_back({e, earlier,
                               "hot key " + quotedChar(key) + " is also the key of entry " +
                                   number(earlier) + " in the same menu; callers reach only one",
                               FindingKind::HotKeyTwice,
                               std::string(1, static_cast<char>(foldCase(key)))});
                break;
            }
        }
    }
    // The sort must be stable: findings of one entry keep the order of the passes above.
    std::stable_sort(out.begin(), out.end(),
                     [](const Finding& a, const Finding& b) { return a.entry < b.entry; });
    return out;
}

std::vector<Finding> checkLanguageFile(const FileInspection& file) {
    std::vector<Finding> out;
    switch (file.kind) {
    case FileKind::Missing:
        out.push_back({0, 0, "no such file; the editor would start from the English defaults",
                       FindingKind::File, "missing"});
        return out;
    case FileKind::TooShort:
        out.push_back({0, 0,
                       "only " + number(file.size) +
                           " bytes, not a whole record of 2000; the editor would refuse it "
                           "(" +
                           std::string(kReadError) + ")",
                       FindingKind::File, "short"});
        return out;
    case FileKind::ForeignSignature:
        out.push_back({0, 0,
                       "does not begin with the signature PALV4; the editor would refuse it "
                       "(" +
                           std::string(kNoLanguageFile) + ")",
                       FindingKind::File, "foreign"});
        return out;
    // Nothing is reported for this kind; an empty list here does not mean that the texts were
    // checked.
    case FileKind::Unusable: return out;
    case FileKind::Language: break;
    }
    // Extra bytes do not stop the check: a file of 2010 bytes is reported with 10 too many, and
    // its first 2000 are still examined.
    if (file.size > kRecordSize)
        out.push_back({0, 0,
                       number(file.size) + " bytes; the " + number(file.size - kRecordSize) +
                           " behind the first 2000 go when it is saved",
                       FindingKind::File, "longer"});
    std::array<EntryText, kEntryCount + 1> texts{};
    for (int e = 1; e <= kEntryCount; ++e) {
        texts[e] = recordText(file.record, e);
        const FieldPlace f = kFieldPlace[e];
        // The first byte of a text field is its length, so a field 13 bytes wide holds 12
        // characters and a length byte of 40 is reported. Hot keys, one byte wide, have none.
        if (f.width > 1 && file.record[f.offset] > f.width - 1)
            out.push_back({e,
                           0,
                           "length byte " + number(file.record[f.offset]) +
                               " is larger than the field (" + number(f.width - 1) +
                               "); the text is cut when loaded",
                           FindingKind::LengthByte,
                           {char(file.record[f.offset])}});
    }
    // These go behind the findings on the file and the length bytes; the joined list is not sorted
    // again.
    const std::vector<Finding> more = checkTexts(texts);
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// The message is left out on purpose: a file too long by 10 bytes and later by 100 has the same
// mistake, though the numbers in the text differ.
bool sameMistake(const Finding& a, const Finding& b) {
    return a.kind == b.kind && a.entry == b.entry && a.related == b.related &&
           a.letters == b.letters;
}
