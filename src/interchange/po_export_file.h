// The export as a use case: a language file (and optionally the one whose
// texts stand as msgids) to PO text, written to a file or handed back.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

struct ExportRequest {
    std::string number;                // the language file's number
    std::optional<std::string> source; // the msgids' language file, not English
    std::string language;              // the Language header
    std::optional<std::string> target; // a path; none or "-": hand the text back
    bool asTemplate = false;           // a template: no language file of number, msgstrs empty
};

struct ExportOutcome {
    bool ok = false;
    std::string problem;               // not ok: "NAME: why", in UTF-8
    std::string text;                  // ok and no target: the PO text
    std::vector<std::string> warnings; // ok, but something to say ("NAME: not flushed ...")
};

ExportOutcome exportPoFile(const ExportRequest& request);

struct LanguageDocument;

// PO text written to target as the export writes it: never over a language
// file (nor one of notOver), through a link only where the user's own, a
// device or a pipe as it is, a file crash-safely.
ExportOutcome writePoText(const std::string& target, const std::string& text,
                          std::initializer_list<const LanguageDocument*> notOver);
