// A Windows command line cut into its words, by the rules Windows' own
// programs read it with: the first word (the program) ends at the next
// quote when it begins with one, else at the first blank; the others
// split at blanks outside quotes, where 2n backslashes before a quote give
// n and the quote opens or closes, 2n+1 give n and a quote of the word,
// other backslashes stay; a quote right after a closing one is a quote of
// the word. Blanks are the characters of code 1 to 32.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::wstring> commandLineWords(std::wstring_view line);
