// A language record as lines of text, for people and for a version control
// system's diffs: one line per entry, its text through the glyph table (so
// trailing blanks show and no byte can drive a terminal), then one line
// that changes whenever any byte outside the texts changes.
#pragma once

#include "langfile/language_record.h"

#include <string>

std::string recordAsText(const LanguageRecord& record);
