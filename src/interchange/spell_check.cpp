#include "interchange/spell_check.h"

#include "base/cp437_text.h"
#include "base/text.h"
#include "interchange/language_letters.h"
#include "interchange/transliteration.h"
#include "langfile/checks.h"
#include "os/file_io.h"
#include "os/path_names.h"
#include "os/shared_library.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iconv.h>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* kLibrary = QUILMOR_LIBRARY("libhunspell-1.7.so.0", "libhunspell-1.7-0.dll");
// Where the system keeps its dictionaries. Windows has no such place: a
// bare name there is a file in the current directory.
constexpr const char* kDictionaries = QUILMOR_LIBRARY("/usr/share/hunspell", "");

// Words of the mail program's world that no language's dictionary has.
constexpr std::array<std::string_view, 25> kFieldWords = {
    "NetMail", "EchoMail", "LocalMail", "QBBS",   "JAM",    "Msg",  "Msgs",
    "Sysop",   "SysOp",    "ReadOnly",  "Pub",    "Pvt",    "Priv", "FidoNet",
    "Fido",    "BBS",      "Hudson",    "Squish", "PALVEK", "QWK",  "Kludge",
    "Netmail", "netmail",  "MsgBase",   "msgbase"};

// Hunspell's C functions, called through pointers, so the signatures here must match the library's
// own. The handle is opaque and goes back to the library with each call.
struct Hunspell {
    void* (*create)(const char* aff, const char* dic);
    void (*destroy)(void* handle);
    int (*spell)(void* handle, const char* word);
    int (*suggest)(void* handle, char*** list, const char* word);
    void (*freeList)(void* handle, char*** list, int n);
    int (*add)(void* handle, const char* word);
    char* (*encoding)(void* handle);
};

// The static initializer runs once, so a failed load is not tried again: later calls get the same
// reason in why. The library is never closed, which keeps the returned table valid until the
// program ends.
const Hunspell* loadHunspell(std::string& why) {
    static Hunspell h;
    static std::string failure;
    static const bool loaded = [] {
        std::string ignored;
        void* lib = openSharedLibrary(kLibrary, ignored);
        if (lib == nullptr) {
            failure = std::string("spelling needs ") + kLibrary +
                      QUILMOR_LIBRARY(" (Debian: apt-get install libhunspell-1.7-0)",
                                      " beside quilmor.exe");
            return false;
        }
        // Binding stops at the first symbol that is lacking and leaves the table partly filled, so
        // the table is handed out only when all were found.
        const bool all = bindSymbol(lib, "Hunspell_create", h.create) &&
                         bindSymbol(lib, "Hunspell_destroy", h.destroy) &&
                         bindSymbol(lib, "Hunspell_spell", h.spell) &&
                         bindSymbol(lib, "Hunspell_suggest", h.suggest) &&
                         bindSymbol(lib, "Hunspell_free_list", h.freeList) &&
                         bindSymbol(lib, "Hunspell_add", h.add) &&
                         bindSymbol(lib, "Hunspell_get_dic_encoding", h.encoding);
        if (!all) failure = std::string(kLibrary) + " lacks a function this program uses";
        return all;
    }();
    if (!loaded) why = failure;
    return loaded ? &h : nullptr;
}

// Converts between UTF-8 and the dictionary's encoding; false when the
// text has no form there.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
    // On failure out may hold the part converted so far; callers must go by the result, not by
    // out.
    out.clear();
    if (std::string_view(to) == from) {
        out = in;
        return true;
    }
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string src = in;
    char* inPtr = src.data();
    std::size_t inLeft = src.size();
    bool ok = true;
    // E2BIG only means that buf is full: its bytes are appended and the next round goes on where
    // inPtr stands. Any other error ends the conversion.
    while (inLeft > 0 && ok) {
        char buf[256];
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf, static_cast<std::size_t>(outPtr - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) ok = false;
    }
    ::iconv_close(cd);
    return ok;
}

bool readable(const std::string& path) {
    return ::access(path.c_str(), R_OK) == 0;
}

