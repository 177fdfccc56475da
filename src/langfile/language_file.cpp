#include "langfile/language_file.h"

#include "base/text.h"
#include "console/text_console.h"
#include "os/path_names.h"

#include <cerrno>
#include <cstring>
#include <string_view>

LanguageRecord languageRecord{};
CountedString<13> languageFileName;
LanguageDocument languageDocument;

namespace {

// What the load found, into the editor's record and table; false where the
// editor refuses the file.
bool takeLoadedDocument();

} // namespace

bool loadLanguageFile(const CountedString<80>& languageNumber) {
    languageFileName.assign(languageFileNameFor(languageNumber.view()));
    if (!openLanguageDocument(".", languageNumber.view(), languageDocument, Load::Repair)) {
        // The current directory cannot be held: the defaults, and a save
        // says why it fails.
        languageDocument.loaded.name = languageFileNameFor(languageNumber.view());
        languageDocument.loaded.kind = FileKind::Unusable;
        languageDocument.loaded.reason = std::strerror(errno);
        languageDocument.place.name = languageDocument.loaded.name;
    }
    return takeLoadedDocument();
}

bool loadLanguageFileAt(const std::string& path) {
    languageFileName.assign(lastPathPart(path));
    if (!openLanguageDocumentAt(path, languageDocument, Load::Repair)) {
        languageDocument.loaded.name = path;
        languageDocument.loaded.kind = FileKind::Unusable;
        languageDocument.loaded.reason = std::strerror(errno);
        languageDocument.place.name = std::string(lastPathPart(path));
    }
    return takeLoadedDocument();
}

namespace {

bool takeLoadedDocument() {
    // A link we do not follow: its reason, and no editor on its defaults.
    // Row 1 holds it whole, so that "Editor aborted." stands on row 2: a
    // line wraps after column 80.
    if (languageDocument.loaded.refused) {
        writeLine(fittedToColumns("\xFE " + languageDocument.loaded.reason, 79));
        return false;
    }
    switch (languageDocument.loaded.kind) {
    case FileKind::TooShort: writeLine("\xFE " + std::string(kReadError)); return false;
    case FileKind::ForeignSignature:
        writeLine("\xFE " + std::string(kNoLanguageFile));
        return false;
    default: break;
    }
    const bool hasTexts = languageDocument.loaded.kind == FileKind::Language;
    languageRecord = hasTexts ? languageDocument.loaded.record : newRecord();
    buildCatalogue();
    if (hasTexts)
        recordToEntries();
    else
        applyDefaults();
    return true;
}

} // namespace

void recordToEntries() {
    for (int i = 1; i <= kEntryCount; ++i)
        entries.currentText[i] = EntryText{};
    for (int i = 1; i <= kEntryCount; ++i)
        entries.currentText[i] = recordText(languageRecord, i);
}

// Writes into the record as it stands, so bytes outside the texts survive, and an empty hot key
// keeps the byte it had.
void entriesToRecord() {
    for (int i = 1; i <= kEntryCount; ++i)
        writeField(languageRecord, i, entries.currentText[i]);
}

bool saveLanguageFile(const SaveWaiting& waiting, SaveResult* result,
                      const std::vector<OverwrittenEntry>* agreed) {
    entriesToRecord();
    SaveResult r = saveLanguageDocument(languageDocument, entries.currentText, waiting, agreed);
    if (r.saved) {
        // The merge may have taken texts from the disk. Record and entries both follow it, or the
        // next save would take the older texts for changes made here.
        languageRecord = languageDocument.loaded.record;
        entries.currentText = r.texts;
    }
    const bool saved = r.saved;
    if (result != nullptr) *result = std::move(r);
    return saved;
}
