#include "interchange/po_writer.h"

#include "base/cp437.h"
#include "base/cp437_text.h"
#include "base/text.h"
#include "interchange/entry_context.h"
#include "interchange/language_letters.h"
#include "interchange/transliteration.h"
#include "langfile/checks.h"
#include "os/utc_time.h"

#include <algorithm>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

// gettext's page width: a string that does not fit on its keyword's line is
// written as "" followed by lines of at most this many columns.
constexpr std::size_t kWidth = 79;

struct Piece {
    std::string text; // escaped
    bool breakAfter = false;
};

std::size_t columns(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A character as a PO string holds it: the quote, the backslash and every
// control character escaped (C's names where it has them, else octal).
std::string escapedCharacter(std::string_view ch) {
    if (ch.size() != 1) return std::string(ch);
    switch (ch[0]) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\v': return "\\v";
    default: break;
    }
    const auto c = static_cast<unsigned char>(ch[0]);
    if (c >= 0x20 && c != 0x7F) return std::string(ch);
    const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                          static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7)),
                          '\0'};
    return octal;
}

// One piece per character; a line may end after a run of blanks or after a
// hyphen inside a word, where gettext's line breaking allows it, and after
// an escaped line end, as gettext breaks there.
std::vector<Piece> escapedPieces(std::string_view utf8) {
    std::vector<Piece> out;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 1;
        while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80)
            ++n;
        const std::string_view ch = utf8.substr(i, n);
        Piece p;
        p.text = escapedCharacter(ch);
        const char next = i + n < utf8.size() ? utf8[i + n] : '\0';
        const char prev = i > 0 ? utf8[i - 1] : ' ';
        const auto isLetter = [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        };
        if (next != '\0')
            p.breakAfter = (ch == " " && next != ' ') ||
                           (ch == "-" && isLetter(prev) && isLetter(next)) || ch == "\n";
        out.push_back(std::move(p));
        i += n;
    }
    return out;
}

// A text escaped as one PO string, unwrapped.
std::string escaped(std::string_view utf8) {
    std::string whole;
    for (const Piece& p : escapedPieces(utf8))
        whole += p.text;
    return whole;
}

// One line of a header, as a string of its own with its line end.
void writeQuotedLine(std::string& out, std::string_view utf8) {
    out.append("\"").append(escaped(utf8)).append("\\n\"\n");
}

void writeString(std::string& out, std::string_view keyword, std::string_view utf8) {
    const std::vector<Piece> pieces = escapedPieces(utf8);
    std::string whole;
    bool breakable = false;
    for (const Piece& p : pieces) {
        whole += p.text;
        breakable = breakable || p.breakAfter;
    }
    if (!breakable || keyword.size() + 3 + columns(whole) <= kWidth) {
        out.append(keyword).append(" \"").append(whole).append("\"\n");
        return;
    }
    out.append(keyword).append(" \"\"\n");
    // Greedy: each line takes as much as fits up to a break; a stretch with
    // no break in reach runs over, as gettext lets it.
    std::size_t start = 0;
    while (start < pieces.size()) {
        std::size_t width = 0, end = start;
        bool found = false;
        for (std::size_t i = start; i < pieces.size(); ++i) {
            width += columns(pieces[i].text);
            if (!pieces[i].breakAfter && i + 1 != pieces.size()) continue;
            const bool fits = width + 2 <= kWidth;
            if (fits || !found) end = i + 1;
            found = true;
            if (!fits) break;
        }
        std::string line;
        for (std::size_t i = start; i < end; ++i)
            line += pieces[i].text;
        out.append("\"").append(line).append("\"\n");
        start = end;
    }
}

std::string text(const EntryText& t) {
    return glyphsToUtf8(t.text());
}

std::string english(int entry) {
    return glyphsToUtf8(defaultTextOf(entry));
}

