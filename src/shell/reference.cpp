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

} // namespace

int prepareReference(int argc, const char* const* argv, EntryTexts& texts,
                     std::vector<const char*>& editorArgs) {
    if (argc < 3) return refuse("'--reference' needs a language number M, then N");
    const std::string m = argv[2];
    if (!isLanguageNumber(makeCounted<80>(m)))
        return refuse("'" + m + "' is not a language number (one or two digits)");
    const FileInspection f = inspectLanguageFile(m);
    if (f.kind != FileKind::Language) {
        const std::string why = whyNoTexts(f);
        return refuse(f.name + ": " + (why.empty() ? std::strerror(ENOENT) : why));
    }
    for (int e = 1; e <= kEntryCount; ++e)
        texts[e] = recordText(f.record, e);
    editorArgs.assign({argv[0]});
    for (int i = 3; i < argc; ++i)
        editorArgs.push_back(argv[i]);
    return -1;
}
