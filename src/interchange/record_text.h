// A language record as lines of text, for people and for a version control
// system's diffs: one line per entry, its text through the glyph table (so
// trailing blanks show and no byte can drive a terminal), then one line
// that changes whenever a byte of no field (the signature, the tail) or a
// damaged length byte changes. What lies behind a text in its field (a
// longer text's leftovers) shows on that entry's line where it is not all
// zero, so that every byte of the record counts and a shortened text still
// changes just its own line.
#pragma once

#include "langfile/language_record.h"

#include <string>

std::string recordAsText(const LanguageRecord& record);
