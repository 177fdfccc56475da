/*
 * Runs one edit as a loop that reads a key, changes the text and the screen cells together, and
 * reports to the watch, until Enter or Esc ends it. position counts the characters left of the
 * cursor, so the cursor stands at column + position and the character under it has the 1-based
 * index position + 1. Both editField forms share this loop; the shorter one passes a watch with
 * default settings and drops what it collects.
 */
#include "editor/line_editor.h"

#include "console/text_console.h"

CharSet AllowedChars;

namespace {

constexpr std::uint8_t kEnter = 13, kEsc = 27, kBackspace = 8, kCtrlX = 24;
constexpr std::uint8_t kIns = 82, kDel = 83, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79;

} // namespace

std::uint8_t editField(std::uint8_t column, std::uint8_t row, std::uint8_t maximum, CharSet allowed,
                       FieldText initial, EditText& text) {
    FieldWatch unwatched;
    return editField(column, row, maximum, allowed, initial, text, unwatched);
}

std::uint8_t editField(std::uint8_t column, std::uint8_t row, std::uint8_t maximum, CharSet allowed,
                       FieldText initial, EditText& text, FieldWatch& watch) {
    // initial is this call's own copy, taken before text is touched, so Esc
    // works even when the caller passed one variable for both.
    const FieldText saved = initial;
    // Cleared here so that a watch used for several edits keeps nothing from the one before.
    watch.untypable = {};
    // The low shape stands for overwrite mode, in which each edit starts; Ins switches to the
    // taller one, 8 to 13.
    setCursorShape(12, 13);
    setTextColor(6);
    bool insertMode = false;
    text.assign(saved);
    int position = watch.startOnFirst ? 0 : text.length;
    const std::uint8_t fill = watch.fill;
    gotoXY(column, row);
    writeText(text);
    writeRepeated(fill, maximum - text.length);
    gotoXY(column + position, row);
    // The status is written elsewhere on the screen: the field's colour and
    // the cursor come back after it.
    const auto tell = [&](bool insert, bool refused) {
        if (watch.status == nullptr) return;
        watch.status(insert, text.length, maximum, refused);
        setTextColor(6);
        gotoXY(column + position, row);
    };
    tell(false, false);

    std::uint8_t key = 0;
    do {
        const KeyEvent event = readKey();
        key = event.charCode == kCtrlX ? kEsc : event.charCode;
        // The scan code counts only when the character code is 0, so a key that yields a character
        // cannot also act as a cursor key.
        const std::uint8_t scan = key == 0 ? event.scanCode : 0;
        // What was typed but cannot be, kept to be named once the edit ends.
        const bool untypable = event.unicode != 0 || (key >= 224 && !allowed.test(key));
        if (untypable && watch.untypable.glyph == 0 && watch.untypable.unicode == 0)
            watch.untypable = {key, event.unicode};

        bool refused = false;
        if (allowed.test(key)) {
            // In a full field of 5, insert mode refuses a character at any position, while
            // overwrite mode still takes one at position 2 and refuses only at position 5.
            refused = insertMode ? text.length >= maximum : position >= maximum;
            if (!insertMode && position < maximum) {
                ++position;
                // Overwriting is a delete and an insert at one index: "cat" at position 1 with o
                // typed becomes "ct", then "cot". Behind the text the delete removes nothing and
                // the insert appends.
                deleteChars(text, static_cast<std::int16_t>(position), 1);
                insertChar(text, key, position);
                writeChar(key);
            } else if (insertMode && text.length < maximum) {
                ++position;
                insertChar(text, key, position);
                gotoXY(column, row);
                writeText(text);
                gotoXY(column + position, row);
            }
        }
        if (key == kBackspace && position > 0) {
            if (position == text.length) {
                deleteChars(text, static_cast<std::int16_t>(position), 1);
                const std::uint8_t rubOut[] = {8, fill, 8};
                writeText(rubOut);
                --position;
            } else {
                deleteChars(text, static_cast<std::int16_t>(position), 1);
                gotoXY(column, row);
                writeText(text);
                // The text is now one shorter, so a single fill character covers the cell its last
                // character held.
                writeChar(fill);
                --position;
                gotoXY(column + position, row);
            }
        }
        if (scan == kIns) {
            insertMode = !insertMode;
            if (insertMode)
                setCursorShape(8, 13);
            else
                setCursorShape(12, 13);
        }
        if (scan == kDel && position < text.length) {
            deleteChars(text, static_cast<std::int16_t>(position + 1), 1);
            gotoXY(column, row);
            writeText(text);
            writeChar(fill);
            gotoXY(column + position, row);
        }
        if (scan == kLeft && position > 0) {
            --position;
            gotoXY(column + position, row);
        }
        if (scan == kRight && position < text.length) {
            ++position;
            gotoXY(column + position, row);
        }
        if (scan == kHome && position != 0) {
            position = 0;
            gotoXY(column, row);
        }
        if (scan == kEnd && position != text.length) {
            position = text.length;
            gotoXY(column + position, row);
        }
        if (key != kEnter && key != kEsc) tell(insertMode, refused);
    } while (key != kEnter && key != kEsc);

    if (key == kEsc) text.assign(saved);
    gotoXY(column, row);
    writeText(text);
    // Blanks replace the fill marks over the rest of the field.
    writeRepeated(' ', maximum - text.length);
    setTextColor(7);
    hideCursor();
    return key;
}
