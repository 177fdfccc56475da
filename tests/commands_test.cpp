// The options of the program, run as a user runs them, with gettext's own
// tools judging what the export writes and rewriting what the import reads.
#include "base/text.h"
#include "interchange/kept_names.h"
#include "interchange/kept_store.h"
#include "interchange/kept_take_in.h"
#include "interchange/po_reader.h"
#include "langfile/language_file.h"
#include "process_waits.h"
#include "record_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string out, err;
};

std::string readText(const fs::path& p) {
    const Bytes b = readBytes(p);
    return {b.begin(), b.end()};
}
void writeText(const fs::path& p, std::string_view s) {
    writeBytes(p, Bytes(s.begin(), s.end()));
}

// Runs a shell command in the current directory, its output kept elsewhere
// so that the directory holds only what the command made.
Ran shell(const std::string& command, const std::string& input = "") {
    static const fs::path io = [] {
        std::string tmpl = (fs::temp_directory_path() / "quilmor-io-XXXXXX").string();
        return fs::path(::mkdtemp(tmpl.data()));
    }();
    writeText(io / "in", input);
    const std::string full = "(" + command + ") <" + (io / "in").string() + " >" +
                             (io / "out").string() + " 2>" + (io / "err").string();
    const int raw = std::system(full.c_str());
    Ran r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readText(io / "out");
    r.err = readText(io / "err");
    return r;
}

// A word for the shell, whatever bytes it holds.
std::string shellQuoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Ran quilmor(const std::string& args, const std::string& input = "") {
    return shell(std::string(QUILMOR_BINARY) + " " + args, input);
}

// What a refused command must leave as it was.
struct Untouched {
    Bytes bytes;
    ino_t inode;
    struct timespec modified;
    std::vector<std::string> names;
};
Untouched snapshot(const TempDir& dir, const char* name = "PALVEK5.LNG") {
    struct stat st {};
    ::stat(name, &st);
    return {readBytes(name), st.st_ino, st.st_mtim, dir.names()};
}
void expectUntouched(const TempDir& dir, const Untouched& before,
                     const char* name = "PALVEK5.LNG") {
    const Untouched now = snapshot(dir, name);
    EXPECT_EQ(now.bytes, before.bytes);
    EXPECT_EQ(now.inode, before.inode);
    EXPECT_EQ(now.modified.tv_sec, before.modified.tv_sec);
    EXPECT_EQ(now.modified.tv_nsec, before.modified.tv_nsec);
    EXPECT_EQ(now.names, before.names);
}

// The texts a file holds, entry by entry.
std::vector<std::string> textsOf(const Bytes& b) {
    std::vector<std::string> out{""};
    for (int e = 1; e <= kEntryCount; ++e)
        out.push_back(textOf(b, e));
    return out;
}

// The spelling's lines among a check's other findings, those of one
// dictionary if it is named.
std::string spellingFindings(const std::string& out, const std::string& dictionary = "") {
    std::string lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(" is not in " + dictionary) != std::string::npos) lines += line + "\n";
    return lines;
}

// A PO file in front of one message.
std::string po(const std::string& messages, const std::string& charset = "UTF-8") {
    return "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=" + charset + "\\n\"\n\n" +
           messages;
}
std::string message(int entry, const std::string& msgstr, const std::string& before = "") {
    return before + "msgctxt \"entry " + std::to_string(entry) + "\"\nmsgid \"x\"\nmsgstr \"" +
           msgstr + "\"\n\n";
}

class Commands : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(Commands, EveryExportPassesMsgfmtCheck) {
    // A file that does not exist yet: a template, every message untranslated.
    Ran r = quilmor("--export 5 new.po");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shell("msgfmt --check -o /dev/null new.po").err, "");
    EXPECT_EQ(shell("msgfmt --check --statistics -o /dev/null new.po").err,
              "0 translated messages, 61 untranslated messages.\n");
    EXPECT_NE(readText("new.po").find("\"PO-Revision-Date: \\n\""), std::string::npos);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        writeBytes("PALVEK5.LNG", randomTextsFile(seed));
        writeBytes("PALVEK7.LNG", randomTextsFile(seed + 100));
        for (const char* args : {"--export 5 --language de", "--export 5 --source 7"}) {
            r = quilmor(args);
            ASSERT_EQ(r.status, 0) << r.err;
            writeText("out.po", r.out);
            const Ran check = shell("msgfmt --check -o /dev/null out.po");
            EXPECT_EQ(check.status, 0);
            EXPECT_EQ(check.out + check.err, "") << args;
        }
        // To standard output and to a file alike.
        ASSERT_EQ(quilmor("--export 5 --language de same.po").status, 0);
        EXPECT_EQ(readText("same.po"), quilmor("--export 5 --language de").out);
    }
    // The header carries the file's time, in UTC.
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, "PALVEK5.LNG", times, 0);
    EXPECT_NE(quilmor("--export 5").out.find("\"PO-Revision-Date: 2023-11-14 22:13+0000\\n\""),
              std::string::npos);
}

// Whatever the language file is called (a backslash, a quote, letters
// beyond ASCII, a byte that is no UTF-8), its export names it in a header
// and a comment that msgfmt takes, with "Texts of" for a path as for a
// number; and our own import reads it back.
TEST_F(Commands, AnExportsHeaderTakesAnyNameOfItsFile) {
    for (const std::string& name :
         {std::string("out\\PALVEK9.LNG"), std::string("say \"hi\".lng"),
          std::string("\xC3\x9C"
                      "bersetzung.lng"),
          std::string("latin\xDC.lng"), std::string("orig7.lng"), std::string("tab\tname.lng")}) {
        SCOPED_TRACE(name);
        writeBytes(name, randomTextsFile(4));
        const Ran r = quilmor("--export " + shellQuoted(name) + " --language de");
        ASSERT_EQ(r.status, 0) << r.err;
        writeText("out.po", r.out);
        const Ran check = shell("msgfmt --check -o /dev/null out.po");
        EXPECT_EQ(check.status, 0) << check.err;
        EXPECT_EQ(r.out.rfind("# Texts of ", 0), 0u) << r.out.substr(0, 80);
        EXPECT_EQ(quilmor("--import " + shellQuoted(name) + " out.po").status, 0);
    }
}

// Bytes from outside quoted in a message (a drop file's first line, here
// with a terminal's control sequences and a NUL) reach the terminal as
// escapes, whole, acting on nothing.
TEST_F(Commands, OutsideBytesInAMessageAreShownNotObeyed) {
    writeText("DOOR32.SYS", std::string("\x1b[2J\x1b]0;pwned\x07\0tail\r\n", 19));
    const Ran r = quilmor("--door DOOR32.SYS 5");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos);
    EXPECT_NE(r.err.find("'\\x1B[2J\\x1B]0;pwned\\x07\\x00tail'"), std::string::npos) << r.err;
}

// An import with no message for any entry (an empty input, another
// program's catalogue) is no import: it says so and fails.
TEST_F(Commands, AnImportOfNoEntryFails) {
    for (const std::string& input :
         {std::string(), std::string("msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; "
                                     "charset=UTF-8\\n\"\n\nmsgid \"File\"\nmsgstr \"Datei\"\n")}) {
        const Ran r = quilmor("--import 7 -", input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quilmor: <stdin>: no message with an entry's context (msgctxt "
                         "\"entry N\"); nothing imported\n");
        EXPECT_FALSE(fs::exists("PALVEK7.LNG"));
    }
}

// Past 2038 a 32-bit time overflows: such a file must still be read.
TEST_F(Commands, AFileDatedAfter2038IsReadAsAnyOther) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    const struct timespec times[2] = {{2208988800, 0}, {2208988800, 0}}; // 2040-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, "PALVEK5.LNG", times, 0), 0);
    const Ran check = quilmor("--check 5");
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(quilmor("--export 5").out.find("\"PO-Revision-Date: 2040-01-01 00:00+0000\\n\""),
              std::string::npos);
}

TEST_F(Commands, RoundTripsThroughGettextsTools) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        for (const auto& e : fs::directory_iterator(dir.path()))
            fs::remove(e.path());
        const Bytes original = randomTextsFile(seed);
        writeBytes("PALVEK5.LNG", original);
        ASSERT_EQ(quilmor("--export 5 a.po").status, 0);
        ASSERT_EQ(quilmor("--export 9 template.pot").status, 0); // no such file: a template
        ASSERT_EQ(shell("msgcat --width=20 -o narrow.po a.po").status, 0);
        ASSERT_EQ(shell("msgmerge -q -o merged.po a.po template.pot").status, 0);
        for (const char* variant : {"a.po", "narrow.po", "merged.po"}) {
            SCOPED_TRACE(variant);
            // Back into the file itself: nothing changes, not even the time.
            const Untouched before = snapshot(dir);
            const Ran back = quilmor(std::string("--import 5 ") + variant);
            EXPECT_EQ(back.status, 0) << back.err;
            EXPECT_EQ(back.err.substr(0, back.err.find('\n')),
                      "PALVEK5.LNG: 0 of 61 entries changed");
            expectUntouched(dir, before);
            // Into a new file: every text of the original arrives.
            fs::remove("PALVEK6.LNG");
            const Ran fresh = quilmor(std::string("--import 6 ") + variant);
            ASSERT_EQ(fresh.status, 0) << fresh.err;
            const std::vector<std::string> want = textsOf(original),
                                           got = textsOf(readBytes("PALVEK6.LNG"));
            for (int e = 1; e <= kEntryCount; ++e) {
                std::string w = want[e].empty() ? std::string(defaultTextOf(e)) : want[e];
                if (kMaxLength[e] == 1 && w != defaultTextOf(e))
                    w[0] = static_cast<char>(upcaseChar(static_cast<std::uint8_t>(w[0])));
                EXPECT_EQ(got[e], w) << "entry " << e;
            }
        }
    }
}

