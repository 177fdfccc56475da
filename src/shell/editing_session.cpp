#include "shell/editing_session.h"

#include "base/cp437_text.h"
#include "console/text_console.h"
#include "editor/save_dialog.h"
#include "interchange/spell_check.h"
#include "shell/line_session.h"
#include "shell/save_words.h"

#include <cstdlib>
#include <span>
#include <vector>

namespace {

// The first word of the entry's text that the dictionary does not know, as
// row 25 shows it. What the translator started from: the English text, and
// the example's.
std::string firstMisspelling(const Session& session, int entry, const EntryText& text) {
    EntryText sources[2];
    sources[0].assign(defaultTextOf(entry));
    std::size_t count = 1;
    if (session.exampleTexts != nullptr) sources[count++] = (*session.exampleTexts)[entry];
    const std::vector<Misspelling> m =
        misspellingsOf(*session.speller, entry, text, std::span<const EntryText>(sources, count));
    if (m.empty()) return {};
    const Cp437Text line = utf8ToGlyphs(misspellingMessage(m.front(), session.dictionaryName));
    return "\xFE " + std::string(line.bytes.begin(), line.bytes.end());
}

// While another process saves the same file; a break still ends the editor.
void waitForOtherSave(const std::string& name, int waitedMs, const std::string& holder) {
    if (waitedMs == 0) showMessageRow("\xFE " + waitingLine(name, holder), 14);
    idle(20);
}

} // namespace

Session editingSession(const EditorChoices& chosen, KeptWork& work) {
    Session s;
    const char* reader = std::getenv("QUILMOR_READER");
    s.readerMode = chosen.reader || (reader != nullptr && std::string(reader) == "1");
    s.exampleTexts = chosen.reference;
    if (chosen.speller != nullptr) {
        s.speller = chosen.speller;
        s.dictionaryName = chosen.dictionaryName;
        s.spellingNote = firstMisspelling;
    }
    s.openingOffer = offerKeptEdits;
    s.afterSave = dropTakenEdits;
    s.saveWords = {{waitForOtherSave}, whyNotSaved, saveWarnings, overwrittenLine};
    s.keptWork = &work;
    return s;
}
