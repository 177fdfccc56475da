/*
 * Takes the editor through one run: start the console, settle which language file is meant, load
 * it, browse its entries, and give the cursor back. An opened path goes before the argument. The
 * endings share waitBeforeTheWindowGoes, which waits for a key where the console window closes
 * with the program. A wrong argument and a failed load are told on the console and still return 0.
 */
#include "shell/program.h"

#include "console/text_console.h"
#include "editor/editor_screen.h"
#include "editor/entry_browser.h"
#include "editor/line_editor.h"
#include "langfile/language_file.h"

#include <string>
#include <string_view>

namespace {

// The lines are in code page 437, where byte FE is a small square.
constexpr std::string_view kWrongParameter = "\xFE No or wrong parameter !";
constexpr std::string_view kUsage =
    "\xFE USAGE: QUILMOR.EXE <LngNo(0..99)> / e.g. 2 for PALVEK2.LNG";
constexpr std::string_view kEditorAborted = "\xFE Editor aborted.";
constexpr std::string_view kPressAKey = "Press a key to close this window.";

bool isSeparator(unsigned char c) {
    // The parameter is unsigned, so a byte from 128 up cannot turn negative and pass for a
    // separator.
    return c <= 32;
}
bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// What was said stays until a key where the window would go with it.
void waitBeforeTheWindowGoes(const ProgramStart& start) {
    if (!start.windowGoesAtTheEnd) return;
    writeLine(kPressAKey);
    readKey();
}

// After the editor: what is to be said once the screen is left, said on
// it too while the window stands; a leave with nothing to say just goes.
void sayLastWordsBeforeTheWindowGoes(const ProgramStart& start) {
    if (!start.windowGoesAtTheEnd || console.afterScreen.empty()) return;
    for (const std::string& line : console.afterScreen)
        writeLine(line);
    waitBeforeTheWindowGoes(start);
}

} // namespace

// The arguments are joined with blanks and cut again, so a single argument "5 x" gives 5 and an
// empty one in front is passed over.
CountedString<80> firstArgument(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    std::size_t start = 0;
    while (start < line.size() && isSeparator(static_cast<unsigned char>(line[start])))
        ++start;
    std::size_t end = start;
    while (end < line.size() && !isSeparator(static_cast<unsigned char>(line[end])))
        ++end;
    // With nothing but separators start equals the line's size, for which substr gives an empty
    // text and does not throw.
    return makeCounted<80>(std::string_view(line).substr(start, end - start));
}

bool isLanguageNumber(const CountedString<80>& a) {
    if (a.length == 1) return isDigit(a.chars[0]);
    if (a.length == 2) return isDigit(a.chars[0]) && isDigit(a.chars[1]);
    return false;
}

int runProgram(int argc, const char* const* argv, Device device, Session& session,
               const ProgramStart& start, LineSession line) {
    startConsole(device, line);
    clearWindow();
    const CountedString<80> languageNumber = firstArgument(argc, argv);
    if (!start.openedPath && !isLanguageNumber(languageNumber)) {
        writeLine(kWrongParameter);
        writeLine(kUsage);
        waitBeforeTheWindowGoes(start);
    } else {
        // Built from empty, since the set outlives this call: codes 32 to 223 are in, control
        // codes and 224 to 255 are out.
        AllowedChars.reset();
        for (int c = 32; c <= 223; ++c)
            AllowedChars.set(static_cast<std::size_t>(c));
        hideCursor();
        setEntryColours(false);
        if (start.openedPath ? loadLanguageFileAt(*start.openedPath)
                             : loadLanguageFile(languageNumber)) {
            // The frame is drawn after the load has succeeded, so the abort message below does not
            // land in it.
            drawEditorFrame();
            browseEntries(session);
            clearWindow();
            sayLastWordsBeforeTheWindowGoes(start);
        } else {
            writeLine(kEditorAborted);
            waitBeforeTheWindowGoes(start);
        }
    }
    // Each branch comes through here, so the cursor hidden for the editor shows again, as the
    // underline.
    setCursorShape(12, 13);
    return 0;
}