TEST_F(Commands, RefusedImportsTouchNothing) {
    struct Case {
        const char* what;
        std::string po;
        std::vector<std::string> lines; // on standard error, in order
    } cases[] = {
        {"syntax",
         po(message(1, "a") + "msgctxt \"entry 2\"\nmsgid \"b\"\nmsgstr \"c\n"),
         {"x.po:12: end-of-line within string"}},
        {"unknown context", po(message(62, "a")), {"x.po:5: unknown context \"entry 62\""}},
        {"duplicated context",
         po(message(1, "[A]") + "msgctxt \"entry 1\"\nmsgid \"y\"\nmsgstr \"[B]\"\n"),
         {"x.po:9: entry 1: context \"entry 1\" appears more than once"}},
        {"plural",
         po("msgctxt \"entry 3\"\nmsgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"c\"\nmsgstr[1] "
            "\"d\"\n"),
         {"x.po:5: entry 3: a plural form (msgid_plural) has no place in a language file"}},
        {"every problem",
         po(message(1, "[S]chreiben!!") + message(2, "") + message(4, "SU") + message(7, "20 €")),
         {"x.po:5: entry 1: 13 characters, more than the limit of 12",
          "x.po:13: entry 4: a hot key is exactly one character, not 2 (\"SU\")",
          "x.po:17: entry 7: U+20AC € is not in code page 437"}},
        {"four problems of one entry, with its line",
         po(message(20, "„Nachrichten“ …€")),
         {"x.po:5: entry 20: U+201E „ is not in code page 437 (--transliterate writes it as \")",
          "x.po:5: entry 20: U+201C “ is not in code page 437 (--transliterate writes it as \")",
          "x.po:5: entry 20: U+2026 … is not in code page 437 (--transliterate writes it as ...)",
          "x.po:5: entry 20: U+20AC € is not in code page 437",
          "x.po:5: entry 20: 16 characters, more than the limit of 6"}},
        {"a tab and a newline",
         po(message(6, "a\\tb\\nc")),
         {"x.po:5: entry 6: U+0009 is a control character; byte 9 is written ○",
          "x.po:5: entry 6: U+000A is a control character; byte 10 is written ◙"}},
        {"a duplicate message, both places",
         po(message(4, "S") + message(4, "S")),
         {"x.po:10: duplicate message definition",
          "x.po:7: this is the location of the first definition"}},
        {"UTF-16",
         "\xFF\xFEm\0s\0g\0",
         {"x.po: the file is in UTF-16LE, which gettext does not read; convert it first: "
          "iconv -f UTF-16 -t UTF-8"}},
        {"charset", po(message(1, "a"), "KLINGON-8"), {"x.po: unknown charset \"KLINGON-8\""}},
    };
    writeBytes("PALVEK5.LNG", randomTextsFile(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeText("x.po", c.po);
        const Untouched before = snapshot(dir);
        for (const char* mode : {"", " --dry-run"}) {
            const Ran r = quilmor(std::string("--import 5 x.po") + mode);
            EXPECT_EQ(r.status, 1);
            std::string want;
            for (const std::string& l : c.lines)
                want += l + "\n";
            EXPECT_EQ(r.err, want);
            expectUntouched(dir, before);
        }
    }
}

TEST_F(Commands, ImportInEncodingsAndFuzzyTranslations) {
    // ISO-8859-1, CRLF line ends and a byte-order mark, all at once.
    std::string latin1 = "\xEF\xBB\xBF" + po(message(1, "[\xC4]ndern") + message(2, "\xE4") +
                                                 message(7, "[N]eu", "#, fuzzy\n"),
                                             "ISO-8859-1");
    std::string crlf;
    for (char c : latin1)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    writeText("de.po", crlf);
    Ran r = quilmor("--import 5 de.po");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "PALVEK5.LNG: 2 of 61 entries changed, 1 fuzzy skipped\n");
    std::vector<std::string> t = textsOf(readBytes("PALVEK5.LNG"));
    EXPECT_EQ(t[1], "[\x8E]ndern");
    EXPECT_EQ(t[2], "\x8E"); // a new key, stored as the editor stores it
    EXPECT_EQ(t[7], "[A]gain");
    r = quilmor("--import 5 --use-fuzzy de.po");
    EXPECT_EQ(r.err, "PALVEK5.LNG: 1 of 61 entries changed\n"
                     "PALVEK5.LNG: entry 8: warning: hot key \"A\" is not the bracketed letter "
                     "[N] of entry 7 \"[N]eu\"\n");
    EXPECT_EQ(textsOf(readBytes("PALVEK5.LNG"))[7], "[N]eu");
}

// Entries named: those and the rest of their units are taken, nothing else,
// also where the PO file has other translations (another side's whole file).
TEST_F(Commands, ImportOfNamedEntriesTakesThemWithTheirUnitsAndNothingElse) {
    const std::string theirs =
        po(message(1, "[S]chreiben") + message(2, "S") + message(3, "[L]iste [E]nde") +
           message(4, "L") + message(5, "E") + message(25, "Neu") + message(49, "J") +
           message(35, "Weiter? (J/n) ") + message(61, "Nur lesen"));
    writeText("theirs.po", theirs);
    struct Case {
        const char* entries;
        std::vector<int> changed;
        const char* taken;
    } cases[] = {
        {"25", {25}, "taking entry 25 from theirs.po"},
        {"2",
         {1, 2},
         "taking entries 1, 2 from theirs.po (1 goes with the entries named: a key and its letter "
         "change together)"},
        {"5,61",
         {3, 4, 5, 61},
         "taking entries 3, 4, 5, 61 from theirs.po (3, 4 go with the entries named: a key and "
         "its letter change together)"},
        {"35",
         {35, 49},
         "taking entries 35, 49 from theirs.po (49 goes with the entries named: a key and its "
         "letter change together)"},
        {"25,61", {25, 61}, "taking entries 25, 61 from theirs.po"},
        {"24-26", {25}, "taking entries 24, 25, 26 from theirs.po"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        writeBytes("PALVEK5.LNG", newFileBytes());
        const Ran r = quilmor(std::string("--import 5 theirs.po --entries ") + c.entries);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(std::string("PALVEK5.LNG: ") + c.taken + "\n"), std::string::npos)
            << r.err;
        const std::vector<std::string> after = textsOf(readBytes("PALVEK5.LNG"));
        const std::vector<std::string> english = textsOf(newFileBytes());
        for (int e = 1; e <= kEntryCount; ++e) {
            const bool named = std::find(c.changed.begin(), c.changed.end(), e) != c.changed.end();
            EXPECT_EQ(after[e] != english[e], named) << "entry " << e;
        }
    }
    // Each entry that changes is listed, as a dry run lists it.
    writeBytes("PALVEK5.LNG", newFileBytes());
    const Ran listed = quilmor("--import 5 theirs.po --entries 35");
    EXPECT_NE(listed.err.find("PALVEK5.LNG: entry 35: \"Set privat flag ? (y/N) \" -> \"Weiter? "
                              "(J/n) \"\nPALVEK5.LNG: entry 49: \"Y\" -> \"J\"\n"),
              std::string::npos)
        << listed.err;
    // A translation that would be refused is not looked at when not named.
    writeText("broken.po", po(message(1, "[S]chreiben sehr lang") + message(25, "Neu")));
    writeBytes("PALVEK5.LNG", newFileBytes());
    EXPECT_EQ(quilmor("--import 5 broken.po --entries 25").status, 0);
    EXPECT_EQ(quilmor("--import 5 broken.po --entries 2").status, 1);
    const Ran bad = quilmor("--import 5 theirs.po --entries 62");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "quilmor: '--entries' takes entry numbers from 1 to 61, such as 43,44 or "
                       "20-24\nTry 'quilmor --help'.\n");
}

// A yes/no prompt whose wording changed, its letters kept, is taken alone:
// another prompt changed in the file stays as it is.
TEST_F(Commands, ImportOfANamedPromptTakesItAloneWhereItsLettersStay) {
    Bytes file = germanYesNoFileBytes();
    setField(file, 36, "Fortfahren ? (J/n) ");
    writeBytes("PALVEK5.LNG", file);
    writeText("bert.po",
              po(message(35, "Privat ? (j/N) ") + message(36, "Weiter ? (J/n) ") +
                 message(51, "-WEITER (J/n)-") + message(52, "Alias (j/N) ? ") + message(49, "J")));
    const Ran r = quilmor("--import 5 bert.po --entries 51");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("PALVEK5.LNG: taking entry 51 from bert.po\n"
                         "PALVEK5.LNG: entry 51: \"-MEHR (J/n)-\" -> \"-WEITER (J/n)-\"\n"
                         "PALVEK5.LNG: 1 of 61 entries changed\n"),
              std::string::npos)
        << r.err;
    const std::vector<std::string> t = textsOf(readBytes("PALVEK5.LNG"));
    EXPECT_EQ(t[51], "-WEITER (J/n)-");
    EXPECT_EQ(t[36], "Fortfahren ? (J/n) ");
}

// Letters code page 437 lacks: refused, with the way out named; with
// --transliterate put to their nearest forms, every change listed (in a
// dry run too), a text that then is too long refused as any other.
TEST_F(Commands, ImportTransliteratesWhatCodePage437LacksAndListsIt) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    writeText("pl.po", po(message(1, "[Z]apisz ść") + message(2, "Z") +
                          message(7, "\u201EZnów\u2026\u201D") + message(25, "Łódź – Kraków")));
    const Ran refused = quilmor("--import 5 pl.po");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("entry 1: U+015B ś is not in code page 437 (--transliterate "
                               "writes it as s)"),
              std::string::npos)
        << refused.err;
    const Ran dry = quilmor("--import 5 pl.po --transliterate --dry-run");
    EXPECT_EQ(dry.status, 0) << dry.err;
    for (const char* line : {
             "PALVEK5.LNG: entry 1: transliterated ś→s, ć→c: \"[Z]apisz ść\" -> \"[Z]apisz sc\"\n",
             "PALVEK5.LNG: entry 7: transliterated „→\", …→..., ”→\": \"„Znów…”\" -> "
             "\"\"Znów...\"\"\n",
             "PALVEK5.LNG: entry 25: transliterated Ł→L, ź→z, –→-: \"Łódź – Kraków\" -> "
             "\"Lódz - Kraków\"\n",
         })
        EXPECT_NE(dry.err.find(line), std::string::npos) << line << dry.err;
    EXPECT_EQ(textsOf(readBytes("PALVEK5.LNG"))[1], "[W]rite");
    ASSERT_EQ(quilmor("--import 5 pl.po --transliterate").status, 0);
    const std::vector<std::string> t = textsOf(readBytes("PALVEK5.LNG"));
    EXPECT_EQ(t[1], "[Z]apisz sc");
    EXPECT_EQ(t[7], "\"Zn\xA2w...\""); // ó is in the code page
    EXPECT_EQ(t[25], "L\xA2"
                     "dz - Krak\xA2w");
    // Capitals the code page lacks, and a letter typed decomposed.
    writeText("caps.po", po(message(7, "GÓRA") + message(25, "Wiadomos\u0301c\u0301")));
    // Refused without --transliterate, the decomposed letter named as a
    // letter with its way in, not as a stray accent.
    const Ran plain = quilmor("--import 5 caps.po");
    EXPECT_EQ(plain.status, 1);
    for (const char* line :
         {"entry 7: U+00D3 Ó is not in code page 437 (--transliterate writes it as O)\n",
          "entry 25: U+015B ś is not in code page 437 (--transliterate writes it as s)\n",
          "entry 25: U+0107 ć is not in code page 437 (--transliterate writes it as c)\n"})
        EXPECT_NE(plain.err.find(line), std::string::npos) << line << plain.err;
    EXPECT_EQ(plain.err.find("U+0301"), std::string::npos) << plain.err;
    const Ran caps = quilmor("--import 5 caps.po --transliterate");
    EXPECT_EQ(caps.status, 0) << caps.err;
    EXPECT_NE(caps.err.find("entry 7: transliterated Ó→O: \"GÓRA\" -> \"GORA\"\n"),
              std::string::npos)
        << caps.err;
    EXPECT_EQ(textsOf(readBytes("PALVEK5.LNG"))[7], "GORA");
    EXPECT_EQ(textsOf(readBytes("PALVEK5.LNG"))[25], "Wiadomosc");
    // Three characters for one: over the limit of 11, refused.
    writeText("long.po", po(message(7, "Jeszcze\u2026\u2026")));
    const Ran tooLong = quilmor("--import 5 long.po --transliterate");
    EXPECT_EQ(tooLong.status, 1);
    EXPECT_NE(tooLong.err.find("entry 7: 13 characters, more than the limit of 11"),
              std::string::npos)
        << tooLong.err;
}