// Debian's package for a dictionary: hunspell-de-de for de_DE.
[[maybe_unused]] std::string packageOf(std::string name) {
    for (char& c : name)
        c = c == '_' ? '-' : asciiLower(c);
    return "hunspell-" + name;
}

// Works on code page 437 bytes: the accented letters lie within 0x80 to 0xA5, and 0xE1 is the
// sharp s. The apostrophe counts so that "don't" stays whole; wordsToCheck keeps it from starting
// or ending a word.
bool isLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0xA5) ||
           c == 0xE1 || c == '\'';
}

} // namespace

std::vector<std::string> wordsToCheck(const EntryText& text) {
    std::vector<std::string> out;
    std::string word;
    bool digit = false;
    const auto flush = [&] {
        // A word with a digit in it is a name or a number, not a word.
        while (!word.empty() && word.back() == '\'')
            word.pop_back();
        // The period is not counted as a letter, so "z.B." yields nothing: "z." and "B." have one
        // letter each. "Nr." has two and is kept with its period.
        const std::size_t letters = word.size() - (word.ends_with('.') ? 1 : 0);
        if (letters > 1 && !digit) out.push_back(glyphsToUtf8(word));
        word.clear();
        digit = false;
    };
    for (const std::uint8_t c : text.text()) {
        if (c == '[' || c == ']') continue; // "[S]chreiben" is one word
        if (c == '.' && !word.empty() && word.back() != '.' && word.back() != '\'') {
            word += '.';
            continue;
        }
        // A period stays only while nothing follows it in the word. Whatever byte comes next ends
        // the word first, then is looked at afresh.
        if (!word.empty() && word.back() == '.') flush();
        if (isLetter(c) && !(word.empty() && c == '\'')) {
            word += static_cast<char>(c);
        } else if (c >= '0' && c <= '9' && !word.empty()) {
            digit = true;
            word += static_cast<char>(c);
        } else {
            flush();
        }
    }
    flush();
    return out;
}

std::vector<std::string> wordsOfList(const std::string& text) {
    std::vector<std::string> out;
    for (std::string_view line : linesOf(text)) {
        // Stripping the carriage return lets a list with CRLF line ends give the same words.
        // Blanks inside a line stay, so such a line is one entry.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.empty() && line.front() != '#') out.emplace_back(line);
    }
    return out;
}

std::string misspellingMessage(const Misspelling& m, const std::string& dictionary) {
    std::string line =
        "entry " + std::to_string(m.entry) + ": \"" + m.word + "\" is not in " + dictionary;
    for (std::size_t i = 0; i < m.suggestions.size(); ++i)
        line += (i == 0 ? " (" : ", ") + m.suggestions[i];
    // Relies on misspellingsOf setting this flag only when there are no suggestions; otherwise the
    // parenthesis opened in the loop would stay open.
    if (m.suggestionsLeftOut) return line + " (no suggestion in code page 437)";
    return m.suggestions.empty() ? line : line + "?)";
}

// A letter of the dictionary's language that code page 437 lacks, and the
// form --transliterate gives it (UTF-8 both).
struct Accent {
    std::string letter, form;
};

struct SpellChecker {
    const Hunspell* h = nullptr;
    void* handle = nullptr;
    std::string encoding;
    std::vector<Accent> accents; // none where the code page has every letter
};

