// The editor's fixed 80x25 layout: frame lines and status line drawn once,
// the two header rows describing the entry under the bar, and the colour
// pairs of the list rows.
#pragma once

#include "base/counted_string.h"
#include "editor/session.h"
#include "langfile/catalogue.h"

#include <cstdint>
#include <string>

constexpr int kListTopRow = 5;  // list row 1 on the screen
constexpr int kListRows = 18;   // list rows 1..18 on screen rows 5..22
constexpr int kMessageRow = 25; // the one row the frame leaves free

constexpr std::uint8_t kNormalAttr = 0x07;

// "Entry 1 of 61, max. 12: [S]chreiben", "Entry 2 of 61, hot key for entry
// 1: S", in code page 437; "; eg: " and the example behind, where it
// differs from the text.
std::string readerLine(const Session& session, int entry);

// A line parted at the last blank within width (at width for a word that
// long): what fits, and the rest, without the blank between.
struct PartedLine {
    std::string first, rest;
};
PartedLine partedAtWord(const std::string& line, std::size_t width);

// A note cut to width columns by rule, never mid-word: the entry and the
// kind of mistake first, the quoted text last, shortened with "...".
std::string fittedToRow(std::string line, std::size_t width);

void drawEditorFrame();
void setEntryColours(bool highlighted);
// Row 1's example and row 3's hint. In the reader's mode row 1 stays
// blank and row 3 holds what fits of readerLine, so that a move of the bar
// changes one line only.
void drawEntryHeader(const Session& session, int entry);

// Extends text with fill up to length characters; never shortens it.
template <std::size_t N>
void padRight(CountedString<N>& text, std::uint8_t fill, std::uint8_t length) {
    while (text.length < length && text.length < N)
        text.chars[text.length++] = fill;
}
