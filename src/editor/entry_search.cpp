/*
 * Goes round the entry numbers in a circle and tests each against the text sought. An entry
 * matches through its current text, its example, or the current text of a hot key entry that names
 * it. Each comparison ends in holdsIgnoringCase, so an empty search text finds nothing.
 */
#include "editor/entry_search.h"

#include "langfile/catalogue.h"
#include "langfile/checks.h"

#include <string>

bool holdsIgnoringCase(std::string_view haystack, std::string_view needle) {
    if (needle.empty() || needle.size() > haystack.size()) return false;
    for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && upcaseChar(static_cast<std::uint8_t>(haystack[at + i])) ==
                                        upcaseChar(static_cast<std::uint8_t>(needle[i])))
            ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

namespace {

// "[R]eply" holds "reply" too: the brackets round a hot key are no letters.
bool textHolds(std::string_view haystack, std::string_view needle) {
    std::string bare(haystack);
    std::erase_if(bare, [](char c) { return c == '[' || c == ']'; });
    // The text as it stands is tried too, so a search typed with brackets, such as "[r]", still
    // matches.
    return holdsIgnoringCase(haystack, needle) || holdsIgnoringCase(bare, needle);
}

bool entryHolds(const Session& session, int entry, std::string_view text) {
    const EntryText& example = session.exampleTexts != nullptr ? (*session.exampleTexts)[entry]
                                                               : entries.defaultText[entry];
    if (textHolds(entries.currentText[entry].view(), text) || textHolds(example.view(), text))
        return true;
    // A text entry's hot key is the text of the hot key entry that names it.
    for (int key = 1; key <= kEntryCount; ++key)
        if (isHotKeyEntry(key) && hotKeyOwner(key).textEntry == entry &&
            holdsIgnoringCase(entries.currentText[key].view(), text))
            return true;
    return false;
}

} // namespace

int nextEntryHolding(const Session& session, std::string_view text, int after) {
    for (int step = 1; step <= kEntryCount; ++step) {
        // With 61 entries and after at 61, step 1 gives (60 + 1) % 61 + 1 = 1, and step 61 comes
        // back to 61.
        const int entry = (after - 1 + step) % kEntryCount + 1;
        if (entryHolds(session, entry, text)) return entry;
    }
    return 0;
}