namespace {

// Each form a transliteration of the language could have been made from:
// the word with any of its letters given back an accent the language has
// ("wiadomosci": "wiadomości" among them). Stops at most.
void untransliterated(const std::vector<Accent>& accents, std::string_view word, std::size_t at,
                      std::string& made, std::vector<std::string>& out, std::size_t most) {
    if (out.size() >= most) return;
    if (at == word.size()) {
        out.push_back(made);
        return;
    }
    const std::size_t before = made.size();
    std::size_t next = at;
    if (!nextCodePoint(word, next)) next = at + 1;
    made.append(word.substr(at, next - at));
    untransliterated(accents, word, next, made, out, most);
    made.resize(before);
    for (const Accent& a : accents) {
        if (word.substr(at, a.form.size()) != a.form) continue;
        made += a.letter;
        untransliterated(accents, word, at + a.form.size(), made, out, most);
        made.resize(before);
    }
}

// More forms than this of one word are not tried: a long word of letters
// that all have accents is left to the dictionary as it is.
constexpr std::size_t kMostForms = 4096;

bool known(SpellChecker& c, const std::string& utf8) {
    std::string w;
    return convert(c.encoding.c_str(), "UTF-8", utf8, w) && c.h->spell(c.handle, w.c_str()) != 0;
}

// A word the dictionary knows, or knows in a form that transliterates to it.
bool knownAsTransliterated(SpellChecker& c, const std::string& word) {
    if (known(c, word)) return true;
    if (c.accents.empty()) return false;
    std::vector<std::string> forms;
    std::string made;
    untransliterated(c.accents, word, 0, made, forms, kMostForms + 1);
    if (forms.size() > kMostForms) return false;
    return std::any_of(forms.begin() + 1, forms.end(),
                       [&](const std::string& f) { return known(c, f); });
}

// A word in one case, to compare words whatever their case (Flag, flag).
std::string folded(const std::string& utf8) {
    Cp437Text t = utf8ToGlyphs(utf8);
    if (t.malformed || t.missing) return utf8;
    for (std::uint8_t& b : t.bytes)
        b = foldCase(b);
    return glyphsToUtf8(t.bytes);
}

// The text as its words are read (brackets joined with their word), its
// closing blanks left out: what its last word must end to end the text.
std::string lastWordsEnd(const EntryText& text) {
    std::vector<std::uint8_t> t;
    for (const std::uint8_t c : text.text())
        if (c != '[' && c != ']') t.push_back(c);
    while (!t.empty() && (t.back() == ' ' || t.back() == 0xFF))
        t.pop_back();
    return glyphsToUtf8(t);
}

// Hunspell's suggestions for word, as the file could hold them: as they
// are, or transliterated where the language has letters the code page
// lacks; at most three, none twice.
void addSuggestions(SpellChecker& c, const std::string& word, Misspelling& m) {
    std::string bare;
    convert(c.encoding.c_str(), "UTF-8", word, bare);
    char** list = nullptr;
    const int n = c.h->suggest(c.handle, &list, bare.c_str());
    for (int i = 0; i < n && m.suggestions.size() < 3; ++i) {
        std::string s;
        if (!convert("UTF-8", c.encoding.c_str(), list[i], s)) continue;
        if (!c.accents.empty()) s = transliterated(s).text;
        // A suggestion the file cannot hold would only be refused.
        const Cp437Text held = utf8ToGlyphs(s);
        if (held.malformed || held.missing || s == word) continue;
        if (std::find(m.suggestions.begin(), m.suggestions.end(), s) != m.suggestions.end())
            continue;
        m.suggestions.push_back(s);
    }
    m.suggestionsLeftOut = n > 0 && m.suggestions.empty();
    if (list != nullptr) c.h->freeList(c.handle, &list, n);
}

// The letters of the dictionary's language (by its name, pl_PL) that code
// page 437 lacks, with the forms a transliteration gives them.
std::vector<Accent> accentsOf(const std::string& dictionaryName) {
    std::vector<Accent> out;
    for (const char32_t cp : lettersCp437Lacks(dictionaryName))
        if (const char* form = nearestFormOf(cp)) out.push_back({utf8Of(cp), form});
    return out;
}

} // namespace

SpellChecker* openSpellChecker(const SpellRequest& request, SpellOutcome& out) {
    const Hunspell* h = loadHunspell(out.problem);
    if (h == nullptr) return nullptr;
    std::string base = request.dictionary;
    if (base.ends_with(".dic") || base.ends_with(".aff")) base.resize(base.size() - 4);
    const bool isPath = lastPathSeparator(base) != std::string::npos;
    if (!isPath && *kDictionaries != '\0') base = std::string(kDictionaries) + "/" + base;
    out.dictionaryName = std::string(lastPathPart(base));
    if (!readable(base + ".dic") || !readable(base + ".aff")) {
        out.problem = "no dictionary " + out.dictionaryName + " (" + base + ".dic and .aff)";
        if (!isPath)
            out.problem +=
                QUILMOR_LIBRARY("; Debian: apt-get install " + packageOf(out.dictionaryName),
                                std::string("; give --spell the path of its .dic file"));
        return nullptr;
    }
    void* handle = h->create((base + ".aff").c_str(), (base + ".dic").c_str());
    if (handle == nullptr) {
        out.problem = "hunspell could not open " + base + ".dic";
        return nullptr;
    }
    auto* checker = new SpellChecker{h, handle, {}, accentsOf(out.dictionaryName)};
    const char* enc = h->encoding(handle);
    checker->encoding = enc != nullptr ? enc : "UTF-8";
    const auto add = [&](std::string_view word) {
        std::string w;
        if (convert(checker->encoding.c_str(), "UTF-8", std::string(word), w))
            h->add(handle, w.c_str());
    };
    for (const std::string_view w : kFieldWords)
        add(w);
    for (const std::string& w : request.words)
        add(w);
    out.ok = true;
    return checker;
}

