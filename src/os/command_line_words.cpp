/*
 * Cuts a command line into words in one forward pass. The program's name is taken first by its own
 * simpler rule, and the scan for the other words starts where that one stopped. The result has at
 * least one word, which is empty for an empty line; a NUL ends the scan for later words.
 */
#include "os/command_line_words.h"

namespace {

bool isBlank(wchar_t c) {
    return c != L'\0' && static_cast<unsigned>(c) <= 32u;
}

// The program's name: no backslash or doubled quote means anything in it.
std::size_t programWord(std::wstring_view line, std::wstring& word) {
    std::size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        const std::size_t close = line.find(L'"', 1);
        const std::size_t end = close == std::wstring_view::npos ? line.size() : close;
        word.assign(line.substr(1, end - 1));
        at = close == std::wstring_view::npos ? end : close + 1;
    } else {
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        word.assign(line.substr(0, at));
    }
    return at;
}

} // namespace

std::vector<std::wstring> commandLineWords(std::wstring_view line) {
    std::vector<std::wstring> words(1);
    std::size_t at = programWord(line, words[0]);
    while (true) {
        while (at < line.size() && isBlank(line[at]))
            ++at;
        if (at >= line.size() || line[at] == L'\0') break;
        std::wstring word;
        bool quoted = false;
        // An unclosed quote runs to the end of the line, and a lone pair of quotes still yields an
        // empty word.
        while (at < line.size() && line[at] != L'\0' && (quoted || !isBlank(line[at]))) {
            std::size_t slashes = 0;
            while (at < line.size() && line[at] == L'\\') {
                ++slashes;
                ++at;
            }
            if (at < line.size() && line[at] == L'"') {
                // Three backslashes before a quote: 3 / 2 gives one backslash, and the odd one
                // left makes the quote a character of the word.
                word.append(slashes / 2, L'\\');
                ++at;
                if (slashes % 2 == 1) {
                    word += L'"';
                } else if (quoted && at < line.size() && line[at] == L'"') {
                    word += L'"'; // "" inside quotes: a quote, and the quotes end
                    ++at;
                    quoted = false;
                } else {
                    quoted = !quoted;
                }
            } else {
                word.append(slashes, L'\\');
                // After a run of backslashes the next character goes back to the loop's test,
                // since it may be a blank or the end.
                if (slashes == 0) word += line[at++];
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}