// gettext's library ends a text at a NUL: such a text is refused with its
// line, and nothing is taken.
TEST_F(Commands, ImportRefusesANulCharacterInAText) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    for (const char* text : {"AB\\0CD", "AB\\000", "\\x00AB", "AB\\00\\101"}) {
        SCOPED_TRACE(text);
        writeText("nul.po", po(message(3, "[S]uchen") + message(1, text)));
        const Untouched before = snapshot(dir);
        const Ran r = quilmor("--import 5 nul.po");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "nul.po:11: a NUL character, which no text can hold\n");
        expectUntouched(dir, before);
    }
    std::string raw = po(message(1, "AB@CD"));
    raw[raw.find('@')] = '\0';
    writeText("raw.po", raw);
    const Untouched before = snapshot(dir);
    EXPECT_EQ(quilmor("--import 5 raw.po").err,
              "raw.po:7: a NUL character, which no text can hold\n");
    expectUntouched(dir, before);
    // An escaped backslash before a 0 is two characters, and an octal
    // escape of another character is that character.
    writeText("fine.po", po(message(1, "[A]\\\\0\\102")));
    ASSERT_EQ(quilmor("--import 5 fine.po").status, 0);
    EXPECT_EQ(textsOf(readBytes("PALVEK5.LNG"))[1], "[A]\\0B");
}

// Where /proc is not mounted the text reaches gettext through a file of
// ours, which goes again.
TEST_F(Commands, ImportWorksWithoutProc) {
#ifdef QUILMOR_SANITIZED
    GTEST_SKIP() << "the sanitizers read their options and threads from /proc";
#endif
    if (::geteuid() != 0 || shell("unshare -m true").status != 0)
        GTEST_SKIP() << "needs root and mount namespaces to hide /proc";
    writeText("de.po", po(message(1, "[S]chreiben")));
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    const Ran r =
        shell("TMPDIR=" + tmp.string() + " unshare -m sh -c 'mount -t tmpfs none /proc && " +
              QUILMOR_BINARY + " --import 5 de.po'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(textsOf(readBytes("PALVEK5.LNG"))[1], "[S]chreiben");
    EXPECT_TRUE(fs::is_empty(tmp));
}

// A PO file exported from another language file is most likely the wrong
// one: the import says so before anything else, and goes on.
TEST_F(Commands, ImportWarnsOfAPoFileMadeForAnotherLanguageFile) {
    writeBytes("PALVEK3.LNG", newFileBytes());
    ASSERT_EQ(quilmor("--export 3 fr.po").status, 0);
    for (const char* mode : {"--dry-run ", ""}) {
        SCOPED_TRACE(mode);
        const Ran r = quilmor(std::string("--import 2 ") + mode + "fr.po");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "PALVEK2.LNG: warning: fr.po was made for PALVEK3.LNG");
    }
    // Into the file it was made for: no word of it.
    EXPECT_EQ(quilmor("--import 3 fr.po").err.find("was made for"), std::string::npos);
}

// A template: the English texts (or another file's) as msgids, every msgstr
// empty, the header's placeholders; gettext's tools take it as one.
// Code page 437 is told before the work: every template and export names it
// and the way out; an export for a language lists the letters it lacks.
TEST_F(Commands, ThePoHeaderTellsWhatCodePage437Lacks) {
    const std::string general = "# The language file holds code page 437: a letter or mark it";
    EXPECT_NE(quilmor("--template").out.find(general), std::string::npos);
    struct Case {
        const char* language;
        const char* lacking; // "" for none
    } cases[] = {
        {"pl_PL", "# Code page 437 lacks these letters of pl_PL; --transliterate writes them as\n"
                  "# ą→a, ć→c, ę→e, ł→l, ń→n, ś→s, ź→z, ż→z, Ą→A, Ć→C, Ę→E, Ł→L, Ń→N, Ó→O, Ś→S,\n"
                  "# Ź→Z, Ż→Z.\n"},
        {"da", "# Code page 437 lacks these letters of da; --transliterate writes them as\n"
               "# ø→o, Ø→O.\n"},
        {"fr", "# Code page 437 lacks these letters of fr; --transliterate writes them as\n"
               "# œ→oe, À→A, Â→A, È→E, Ê→E, Ë→E, Î→I, Ï→I, Ô→O, Œ→OE, Ù→U, Û→U, Ÿ→Y.\n"},
        {"de", ""},
        {"und", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const Ran r = quilmor(std::string("--export 5 --language ") + c.language);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(general), std::string::npos);
        const std::string header = r.out.substr(0, r.out.find("msgid"));
        if (*c.lacking == '\0')
            EXPECT_EQ(header.find("lacks these letters"), std::string::npos) << header;
        else
            EXPECT_NE(header.find(c.lacking), std::string::npos) << header;
        writeText("x.po", r.out);
        EXPECT_EQ(shell("msgfmt -c -o /dev/null x.po").status, 0);
    }
}

TEST_F(Commands, TemplateOfTheEnglishTextsOrOfAnotherFile) {
    Ran r = quilmor("--template");
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t empty = 0;
    for (std::size_t at = 0; (at = r.out.find("msgstr \"\"\n", at)) != std::string::npos; ++at)
        ++empty;
    EXPECT_EQ(empty, 62u); // the header and the 61 entries
    EXPECT_NE(r.out.find("msgctxt \"entry 1\"\nmsgid \"[W]rite\"\nmsgstr \"\"\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("\"Project-Id-Version: PALVEK\\n\""), std::string::npos);
    ASSERT_EQ(quilmor("--template t.pot").status, 0);
    EXPECT_EQ(readText("t.pot"), r.out);
    EXPECT_EQ(shell("msgfmt --check -o /dev/null t.pot").status, 0);
    // A translator's start from it, and back: nothing to take yet, no warning.
    ASSERT_EQ(shell("msginit --no-translator -l de -i t.pot -o de.po").status, 0);
    r = quilmor("--import 5 --dry-run de.po");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "PALVEK5.LNG: 0 of 61 entries would change (dry run, nothing written)\n");
    // Nor does the import itself write a file that would hold only defaults,
    // as the manual says.
    r = quilmor("--import 5 de.po");
    EXPECT_EQ(r.err, "PALVEK5.LNG: 0 of 61 entries changed\n");
    EXPECT_FALSE(fs::exists("PALVEK5.LNG"));
    // Another file's texts as the msgids.
    Bytes french = newFileBytes();
    setField(french, 1, "[E]crire");
    writeBytes("PALVEK3.LNG", french);
    EXPECT_NE(quilmor("--template --source 3").out.find("msgid \"[E]crire\"\nmsgstr \"\"\n"),
              std::string::npos);
}

// The translator's cycle when the source changes: --update keeps every
// translation (one equal to its msgid too), turns the one whose source text
// changed fuzzy with the text it had, and gives back the limits gettext's
// own tools drop; msgfmt takes the result, and msgmerge against our
// template agrees with it on every translation.
TEST_F(Commands, UpdateKeepsTheTranslationsAndMarksWhatChanged) {
    writeBytes("PALVEK3.LNG", newFileBytes());
    ASSERT_EQ(quilmor("--template --source 3 t.pot").status, 0);
    ASSERT_EQ(shell("msginit --no-translator -l de -i t.pot -o de.po").status, 0);
    std::string po = readText("de.po");
    const auto translate = [&](int entry, const std::string& id, const std::string& str) {
        const std::string from =
            "msgctxt \"entry " + std::to_string(entry) + "\"\nmsgid \"" + id + "\"\nmsgstr \"\"";
        const std::size_t at = po.find(from);
        ASSERT_NE(at, std::string::npos) << entry;
        po.replace(at + from.size() - 2, 2, "\"" + str + "\"");
    };
    translate(1, "[W]rite", "[S]chreiben");
    translate(21, "Date", "Date"); // the same in both languages
    writeText("de.po", po);
    Bytes source = newFileBytes();
    setField(source, 1, "[W]rite it");
    writeBytes("PALVEK3.LNG", source);
    ::chmod("de.po", 0640);

    const Ran r = quilmor("--update --source 3 de.po");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "de.po: 1 made fuzzy, 0 added, 1 translations kept as they were\n");
    const std::string updated = readText("de.po");
    EXPECT_NE(updated.find("#, fuzzy, max-length:12\n#| msgctxt \"entry 1\"\n#| msgid "
                           "\"[W]rite\"\nmsgctxt \"entry 1\"\nmsgid \"[W]rite it\"\nmsgstr "
                           "\"[S]chreiben\"\n"),
              std::string::npos)
        << updated;
    // The comment msginit wrote above the header stays theirs.
    EXPECT_TRUE(updated.starts_with("# The texts of the PALVEK mail program's language files, to "
                                    "translate.\n"))
        << updated;
    // Standard input cannot be rewritten in place.
    const Ran fromStdin = quilmor("--update -");
    EXPECT_EQ(fromStdin.status, 2);
    EXPECT_EQ(fromStdin.err, "quilmor: '--update' rewrites its PO FILE in place, not standard "
                             "input\nTry 'quilmor --help'.\n");
    EXPECT_NE(updated.find("msgctxt \"entry 21\"\nmsgid \"Date\"\nmsgstr \"Date\"\n"),
              std::string::npos);
    EXPECT_NE(updated.find("\"Language: de\\n\""), std::string::npos); // their header
    std::size_t limits = 0;
    for (std::size_t at = 0; (at = updated.find("max-length:", at)) != std::string::npos; ++at)
        ++limits;
    EXPECT_EQ(limits, 61u); // each entry's flag, which msginit had dropped
    struct stat st {};
    ::stat("de.po", &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(shell("msgfmt --check -o /dev/null de.po").status, 0);

    // gettext's own update from our template agrees on every translation.
    ASSERT_EQ(quilmor("--template --source 3 t2.pot").status, 0);
    ASSERT_EQ(shell("msgmerge -q -o merged.po de.po t2.pot").status, 0);
    const PoContents ours = readPo(updated), theirs = readPo(readText("merged.po"));
    ASSERT_EQ(ours.messages.size(), theirs.messages.size());
    for (std::size_t i = 0; i < ours.messages.size(); ++i) {
        SCOPED_TRACE(*ours.messages[i].context);
        EXPECT_EQ(ours.messages[i].context, theirs.messages[i].context);
        EXPECT_EQ(ours.messages[i].msgstr, theirs.messages[i].msgstr);
        EXPECT_EQ(ours.messages[i].fuzzy, theirs.messages[i].fuzzy);
    }
}

