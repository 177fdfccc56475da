// The entries that belong together: a text and the hot keys of its
// brackets, the yes/no prompts and the two answer keys. They belong together
// through their letters (a key, the bracketed letter it stands for, the
// letters a prompt shows as its answers): whatever takes texts from one
// file into another takes the members whose letters changed together, or a
// key would stop matching its letter, and a change of wording that keeps
// the letters is a change of that entry alone.
#pragma once

#include "langfile/catalogue.h"

#include <array>
#include <span>
#include <vector>

using EntrySet = std::array<bool, kEntryCount + 1>; // [1..61]

// Versions of the 61 texts to compare: a base and two sides, or a file and
// what would come into it.
using TextVersions = std::span<const EntryTexts* const>;

// Every entry in exactly one unit, each unit's entries in order, the units
// in the order of their first entries. Of each group of entries that belong
// together, those whose letters differ between the versions are one unit
// and every other member a unit of its own; with no versions given, each
// group is one unit whole.
std::vector<std::vector<int>> entryUnits(TextVersions versions = {});

// The entries of set, each with the rest of its unit.
EntrySet withTheirUnits(const EntrySet& set, TextVersions versions = {});
