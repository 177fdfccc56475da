// How a PO message names its entry: the context "entry N", as the export
// writes it and every reader of our PO files reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "entry 7" for entry 7.
std::string contextOfEntry(int entry);

// The entry of a context "entry N", N from 1 to 61 written as the export
// writes it (no leading zero, no sign); nothing for any other.
std::optional<int> entryOfContext(std::string_view context);
