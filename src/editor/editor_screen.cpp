#include "editor/editor_screen.h"

#include "console/text_console.h"
#include "langfile/catalogue.h"
#include "langfile/language_file.h"

#include <string_view>

namespace {

constexpr std::string_view kStatusLabel = "Editing LNG-File: ";
constexpr std::string_view kBanner = "QUILMOR 1.0 - language editor for PALVEK";

} // namespace

const EntryTexts* exampleTexts = nullptr;

void drawEditorFrame() {
    clearWindow();
    setTextColor(15);
    gotoXY(1, 2);
    writeRepeated(196, 79); // ─
    gotoXY(1, 4);
    writeRepeated(205, 79); // ═
    gotoXY(1, 23);
    writeRepeated(196, 79);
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

void setEntryColours(bool highlighted) {
    if (highlighted) {
        setTextColor(0);
        setTextBackground(7);
    } else {
        setTextColor(7);
        setTextBackground(0);
    }
}

void drawEntryHeader(int entry) {
    gotoXY(1, 1);
    writeRepeated(' ', 80);
    setTextColor(4);
    gotoXY(1, 1);
    writeText("eg: ");
    writeText(exampleTexts != nullptr ? (*exampleTexts)[entry] : entries.defaultText[entry]);
    gotoXY(1, 3);
    writeRepeated(' ', 80);
    setTextColor(12);
    gotoXY(1, 3);
    writeText(entries.hintText[entry]);
    setTextColor(7);
}
