// The question on leaving: save the language file or not.
#pragma once

#include "editor/row_notes.h"
#include "editor/session.h"

#include <cstdint>
#include <optional>
#include <string>

// Asks "Save LNG-file ? (Y/n)" in a box over the list and returns the answer:
// 13 (Enter), 89 (Y) or 78 (N) end the editor, 27 (Esc) goes back to it.
// Enter and Y save first; when that fails the dialog closes as with Esc, after
// one beep, and the reason stands on the message row until the next key.
// findings, when not empty, stands on the message row during the question.
std::uint8_t runSaveDialog(Session& session, const std::string& findings = {});

// A question on the message row, in the save question's manner: true for
// Enter and Y, false for N and Esc. The row is cleared after.
bool askOnMessageRow(const std::string& question);

// A text asked for on the message row behind label: what was typed, or
// nothing when Esc (or Ctrl-X) left the question. The row is cleared after.
std::optional<std::string> askForText(const Session& session, const std::string& label);

// A line on the message row, in colour, until clearMessageRow.
void showMessageRow(const std::string& line, int colour);

// lead at the start of the message row, in colour, what stood there after
// it, shortened to fit.
void putAheadOnMessageRow(const std::string& lead, int colour);

// Blanks the message row if a message stands there.
void clearMessageRow();

// What stands on the message row, trailing blanks left off, and its colour.
NotesLine messageRowNote();

// Whether a message stands on the message row: what the screen shows there.
bool messageRowShown();