// Where our options take a language number, a path works too: git's stage
// files and backups, under any name. One or two digits are a number.
TEST_F(Commands, LanguageFilesByPath) {
    Bytes file = newFileBytes();
    setField(file, 1, "[S]chreiben");
    setField(file, 2, "S");
    fs::create_directory("stage");
    writeBytes("stage/theirs.lng", file);
    Ran r = quilmor("--export stage/theirs.lng");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"Project-Id-Version: theirs.lng\\n\""), std::string::npos);
    EXPECT_NE(r.out.find("msgid \"[W]rite\"\nmsgstr \"[S]chreiben\"\n"), std::string::npos);
    writeText("de.po", r.out);
    // Into another file by path, through the same save: a backup taken back.
    writeBytes("backup.lng", newFileBytes());
    r = quilmor("--import backup.lng de.po");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "backup.lng: 2 of 61 entries changed");
    EXPECT_EQ(readBytes("backup.lng"), file);
    r = quilmor("--check backup.lng 5");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "backup.lng: no findings");
    EXPECT_EQ(quilmor("--export 5 --source stage/theirs.lng").status, 0);
    // A path names a file that is there.
    r = quilmor("--export 123");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quilmor: 123: No such file or directory\n");
}

TEST_F(Commands, ImportTargetsAndSources) {
    const std::string german = po(message(1, "[S]chreiben") + message(2, "s") +
                                  message(36, "Weiter ? (J/n) ") + message(25, "a\u0308"));
    // A missing file starts from the defaults; standard input is "-".
    Ran r = quilmor("--import 5 -", german);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "PALVEK5.LNG: 4 of 61 entries changed\n"
                     "PALVEK5.LNG: entry 49: warning: yes key \"Y\" is not the yes letter of "
                     "(J/n) in entry 36\n");
    // A new file: each field its text with zeros behind it.
    std::vector<std::string> texts{""};
    for (int e = 1; e <= kEntryCount; ++e)
        texts.emplace_back(defaultTextOf(e));
    texts[1] = "[S]chreiben";
    texts[2] = "S";
    texts[36] = "Weiter ? (J/n) ";
    texts[25] = "\x84"; // the decomposed ä, composed
    Bytes want(kRecordSize, 0);
    std::copy_n(newFileBytes().begin(), 6, want.begin());
    for (int e = 1; e <= kEntryCount; ++e)
        setField(want, e, texts[e]);
    EXPECT_EQ(readBytes("PALVEK5.LNG"), want);

    // A dry run says what it would do, entry by entry, and that it wrote
    // nothing.
    fs::remove("PALVEK5.LNG");
    r = quilmor("--import 5 --dry-run -", german);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, r.err.find("PALVEK5.LNG: entry 49: warning")),
              "PALVEK5.LNG: entry 1: \"[W]rite\" -> \"[S]chreiben\"\n"
              "PALVEK5.LNG: entry 2: \"W\" -> \"S\"\n"
              "PALVEK5.LNG: entry 25: \"Posting Message.\" -> \"\xC3\xA4\"\n"
              "PALVEK5.LNG: entry 36: \"Continue ? (Y/n) \" -> \"Weiter ? (J/n) \"\n"
              "PALVEK5.LNG: 4 of 61 entries would change (dry run, nothing written)\n");
    EXPECT_TRUE(dir.names().empty());

    // A read-only file fails with the system's reason, dry or not.
    writeBytes("PALVEK5.LNG", newFileBytes());
    fs::permissions("PALVEK5.LNG", fs::perms::owner_read | fs::perms::group_read);
    const Untouched before = snapshot(dir);
    for (const char* mode : {"", "--dry-run "}) {
        r = quilmor(std::string("--import 5 ") + mode + "-", german);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quilmor: PALVEK5.LNG: not saved: Permission denied\n");
        expectUntouched(dir, before);
    }
}

TEST_F(Commands, ImportKeepsAttributesAndAcl) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    if (shell("setfattr -n user.bbs -v mail PALVEK5.LNG && setfacl -m u:65534:r PALVEK5.LNG")
            .status != 0)
        GTEST_SKIP() << "no setfattr/setfacl, or no user attributes or ACLs on " << dir.path();
    const std::string before = shell("getfattr -d PALVEK5.LNG; getfacl -cn PALVEK5.LNG").out;
    ASSERT_NE(before.find("user:65534:r--"), std::string::npos);
    const Ran r = quilmor("--import 5 -", po(message(1, "[S]chreiben")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(shell("getfattr -d PALVEK5.LNG; getfacl -cn PALVEK5.LNG").out, before);
    EXPECT_EQ(textsOf(readBytes("PALVEK5.LNG"))[1], "[S]chreiben");
}

TEST_F(Commands, LowerCaseKeyInTheFileSurvivesTheRoundTrip) {
    Bytes b = newFileBytes();
    setField(b, 2, "w");
    writeBytes("PALVEK5.LNG", b);
    ASSERT_EQ(quilmor("--export 5 a.po").status, 0);
    EXPECT_NE(readText("a.po").find("msgctxt \"entry 2\"\nmsgid \"W\"\nmsgstr \"w\"\n"),
              std::string::npos);
    EXPECT_EQ(quilmor("--import 5 a.po").status, 0);
    EXPECT_EQ(readBytes("PALVEK5.LNG"), b);
}

TEST_F(Commands, ExportRefusesFilesWithoutTexts) {
    Bytes shortFile = newFileBytes();
    shortFile.resize(1999);
    Bytes foreign = newFileBytes();
    foreign[1] = 'p';
    struct Case {
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {[&] { writeBytes("PALVEK5.LNG", shortFile); }, "quilmor: PALVEK5.LNG: Read error !\n"},
        {[&] { writeBytes("PALVEK5.LNG", foreign); },
         "quilmor: PALVEK5.LNG: No correct language file-format !\n"},
        {[] { fs::create_directory("PALVEK5.LNG"); }, "quilmor: PALVEK5.LNG: Is a directory\n"},
        {[] { ::mkfifo("PALVEK5.LNG", 0644); }, "quilmor: PALVEK5.LNG: Not a regular file\n"},
    };
    for (const Case& c : cases) {
        fs::remove_all("PALVEK5.LNG");
        c.make();
        const std::vector<std::string> before = dir.names();
        const Ran r = quilmor("--export 5 out.po");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(dir.names(), before);
    }
    // Nor over the language file itself, under another name.
    fs::remove_all("PALVEK5.LNG");
    writeBytes("PALVEK5.LNG", newFileBytes());
    fs::create_hard_link("PALVEK5.LNG", "twin.po");
    const Ran r = quilmor("--export 5 twin.po");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quilmor: twin.po: is the language file PALVEK5.LNG\n");
    EXPECT_EQ(readBytes("PALVEK5.LNG"), newFileBytes());
}

TEST_F(Commands, CheckReportsFindingsAndTrouble) {
    writeBytes("PALVEK5.LNG", newFileBytes()); // what the editor writes from the defaults
    Ran r = quilmor("--check 5");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "PALVEK5.LNG: no findings\n");

    Bytes b = newFileBytes();
    setField(b, 8, "a");
    setField(b, 34, "Suche:");
    b.resize(2010);
    writeBytes("PALVEK7.LNG", b);
    r = quilmor("--check 5 7 8");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "PALVEK5.LNG: no findings\n"
              "PALVEK7.LNG: 2010 bytes; the 10 behind the first 2000 go when it is saved\n"
              "PALVEK7.LNG: entry 8: hot key \"a\" is not upper case; the editor stores \"A\"\n"
              "PALVEK7.LNG: entry 34: no blank at the end; the mail program prints the answer "
              "right behind \"Suche:\"\n"
              "PALVEK7.LNG: 3 findings\n"
              "PALVEK8.LNG: no such file; the editor would start from the English defaults\n"
              "PALVEK8.LNG: 1 finding\n");

    fs::create_directory("PALVEK9.LNG");
    r = quilmor("--check 5 9");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quilmor: PALVEK9.LNG: Is a directory\n");
    EXPECT_EQ(r.out, "PALVEK5.LNG: no findings\n");
}

TEST_F(Commands, MessagesComeInTheTerminalsCharacterSet) {
    Bytes b = newFileBytes();
    setField(b, 34, "Suche \x84\x1B");
    writeBytes("PALVEK5.LNG", b);
    const std::string finding = "PALVEK5.LNG: entry 34: no blank at the end; the mail program "
                                "prints the answer right behind \"Suche ";
    EXPECT_NE(shell("QUILMOR_TERMINAL=unicode " + std::string(QUILMOR_BINARY) + " --check 5")
                  .out.find(finding + "ä←\""),
              std::string::npos);
    // On a BBS terminal: code page 437 bytes, a control byte as '?'.
    EXPECT_NE(shell("TERM=ansi-bbs " + std::string(QUILMOR_BINARY) + " --check 5")
                  .out.find(finding + "\x84?\""),
              std::string::npos);
    EXPECT_NE(shell("QUILMOR_TERMINAL=syncterm " + std::string(QUILMOR_BINARY) + " --check 5")
                  .out.find(finding + "\x84?\""),
              std::string::npos);
}