// What the translator is told about an entry. A hot key's comment names
// the bracket of the text that stands as the msgid.
std::vector<std::string> describe(int entry, const PoExport& po) {
    std::vector<std::string> lines;
    const int limit = kMaxLength[entry];
    if (limit == 1) {
        const KeyOwner owner = hotKeyOwner(entry);
        std::string line = "Hot key, one character: ";
        if (owner.textEntry != 0) {
            const std::string_view shown = po.source[owner.textEntry].view();
            const auto letter = bracketedLetter(
                std::span(reinterpret_cast<const std::uint8_t*>(shown.data()), shown.size()),
                owner.bracket);
            const std::uint8_t key = letter.value_or('?');
            line += "the key of [" + glyphsToUtf8(std::span<const std::uint8_t>(&key, 1)) +
                    "] in entry " + std::to_string(owner.textEntry) + ", \"" +
                    text(po.source[owner.textEntry]) + "\".";
        } else {
            line += std::string(owner.purpose) + ".";
        }
        lines.push_back(line);
        if (entry == kYesKeyEntry || entry == kNoKeyEntry)
            lines.push_back(std::string("It must be the ") +
                            (entry == kYesKeyEntry ? "yes" : "no") +
                            " letter of (Y/n) or (y/N) in entries 35, 36, 51 and 52.");
    } else {
        lines.push_back("Text of at most " + std::to_string(limit) + " characters.");
        // The rules --check holds the text to.
        std::string keys;
        for (int k = 1; k <= kEntryCount; ++k) {
            const KeyOwner owner = hotKeyOwner(k);
            if (owner.textEntry != entry) continue;
            keys += (keys.empty() ? "" : ", ") + std::string("bracket ") +
                    std::to_string(owner.bracket) + " the key of entry " + std::to_string(k);
        }
        if (!keys.empty()) lines.push_back("Its [X] brackets are hot keys: " + keys + ".");
        if (mustEndWithABlank(entry))
            lines.push_back("Must end with a blank: the mail program prints the answer right "
                            "behind it.");
        if (showsTheAnswerKeys(entry))
            lines.push_back("Its (Y/n) or (y/N) shows the answers: entries 49 and 50 must be "
                            "those letters.");
        if (entry == 6) lines.push_back("The header of the columns of the message list below it.");
    }
    // The English, where the msgid is another language's and says otherwise.
    if (!po.sourceIsEnglish && english(entry) != text(po.source[entry]))
        lines.push_back("English: \"" + english(entry) + "\"");
    return lines;
}

} // namespace

std::string formatPoDate(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    const std::tm tm = utcTime(t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M+0000", &tm);
    return buf;
}

namespace {

// A name as valid UTF-8: a byte that begins no character (a file name
// from an ISO-8859 disk) stands as U+FFFD, so that the header is text.
std::string asUtf8(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t from = i;
        if (nextCodePoint(name, i)) {
            out.append(name.substr(from, i - from));
        } else {
            out += "\xEF\xBF\xBD";
            i = from + 1;
        }
    }
    return out;
}

void writeComments(std::string& out, std::string_view prefix, std::string_view comments) {
    for (const std::string_view line : linesOf(comments))
        out.append(prefix).append(line.empty() ? "" : " ").append(line).append("\n");
}

void writeObsolete(std::string& out, const PoExport::Obsolete& o) {
    out += '\n';
    writeComments(out, "#", o.comments);
    std::string flags = o.fuzzy ? "fuzzy" : "";
    for (const std::string& flag : o.flags)
        flags += (flags.empty() ? "" : ", ") + flag;
    if (!flags.empty()) out += "#, " + flags + "\n";
    if (o.previousContext)
        out.append("#~| msgctxt \"").append(escaped(*o.previousContext)).append("\"\n");
    if (o.previousMsgid)
        out.append("#~| msgid \"").append(escaped(*o.previousMsgid)).append("\"\n");
    if (o.context) out.append("#~ msgctxt \"").append(escaped(*o.context)).append("\"\n");
    out.append("#~ msgid \"").append(escaped(o.msgid)).append("\"\n");
    out.append("#~ msgstr \"").append(escaped(o.msgstr)).append("\"\n");
}

// The letters of the translation's language that the file cannot hold,
// each with what --transliterate makes of it, told before the work rather
// than at the import.
void writeLettersLacking(std::string& out, const std::string& language) {
    const std::vector<char32_t> lacking = lettersCp437Lacks(language);
    if (lacking.empty()) return;
    std::vector<char32_t> near, none;
    for (const char32_t cp : lacking)
        (nearestFormOf(cp) != nullptr ? near : none).push_back(cp);
    std::string line = "# Code page 437 lacks these letters of " + escaped(language) + ";";
    const auto columns = [](const std::string& t) {
        return std::count_if(t.begin(), t.end(), [](char c) { return (c & 0xC0) != 0x80; });
    };
    const auto add = [&](const std::string& word) {
        if (columns(line) + 1 + columns(word) > 76) {
            out += line + "\n";
            line = "#";
        }
        line += " " + word;
    };
    const auto addWords = [&](const std::string& said) {
        for (std::size_t at = 0; at < said.size();) {
            const std::size_t blank = std::min(said.find(' ', at), said.size());
            add(said.substr(at, blank - at));
            at = blank + 1;
        }
    };
    if (!near.empty()) addWords("--transliterate writes them as " + transliterationsSaid(near));
    if (!none.empty()) {
        std::string letters;
        for (const char32_t cp : none)
            letters += " " + utf8Of(cp);
        addWords(std::string(near.empty() ? "" : "; ") + "it has no form for" + letters);
    }
    out += line + ".\n";
}

// Our comments above the header: what the file is, and what code page 437
// means for its translation.
void writeOurHeaderComments(std::string& out, const PoExport& po, const std::string& name) {
    if (po.isTemplate)
        out += "# The texts of the PALVEK mail program's language files, to translate.\n";
    else
        out += "# Texts of " + escaped(name) + ", the language file of the PALVEK mail program.\n";
    out += "# Each context names an entry; the comments give its limit.\n";
    out += "# The language file holds code page 437: a letter or mark it lacks is\n"
           "# refused at import, and quilmor --import --transliterate writes the Latin\n"
           "# letters it lacks, typographic quotes, dashes and the ellipsis in their\n"
           "# nearest form (\xC5\x82 as l, \xC3\x93 as O, \xE2\x80\x9E as \", \xE2\x80\xA6 as "
           "...).\n";
    writeLettersLacking(out, po.language);
}

} // namespace

