// The entries that belong together: a text and the hot keys of its
// brackets, the yes/no prompts and the two answer keys. Whatever takes a
// text from one file into another takes its unit whole, or a key would stop
// matching its letter.
#pragma once

#include "langfile/catalogue.h"

#include <array>
#include <vector>

using EntrySet = std::array<bool, kEntryCount + 1>; // [1..61]

// Every entry in exactly one unit, each unit's entries in order.
std::vector<std::vector<int>> entryUnits();

// The entries of set, each with the rest of its unit.
EntrySet withTheirUnits(const EntrySet& set);
