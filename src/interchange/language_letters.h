// The letters of a language beyond a to z, by its code, for telling a
// translator before the work which of them the language file cannot hold.
#pragma once

#include <string_view>
#include <vector>

// The letters of the language that code page 437 lacks, small ones first
// as the table lists them; empty for a language the table does not know
// (or one the code page holds whole). "pl", "pl_PL", "pl_PL.UTF-8" alike.
std::vector<char32_t> lettersCp437Lacks(std::string_view languageCode);
