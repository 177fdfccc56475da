#include "shell/commands.h"

#include "base/cp437_text.h"
#include "interchange/git_driver.h"
#include "interchange/kept_store.h"
#include "interchange/kept_take_in.h"
#include "interchange/po_export_file.h"
#include "interchange/po_import_file.h"
#include "interchange/po_update_file.h"
#include "interchange/spell_check.h"
#include "interchange/transliteration.h"
#include "langfile/checks.h"
#include "langfile/language_document.h"
#include "os/file_holders.h"
#include "shell/options.h"
#include "shell/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kHelp =
    "Usage: quilmor N\n"
    "       quilmor [--reader] [--reference M] [--spell DICT [--words FILE]] N\n"
    "       quilmor --door DROPFILE [--idle MINUTES] N\n"
    "       quilmor [--reader] [--reference M] --open PATH\n"
    "       quilmor --export N [--source M] [--language CODE] [FILE]\n"
    "       quilmor --template [--source M] [FILE]\n"
    "       quilmor --update [--source M] FILE\n"
    "       quilmor --import N [--use-fuzzy] [--dry-run] [--entries LIST]\n"
    "                          [--transliterate] FILE\n"
    "       quilmor --check N [N...] [--spell DICT [--words FILE] [--source M]]\n"
    "       quilmor --kept N\n"
    "       quilmor --text FILE\n"
    "       quilmor --merge BASE OURS THEIRS [NAME]\n"
    "       quilmor --help | --version\n"
    "\n"
    "N and M are language numbers of one or two digits, used as typed: 5 is\n"
    "PALVEK5.LNG and 05 is PALVEK05.LNG, in the current directory. To the\n"
    "options, anything else is the path of a language file (a git stage file,\n"
    "a backup); the editor itself takes numbers only.\n"
    "\n"
    "  N                  edit PALVEK<N>.LNG full-screen (the built-in English\n"
    "                     texts when it does not exist yet)\n"
    "  --reference M N    edit PALVEK<N>.LNG with the texts of PALVEK<M>.LNG as\n"
    "                     the examples on row 1\n"
    "  --spell DICT N     edit PALVEK<N>.LNG, naming on row 25 a word of the\n"
    "                     entry just edited that DICT does not know\n"
    "  --open PATH        edit the language file at PATH, whatever its name (on\n"
    "                     Windows also a file Explorer hands over)\n"
    "  --door DROPFILE N  edit PALVEK<N>.LNG as a BBS door, for the caller that\n"
    "                     DROPFILE (DOOR32.SYS or DOOR.SYS) names: on their\n"
    "                     telnet socket or on standard input and output\n"
    "  --idle MINUTES N   end the editor after that long without a key (15 on a\n"
    "                     door, none otherwise; 0 for none)\n"
    "  --reader N         edit PALVEK<N>.LNG with the lines a screen reader\n"
    "                     speaks (also QUILMOR_READER=1): the entry's number,\n"
    "                     limit and text on row 3, the mode and length while\n"
    "                     editing, the save question alone, the outcome after\n"
    "                     the screen\n"
    "  --export N         write PALVEK<N>.LNG as a PO file to FILE, or to\n"
    "                     standard output when FILE is missing or -\n"
    "    --source M       take the msgids from PALVEK<M>.LNG, not English\n"
    "    --language CODE  the Language header (default und)\n"
    "  --template         the PO template of the English texts (or M's), every\n"
    "                     msgstr empty, to FILE or standard output\n"
    "  --update FILE      bring a PO file up to date with the English texts (or\n"
    "                     M's): translations kept, changed ones fuzzy\n"
    "  --import N FILE    take the translations of a PO file (- for standard\n"
    "                     input) into PALVEK<N>.LNG\n"
    "    --use-fuzzy      take fuzzy translations too\n"
    "    --dry-run        check and report, but write nothing\n"
    "    --entries LIST   take only these entries (43,44 or 20-24), each with\n"
    "                     the texts and hot keys that go with it\n"
    "    --transliterate  put letters and marks code page 437 lacks to their\n"
    "                     nearest form (\xC5\x82 as l, \xE2\x80\x9E as \", \xE2\x80\xA6 as ...), "
    "each listed\n"
    "  --check N...       report the mistakes found in language files\n"
    "    --spell DICT     and the words hunspell's dictionary DICT (de_DE, or a\n"
    "                     path) does not know, besides quilmor.words here\n"
    "    --words FILE     more words to accept, one a line\n"
    "    --source M       the texts translated from, besides English: a text\n"
    "                     still equal to its source is not checked, and its\n"
    "                     source's words are known in it\n"
    "  --kept N           list the kept edits of PALVEK<N>.LNG that wait, for whom,\n"
    "                     from when, and what each would change in the file now\n"
    "  --text FILE        a language file as lines of text, for git's diffs\n"
    "                     (textconv); FILE is a path\n"
    "  --merge BASE OURS THEIRS [NAME]\n"
    "                     git's merge driver (%O %A %B %P): the texts merged\n"
    "                     entry by entry into OURS; 1 when both sides changed\n"
    "                     one entry differently (OURS's text stays)\n"
    "  --help             show this help\n"
    "  --version          show the version\n"
    "\n"
    "Environment: TERM syncterm (or syncterm-*) and ansi-bbs, ansi, ansi.sys,\n"
    "pcansi (or pcansi-*) choose the BBS terminal profiles (code page 437,\n"
    "ANSI.SYS colours and keys); QUILMOR_TERMINAL=syncterm, bbs or unicode\n"
    "overrides TERM; an IBM437 or CP437 locale (LC_CTYPE) sends code page 437.\n"
    "\n"
    "When the editor ends without a leave (the line drops, SIGHUP or SIGTERM,\n"
    "the time or idle limit, a caller's Ctrl-C on a door or over ssh), unsaved\n"
    "edits are kept for the caller, beside PALVEK<N>.LNG (or in\n"
    "~/.local/state/quilmor); the editor offers them at the caller's next\n"
    "start, and --import of the kept file takes in every entry nobody saved\n"
    "since, naming the others.\n"
    "\n"
    "Exit status: 0 done; 1 the work could not be done, or --check found\n"
    "something; 2 a usage error, or --check could not check a file.\n";

