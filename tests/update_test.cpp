// --update judged against gettext's own msgmerge --previous: over generated
// translator's files (their comments, flags, escapes, charsets, obsolete
// entries, fuzzy states, changed sources) both must keep the same work,
// up to the differences listed here, and a file msgfmt -c took before it
// still takes after.
#include "base/cp437_text.h"
#include "interchange/po_export_file.h"
#include "interchange/po_reader.h"
#include "interchange/po_update_file.h"
#include "record_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAllText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A PO string's escapes for text: what a translator's editor writes.
std::string quotedPo(const std::string& t) {
    std::string out = "\"";
    for (const char c : t) {
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "\"";
}

// Latin-1 from UTF-8, for the files in ISO-8859-1 (only letters it has
// are generated).
std::string latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xC3 && i + 1 < utf8.size()) {
            out += static_cast<char>(0xC0 + (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct Generated {
    std::string po; // in its charset
    EntryTexts newSource{};
};

// The translator's comments above the header, as PO editors and msginit
// write them, or none.
std::string headerComments(int kind) {
    switch (kind) {
    case 0: return "";
    case 1: return "# Übersetzung\n";
    default:
        return "# German translation of PALVEK.\n# Copyright (C) 2026 Anna Beispiel\n"
               "# Anna Beispiel <anna@example.org>, 2026.\n#\n";
    }
}

// A translator's file made from oldSource, and the source as it is now.
Generated generate(std::mt19937& rng, bool latin) {
    const auto chance = [&](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
    };
    const auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    const std::vector<std::string> words = {"Nachricht", "löschen",      "Grüße",
                                            "über",      "Straße",       "\"Antwort\"",
                                            "C:\\BBS",   "zwei\nZeilen", "a\tb"};
    const std::vector<std::string> comments = {"Übersetzer: Jo", "geprüft", "", "TODO: kürzer"};
    Generated g;
    std::string po = headerComments(std::uniform_int_distribution<int>(0, 2)(rng)) +
                     (chance(15) ? "#, fuzzy\n" : "") +
                     "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: PALVEK7.LNG\\n\"\n"
                     "\"Content-Type: text/plain; charset=" +
                     std::string(latin ? "ISO-8859-1" : "UTF-8") +
                     "\\n\"\n\"Content-Transfer-Encoding: 8bit\\n\"\n";
    std::string revived; // obsolete messages of entries, written after the rest
    // Obsolete before the entries, and messages of no entry among them:
    // msgmerge keeps the file's order of what it makes obsolete.
    if (chance(30)) po += "\n# früher\n#, c-format\n#~ msgid \"Earlier\"\n#~ msgstr \"Früher\"\n";
    for (int e = 1; e <= kEntryCount; ++e) {
        const std::string english = glyphsToUtf8(defaultTextOf(e));
        // The source now: mostly as it was, a word added, or rewritten.
        std::string now = english;
        if (kMaxLength[e] > 1 && chance(15)) now = english + (chance(50) ? "!" : " jetzt");
        if (kMaxLength[e] > 1 && chance(5)) now = "Ganz anders " + std::to_string(e);
        g.newSource[e].assign(std::span<const std::uint8_t>(utf8ToGlyphs(now).bytes));
        if (chance(8)) {
            // An entry the file does not have yet, or has only as obsolete
            // (put aside by an earlier update): msgmerge brings that back.
            if (chance(50))
                revived += "\n# aus alter Zeit\n#~ msgctxt \"entry " + std::to_string(e) +
                           "\"\n#~ msgid " + quotedPo(english) + "\n#~ msgstr " +
                           quotedPo(english.substr(0, 3) + " " + pick(words)) + "\n";
            continue;
        }
        po += "\n";
        if (chance(30)) po += "# " + pick(comments) + "\n";
        if (chance(10)) po += "# " + pick(comments) + "\n";
        po += "#. " + std::string("entry ") + std::to_string(e) + "\n";
        std::string flags;
        const bool fuzzy = chance(20);
        if (fuzzy) flags += "fuzzy";
        if (chance(50))
            flags += std::string(flags.empty() ? "" : ", ") +
                     "max-length:" + std::to_string(kMaxLength[e]);
        if (chance(15)) flags += std::string(flags.empty() ? "" : ", ") + "no-wrap";
        if (!flags.empty()) po += "#, " + flags + "\n";
        if (fuzzy && chance(50)) {
            if (chance(50)) po += "#| msgctxt \"entry " + std::to_string(e + 10) + "\"\n";
            po += "#| msgid " + quotedPo(english + " (alt)") + "\n";
        }
        po += "msgctxt \"entry " + std::to_string(e) + "\"\n";
        po += "msgid " + quotedPo(english) + "\n";
        std::string translation;
        if (chance(80)) translation = english.substr(0, 3) + " " + pick(words);
        po += "msgstr " + quotedPo(translation) + "\n";
        if (e == 30 && chance(40))
            po += "\n# kommentar\n#, c-format\nmsgid \"Other program's %s\"\nmsgstr \"Anderes "
                  "%s\"\n";
    }
    if (chance(50))
        po += "\n# alt\n#, no-wrap\n#~ msgctxt \"entry 99\"\n#~ msgid \"Gone\"\n#~ msgstr "
              "\"Weg\"\n";
    if (chance(30))
        po += "\n# zwei\nmsgctxt \"menu\"\nmsgid \"Other program's\"\nmsgstr \"Anderes\"\n";
    po += revived;
    g.po = latin ? latin1(po) : po;
    return g;
}

const PoMessage* find(const std::vector<PoMessage>& in, const std::string& context) {
    for (const PoMessage& m : in)
        if (m.context && *m.context == context) return &m;
    return nullptr;
}

class Update : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        if (run("command -v msgmerge >/dev/null && command -v msgfmt >/dev/null") != 0)
            GTEST_SKIP() << "gettext's tools (msgmerge, msgfmt) are not installed";
    }
};

using Tally = std::map<std::string, int>;

// The header's comments and mark as theirs were; listed: a file with no
// comment above its header gets ours, where msgmerge leaves none.
void compareHeaders(const PoContents& before, const PoContents& ours, const PoContents& merged,
                    Tally& tally) {
    EXPECT_EQ(ours.headerFuzzy, merged.headerFuzzy);
    if (before.headerComments.empty()) {
        EXPECT_TRUE(merged.headerComments.empty());
        EXPECT_NE(ours.headerComments.find("the language file of the PALVEK mail program"),
                  std::string::npos);
        ++tally["header comments ours where the file had none"];
    } else {
        EXPECT_EQ(ours.headerComments, merged.headerComments);
        EXPECT_EQ(ours.headerComments, before.headerComments);
        ++tally["header comments alike"];
    }
}

// Entry e of ours against msgmerge's, up to the listed differences.
void compareEntry(const PoContents& before, const PoContents& ours, const PoContents& merged, int e,
                  Tally& tally) {
    const std::string context = "entry " + std::to_string(e);
    SCOPED_TRACE(context);
    const PoMessage* o = find(ours.messages, context);
    const PoMessage* m = find(merged.messages, context);
    ASSERT_TRUE(o != nullptr && m != nullptr);
    EXPECT_EQ(o->msgid, m->msgid);
    // What the file had of the entry: its message, or one put aside as
    // obsolete, which comes back as msgmerge brings it back.
    const PoMessage* was = find(before.messages, context);
    const bool fromObsolete = was == nullptr && find(before.obsolete, context) != nullptr;
    if (fromObsolete) was = find(before.obsolete, context);
    // Listed: an entry the file did not have is left untranslated;
    // msgmerge may fill it with a fuzzy guess from another entry.
    if (was == nullptr) {
        EXPECT_TRUE(o->msgstr.empty());
        EXPECT_FALSE(o->fuzzy);
        ++tally[m->fuzzy ? "new, left untranslated where msgmerge guessed"
                         : "new, untranslated alike"];
        return;
    }
    // Listed: where msgmerge finds the changed msgid too far from the
    // old one, it makes the translation obsolete (or a guess for
    // another entry); we keep it, fuzzy, with its comments.
    if (m->msgstr.empty() && !o->msgstr.empty()) {
        EXPECT_TRUE(o->fuzzy);
        EXPECT_EQ(o->msgstr, was->msgstr);
        EXPECT_EQ(o->comments, was->comments);
        ++tally["kept fuzzy where msgmerge made it obsolete"];
        return;
    }
    // Listed: an untranslated entry whose msgid changed stays
    // untranslated with the translator's comments; msgmerge drops
    // them with the entry, and may fill it with a fuzzy guess from
    // another entry's translation.
    if (o->msgstr.empty() && was->msgid != o->msgid) {
        EXPECT_TRUE(was->msgstr.empty());
        EXPECT_FALSE(o->fuzzy);
        EXPECT_EQ(o->comments, was->comments);
        ++tally[m->msgstr.empty() ? "untranslated, comments kept where msgmerge drops them"
                                  : "untranslated, left so where msgmerge guessed"];
        return;
    }
    EXPECT_EQ(o->msgstr, m->msgstr);
    EXPECT_EQ(o->comments, m->comments);
    EXPECT_EQ(o->fuzzy, m->fuzzy);
    if (o->fuzzy && m->fuzzy) {
        EXPECT_EQ(o->previousMsgid, m->previousMsgid);
        EXPECT_EQ(o->previousContext, m->previousContext);
    }
    // Listed: flags not ours are kept, where msgmerge drops no-wrap.
    for (const std::string& flag : m->flags)
        if (!flag.starts_with("max-length:")) {
            EXPECT_NE(std::find(o->flags.begin(), o->flags.end(), flag), o->flags.end()) << flag;
        }
    ++tally[fromObsolete        ? "brought back from obsolete alike"
            : o->fuzzy          ? "fuzzy alike"
            : o->msgstr.empty() ? "untranslated alike"
                                : "translated alike"];
}

// The obsolete entries msgmerge keeps are kept, apart from those of the
// listed difference above: with their comments and flags, in msgmerge's
// order.
void compareObsolete(const PoContents& ours, const PoContents& merged, Tally& tally) {
    std::size_t lastAt = 0;
    for (const PoMessage& m : merged.obsolete) {
        if (m.context && m.context->starts_with("entry ") && find(ours.messages, *m.context))
            continue;
        const PoMessage* o = nullptr;
        for (const PoMessage& c : ours.obsolete)
            if (c.context == m.context && c.msgid == m.msgid) o = &c;
        ASSERT_NE(o, nullptr) << (m.context ? *m.context : "") << " " << m.msgid;
        EXPECT_EQ(o->msgstr, m.msgstr);
        EXPECT_EQ(o->comments, m.comments);
        EXPECT_EQ(o->flags, m.flags);
        EXPECT_EQ(o->fuzzy, m.fuzzy);
        const auto at = static_cast<std::size_t>(o - ours.obsolete.data()) + 1;
        EXPECT_GT(at, lastAt) << m.msgid << ": not in msgmerge's order";
        lastAt = at;
        ++tally[m.flags.empty() ? "obsolete alike" : "obsolete alike, with flags"];
    }
}

TEST_F(Update, KeepsWhatMsgmergePreviousKeepsUpToTheListedDifferences) {
    std::mt19937 rng(20261219);
    Tally tally;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const bool latin = trial % 3 == 0;
        // Lines ending in CR LF, and a byte-order mark (which msgmerge
        // cannot read: it is given the file without).
        const bool crlf = trial % 4 == 1, bom = trial % 5 == 2;
        Generated g = generate(rng, latin);
        if (crlf) {
            std::string withCr;
            for (const char c : g.po)
                withCr += c == '\n' ? std::string("\r\n") : std::string(1, c);
            g.po = withCr;
        }
        // The source now, as a language file of its own.
        Bytes source = newFileBytes();
        for (int e = 1; e <= kEntryCount; ++e)
            setField(source, e, g.newSource[e].view());
        writeBytes("PALVEK1.LNG", source);
        const std::string withBom = (bom ? "\xEF\xBB\xBF" : "") + g.po;
        writeBytes("ours.po", Bytes(withBom.begin(), withBom.end()));
        writeBytes("theirs.po", Bytes(g.po.begin(), g.po.end()));
        const bool tookBefore = run("msgfmt -c -o /dev/null theirs.po 2>/dev/null") == 0;

        const UpdateOutcome updated = updatePoFile({"ours.po", std::string("1")});
        ASSERT_TRUE(updated.ok) << updated.problem;
        ASSERT_TRUE(exportPoFile({"", std::string("1"), "", std::string("new.pot"), true}).ok);
        ASSERT_EQ(run("msgmerge --previous -q theirs.po new.pot -o merged.po 2>/dev/null"), 0);
        const PoContents before = readPo(g.po);
        const std::string oursText = readAllText("ours.po");
        if (tookBefore) {
            // gettext reads no byte-order mark: the file as it took it.
            const std::string plain = oursText.substr(bom ? 3 : 0);
            writeBytes("plain.po", Bytes(plain.begin(), plain.end()));
            EXPECT_EQ(run("msgfmt -c -o /dev/null plain.po"), 0);
        }
        const PoContents ours = readPo(oursText);
        const PoContents merged = readPo(readAllText("merged.po"));
        ASSERT_TRUE(ours.problems.empty()) << ours.problems.front().text;
        ASSERT_TRUE(merged.problems.empty());
        // The file as the translator keeps it: its line ends and its mark.
        EXPECT_EQ(oursText.starts_with("\xEF\xBB\xBF"), bom);
        const auto count = [&](std::string_view what) {
            std::size_t n = 0;
            for (std::size_t at = oursText.find(what); at != std::string::npos;
                 at = oursText.find(what, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("\r\n"), crlf ? count("\n") : 0u);
        EXPECT_TRUE(updated.warnings.empty());
        compareHeaders(before, ours, merged, tally);
        for (int e = 1; e <= kEntryCount; ++e)
            compareEntry(before, ours, merged, e, tally);
        compareObsolete(ours, merged, tally);
        if (latin) {
            EXPECT_EQ(updated.converted, "ISO-8859-1");
            EXPECT_NE(readAllText("ours.po").find("charset=UTF-8"), std::string::npos);
        }
    }
    for (const auto& [what, count] : tally)
        std::printf("%5d %s\n", count, what.c_str());
    // The generated files reached what they are made to show.
    for (const char* what :
         {"header comments alike", "header comments ours where the file had none",
          "brought back from obsolete alike", "obsolete alike, with flags", "fuzzy alike",
          "translated alike", "kept fuzzy where msgmerge made it obsolete"})
        EXPECT_GT(tally[what], 0) << what;
}

// The file's layout kept: its line ends and byte-order mark; mixed line
// ends become the more common kind, and the update says so.
TEST_F(Update, KeepsTheLineEndsAndTheByteOrderMark) {
    const std::string head =
        "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    const std::string entry = "\nmsgctxt \"entry 1\"\nmsgid \"[W]rite\"\nmsgstr \"[S]chreiben\"\n";
    const auto crlf = [](std::string t) {
        std::string out;
        for (const char c : t)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    struct Case {
        std::string po;
        bool crlf, bom;
        std::string warning;
    } cases[] = {
        {head + entry, false, false, ""},
        {crlf(head + entry), true, false, ""},
        {"\xEF\xBB\xBF" + crlf(head + entry), true, true, ""},
        {"\xEF\xBB\xBF" + head + entry, false, true, ""},
        {crlf(head) + entry, false, false,
         "de.po: its lines ended in both CR LF and LF; all now end in LF"},
        {head + crlf(entry + "\nmsgctxt \"entry 2\"\nmsgid \"W\"\nmsgstr \"S\"\n"), true, false,
         "de.po: its lines ended in both CR LF and LF; all now end in CR LF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.po);
        writeBytes("de.po", Bytes(c.po.begin(), c.po.end()));
        const UpdateOutcome r = updatePoFile({"de.po", std::nullopt});
        ASSERT_TRUE(r.ok) << r.problem;
        EXPECT_EQ(r.warnings, c.warning.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.warning});
        const std::string after = readAllText("de.po");
        EXPECT_EQ(after.starts_with("\xEF\xBB\xBF"), c.bom);
        std::size_t lf = 0, withCr = 0;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] == '\n') ++(i > 0 && after[i - 1] == '\r' ? withCr : lf);
        EXPECT_EQ(c.crlf ? lf : withCr, 0u);
        EXPECT_GT(c.crlf ? withCr : lf, 300u);
        const PoContents po = readPo(after); // alive while m points into it
        const PoMessage* m = find(po.messages, "entry 1");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->msgstr, "[S]chreiben");
    }
}

// Two updates without translating in between: the msgid the translation
// was made from stays the previous one, not the one in between.
TEST_F(Update, ASecondUpdateKeepsTheTextTheTranslationWasMadeFrom) {
    const std::string po =
        "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
        "msgctxt \"entry 1\"\nmsgid \"[W]rite\"\nmsgstr \"[S]chreiben\"\n";
    writeBytes("de.po", Bytes(po.begin(), po.end()));
    for (const char* text : {"[W]rite it", "[W]rite it now"}) {
        Bytes source = newFileBytes();
        setField(source, 1, text);
        writeBytes("PALVEK1.LNG", source);
        ASSERT_TRUE(updatePoFile({"de.po", std::string("1")}).ok);
    }
    const PoContents after = readPo(readAllText("de.po"));
    const PoMessage* m = find(after.messages, "entry 1");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->fuzzy);
    EXPECT_EQ(m->previousMsgid, std::optional<std::string>("[W]rite"));
    EXPECT_EQ(m->msgstr, "[S]chreiben");
}

} // namespace
