// Loads a language file in a directory, optionally sets the text of an
// entry (entry 1 unless a fourth argument names another), and saves it: one save, for tests that
// run it under strace, as another user or on a full disk. Exit status 0 saved, 10 save failed, 11
// load refused, 12 bad use; distinct from the 1 that sanitizers exit with.
#include "console/memory_device.h"
#include "console/text_console.h"
#include "langfile/language_file.h"
#include "shell/save_words.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3 || ::chdir(argv[1]) != 0) return 12;
    MemoryDevice device;
    startConsole(memoryDevice(device));
    if (!loadLanguageFile(makeCounted<80>(argv[2]))) return 11;
    const int entry = argc > 4 ? std::atoi(argv[4]) : 1;
    if (entry < 1 || entry > kEntryCount) return 12;
    if (argc > 3) entries.currentText[entry].assign(argv[3]);
    SaveResult r;
    if (saveLanguageFile({}, &r)) return 0;
    std::fprintf(stderr, "%s\n", whyNotSaved(r).c_str());
    return 10;
}
