// One editing session: what the screen is drawn for and what the shell
// wires into the editor, made in one place and handed down the editor's
// flow. The language record, the entry table, the allowed characters and
// the file name stay where every part of the program finds them.
#pragma once

#include "langfile/catalogue.h"

#include <string>

struct SpellChecker;

struct Session {
    // The screen drawn for a screen reader (--reader): the same editor, with
    // the lines a reader speaks when they change. Every bar move writes row
    // 3 as readerLine; editing keeps its mode and length on row 25; the save
    // question stands alone; the end of the session is said below the screen.
    bool readerMode = false;

    // The examples on row 1: another language file's texts, or null for the
    // built-in English ones.
    const EntryTexts* exampleTexts = nullptr;

    // The dictionary of --spell and the name it is known by, for spellingNote.
    SpellChecker* speller = nullptr;
    std::string dictionaryName;

    // Where set: the first misspelt word of an entry's text, as row 25 shows
    // it (code page 437), or nothing.
    std::string (*spellingNote)(const Session& session, int entry, const EntryText& text) = nullptr;

    // Where set: run once the browser has drawn the list at its start; it
    // may ask on row 25, change current texts (the list is drawn again
    // after) and leave a note there.
    void (*openingOffer)(Session& session) = nullptr;

    // Where set: called after each save the editor made, once it succeeded.
    void (*afterSave)(Session& session) = nullptr;
};
