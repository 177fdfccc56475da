// Finding an entry by what it holds: its current text, its example (the
// English text or the --reference one) or, for a text entry, its hot key.
#pragma once

#include "editor/session.h"

#include <string_view>

// The first entry after `after`, going on from entry 1 past entry 61 and
// ending with `after` itself, that holds text, ignoring case and the
// brackets round a hot key's letter; 0 for none.
int nextEntryHolding(const Session& session, std::string_view text, int after);

// Whether haystack holds needle, ignoring case (code page 437's umlauts
// included); an empty needle is held by nothing.
bool holdsIgnoringCase(std::string_view haystack, std::string_view needle);
