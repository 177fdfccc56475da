// One editing session: what the screen is drawn for and what the shell
// wires into the editor, made in one place and handed down the editor's
// flow. The language record, the entry table, the allowed characters and
// the file name stay where every part of the program finds them.
#pragma once

#include "langfile/catalogue.h"
#include "langfile/save_lock.h"

#include <string>
#include <vector>

struct SpellChecker;
struct KeptWork;
struct SaveResult;
struct OverwrittenEntry;

// How the editor's save waits for another saver's lock and says what came
// of it: the words every save is said in, which the shell gives. Where one
// is not set, the save's own reason and warnings are shown as they are.
struct SaveWords {
    SaveWaiting waiting; // without a wait of its own, a plain sleep
    std::string (*whyNotSaved)(const SaveResult& r) = nullptr;
    std::vector<std::string> (*warnings)(const SaveResult& r) = nullptr;
    std::string (*overwritten)(const OverwrittenEntry& o) = nullptr;
};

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

    SaveWords saveWords;

    // What the shell's openingOffer and afterSave work on: the edits kept
    // for this session's caller.
    KeptWork* keptWork = nullptr;
};
