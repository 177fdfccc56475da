/*
 * Checks each language file named, printing findings on standard output and trouble on standard
 * error. The word lists and the source texts are prepared once, before the loop, so a failure
 * there returns 2 with no file checked. Each file then adds the findings of its own check and,
 * where asked, its misspellings to one count. The exit status is 0 without findings, 1 with
 * findings and 2 where something could not be checked.
 */
#include "shell/command_list.h"

#include "base/cp437_text.h"
#include "interchange/spell_check.h"
#include "langfile/checks.h"
#include "langfile/language_document.h"
#include "os/file_holders.h"
#include "shell/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    // Declared outside the if because sources keeps a pointer to it that the loop still uses.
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
            // The other files are still checked, and the 2 stays: a later file with three findings
            // raises the status only from 0, not from 2.
            status = 2;
            continue;
        }
        if (!file.note.empty()) say(stderr, "quilmor: " + file.note);
        const std::vector<Finding> found = checkLanguageFile(file);
        for (const Finding& f : found)
            say(stdout, file.name + ": " +
                            (f.entry > 0 ? "entry " + std::to_string(f.entry) + ": " : "") +
                            glyphsToUtf8(f.message));
        std::size_t count = found.size();
        if (o.spell && file.kind == FileKind::Language) {
            const SpellOutcome s = checkSpelling(recordTexts(file.record), spelling, sources);
            if (!s.ok) {
                say(stderr, "quilmor: " + s.problem);
                // Unlike an unusable file, a failed spelling check ends the run, since the same
                // request serves every file.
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
