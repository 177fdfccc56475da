/*
 * Turns the problem records of reading a PO file and of importing it into sentences. Each public
 * function switches on the kind or refusal in its record and reads just the fields that case
 * needs. A problem met while reading is handed on by importProblemText to poProblemText, so it is
 * worded the same on either path. The sentences carry no file name and no closing newline, which
 * are left to the caller.
 */
#include "shell/po_problem_words.h"

#include "base/cp437_text.h"
#include "interchange/transliteration.h"
#include "os/shared_library.h"

#include <cstdint>
#include <span>

namespace {

// The text goes in as it is: a quote or a line break inside it is not escaped.
std::string quotedUtf8(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// A control character is written as the glyph the PC shows for its byte.
std::string controlCharacterText(char32_t cp) {
    // The cast keeps the low byte, so glyph and number belong together for code points up to 255.
    const std::uint8_t byte = static_cast<std::uint8_t>(cp);
    // std::to_string takes cp as an unsigned number, so U+0007 is said as "byte 7" and not as a
    // character.
    return describeCodePoint(cp) + " is a control character; byte " + std::to_string(cp) +
           " is written " + glyphsToUtf8(std::span<const std::uint8_t>(&byte, 1));
}

std::string notInCodePageText(char32_t cp) {
    // A null pointer means there is no nearest form, and the hint at --transliterate is then left
    // out.
    const char* nearest = nearestFormOf(cp);
    return describeCodePoint(cp) + " is not in code page 437" +
           (nearest != nullptr ? std::string(" (--transliterate writes it as ") + nearest + ")"
                               : std::string());
}

// What a file in UTF-16 or UTF-32 is turned into, on this system.
std::string wideEncodingText(const std::string& encoding) {
    // Six characters cut off the byte order: UTF-16LE and UTF-16BE both give UTF-16, UTF-32BE
    // gives UTF-32.
    const std::string family = encoding.substr(0, 6);
    return "the file is in " + encoding + ", which gettext does not read; convert it first: " +
           QUILMOR_LIBRARY("iconv -f " + family + " -t UTF-8",
                           std::string("save it as UTF-8 (Notepad: Save as, Encoding UTF-8)"));
}

// The leading blank is part of the result, so a missing context leaves no gap in the sentence.
std::string ofContext(const std::optional<std::string>& context) {
    return context ? " (" + *context + ")" : std::string();
}

} // namespace

std::string poProblemText(const PoProblem& p) {
    switch (p.kind) {
    case PoProblemKind::Said: return p.text;
    case PoProblemKind::UnknownCharset: return "unknown charset " + quotedUtf8(p.text);
    case PoProblemKind::NotInCharset:
        return "a message is not in the declared charset " + quotedUtf8(p.text) +
               ofContext(p.context);
    case PoProblemKind::NulCharacter: return "a NUL character, which no text can hold";
    case PoProblemKind::WideEncoding: return wideEncodingText(p.text);
    case PoProblemKind::NotAPoFile:
        // The reason is optional: without one the sentence ends before the colon.
        return p.text.empty() ? "cannot be read as a PO file"
                              : "cannot be read as a PO file: " + p.text;
    case PoProblemKind::NotUtf8:
        return "a message is not UTF-8, and the header declares no other charset" +
               ofContext(p.context);
    case PoProblemKind::HeaderNotUtf8:
        return "the header is not UTF-8, and declares no other charset";
    }
    // Reached by a value outside the enumerators. The switch has no default, so a compiler that
    // warns about unhandled enumerators can point out a new kind without words.
    return p.text;
}

std::string importRefusalText(const ImportOutcome& r) {
    switch (r.refusal) {
    // No refusal gives an empty text.
    case ImportRefusal::None: return {};
    case ImportRefusal::NoEntryContext:
        return "no message with an entry's context (msgctxt \"entry N\"); nothing imported";
    case ImportRefusal::KeptOfAnother:
        return "kept edits of " + r.keptFor + ", a file of " + r.keptOwner +
               "; only they can take them in";
    case ImportRefusal::KeptNotWhole: return "kept edits, but " + r.keptFlaw + "; nothing imported";
    }
    return {};
}

std::string importProblemText(const ImportProblem& p) {
    switch (p.kind) {
    // The nested record has its own kind and text; p.text is not read here.
    case ImportProblemKind::Reading: return poProblemText(p.read);
    case ImportProblemKind::NoContext:
        return "message " + quotedUtf8(p.text) + " has no context \"entry N\"";
    case ImportProblemKind::UnknownContext: return "unknown context " + quotedUtf8(p.text);
    case ImportProblemKind::RepeatedContext:
        return "context \"entry " + std::to_string(p.entry) + "\" appears more than once";
    case ImportProblemKind::Plural:
        return "a plural form (msgid_plural) has no place in a language file";
    case ImportProblemKind::NotUtf8: return "the translation is not valid UTF-8";
    case ImportProblemKind::ControlCharacter: return controlCharacterText(p.codePoint);
    case ImportProblemKind::NotInCodePage: return notInCodePageText(p.codePoint);
    case ImportProblemKind::HotKeyLength:
        // The length is said beside the quoted text, so an empty hot key reads as 0 ("").
        return "a hot key is exactly one character, not " + std::to_string(p.length) + " (" +
               quotedUtf8(p.text) + ")";
    case ImportProblemKind::TooLong:
        return std::to_string(p.length) + " characters, more than the limit of " +
               std::to_string(p.limit);
    }
    return p.text;
}
