/*
 * Lists the kept edits that wait for one language file. The file's present texts are read first,
 * compareKept then sorts each set's entries against them, and each entry is worded by the group it
 * fell into. An unusable file gives 1; otherwise the status is 0, whether or not edits wait.
 */
#include "shell/command_list.h"

#include "base/cp437_text.h"
#include "interchange/kept_store.h"
#include "interchange/kept_take_in.h"
#include "langfile/language_document.h"
#include "os/file_holders.h"
#include "shell/output.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// What waits to be taken in, set by set, against the file as it is now.
int keptCommand(const Options& o) {
    const FileInspection file = inspectLanguageFileNamed(o.numbers[0]);
    if (file.kind == FileKind::Unusable) {
        say(stderr, "quilmor: " + fileAndReason(file.name, file.reason));
        return 1;
    }
    // A file that is usable but holds no language record is compared as if it had the default
    // texts.
    const EntryTexts now =
        file.kind == FileKind::Language ? recordTexts(file.record) : defaultTexts();
    const KeptListing listing = listKeptEdits(file.name);
    for (const auto& [path, set] : listing.sets) {
        const std::size_t n = set.entries.size();
        say(stdout, path + ": " + std::to_string(n) + " kept edit" + (n == 1 ? "" : "s") + " of " +
                        set.caller + (set.since.empty() ? "" : " from " + set.since));
        const KeptAgainstFile against = compareKept(set, now);
        // Walks the set itself and not the groups, so the lines keep the set's own order.
        for (const KeptEntry& k : set.entries) {
            const std::string head = "  entry " + std::to_string(k.entry) + ": ";
            // Groups are matched by entry number alone.
            const auto is = [&](const std::vector<KeptEntry>& list) {
                return std::any_of(list.begin(), list.end(),
                                   [&](const KeptEntry& x) { return x.entry == k.entry; });
            };
            // The first group that holds the entry decides its words. One found in none of the
            // three is a conflict, shown with all its texts: what the file has now, what was kept
            // and what that was made against.
            if (is(against.already))
                say(stdout, head + "\"" + glyphsToUtf8(k.text.view()) + "\", on disk already");
            else if (is(against.takeable))
                say(stdout, head + "\"" + glyphsToUtf8(k.base.view()) + "\" -> \"" +
                                glyphsToUtf8(k.text.view()) + "\"");
            else if (const auto held = std::find_if(
                         against.heldBack.begin(), against.heldBack.end(),
                         [&](const KeptHeldBack& h) { return h.kept.entry == k.entry; });
                     held != against.heldBack.end())
                say(stdout, head + "\"" + glyphsToUtf8(k.base.view()) + "\" -> \"" +
                                glyphsToUtf8(k.text.view()) + "\", held back with entry " +
                                std::to_string(held->conflict) + " of its unit");
            else
                say(stdout, head + "saved meanwhile as \"" + glyphsToUtf8(now[k.entry].view()) +
                                "\"; kept \"" + glyphsToUtf8(k.text.view()) +
                                "\", made against \"" + glyphsToUtf8(k.base.view()) + "\"");
        }
    }
    // These are named without their entries, and one of them is enough to suppress the line that
    // no edits wait.
    for (const std::string& other : listing.notOurs)
        say(stdout, other + "; not taken in");
    if (listing.sets.empty() && listing.notOurs.empty())
        say(stdout, file.name + ": no kept edits wait");
    return 0;
}