std::vector<Misspelling> misspellingsOf(SpellChecker& c, int entry, const EntryText& text,
                                        std::span<const EntryText> sources) {
    std::vector<Misspelling> out;
    if (kMaxLength[entry] == 1) return out; // a hot key is a letter, not a word
    // The source's words are known in any case: German capitalises the
    // nouns an English source writes small (Privat-Flag for flag).
    std::vector<std::string> fromSource;
    for (const EntryText& source : sources) {
        if (source.view() == text.view()) return out; // not translated yet
        for (std::string& w : wordsToCheck(source)) {
            if (w.ends_with('.')) w.pop_back();
            fromSource.push_back(folded(w));
        }
    }
    const std::vector<std::string> tokens = wordsToCheck(text);
    const std::string ending = lastWordsEnd(text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        const std::string word = token.ends_with('.') ? token.substr(0, token.size() - 1) : token;
        if (std::find(fromSource.begin(), fromSource.end(), folded(word)) != fromSource.end())
            continue;
        std::string w;
        if (!convert(c.encoding.c_str(), "UTF-8", token, w)) continue; // not of its script
        if (knownAsTransliterated(c, token)) continue;
        // The word as the dictionary was asked about it, an abbreviation's
        // period with it; the period that ends the text ends a sentence
        // ("geschrieben."), one with more behind it is the word's ("Nachr. !").
        const bool endsTheText = i + 1 == tokens.size() && ending.ends_with(token);
        Misspelling m{entry, endsTheText ? word : token, {}};
        addSuggestions(c, word, m);
        out.push_back(std::move(m));
    }
    return out;
}

void closeSpellChecker(SpellChecker* c) {
    if (c == nullptr) return;
    c->h->destroy(c->handle);
    delete c;
}

// Appends to words, sysop's list first. If extra then fails, the words of the first list are
// already in.
bool addWordLists(const std::string* extra, std::vector<std::string>& words, std::string& why) {
    const std::string ours = kSysopWords;
    for (const std::string* path : {&ours, extra}) {
        if (path == nullptr) continue;
        std::string text, err;
        if (!readSmallTextFile(*path, 1u << 20, text, err)) {
            // Only the sysop's list may be absent; a missing extra is an error. The test reads
            // errno, so no other call may come between it and the read.
            if (path == &ours && errno == ENOENT) continue; // none kept here
            why = *path + ": " + err;
            return false;
        }
        const std::vector<std::string> more = wordsOfList(text);
        words.insert(words.end(), more.begin(), more.end());
    }
    return true;
}

// An empty misspelt means a clean result only when ok is true; without a checker it is empty as
// well, and problem says why.
SpellOutcome checkSpelling(const EntryTexts& texts, const SpellRequest& request,
                           std::span<const EntryTexts* const> sources) {
    SpellOutcome out;
    SpellChecker* c = openSpellChecker(request, out);
    if (c == nullptr) return out;
    for (int e = 1; e <= kEntryCount; ++e) {
        std::vector<EntryText> of;
        for (const EntryTexts* s : sources)
            of.push_back((*s)[e]);
        std::vector<Misspelling> m = misspellingsOf(*c, e, texts[e], of);
        out.misspelt.insert(out.misspelt.end(), m.begin(), m.end());
    }
    closeSpellChecker(c);
    return out;
}