// Spelling with hunspell and Debian's German dictionary: a hot key's
// brackets joined with its word, hunspell's suggestions in the message, the
// field's words and the sysop's own known.
TEST_F(Commands, CheckSpellsTheTextsWithAHunspellDictionary) {
    Bytes file = withFields(newFileBytes(), {{1, "[S]chreiben"},
                                             {2, "S"},
                                             {25, "Nachricht geschriben ins NetMail"},
                                             {26, "Antwort an den Sysop"},
                                             {27, "Suche nach Quilmorwort"}});
    for (int e : {3,  6,  7,  9,  11, 13, 15, 17, 19, 21, 22, 23, 24, 28, 34, 35,
                  36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 51, 52, 53, 54, 60})
        setField(file, e, "Text");
    writeBytes("PALVEK5.LNG", file);
    writeText("quilmor.words", "# our own\nQuilmorwort\n");
    const Ran r = quilmor("--check 5 --spell de_DE");
    EXPECT_EQ(r.status, 1) << r.err;
    // The spelling's lines among the other findings (the texts replaced
    // here lost their brackets).
    EXPECT_EQ(spellingFindings(r.out, "de_DE"),
              "PALVEK5.LNG: entry 25: \"geschriben\" is not in de_DE (geschrieben, geschrien?)\n");
    // The sysop's list gone, the word is named.
    fs::remove("quilmor.words");
    EXPECT_NE(quilmor("--check 5 --spell de_DE").out.find("\"Quilmorwort\" is not in de_DE"),
              std::string::npos);
    writeText("more.txt", "Quilmorwort\n");
    EXPECT_EQ(quilmor("--check 5 --spell de_DE --words more.txt").out.find("Quilmorwort"),
              std::string::npos);
    // A dictionary that is not there says how to get it.
    const Ran missing = quilmor("--check 5 --spell xx_YY");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "quilmor: no dictionary xx_YY (/usr/share/hunspell/xx_YY.dic and .aff); "
                           "Debian: apt-get install hunspell-xx-yy\n");
}

// What a translator would not call a mistake: an abbreviation with its
// period, a word of the text it was translated from, a text not translated
// yet; and a suggestion the file cannot hold is none.
TEST_F(Commands, CheckSpellingRaisesNoFalseAlarms) {
    Bytes file = withFields(newFileBytes(), // every other entry still English
                            {{25, "Nachricht Nr. und Betr. geschriben."},
                             {46, "Dieses Programm braucht ANSI !"},
                             {27, "Antwort auf Nachricht"}});
    writeBytes("PALVEK5.LNG", file);
    const Ran r = quilmor("--check 5 --spell de_DE");
    EXPECT_EQ(spellingFindings(r.out),
              "PALVEK5.LNG: entry 25: \"geschriben\" is not in de_DE (geschrieben, geschrien?)\n")
        << r.out;
    // --source M: the texts translated from count as well.
    Bytes source = newFileBytes();
    setField(source, 27, "Antwort auf Nachricht");
    setField(source, 46, "Das Programm braucht QUILMORTERM !");
    writeBytes("PALVEK9.LNG", source);
    setField(file, 46, "Dieses Programm braucht QUILMORTERM !");
    writeBytes("PALVEK5.LNG", file);
    EXPECT_NE(spellingFindings(quilmor("--check 5 --spell de_DE").out).find("QUILMORTERM"),
              std::string::npos);
    EXPECT_EQ(spellingFindings(quilmor("--check 5 --spell de_DE --source 9").out),
              "PALVEK5.LNG: entry 25: \"geschriben\" is not in de_DE (geschrieben, geschrien?)\n");
    // A dictionary of our own, of no language we know the letters of,
    // whose suggestions code page 437 lacks.
    writeText("xx.aff", "SET UTF-8\nTRY aąbcćdeęlłnńoósśzźż\n");
    writeText("xx.dic", "3\nwiadomość\nŁódź\nLodz\n");
    setField(file, 25, "wiadomosc");
    setField(file, 26, "Lodzz");
    writeBytes("PALVEK5.LNG", file);
    const std::string polish = spellingFindings(quilmor("--check 5 --spell ./xx.dic").out);
    EXPECT_NE(polish.find("entry 25: \"wiadomosc\" is not in xx (no suggestion in code page 437)"),
              std::string::npos)
        << polish;
    EXPECT_NE(polish.find("entry 26: \"Lodzz\" is not in xx (Lodz?)"), std::string::npos) << polish;
    // An abbreviation the dictionary does not know is named with its
    // period, also as the last word where more follows it; the period that
    // ends the text ends a sentence. A word of the source is known in any
    // case (Flag for flag).
    file = withFields(newFileBytes(), {{25, "Nachr. geschickt"},
                                       {26, "Keine weiteren Nachr. !"},
                                       {27, "Gesendet: Nachr.  "},
                                       {35, "Privat-Flag setzen ? (j/N) "}});
    writeBytes("PALVEK5.LNG", file);
    EXPECT_EQ(spellingFindings(quilmor("--check 5 --spell de_DE").out),
              "PALVEK5.LNG: entry 25: \"Nachr.\" is not in de_DE (Nacht, Nach, Nachruf?)\n"
              "PALVEK5.LNG: entry 26: \"Nachr.\" is not in de_DE (Nacht, Nach, Nachruf?)\n"
              "PALVEK5.LNG: entry 27: \"Nachr\" is not in de_DE (Nacht, Nach, Nachruf?)\n");
}

// Texts transliterated into code page 437: a word is known where a word of
// the dictionary transliterates to it, and suggestions come transliterated;
// a real typo is still found.
TEST_F(Commands, SpellingAfterTransliterationFindsTheTyposAndNoTransliteration) {
    writeText("pl.aff", "SET UTF-8\nTRY aąbcćdeęlłnńoósśzźż\n");
    writeText("pl.dic", "5\nwiadomość\nwiadomości\nbłąd\nBłąd\nmożna\n");
    Bytes file = newFileBytes();
    setField(file, 25, "wiadomosc wiadomosci Blad mozna");
    setField(file, 26, "wiadomsci");
    writeBytes("PALVEK5.LNG", file);
    EXPECT_EQ(spellingFindings(quilmor("--check 5 --spell ./pl.dic").out),
              "PALVEK5.LNG: entry 26: \"wiadomsci\" is not in pl (wiadomosci?)\n");
}

// The same with hunspell's Polish dictionary, on what --transliterate made
// of Polish texts: no finding but the typo.
TEST_F(Commands, SpellingAfterTransliterationWithThePolishDictionary) {
    if (!fs::exists("/usr/share/hunspell/pl_PL.dic"))
        GTEST_SKIP() << "hunspell's Polish dictionary (Debian: hunspell-pl) is not installed";
    writeBytes("PALVEK5.LNG", newFileBytes());
    writeText("pl.po", po(message(25, "Wiadomości nie można zapisać") +
                          message(26, "Błąd: brak wiadomsci") + message(27, "Usuń wiadomość")));
    ASSERT_EQ(quilmor("--import 5 pl.po --transliterate").status, 0);
    const std::string lines = spellingFindings(quilmor("--check 5 --spell pl_PL").out);
    EXPECT_EQ(lines.find("\n"), lines.size() - 1) << lines; // one finding
    EXPECT_TRUE(
        lines.starts_with("PALVEK5.LNG: entry 26: \"wiadomsci\" is not in pl_PL (wiadomosci"))
        << lines;
}

// Every line printed is plain text: control characters, C1 controls, the
// bidirectional controls and bytes that are not UTF-8 as escapes, in file
// names and in what a drop file or a kept file brings.
TEST_F(Commands, EveryLinePrintedIsPlainText) {
    const struct {
        const char* what;
        std::string name;
        const char* shown;
    } names[] = {
        {"a byte not UTF-8 (an 8-bit CSI)",
         "x\x9b"
         "2J",
         "x\\x9B2J"},
        {"a C1 control in UTF-8",
         "x\xc2\x9b"
         "2J",
         "x\\u009B2J"},
        {"an escape", "x\x1b[2J", "x\\x1B[2J"},
        {"a right-to-left override",
         "x\xe2\x80\xae"
         "y",
         "x\\u202Ey"},
        {"a first-strong isolate",
         "x\xe2\x81\xa8"
         "y",
         "x\\u2068y"},
        {"a letter", "J\xc3\xbcrgen", "J\xc3\xbcrgen"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        const Ran r = quilmor("--text " + shellQuoted(n.name));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.substr(0, r.err.find(": No such")), std::string("quilmor: ") + n.shown);
    }
    writeBytes("PALVEK5.LNG", newFileBytes());
    ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    EntryTexts loaded = defaultTexts(), current = loaded;
    current[3].assign("Kept");
    for (const char* caller : {"sys\xffop", "J\xc3\xbcrgen", "evil\xe2\x80\xae"})
        ASSERT_EQ(keepEdits("PALVEK5.LNG", caller, loaded, current).place, KeptPlace::Beside);
    const std::string env = "XDG_STATE_HOME=" + (dir.path() / "state").string() + " ";
    const Ran listed = shell(env + QUILMOR_BINARY + " --kept 5");
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const char* shown : {" kept edit of sys\\xFFop from ", " kept edit of J\xc3\xbcrgen from ",
                              " kept edit of evil\\u202E from "})
        EXPECT_NE(listed.out.find(shown), std::string::npos) << shown << "\n" << listed.out;
    EXPECT_TRUE(isValidUtf8(listed.out)) << listed.out;
    // On a code-page-437 terminal a letter is its byte there; a control
    // still an escape.
    const Ran bbs = shell("TERM=ansi-bbs " + std::string(QUILMOR_BINARY) + " --text " +
                          shellQuoted("J\xc3\xbcrgen\xc2\x9b"));
    EXPECT_EQ(bbs.err.substr(0, bbs.err.find(": No such")), "quilmor: J\x81rgen\\u009B");
    // The editor's word on a setting it does not know, after the screen.
    const Ran editor = shell("QUILMOR_TERMINAL=" + shellQuoted("x\x1b[2Jy") + " " + QUILMOR_BINARY +
                             " 5 </dev/null");
    EXPECT_NE(editor.err.find("QUILMOR_TERMINAL=x\\x1B[2Jy is not"), std::string::npos)
        << editor.err;
    EXPECT_EQ(editor.err.find('\x1b'), std::string::npos) << editor.err;
}

