// Reading a PO file with GNU gettext's own library, so that what gettext
// accepts is accepted here: the messages, their strings in UTF-8 whatever
// charset the header declares, and every problem gettext or the charset
// conversion found.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PoMessage {
    std::optional<std::string> context;
    std::string msgid, msgstr;
    bool fuzzy = false;
    bool plural = false;
    std::size_t line = 0; // of its msgctxt, 0 when not found
    // What the translator and their tools keep with it: the translator's
    // comments (lines without their "# ", each ending in a newline), the
    // msgid the translation was made from (#|), the flags other than fuzzy.
    std::string comments;
    std::optional<std::string> previousMsgid;
    std::optional<std::string> previousContext; // #| msgctxt
    std::vector<std::string> flags;
    std::size_t order = 0; // among the file's messages, obsolete ones too
    // Ours, in kept edits: the text the entry had when the edit began.
    std::optional<std::string> keptBase;
};

// What is wrong in a PO file, as facts the commands word.
enum class PoProblemKind {
    Said,           // in gettext's own words, or why the text could not be read at all: text
    UnknownCharset, // text: the charset the header declares, which no conversion knows
    NotInCharset,   // a message (of context, where it has one) not in the declared charset text
    NulCharacter,   // a NUL character, raw or escaped, on the line
    WideEncoding,   // the file is in text (UTF-16LE, ...), which gettext does not read
    NotAPoFile,     // gettext could not read it as a PO file: text, the system's why, or nothing
    NotUtf8,        // a message (of context) is not UTF-8, and no other charset is declared
    HeaderNotUtf8,  // the header is not UTF-8, and declares no other charset
};

struct PoProblem {
    std::size_t line = 0; // 0 when gettext does not say where
    std::string text;
    PoProblemKind kind = PoProblemKind::Said;
    std::optional<std::string> context{};
};

struct PoContents {
    std::vector<PoMessage> messages; // obsolete messages and the header left out
    std::vector<PoMessage> obsolete; // the #~ ones
    std::string charset;             // as the header declares it
    std::vector<PoProblem> problems;
    std::string project; // the header's Project-Id-Version, as our exports fill it
    std::string header;  // the header's whole text ("Field: value\n" lines), UTF-8
    // The translator's comments above the header (lines without their
    // "# ", each ending in a newline), and whether it is marked fuzzy.
    std::string headerComments;
    bool headerFuzzy = false;
};

// The whole text of a PO file; a UTF-8 byte-order mark at its start is
// dropped, as PO editors on some systems write one.
PoContents readPo(std::string_view text);

// The same PO text as gettext's own tools write it (its wrapping and
// escapes), or nothing where the library cannot write; comments and flags
// it does not know are dropped, as its tools drop them.
std::optional<std::string> writeAsGettext(std::string_view text);

// More PO text than any language file needs (an export is about 9 KB): a
// larger one is refused before it is read whole.
constexpr std::size_t kMaxPoText = 4u << 20;
