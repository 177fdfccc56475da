// Any text as a PO file, through what --import does to a language file's
// texts: either problems are reported and nothing is taken, or every text
// fits its field, every changed hot key is one upper-case byte, and the
// result exported and imported again changes nothing. And through what
// --update does to a translator's file: what gettext took, it takes after
// the update too, and a second update changes nothing.
#include "interchange/po_import.h"
#include "interchange/po_reader.h"
#include "interchange/po_update_file.h"
#include "interchange/po_writer.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EntryTexts current{};
    for (int e = 1; e <= kEntryCount; ++e)
        current[e].assign(defaultTextOf(e));
    current[10].assign("n"); // a lower-case key the file holds, kept unless changed

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PoContents theirs = readPo(text);
    if (theirs.problems.empty()) {
        const UpdatedPo updated = updatePo(theirs, current, true);
        if (!updated.problem) {
            const PoContents after = readPo(updated.text);
            if (!after.problems.empty()) std::abort();
            if (updatePo(after, current, true).text != updated.text) std::abort();
        }
    }
    const ImportResult r =
        importPo(theirs, current, ImportChoice{size % 2 == 1, std::nullopt, size % 3 == 0});
    if (!r.problems.empty()) return 0; // refused: --import writes nothing then

    for (int e = 1; e <= kEntryCount; ++e) {
        const EntryText& t = r.texts[e];
        if (t.length > kMaxLength[e]) std::abort();
        if (kMaxLength[e] == 1) {
            if (t.length != 1) std::abort();
            if (r.changed[e] && upcaseChar(t.chars[0]) != t.chars[0]) std::abort();
        }
        if (r.changed[e] != (t.view() != current[e].view())) std::abort();
    }
    PoExport po;
    po.fileName = "PALVEK5.LNG";
    po.translation = r.texts;
    for (int e = 1; e <= kEntryCount; ++e)
        po.source[e].assign(defaultTextOf(e));
    const ImportResult again = importPo(readPo(writePo(po)), r.texts);
    if (!again.problems.empty() || again.changedCount != 0) std::abort();
    return 0;
}