// What waits for whom, and an import of it: each entry nobody saved since
// its base lands, the others are named and stay kept (exit 1).
TEST_F(Commands, KeptEditsAreListedAndImportedAgainstTheFileAsItIsNow) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    EntryTexts loaded = defaultTexts(), current = loaded;
    current[1].assign("[N]ext");
    current[25].assign("Neu");
    current[26].assign("Bla");
    ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    const KeptEdits kept = keepEdits("PALVEK5.LNG", "Sys Op", loaded, current);
    ASSERT_EQ(kept.place, KeptPlace::Beside);
    Bytes disk = newFileBytes();
    setField(disk, 1, "[S]chreiben");
    setField(disk, 26, "Bla");
    writeBytes("PALVEK5.LNG", disk);
    const std::string env = "XDG_STATE_HOME=" + (dir.path() / "state").string() + " ";
    const Ran listed = shell(env + QUILMOR_BINARY + " --kept 5");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.substr(0, listed.out.find(" from ")),
              kept.path + ": 3 kept edits of Sys Op");
    EXPECT_NE(listed.out.find("\n  entry 1: saved meanwhile as \"[S]chreiben\"; kept "
                              "\"[N]ext\", made against \"[W]rite\"\n"
                              "  entry 25: \"Posting Message.\" -> \"Neu\"\n"
                              "  entry 26: \"Bla\", on disk already\n"),
              std::string::npos)
        << listed.out;
    const Ran imported = shell(env + QUILMOR_BINARY + " --import 5 " + kept.path);
    EXPECT_EQ(imported.status, 1);
    EXPECT_NE(imported.err.find("PALVEK5.LNG: entry 1: saved meanwhile as \"[S]chreiben\"; "
                                "the kept \"[N]ext\" (made against \"[W]rite\") stays kept in " +
                                kept.path),
              std::string::npos)
        << imported.err;
    const Bytes after = readBytes("PALVEK5.LNG");
    EXPECT_EQ(textOf(after, 1), "[S]chreiben");
    EXPECT_EQ(textOf(after, 25), "Neu");
    const Ran left = shell(env + QUILMOR_BINARY + " --kept 5");
    EXPECT_NE(left.out.find(": 1 kept edit of Sys Op"), std::string::npos) << left.out;
    EXPECT_EQ(left.out.find("entry 25"), std::string::npos) << left.out;
    ::unsetenv("XDG_STATE_HOME");
}

TEST_F(Commands, UsageErrors) {
    const char* cases[][2] = {
        {"--frobnicate", "quilmor: unknown option '--frobnicate'"},
        {"--export", "quilmor: '--export' needs a language number (or a language file's path)"},
        {"--export 5 a.po b.po", "quilmor: a second FILE 'b.po'"},
        {"--export 5 --source", "quilmor: option '--source' needs a value"},
        {"--export 5 --language 'de\"x'",
         "quilmor: 'de\"x' is not a language code (such as de or pt_BR)"},
        {"--export 5 --dry-run", "quilmor: unknown option '--dry-run' for '--export'"},
        {"--import 5", "quilmor: '--import' needs a PO file (- for standard input)"},
        {"--check 5 --spell", "quilmor: option '--spell' needs a value"},
        {"--check 5 --words w.txt", "quilmor: '--words' goes with '--spell DICT'"},
        {"--check 5 --source 3", "quilmor: '--source' goes with '--spell DICT'"},
        {"--help me", "quilmor: '--help' takes no operand, not 'me'"},
        {"--template a.pot b.pot", "quilmor: a second FILE 'b.pot'"},
        {"--update", "quilmor: '--update' takes one PO FILE"},
        {"--text", "quilmor: '--text' takes one FILE"},
        {"--text a b", "quilmor: '--text' takes one FILE"},
        {"--merge a b", "quilmor: '--merge' takes BASE OURS THEIRS [NAME]"},
        {"--reference", "quilmor: '--reference' needs a language number M, then N"},
        {"--reference 3", "quilmor: '--reference' needs a language number M, then N"},
        {"--reference 3 4 5", "quilmor: a second language number '5'"},
        {"--spell", "quilmor: option '--spell' needs a value"},
        {"--spell de_DE", "quilmor: the editor needs a language number N"},
        {"--words w.txt 5", "quilmor: '--words' goes with '--spell DICT'"},
        {"--reference 3 x", "quilmor: 'x' is not a language number (one or two digits)"},
        {"--kept", "quilmor: '--kept' needs a language number (or a language file's path)"},
        {"--open", "quilmor: '--open' needs the path of a language file"},
        {"--open a.lng 5", "quilmor: '--open PATH' takes no N after it"},
        {"--kept 5 6", "quilmor: a second language number '6'"},
        // A flag takes no value; a value may follow "=", and an empty one
        // is no value; an option belongs to its commands only.
        {"--import 5 --dry-run=yes a.po", "quilmor: unknown option '--dry-run=yes' for '--import'"},
        {"--export 5 --source=", "quilmor: option '--source' needs a language number or a path"},
        {"--check 5 --spell=", "quilmor: option '--spell' needs a value"},
        {"--import 5 a.po --entries",
         "quilmor: '--entries' takes entry numbers from 1 to 61, such as 43,44 or 20-24"},
        {"--update --language de a.po", "quilmor: unknown option '--language' for '--update'"},
    };
    for (const auto& c : cases) {
        const Ran r = quilmor(c[0]);
        EXPECT_EQ(r.status, 2) << c[0];
        EXPECT_EQ(r.err, std::string(c[1]) + "\nTry 'quilmor --help'.\n") << c[0];
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(dir.names().empty());
    Ran r = quilmor("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quilmor 1.0\n");
    r = quilmor("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("quilmor --import N [--use-fuzzy] [--dry-run] [--entries LIST]"),
              std::string::npos);
    // A FILE with blanks, as the shell passed it.
    EXPECT_EQ(quilmor("--export 5 'my file.po'").status, 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"my file.po"});
}

} // namespace

