// The language file PALVEK<n>.LNG as the editor holds it: the record
// buffer, the file's name and the document it was loaded from. Loading
// fills the entry table; saving writes the entries back, leaving every byte
// that no entry owns as it was read.
#pragma once

#include "base/counted_string.h"
#include "langfile/catalogue.h"
#include "langfile/language_document.h"
#include "langfile/language_record.h"

#include <string>
#include <vector>

extern LanguageRecord languageRecord;
extern CountedString<13> languageFileName;
// What the load found, against which a save tells the changes made here
// from those made on disk.
extern LanguageDocument languageDocument;

// Loads PALVEK<languageNumber>.LNG, or starts from the defaults when there
// is none. False, with one line written, when the file cannot be used.
bool loadLanguageFile(const CountedString<80>& languageNumber);

// The same for a language file by its path, whatever its name (--open).
bool loadLanguageFileAt(const std::string& path);

// Writes the entries into the record and the record to the file, merged
// with what others saved meanwhile (the entries then hold the merge). False
// when the file was not written; result, where given, then says why, and
// otherwise what the save took from the disk and what it has to say.
bool saveLanguageFile(const SaveWaiting& waiting = {}, SaveResult* result = nullptr,
                      const std::vector<OverwrittenEntry>* agreed = nullptr);

void recordToEntries();
void entriesToRecord();
