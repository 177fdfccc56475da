/*
 * Checks the line '--reference M N', reads M's texts and builds the command line on which the
 * editor then opens N. Each check comes before the first write to texts or editorArgs, so a
 * refused line leaves both as they were.
 */
#include "shell/reference.h"

#include "base/counted_string.h"
#include "langfile/language_document.h"
#include "shell/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "quilmor: %s\n", why.c_str());
    return 2;
}

// A wrong use of the option, told as any other option's.
int usageError(const std::string& why) {
    std::fprintf(stderr, "quilmor: %s\nTry 'quilmor --help'.\n", why.c_str());
    return 2;
}

} // namespace

int prepareReference(int argc, const char* const* argv, EntryTexts& texts,
                     std::vector<const char*>& editorArgs) {
    if (argc < 4) return usageError("'--reference' needs a language number M, then N");
    if (argc > 4) return usageError("'--reference' takes M N, not '" + std::string(argv[4]) + "'");
    // M is checked before N, and for N this is the one check made here: whether its file exists is
    // not looked at.
    for (const std::string number : {argv[2], argv[3]})
        if (!isLanguageNumber(makeCounted<80>(number)))
            return usageError("'" + number + "' is not a language number (one or two digits)");
    const std::string m = argv[2];
    const FileInspection f = inspectLanguageFile(m);
    if (f.kind != FileKind::Language) {
        // An empty reason is told as a file that does not exist.
        const std::string why = whyNoTexts(f);
        return refuse(f.name + ": " + (why.empty() ? std::strerror(ENOENT) : why));
    }
    for (int e = 1; e <= kEntryCount; ++e)
        texts[e] = recordText(f.record, e);
    // From {quilmor, --reference, 5, 2} comes {quilmor, 2}. The pointers are argv's own, so argv
    // must outlive the list, and no null pointer ends it: its size is the argument count.
    editorArgs.assign({argv[0]});
    for (int i = 3; i < argc; ++i)
        editorArgs.push_back(argv[i]);
    return -1;
}