namespace {

TEST_F(Commands, AFailedWriteOfTheOutputIsAFailure) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    struct Case {
        const char* args;
        int status;
    } cases[] = {{"--check 5", 2}, {"--version", 1}, {"--help", 1}, {"--export 5", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran r = shell(std::string(QUILMOR_BINARY) + " " + c.args + " >/dev/full");
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find("quilmor: standard output: No space left on device"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(Commands, APoTextThatCannotBeReadIsAnErrorNotAnEmptyFile) {
#ifdef QUILMOR_EMULATED
    GTEST_SKIP()
        << "a descriptor limit would bind the emulator, which needs descriptors of its own";
#endif
    writeBytes("PALVEK9.LNG", newFileBytes());
    writeText("f.po", "msgctxt \"entry 1\"\nmsgid \"[W]rite\"\nmsgstr \"[S]chreiben\"\n");
    // With few descriptors some open fails, gettext's own among them: the
    // import then fails and says so, and never takes the file for empty.
    int refused = 0;
    for (int limit = 4; limit <= 8; ++limit) {
        SCOPED_TRACE(limit);
        const Ran r = shell("bash -c 'for fd in /proc/$$/fd/*; do n=${fd##*/}; [ $n -gt 2 ] && "
                            "eval \"exec $n>&-\"; done; ulimit -n " +
                            std::to_string(limit) + "; exec \"$0\" --import 9 --dry-run f.po' " +
                            std::string(QUILMOR_BINARY));
        if (r.status == 0) {
            EXPECT_NE(r.err.find("1 of 61 entries"), std::string::npos) << r.err;
        } else {
            ++refused;
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err.find("entries"), std::string::npos) << r.err;
            EXPECT_FALSE(r.err.empty());
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(Commands, APoFileLargerThanAnyLanguageFileNeedsIsRefusedUnread) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    writeText("big.po", std::string(5u << 20, '#'));
    const Untouched before = snapshot(dir);
    for (const char* from : {"big.po", "/dev/zero"}) {
        SCOPED_TRACE(from);
        // Far less memory than the whole of /dev/zero would take (the
        // sanitizers reserve more address space than that on their own).
#if defined(__SANITIZE_ADDRESS__) || defined(QUILMOR_EMULATED)
        const std::string limit; // the emulator needs more address space than that too
#else
        const std::string limit = "ulimit -v 200000; ";
#endif
        const Ran r = shell(limit + std::string(QUILMOR_BINARY) + " --import 5 --dry-run " + from);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("quilmor: ") + from +
                             ": larger than 4 MiB, more than any language file needs\n");
    }
    expectUntouched(dir, before);
}

} // namespace

namespace {

TEST_F(Commands, ExportRefusesALinkAnotherUserPlantedInASharedDirectory) {
    if (::geteuid() != 0 || shell("command -v setpriv").status != 0)
        GTEST_SKIP() << "needs root and setpriv to plant a link as another user";
    writeBytes("PALVEK5.LNG", newFileBytes());
    fs::permissions(dir.path(), fs::perms(0755)); // the other user may enter
    fs::create_directory("shared");
    fs::permissions("shared", fs::perms(01777));
    const fs::path victim = dir.path() / "victim";
    writeText(victim, "root's own\n");
    ASSERT_EQ(shell("setpriv --reuid=65534 --regid=65534 --clear-groups ln -s " + victim.string() +
                    " shared/out.po")
                  .status,
              0);
    const Ran r = quilmor("--export 5 shared/out.po");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quilmor: shared/out.po: out.po is a link nobody made in a directory others "
                     "can write; not followed\n");
    EXPECT_EQ(readText(victim), "root's own\n");
    EXPECT_TRUE(fs::is_symlink("shared/out.po"));
    // A link of one's own is followed, as cp follows it.
    fs::remove("shared/out.po");
    fs::create_symlink(victim, "shared/out.po");
    EXPECT_EQ(quilmor("--export 5 shared/out.po").status, 0);
    EXPECT_NE(readText(victim).find("msgctxt \"entry 1\""), std::string::npos);
    EXPECT_TRUE(fs::is_symlink("shared/out.po"));
}

// One walk judges every link against what the whole path reaches: a link
// another user made is no way past the rule however the path gets there
// (through root's own link behind it, behind a link text the kernel would
// read as a magic link), nor where an ACL too long to read the old way
// would have left the group bits to speak for it.
TEST_F(Commands, NoLinkChainReachesWhatADirectLinkCannot) {
    if (::geteuid() != 0 || shell("command -v setpriv").status != 0)
        GTEST_SKIP() << "needs root and setpriv to plant links as another user";
    writeBytes("PALVEK5.LNG", newFileBytes());
    fs::permissions(dir.path(), fs::perms(0755));
    const std::string mallory = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::create_directory("priv");
    fs::permissions("priv", fs::perms(0700));
    writeText("priv/secret.po", po(message(25, "Private")));
    fs::create_directory("pub");
    fs::permissions("pub", fs::perms(0755)); // open to all: only the file is private
    fs::create_symlink(dir.path() / "priv/secret.po", "pub/f"); // root's own
    fs::create_directory("drop");
    fs::permissions("drop", fs::perms(01777));
    ASSERT_EQ(shell(mallory + "ln -s ../pub drop/evil").status, 0);
    ASSERT_EQ(shell(mallory + "ln -s ../priv/secret.po drop/direct").status, 0);
    // A group folder mallory may write, with root's link to a name that
    // looks like the kernel's own.
    fs::create_directory("grp");
    ASSERT_EQ(::chown("grp", 0, 65534), 0);
    fs::permissions("grp", fs::perms(02775));
    writeText("grp/secret.po", po(message(25, "Private")));
    fs::permissions("grp/secret.po", fs::perms(0600));
    ASSERT_EQ(shell(mallory + "ln -s secret.po 'grp/c:[1]'").status, 0);
    fs::create_symlink("c:[1]", "grp/p");
    // A file of mallory's group whose ACL, longer than 64 entries, grants
    // the group nothing, while its mask, the group bits, says read.
    writeText("grp/acl.po", po(message(25, "Private")));
    ASSERT_EQ(::chown("grp/acl.po", 0, 65534), 0);
    std::string entries = "g::---,m::r--";
    for (int uid = 3000; uid < 3070; ++uid)
        entries += ",u:" + std::to_string(uid) + ":r--";
    ASSERT_EQ(shell("setfacl -m " + entries + " grp/acl.po").status, 0);
    ASSERT_EQ(shell(mallory + "ln -s acl.po grp/acl-link").status, 0);
    const struct {
        const char* path;
        const char* link; // the link named in the refusal
    } cases[] = {
        {"drop/direct", "direct"},
        {"drop/evil/f", "evil"},
        {"grp/p", "c:[1]"},
        {"grp/acl-link", "acl-link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Ran r = quilmor(std::string("--import 5 --dry-run ") + c.path);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(std::string(c.link) + " is a link nobody made"), std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("Private"), std::string::npos) << r.err;
    }
    // Root's own links alone are followed.
    const Ran own = quilmor("--import 5 --dry-run pub/f");
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_NE(own.err.find("\"Posting Message.\" -> \"Private\""), std::string::npos) << own.err;
}

// Starts command, a reader of a FIFO, in the background: the pid of the
// process that opens it, once that waits in its open for a writer (0 if it
// never does).
int readerOfFifo(const std::string& command) {
    const int started = std::atoi(shell("(" + command + ") 2>/dev/null & echo $!").out.c_str());
    if (started <= 0) return 0;
    int reader = 0;
    waitUntil([&] {
        std::vector<int> all = descendantsOf(started);
        all.push_back(started);
        for (const int pid : all)
            if (waitingIn(pid) == "wait_for_partner") reader = pid;
        return reader > 0;
    });
    return reader;
}

// A descriptor the program was given is written as itself, where it
// stands and as it was opened: a pipe, a file, a file opened to append.
TEST_F(Commands, AnExportToAGivenDescriptorWritesThroughIt) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    const std::string plain = quilmor("--export 5").out;
    ASSERT_NE(plain.find("msgctxt \"entry 1\""), std::string::npos);
    const struct {
        const char* what;
        const char* redirect;
        const char* before;
    } cases[] = {
        {"a pipe", " | cat > got.po", ""},
        {"a file", " > got.po", ""},
        {"a file to append to", " >> got.po", "# first\n"},
    };
    for (const char* name : {"/dev/stdout", "/dev/fd/1"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + " as " + c.what);
            writeText("got.po", c.before);
            const Ran r = shell(std::string(QUILMOR_BINARY) + " --export 5 " + name + c.redirect);
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string got = readText("got.po");
            // The revision date may differ by the minute: the texts may not.
            EXPECT_EQ(got.substr(0, std::strlen(c.before)), c.before);
            EXPECT_EQ(got.substr(got.find("msgctxt \"entry 1\"")),
                      plain.substr(plain.find("msgctxt \"entry 1\"")));
        }
}

// A FIFO or a device that another user put in a shared directory, under
// the name or behind a link: refused at once, not waited on, not written.
TEST_F(Commands, ExportOpensNoPipeNorDeviceAnotherUserPlantedInASharedDirectory) {
    if (::geteuid() != 0 || shell("command -v setpriv").status != 0)
        GTEST_SKIP() << "needs root and setpriv to plant a pipe as another user";
    writeBytes("PALVEK5.LNG", newFileBytes());
    fs::permissions(dir.path(), fs::perms(0755));
    fs::create_directory("shared");
    fs::permissions("shared", fs::perms(01777));
    const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    ASSERT_EQ(shell(nobody + "mkfifo -m 666 shared/out.po").status, 0);
    // No reader: the old export would wait for one for ever.
    Ran r = shell("timeout 10 " + std::string(QUILMOR_BINARY) + " --export 5 shared/out.po");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quilmor: shared/out.po: belongs to another user in a shared directory\n");
    // A reader of that user's: it reads nothing.
    fs::remove("shared/out.po");
    ASSERT_EQ(shell(nobody + "mkfifo -m 666 shared/out.po").status, 0);
    int reader = readerOfFifo(nobody + "timeout 5 cat shared/out.po > shared/read.txt");
    ASSERT_GT(reader, 0);
    r = shell("timeout 10 " + std::string(QUILMOR_BINARY) + " --export 5 shared/out.po");
    EXPECT_EQ(r.status, 1);
    // The reader let go with a line of its own, and all it read written out.
    ASSERT_EQ(shell("echo x > shared/out.po").status, 0);
    EXPECT_TRUE(waitUntilGone({reader}));
    EXPECT_EQ(readText("shared/read.txt").find("msgctxt"), std::string::npos);
    // A pipe of one's own is written, and a reader gets the text.
    fs::remove("shared/out.po");
    ASSERT_EQ(::mkfifo("shared/out.po", 0600), 0);
    reader = readerOfFifo("timeout 5 cat shared/out.po > mine.txt");
    ASSERT_GT(reader, 0);
    r = shell("timeout 10 " + std::string(QUILMOR_BINARY) + " --export 5 shared/out.po");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(waitUntilGone({reader}));
    EXPECT_NE(readText("mine.txt").find("msgctxt \"entry 1\""), std::string::npos);
    // Without a reader it says so at once.
    r = shell("timeout 10 " + std::string(QUILMOR_BINARY) + " --export 5 shared/out.po");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quilmor: shared/out.po: no one reads from it\n");
}

// Two other local users of the board's directories, as the system has
// them: mallory (daemon), who may write the language directory, and the
// co-sysops alice (sync) and bob (nobody), who share a group (nogroup).
struct Board {
    // The sanitizers' suppression file lies in the build's tree, which the
    // other users may not read: their runs go without it, and without the
    // leak check it serves (gettext's library leaks a little of each PO
    // file it reads), which is not what they test.
    static constexpr const char* kMallory = "env -u LSAN_OPTIONS ASAN_OPTIONS=detect_leaks=0 "
                                            "setpriv --reuid=1 --regid=1 --groups=65534 ";
    static constexpr const char* kAlice = "env -u LSAN_OPTIONS ASAN_OPTIONS=detect_leaks=0 setpriv "
                                          "--reuid=4 --regid=65534 --groups=65534 ";
    static constexpr const char* kBob = "env -u LSAN_OPTIONS ASAN_OPTIONS=detect_leaks=0 setpriv "
                                        "--reuid=65534 --regid=65534 --groups=65534 ";
    // The program where the other users may run it: the build tree may lie
    // in a folder only its owner can enter (and under an emulator, the
    // script that starts it comes along, finding the program beside it).
    static const std::string& program() {
        static const std::string path = [] {
            const fs::path dir =
                fs::temp_directory_path() / ("quilmor-board-" + std::to_string(::getpid()));
            fs::create_directories(dir);
            fs::permissions(dir, fs::perms(0755));
            const fs::path binary = QUILMOR_BINARY;
            std::vector<fs::path> files = {binary};
            const std::string name = binary.filename().string();
            if (name.ends_with("-emulated"))
                files.push_back(binary.parent_path() / name.substr(0, name.size() - 9));
            for (const fs::path& f : files) {
                fs::copy_file(f, dir / f.filename(), fs::copy_options::overwrite_existing);
                fs::permissions(dir / f.filename(), fs::perms(0755));
            }
            std::atexit([] {
                std::error_code ec;
                fs::remove_all(fs::temp_directory_path() /
                                   ("quilmor-board-" + std::to_string(::getpid())),
                               ec);
            });
            return (dir / binary.filename()).string();
        }();
        return path;
    }
    static bool usable() {
        return ::geteuid() == 0 && shell("command -v setpriv").status == 0 &&
               shell("id -u daemon && id -u sync && id -u nobody").status == 0;
    }
};

// Every way another user's link tried to steer a read or a write: each a
// case of who planted what where, who then ran which command, what that
// must come to, and what must stay as it was.
TEST_F(Commands, NoLinkAnotherUserPlantedSteersAReadOrAWrite) {
    if (!Board::usable()) GTEST_SKIP() << "needs root, setpriv and the users daemon, sync, nobody";
    fs::permissions(dir.path(), fs::perms(0755)); // the others may enter
    const std::string top = dir.path().string();
    const std::string quilmorAt = Board::program();
    struct Case {
        const char* what;
        std::string plant;   // run from the top directory
        std::string command; // run from the top directory
        int status;
        std::string said; // on standard error
        std::function<void()> check;
    };
    const auto groupDir = [] {
        fs::create_directory("board");
        EXPECT_EQ(::chown("board", 0, 65534), 0);
        fs::permissions("board", fs::perms(02775));
    };
    const auto stickyDir = [] {
        fs::create_directory("drop");
        fs::permissions("drop", fs::perms(01777));
    };
    const auto secret = [] {
        writeText("secret.conf", "root's own\n");
        fs::permissions("secret.conf", fs::perms(0600));
    };
    const auto untouched = [](const char* name, const char* text) {
        return [=] { EXPECT_EQ(readText(name), text); };
    };
    const auto aliceHome = [] {
        fs::create_directory("alice");
        writeText("alice/precious.txt", "alice's own\n");
        EXPECT_EQ(::chown("alice", 4, 65534), 0);
        EXPECT_EQ(::chown("alice/precious.txt", 4, 65534), 0);
        fs::permissions("alice", fs::perms(0700));
        fs::permissions("alice/precious.txt", fs::perms(0600));
    };
    const std::vector<std::function<void()>> none;
    struct Setup {
        Case c;
        std::vector<std::function<void()>> before;
    };
    const auto otherLanguageFile = [] {
        writeBytes("other.LNG", randomTextsFile(4));
        fs::permissions("other.LNG", fs::perms(0644));
    };
    const Bytes other = randomTextsFile(4);
    // Root's own language file, which mallory may not read, linked as hers.
    const auto privateFile = [] {
        writeBytes("private.LNG", randomTextsFile(5));
        fs::permissions("private.LNG", fs::perms(0600));
    };
    const std::string plantPrivate =
        std::string(Board::kMallory) + "ln -s " + top + "/private.LNG drop/PALVEK5.LNG";
    const std::string refusedPrivate = "quilmor: PALVEK5.LNG: PALVEK5.LNG is a link daemon made "
                                       "in a directory others can write; not followed\n";
    const Setup setups[] = {
        {{"an export through mallory's link in the group directory",
          std::string(Board::kMallory) + "ln -s " + top + "/secret.conf board/out.po",
          "cd board && " + quilmorAt + " --export 5 out.po", 1,
          "quilmor: out.po: out.po is a link daemon made in a directory others can write; not "
          "followed\n",
          untouched("secret.conf", "root's own\n")},
         {groupDir, secret}},
        {{"a chain in a sticky directory, alice's link to mallory's",
          std::string(Board::kAlice) + "ln -s m.po drop/a.po && " + Board::kMallory + "ln -s " +
              top + "/alice/precious.txt drop/m.po",
          std::string(Board::kAlice) + "sh -c 'cd drop && " + quilmorAt + " --export 5 a.po'", 1,
          "quilmor: a.po: m.po is a link daemon made in a directory others can write; not "
          "followed\n",
          [] { EXPECT_EQ(shell("cat alice/precious.txt").out, "alice's own\n"); }},
         {stickyDir, aliceHome}},
        {{"root's export of a language file mallory linked in a sticky directory", plantPrivate,
          "cd drop && " + quilmorAt + " --export 5 out.po", 1, refusedPrivate,
          [] { EXPECT_FALSE(fs::exists("drop/out.po")); }},
         {stickyDir, privateFile}},
        {{"the same, --check", plantPrivate, "cd drop && " + quilmorAt + " --check 5", 2,
          refusedPrivate, [] {}},
         {stickyDir, privateFile}},
        {{"the same, --text", plantPrivate, "cd drop && " + quilmorAt + " --text PALVEK5.LNG", 1,
          refusedPrivate, [] {}},
         {stickyDir, privateFile}},
        {{"root's import steered into a file mallory may read but not write",
          std::string(Board::kMallory) + "ln -s " + top + "/other.LNG board/PALVEK5.LNG",
          "cd board && " + quilmorAt + " --import 5 ../in.po", 1,
          "quilmor: PALVEK5.LNG: not saved: PALVEK5.LNG is a link daemon made in a directory "
          "others can write; not followed\n",
          [&other] { EXPECT_EQ(readBytes("other.LNG"), other); }},
         {groupDir, otherLanguageFile,
          [] {
              writeText("in.po",
                        "msgctxt \"entry 1\"\nmsgid \"[W]rite\"\nmsgstr \"[S]chreiben\"\n");
          }}},
        {{"a co-sysop's link to a file the group may write is followed",
          std::string(Board::kAlice) + "ln -s ../shared.po board/out.po",
          std::string(Board::kBob) + "sh -c 'cd board && " + quilmorAt + " --export 5 out.po'", 0,
          "",
          [] { EXPECT_NE(readText("shared.po").find("msgctxt \"entry 1\""), std::string::npos); }},
         {groupDir,
          [] {
              writeText("shared.po", "");
              EXPECT_EQ(::chown("shared.po", 65534, 65534), 0);
              fs::permissions("shared.po", fs::perms(0664));
              writeBytes("board/PALVEK5.LNG", newFileBytes());
              fs::permissions("board/PALVEK5.LNG", fs::perms(0644));
          }}},
    };
    for (const Setup& setup : setups) {
        const Case& c = setup.c;
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator("."))
            fs::remove_all(e.path());
        for (const auto& step : setup.before)
            step();
        ASSERT_EQ(shell(c.plant).status, 0) << c.plant;
        const Ran r = shell(c.command);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.said);
        c.check();
    }
}

} // namespace