std::string writePo(const PoExport& po) {
    std::string out;
    const std::string name = asUtf8(po.fileName);
    if (!po.keptHeaderComments.empty())
        writeComments(out, "#", po.keptHeaderComments); // the translator's own, as they were
    else
        writeOurHeaderComments(out, po, name);
    // The header of a template, as xgettext writes it; a translator's as it was.
    if (po.isTemplate || po.keptHeaderFuzzy) out += "#, fuzzy\n";
    out += "msgid \"\"\nmsgstr \"\"\n";
    const bool t = po.isTemplate;
    const std::pair<const char*, std::string> header[] = {
        {"Project-Id-Version", t ? std::string("PALVEK") : name},
        {"Report-Msgid-Bugs-To", ""},
        {"POT-Creation-Date", po.revisionDate},
        {"PO-Revision-Date", t ? std::string("YEAR-MO-DA HO:MI+ZONE") : po.revisionDate},
        {"Last-Translator", t ? "FULL NAME <EMAIL@ADDRESS>" : ""},
        {"Language-Team", t ? "LANGUAGE <LL@li.org>" : ""},
        {"Language", t                     ? std::string()
                     : po.language.empty() ? "und"
                                           : po.language},
        {"MIME-Version", "1.0"},
        {"Content-Type", "text/plain; charset=UTF-8"},
        {"Content-Transfer-Encoding", "8bit"},
        {"X-Generator", "QUILMOR 1.0"},
    };
    if (!po.keptHeader.empty()) {
        // The translator's header as it was, a line a string.
        for (const std::string_view line : linesOf(po.keptHeader))
            writeQuotedLine(out, line);
    } else {
        for (const auto& [field, value] : header)
            writeQuotedLine(out, std::string(field) + ": " + value);
        for (const auto& [field, value] : po.ourFields)
            writeQuotedLine(out, field + ": " + value);
    }
    for (int e = 1; e <= kEntryCount; ++e) {
        out += '\n';
        writeComments(out, "#", po.keptComments[e]);
        for (const std::string& line : describe(e, po))
            out += "#. " + line + "\n";
        if (po.keptBase[e]) out += "#. base: \"" + escaped(*po.keptBase[e]) + "\"\n";
        // Weblate reads the limit from the flag; msgmerge drops unknown
        // flags, so the comment above carries it too.
        out += std::string("#, ") + (po.fuzzy[e] ? "fuzzy, " : "") +
               "max-length:" + std::to_string(kMaxLength[e]);
        for (const std::string& flag : po.keptFlags[e])
            if (!flag.starts_with("max-length:")) out += ", " + flag;
        out += "\n";
        // The msgid it had, on one line: a previous msgid's lines each need
        // the mark.
        if (po.fuzzy[e] && po.previousContext[e])
            out.append("#| msgctxt \"").append(escaped(*po.previousContext[e])).append("\"\n");
        if (po.fuzzy[e] && !po.previousMsgid[e].empty())
            out.append("#| msgid \"").append(escaped(po.previousMsgid[e])).append("\"\n");
        writeString(out, "msgctxt", contextOfEntry(e));
        writeString(out, "msgid", text(po.source[e]));
        if (po.keptTranslation[e]) {
            writeString(out, "msgstr", *po.keptTranslation[e]);
            continue;
        }
        // A text that is still its msgid is what gettext calls untranslated.
        const bool translated = po.translated && po.translation[e].view() != po.source[e].view();
        writeString(out, "msgstr", translated ? text(po.translation[e]) : std::string());
    }
    for (const PoExport::Obsolete& o : po.obsolete)
        writeObsolete(out, o);
    return out;
}
