// The words of a Windows command line, by the quote and backslash rules
// Windows' programs read them with.
#include "os/command_line_words.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineWords, QuotesAndBackslashesAsWindowsReadsThem) {
    const struct {
        std::wstring line;
        std::vector<std::wstring> words;
    } cases[] = {
        {L"quilmor.exe 5", {L"quilmor.exe", L"5"}},
        {L"quilmor.exe", {L"quilmor.exe"}},
        {L"", {L""}},
        // The program's name: up to the next quote, backslashes as they are.
        {L"\"C:\\Program Files\\q\\quilmor.exe\" 5", {L"C:\\Program Files\\q\\quilmor.exe", L"5"}},
        {L"C:\\q\\quilmor.exe\\ 5", {L"C:\\q\\quilmor.exe\\", L"5"}},
        {L"\"C:\\q\\\"x 5", {L"C:\\q\\", L"x", L"5"}},
        // Blanks: any run of characters of code 1 to 32 parts words.
        {L"q   5\t\t 6 \r\n7   ", {L"q", L"5", L"6", L"7"}},
        // Quotes keep blanks; a quoted part may stand inside a word.
        {L"q \"Jürgen Übersetzungen\\PALVEK5.LNG\"", {L"q", L"Jürgen Übersetzungen\\PALVEK5.LNG"}},
        {L"q a\"b c\"d e", {L"q", L"ab cd", L"e"}},
        {L"q \"\" x", {L"q", L"", L"x"}},
        {L"q \"open to the end", {L"q", L"open to the end"}},
        // Backslashes count only before a quote.
        {L"q C:\\dir\\ \\\\server\\share", {L"q", L"C:\\dir\\", L"\\\\server\\share"}},
        {L"q \"C:\\dir\\\\\" x", {L"q", L"C:\\dir\\", L"x"}},
        {L"q a\\\"b", {L"q", L"a\"b"}},
        {L"q a\\\\\\\"b", {L"q", L"a\\\"b"}},
        {L"q a\\\\\"b c\"", {L"q", L"a\\b c"}},
        {L"q \"C:\\dir\\\" x\"", {L"q", L"C:\\dir\" x"}},
        // A quote right after a closing one is a quote of the word, and
        // the quotes are closed after it.
        {L"q \"a\"\"b\"", {L"q", L"a\"b"}},
        {L"q \"a\"\" b\"", {L"q", L"a\"", L"b"}},
        {L"q \"\"\"\"", {L"q", L"\""}},
        {L"q \"\"\"\" x y\"", {L"q", L"\" x y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        EXPECT_EQ(commandLineWords(c.line), c.words);
    }
}

} // namespace