namespace {

TEST_F(Commands, ExportWritesNoPoTextOverALanguageFileNorUnderItsName) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    writeBytes("PALVEK6.LNG", randomTextsFile(6));
    writeBytes("renamed.bin", randomTextsFile(8)); // a language file under another name
    writeBytes("palvek7.lng", randomTextsFile(7)); // as copied from a DOS disk
    struct Case {
        const char* target;
        const char* why;
    } cases[] = {
        {"PALVEK6.LNG", "is the name of a language file; the PO text goes elsewhere"},
        {"PALVEK7.LNG", "is the name of a language file; the PO text goes elsewhere"},
        {"Palvek12.lng", "is the name of a language file; the PO text goes elsewhere"},
        {"renamed.bin", "is a language file; the PO text goes elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::vector<std::string> names = dir.names();
        const Bytes before = fs::exists(c.target) ? readBytes(c.target) : Bytes{};
        const Ran r = quilmor(std::string("--export 5 ") + c.target);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("quilmor: ") + c.target + ": " + c.why + "\n");
        EXPECT_EQ(dir.names(), names);
        if (!before.empty()) {
            EXPECT_EQ(readBytes(c.target), before);
        }
    }
    // Names that only look alike are PO files as any other.
    EXPECT_EQ(quilmor("--export 5 PALVEK5.LNG.po").status, 0);
    EXPECT_EQ(quilmor("--export 5 PALVEK123.LNG").status, 0);
}

TEST_F(Commands, APartialTranslationStaysPartialAfterARoundTrip) {
    writeBytes("PALVEK5.LNG", newFileBytes());
    ASSERT_EQ(quilmor("--export 5 before.po").status, 0);
    EXPECT_EQ(shell("msgfmt --statistics -o /dev/null before.po").err,
              "0 translated messages, 61 untranslated messages.\n");
    writeText("two.po", po(message(1, "[S]chreiben") + message(2, "S")));
    ASSERT_EQ(quilmor("--import 5 two.po").status, 0);
    ASSERT_EQ(quilmor("--export 5 after.po").status, 0);
    EXPECT_EQ(shell("msgfmt --statistics -o /dev/null after.po").err,
              "2 translated messages, 59 untranslated messages.\n");
    // And the empty msgstrs keep the file's texts: nothing changes.
    const Bytes file = readBytes("PALVEK5.LNG");
    const Ran r = quilmor("--import 5 after.po");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "PALVEK5.LNG: 0 of 61 entries changed\n");
    EXPECT_EQ(readBytes("PALVEK5.LNG"), file);
}

TEST_F(Commands, CheckFindsAnEmptyText) {
    Bytes b = newFileBytes();
    b[kFieldPlace[3].offset] = 0; // entry 3 holds nothing
    writeBytes("PALVEK5.LNG", b);
    const Ran r = quilmor("--check 5");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.out.find(
            "PALVEK5.LNG: entry 3: the text is empty; the mail program shows nothing there\n"),
        std::string::npos)
        << r.out;
}

TEST_F(Commands, AHotKeysCommentNamesTheBracketOfTheSourceText) {
    Bytes source = newFileBytes();
    setField(source, 1, "[S]chreiben");
    writeBytes("PALVEK7.LNG", source);
    writeBytes("PALVEK5.LNG", newFileBytes());
    const Ran r = quilmor("--export 5 --source 7");
    ASSERT_EQ(r.status, 0) << r.err;
    // The English only where the source's text says otherwise.
    EXPECT_NE(r.out.find("#. Hot key, one character: the key of [S] in entry 1, \"[S]chreiben\".\n"
                         "#, max-length:1\nmsgctxt \"entry 2\""),
              std::string::npos);
    EXPECT_NE(r.out.find("#. Text of at most 12 characters.\n"
                         "#. Its [X] brackets are hot keys: bracket 1 the key of entry 2.\n"
                         "#. English: \"[W]rite\"\n"),
              std::string::npos);
}

// The comments carry the rules --check holds each text to.
TEST_F(Commands, TheCommentsCarryTheRulesOfTheCheck) {
    const Ran r = quilmor("--template");
    ASSERT_EQ(r.status, 0);
    for (const char* rule :
         {"#. Its [X] brackets are hot keys: bracket 1 the key of entry 4, bracket 2 the key of "
          "entry 5.\n#, max-length:65\nmsgctxt \"entry 3\"",
          "#. The header of the columns of the message list below it.\n#, max-length:79\nmsgctxt "
          "\"entry 6\"",
          "#. Must end with a blank: the mail program prints the answer right behind it.\n#, "
          "max-length:40\nmsgctxt \"entry 34\"",
          "#. Its (Y/n) or (y/N) shows the answers: entries 49 and 50 must be those letters.\n#, "
          "max-length:40\nmsgctxt \"entry 35\"",
          "#. It must be the no letter of (Y/n) or (y/N) in entries 35, 36, 51 and 52.\n#, "
          "max-length:1\nmsgctxt \"entry 50\""})
        EXPECT_NE(r.out.find(rule), std::string::npos) << rule;
}

} // namespace

namespace {

// gettext's own tools rewrite a PO file in their wrapping: ours is the same,
// so that msgcat gives back every export byte for byte but for the
// max-length flags, which gettext's tools drop.
TEST_F(Commands, MsgcatLeavesEveryExportAsItIs) {
    int same = 0;
    std::string firstDiff;
    constexpr int kFiles = 300;
    for (unsigned seed = 1; seed <= kFiles; ++seed) {
        writeBytes("PALVEK5.LNG", randomTextsFile(seed));
        ASSERT_EQ(quilmor("--export 5 a.po").status, 0);
        std::string ours;
        std::istringstream in(readText("a.po"));
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("#, max-length:")) ours += line + "\n";
        const Ran cat = shell("msgcat a.po");
        ASSERT_EQ(cat.status, 0) << cat.err;
        if (cat.out == ours) {
            ++same;
        } else if (firstDiff.empty()) {
            writeText("ours.po", ours);
            writeText("theirs.po", cat.out);
            firstDiff = "seed " + std::to_string(seed) + ":\n" +
                        shell("diff ours.po theirs.po | head -20").out;
        }
    }
    std::printf("msgcat left %d of %d exports byte for byte as they were\n", same, kFiles);
    EXPECT_EQ(same, kFiles) << firstDiff;
}

} // namespace
