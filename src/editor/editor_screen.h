// The editor's fixed 80x25 layout: frame lines and status line drawn once,
// the two header rows describing the entry under the bar, and the colour
// pairs of the list rows.
#pragma once

#include "base/counted_string.h"
#include "langfile/catalogue.h"

#include <cstdint>
#include <string>

constexpr int kListTopRow = 5;  // list row 1 on the screen
constexpr int kListRows = 18;   // list rows 1..18 on screen rows 5..22
constexpr int kMessageRow = 25; // the one row the frame leaves free

constexpr std::uint8_t kNormalAttr = 0x07;

// The examples on row 1: another language file's texts, or null for the
// built-in English ones.
extern const EntryTexts* exampleTexts;

// The screen drawn for a screen reader (--reader): the same editor, with the
// lines a reader speaks when they change. Every bar move writes row 3 as
// readerLine; editing keeps its mode and length on row 25; the save
// question stands alone; the end of the session is said below the screen.
extern bool readerMode;

// "Entry 1 of 61, max. 12: [S]chreiben", "Entry 2 of 61, hot key for entry
// 1: S", in code page 437.
std::string readerLine(int entry);

// A note cut to width columns by rule, never mid-word: the entry and the
// kind of mistake first, the quoted text last, shortened with "...".
std::string fittedToRow(std::string line, std::size_t width);

void drawEditorFrame();
void setEntryColours(bool highlighted);
void drawEntryHeader(int entry);

// Extends text with fill up to length characters; never shortens it.
template <std::size_t N>
void padRight(CountedString<N>& text, std::uint8_t fill, std::uint8_t length) {
    while (text.length < length && text.length < N)
        text.chars[text.length++] = fill;
}