// Texts of the file (code page 437) as they are shown in a message.
std::string inUtf8(std::string_view cp437) {
    return glyphsToUtf8(cp437);
}

int exportCommand(const Options& o) {
    const bool asTemplate = o.action == Action::Template;
    const ExportOutcome r = exportPoFile(
        {asTemplate ? std::string() : o.numbers[0], o.source, o.language, o.file, asTemplate});
    if (!r.ok) {
        say(stderr, "quilmor: " + r.problem);
        return 1;
    }
    for (const std::string& warning : r.warnings)
        say(stderr, "quilmor: " + warning);
    emit(stdout, r.text);
    return 0;
}

std::string describeProblem(const std::string& from, const ImportProblem& p) {
    // GNU form, so that an editor's jump to the error works.
    const std::string where = p.line > 0 ? from + ":" + std::to_string(p.line) : from;
    if (p.entry > 0) return where + ": entry " + std::to_string(p.entry) + ": " + p.text;
    return where + ": " + p.text;
}

void sayWaiting(const std::string& name, int waitedMs, const std::string& holder) {
    if (waitedMs == 0) say(stderr, "quilmor: " + waitingLine(name, holder));
    std::fflush(stderr);
    const timespec pause{0, 20 * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// "taking entries 1, 2 from theirs.po (2 with the entries named: ...)".
std::string takenLine(const std::vector<int>& taken, const std::vector<int>& named,
                      const std::string& from) {
    const auto listed = [](const std::vector<int>& entries) {
        std::string s;
        for (int e : entries)
            s += (s.empty() ? "" : ", ") + std::to_string(e);
        return s;
    };
    std::vector<int> added;
    for (int e : taken)
        if (std::find(named.begin(), named.end(), e) == named.end()) added.push_back(e);
    std::string line =
        (taken.size() == 1 ? "taking entry " : "taking entries ") + listed(taken) + " from " + from;
    if (!added.empty())
        line += " (" + listed(added) + (added.size() == 1 ? " goes" : " go") +
                " with the entries named: a key and its letter change together)";
    return line;
}

int importCommand(const Options& o) {
    ImportChoice choice{o.useFuzzy, std::nullopt, o.transliterate};
    if (!o.entries.empty()) {
        choice.only.emplace();
        for (int e : o.entries)
            (*choice.only)[e] = true;
    }
    const ImportOutcome r = importPoFile({o.numbers[0], *o.file, choice, o.dryRun, {sayWaiting}});
    if (!r.failure.empty()) {
        say(stderr, "quilmor: " + r.failure);
        return 1;
    }
    if (!r.problems.empty()) {
        for (const ImportProblem& p : r.problems)
            say(stderr, describeProblem(r.from, p));
        return 1;
    }
    for (const std::string& warning : r.warnings)
        say(stderr, "quilmor: " + r.fileName + ": " + warning);
    for (const OverwrittenEntry& lost : r.overwritten)
        say(stderr, r.fileName + ": " + inUtf8(overwrittenMessage(lost)));
    if (!r.madeFor.empty())
        say(stderr, r.fileName + ": warning: " + r.from + " was made for " + r.madeFor);
    if (!r.taken.empty()) say(stderr, r.fileName + ": " + takenLine(r.taken, o.entries, r.from));
    for (const TransliteratedEntry& t : r.transliterated)
        say(stderr, r.fileName + ": entry " + std::to_string(t.entry) + ": transliterated " +
                        transliterationsSaid(t.chars) + ": \"" + t.before + "\" -> \"" + t.after +
                        "\"");
    // A dry run shows what it would do, entry by entry, before the count;
    // so does an import of entries named, which may take more.
    if (o.dryRun || !o.entries.empty())
        for (const ImportOutcome::Change& c : r.changes)
            say(stderr, r.fileName + ": entry " + std::to_string(c.entry) + ": \"" +
                            inUtf8(c.before.view()) + "\" -> \"" + inUtf8(c.after.view()) + "\"");
    std::string summary = r.fileName + ": " + std::to_string(r.changedCount) + " of " +
                          std::to_string(kEntryCount) +
                          (o.dryRun ? " entries would change" : " entries changed");
    if (r.fuzzySkipped > 0) summary += ", " + std::to_string(r.fuzzySkipped) + " fuzzy skipped";
    if (o.dryRun) summary += " (dry run, nothing written)";
    say(stderr, summary);
    // What the new texts got wrong, while the translator is still at it.
    for (const Finding& f : r.findings)
        say(stderr,
            r.fileName + ": entry " + std::to_string(f.entry) + ": warning: " + inUtf8(f.message));
    for (const ImportOutcome::KeptConflict& c : r.keptConflicts)
        say(stderr, r.fileName + ": entry " + std::to_string(c.entry) + ": saved meanwhile as \"" +
                        inUtf8(c.onDisk.view()) + "\"; the kept \"" + inUtf8(c.kept.view()) +
                        "\" (made against \"" + inUtf8(c.base.view()) + "\") stays kept" +
                        (r.keptLeft.empty() ? "" : " in " + r.keptLeft));
    return r.keptConflicts.empty() ? 0 : 1;
}

// What waits to be taken in, set by set, against the file as it is now.
int keptCommand(const Options& o) {
    const FileInspection file = inspectLanguageFileNamed(o.numbers[0]);
    if (file.kind == FileKind::Unusable) {
        say(stderr, "quilmor: " + fileAndReason(file.name, file.reason));
        return 1;
    }
    const EntryTexts now =
        file.kind == FileKind::Language ? recordTexts(file.record) : defaultTexts();
    const KeptListing listing = listKeptEdits(file.name);
    for (const auto& [path, set] : listing.sets) {
        const std::size_t n = set.entries.size();
        say(stdout, path + ": " + std::to_string(n) + " kept edit" + (n == 1 ? "" : "s") + " of " +
                        set.caller + (set.since.empty() ? "" : " from " + set.since));
        const KeptAgainstFile against = compareKept(set, now);
        for (const KeptEntry& k : set.entries) {
            const std::string head = "  entry " + std::to_string(k.entry) + ": ";
            const auto is = [&](const std::vector<KeptEntry>& list) {
                return std::any_of(list.begin(), list.end(),
                                   [&](const KeptEntry& x) { return x.entry == k.entry; });
            };
            if (is(against.already))
                say(stdout, head + "\"" + inUtf8(k.text.view()) + "\", on disk already");
            else if (is(against.takeable))
                say(stdout, head + "\"" + inUtf8(k.base.view()) + "\" -> \"" +
                                inUtf8(k.text.view()) + "\"");
            else
                say(stdout, head + "saved meanwhile as \"" + inUtf8(now[k.entry].view()) +
                                "\"; kept \"" + inUtf8(k.text.view()) + "\", made against \"" +
                                inUtf8(k.base.view()) + "\"");
        }
    }
    for (const std::string& other : listing.notOurs)
        say(stdout, other + "; not taken in");
    if (listing.sets.empty() && listing.notOurs.empty())
        say(stdout, file.name + ": no kept edits wait");
    return 0;
}

int updateCommand(const Options& o) {
    const UpdateOutcome r = updatePoFile({*o.file, o.source});
    if (!r.ok) {
        say(stderr, "quilmor: " + r.problem);
        return 1;
    }
    for (const std::string& warning : r.warnings)
        say(stderr, "quilmor: " + warning);
    std::string summary = *o.file + ": " + std::to_string(r.madeFuzzy) + " made fuzzy, " +
                          std::to_string(r.added) + " added, " + std::to_string(r.kept) +
                          " translations kept as they were";
    if (r.obsolete > 0)
        summary += ", " + std::to_string(r.obsolete) + " of no entry kept as obsolete";
    if (!r.converted.empty()) summary += "; converted from " + r.converted + " to UTF-8";
    say(stderr, summary);
    return 0;
}

int checkCommand(const Options& o) {
    int status = 0;
    SpellRequest spelling;
    if (o.spell) {
        spelling.dictionary = *o.spell;
        std::string why;
        if (!addWordLists(o.words ? &*o.words : nullptr, spelling.words, why)) {
            say(stderr, "quilmor: " + why);
            return 2;
        }
    }
    // What the translators started from: the English texts, and M's.
    const EntryTexts english = defaultTexts();
    EntryTexts fromSource{};
    std::vector<const EntryTexts*> sources = {&english};
    if (o.source) {
        const FileInspection source = inspectLanguageFileNamed(*o.source);
        if (source.kind != FileKind::Language) {
            const std::string why = whyNoTexts(source);
            say(stderr, "quilmor: " + source.name + ": " +
                            (why.empty() ? std::string(std::strerror(ENOENT)) : why));
            return 2;
        }
        fromSource = recordTexts(source.record);
        sources.push_back(&fromSource);
    }
    for (const std::string& n : o.numbers) {
        const FileInspection file = inspectLanguageFileNamed(n);
        if (file.kind == FileKind::Unusable) {
            say(stderr, "quilmor: " + fileAndReason(file.name, file.reason));
            status = 2;
            continue;
        }
        if (!file.note.empty()) say(stderr, "quilmor: " + file.note);
        const std::vector<Finding> found = checkLanguageFile(file);
        for (const Finding& f : found)
            say(stdout, file.name + ": " +
                            (f.entry > 0 ? "entry " + std::to_string(f.entry) + ": " : "") +
                            inUtf8(f.message));
        std::size_t count = found.size();
        if (o.spell && file.kind == FileKind::Language) {
            const SpellOutcome s = checkSpelling(recordTexts(file.record), spelling, sources);
            if (!s.ok) {
                say(stderr, "quilmor: " + s.problem);
                return 2;
            }
            for (const Misspelling& m : s.misspelt)
                say(stdout, file.name + ": " + misspellingMessage(m, s.dictionaryName));
            count += s.misspelt.size();
        }
        say(stdout,
            file.name + ": " +
                (count == 0 ? std::string("no findings")
                            : std::to_string(count) + (count == 1 ? " finding" : " findings")));
        if (count > 0 && status == 0) status = 1;
    }
    return status;
}

int textCommand(const Options& o) {
    const TextOutcome r = languageFileAsText(o.paths[0]);
    if (!r.ok) {
        say(stderr, "quilmor: " + r.problem);
        return 1;
    }
    if (!r.note.empty()) say(stderr, "quilmor: " + r.note);
    emit(stdout, r.text);
    return 0;
}

int mergeCommand(const Options& o) {
    const MergeOutcome r = mergeLanguageFiles(o.paths[0], o.paths[1], o.paths[2]);
    if (!r.ok) {
        say(stderr, "quilmor: " + r.problem);
        return 2;
    }
    // git hands temporary names; the fourth argument (%P) is the file's own.
    std::string name = o.paths.size() > 3 ? o.paths[3] : o.paths[1];
    for (const std::string& warning : r.warnings)
        say(stderr, "quilmor: " + name + ": " + warning);
    // The texts of a conflict's entries, one quoted text each.
    const auto quoted = [](const std::vector<EntryText>& texts) {
        std::string out;
        for (const EntryText& t : texts)
            out += (out.empty() ? "\"" : " \"") + inUtf8(t.view()) + "\"";
        return out;
    };
    for (const MergeConflict& c : r.conflicts) {
        if (!c.finding.empty()) {
            say(stderr, name + " entry " + std::to_string(c.findingEntry) +
                            ": the merge makes a mistake neither side had: " + inUtf8(c.finding));
        } else if (!c.entries.empty()) {
            std::string which = c.entries.size() == 1 ? " entry " : " entries ";
            for (std::size_t i = 0; i < c.entries.size(); ++i)
                which += (i == 0                      ? ""
                          : i + 1 == c.entries.size() ? " and "
                                                      : ", ") +
                         std::to_string(c.entries[i]);
            say(stderr, name + which + ": ours " + quoted(c.ours) + ", theirs " + quoted(c.theirs) +
                            ", base " + quoted(c.base));
        } else {
            char line[96];
            std::snprintf(line, sizeof line, " byte %d: ours 0x%02X, theirs 0x%02X, base 0x%02X",
                          c.offset, c.ourByte, c.theirByte, c.baseByte);
            say(stderr, name + line);
        }
    }
    return r.conflicts.empty() ? 0 : 1;
}

} // namespace

int runCommand(std::span<const std::string> words) {
    std::string problem;
    const auto o = parseOptions(words, problem);
    if (!o) {
        say(stderr, "quilmor: " + problem);
        say(stderr, "Try 'quilmor --help'.");
        return finishOutput(2, 2);
    }
    int status = 0;
    switch (o->action) {
    case Action::Help: emit(stdout, kHelp); break;
    case Action::Version: say(stdout, "quilmor 1.0"); break;
    case Action::Export:
    case Action::Template: status = exportCommand(*o); break;
    case Action::Update: status = updateCommand(*o); break;
    case Action::Import: status = importCommand(*o); break;
    case Action::Kept: status = keptCommand(*o); break;
    case Action::Check: status = checkCommand(*o); break;
    case Action::Text: status = textCommand(*o); break;
    case Action::Merge: status = mergeCommand(*o); break;
    }
    // --check's 1 means findings: a failed output is its 2, as for a file
    // it could not check.
    return finishOutput(status, o->action == Action::Check || o->action == Action::Merge ? 2 : 1);
}
