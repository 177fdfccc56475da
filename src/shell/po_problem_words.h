// How a PO file's problems are said by the commands that take PO files in,
// in UTF-8.
#pragma once

#include "interchange/po_import.h"
#include "interchange/po_import_file.h"
#include "interchange/po_reader.h"

#include <string>

// "unknown charset "NO-SUCH"", "a NUL character, which no text can hold",
// gettext's own words for what it found: after "FILE:LINE: ".
std::string poProblemText(const PoProblem& p);

// "20 characters, more than the limit of 12", "U+20AC € is not in code
// page 437", gettext's own words for what it found: after "FILE:LINE: entry
// N: " where those are known.
std::string importProblemText(const ImportProblem& p);

// Why the PO file was not imported at all (r.refusal), after "FILE: ".
std::string importRefusalText(const ImportOutcome& r);
