// A language record as lines of text, for people and for a version control
// system's diffs: one line per entry, its text through the glyph table (so
// trailing blanks show and no byte can drive a terminal), then one line
// that changes whenever a byte of no field (the signature, the tail) or a
// damaged length byte changes; what lies behind a text in its field does not
// count, so a shortened text shows as just that.
#pragma once

#include "langfile/language_record.h"

#include <string>

std::string recordAsText(const LanguageRecord& record);
