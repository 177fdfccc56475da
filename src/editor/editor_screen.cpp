/*
 * Draws what surrounds the entry list and composes the single lines that describe an entry or a
 * note. drawEditorFrame clears the window, so it has to run before drawEntryHeader, which repaints
 * rows 1 and 3 for the entry under the bar. In the reader's mode that header comes from
 * readerLine, cut by partedAtWord; fittedToRow shortens longer notes by its own rules. The entry
 * texts and the file name are shared state read at the time of drawing.
 */
#include "editor/editor_screen.h"

#include "console/text_console.h"
#include "langfile/catalogue.h"
#include "langfile/checks.h"
#include "langfile/language_file.h"

#include <string_view>

namespace {

const EntryText& exampleOf(const Session& session, int entry) {
    return session.exampleTexts != nullptr ? (*session.exampleTexts)[entry]
                                           : entries.defaultText[entry];
}

constexpr std::string_view kStatusLabel = "Editing LNG-File: ";
constexpr std::string_view kBanner = "QUILMOR 1.0 - language editor for PALVEK";

} // namespace

std::string readerLine(const Session& session, int entry) {
    std::string line =
        "Entry " + std::to_string(entry) + " of " + std::to_string(kEntryCount) + ", ";
    // A maximum of one character is what marks a hot key here. Its owner is named by entry number,
    // failing that by purpose, and otherwise not at all.
    if (entries.maxLength[entry] == 1) {
        const KeyOwner owner = hotKeyOwner(entry);
        if (owner.textEntry != 0)
            line += "hot key for entry " + std::to_string(owner.textEntry);
        else if (owner.purpose != nullptr)
            line += std::string("hot key, ") + owner.purpose;
        else
            line += "hot key";
    } else {
        line += "max. " + std::to_string(entries.maxLength[entry]);
    }
    line += ": ";
    line += entries.currentText[entry].view();
    const EntryText& example = exampleOf(session, entry);
    if (example.view() != entries.currentText[entry].view())
        line += "; eg: " + std::string(example.view());
    return line;
}

PartedLine partedAtWord(const std::string& line, std::size_t width) {
    if (line.size() <= width) return {line, {}};
    // The search may start on the character just past the width, so a word that ends exactly there
    // stays whole: "ab cd ef" at width 5 gives "ab cd" and "ef", at width 4 "ab" and "cd ef".
    std::size_t end = line.rfind(' ', width);
    // A blank at position 0 would leave the first part empty, so such a line is cut at the width
    // as well.
    if (end == std::string::npos || end == 0) return {line.substr(0, width), line.substr(width)};
    std::size_t next = end;
    while (next < line.size() && line[next] == ' ')
        ++next;
    while (end > 0 && line[end - 1] == ' ')
        --end;
    return {line.substr(0, end), line.substr(next)};
}

std::string fittedToRow(std::string line, std::size_t width) {
    if (line.size() <= width) return line;
    // How many more notes there are is kept whatever is cut before it.
    if (const auto more = line.rfind(" (and "); more != std::string::npos && line.back() == ')') {
        const std::string count = line.substr(more);
        // At least 11 columns must remain for the text before the count, which also keeps the
        // unsigned subtractions from wrapping. At width 80, a count of 13 characters leaves 67.
        if (count.size() + 10 < width)
            return fittedToRow(line.substr(0, more), width - count.size()) + count;
    }
    constexpr std::string_view kCut = "...";
    // A word ends where a blank follows it; the cut keeps whole words.
    const auto wordsWithin = [](std::string_view text, std::size_t room) {
        if (text.size() <= room) return text.size();
        std::size_t end = text.rfind(' ', room);
        // A word longer than half the room cannot be kept whole anyway.
        if (end == std::string_view::npos || end < room / 2) return room;
        while (end > 0 && text[end - 1] == ' ')
            --end;
        return end;
    };
    // The quoted text last: shortened inside its quotes, only between words.
    const auto close = line.rfind('"');
    // With close at 0 there is nothing before it to search, and close - 1 would wrap round to the
    // largest position.
    const auto open =
        close == std::string::npos || close == 0 ? std::string::npos : line.rfind('"', close - 1);
    if (open != std::string::npos) {
        // All that stays outside the quotes, the quotes included. For a line of 39 characters with
        // 24 quoted this is 15; at width 30 the quoted text then gets 30 - 15 - 3 = 12 columns.
        const std::size_t fixed = line.size() - (close - open - 1);
        const std::string_view quoted = std::string_view(line).substr(open + 1, close - open - 1);
        std::size_t keep = 0;
        if (fixed + kCut.size() < width) {
            const std::size_t room = width - fixed - kCut.size();
            if (const std::size_t end = quoted.rfind(' ', room); end != std::string_view::npos)
                keep = end;
            while (keep > 0 && quoted[keep - 1] == ' ')
                --keep;
        }
        if (keep > 0) {
            line = line.substr(0, open + 1) + std::string(quoted.substr(0, keep)) +
                   std::string(kCut) + line.substr(close);
            if (line.size() <= width) return line;
        } else {
            // Not even a word of it fits: the quoted text goes, the rest stays.
            std::string rest = line.substr(0, open);
            while (!rest.empty() && rest.back() == ' ')
                rest.pop_back();
            // Each such round removes a pair of quotes, so the recursion ends; an earlier quoted
            // text may be shortened in the next one.
            return fittedToRow(rest + line.substr(close + 1), width);
        }
    }
    // The width must be at least 3 here, the length of the dots, as the subtraction is unsigned.
    const std::size_t keep = wordsWithin(line, width - kCut.size());
    return line.substr(0, keep) + std::string(kCut);
}

void drawEditorFrame() {
    clearWindow();
    setTextColor(15);
    gotoXY(1, 2);
    writeRepeated(196, 79); // ─
    gotoXY(1, 4);
    writeRepeated(205, 79); // ═
    gotoXY(1, 23);
    writeRepeated(196, 79);
    // This pads the shared name itself, not a copy: a shorter name carries trailing blanks from
    // here on, and a longer one is left whole.
    padRight(languageFileName, ' ', 13);
    gotoXY(1, 24);
    setTextColor(3);
    writeText(kStatusLabel);
    setTextColor(2);
    writeText(languageFileName);
    gotoXY(40, 24);
    setTextColor(3);
    writeText(kBanner);
    setTextColor(15);
}

// The pair stays in force after the call, so whoever highlights a row has to call again with false
// before drawing others.
void setEntryColours(bool highlighted) {
    if (highlighted) {
        setTextColor(0);
        setTextBackground(7);
    } else {
        setTextColor(7);
        setTextBackground(0);
    }
}

void drawEntryHeader(const Session& session, int entry) {
    gotoXY(1, 1);
    // Blanks go over the whole row first, or the end of a longer example would remain behind a
    // shorter one.
    writeRepeated(' ', 80);
    setTextColor(4);
    gotoXY(1, 1);
    if (!session.readerMode) {
        writeText("eg: ");
        writeText(exampleOf(session, entry));
    }
    gotoXY(1, 3);
    writeRepeated(' ', 80);
    // In the reader's mode the entry line is in the normal colours: a
    // reader that names a colour under the cursor says nothing before it.
    setTextColor(session.readerMode ? 7 : 12);
    // browseEntries parts the same line at 80 again and puts the rest on row 25; with different
    // widths, text would be lost or shown twice.
    gotoXY(1, 3);
    if (session.readerMode)
        writeText(partedAtWord(readerLine(session, entry), 80).first);
    else
        writeText(entries.hintText[entry]);
    // drawEntry sets no colour of its own and relies on this one being left in force.
    setTextColor(7);
}
