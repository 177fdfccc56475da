// Any bytes under the language file's name: the load either refuses them
// with one of its two lines, or gives entries within their maximum lengths
// and one-character hot keys; and a file that held valid texts saves back
// exactly as it was read.
#include "console/memory_device.h"
#include "console/text_console.h"
#include "langfile/language_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path& workDir() {
    static const fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "quilmor-fuzz-XXXXXX").string();
        fs::path d = ::mkdtemp(tmpl.data());
        fs::current_path(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::current_path(), ec);
        });
        return d;
    }();
    return dir;
}

std::vector<std::uint8_t> readAll(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Length bytes within their fields: nothing is cut on loading.
bool textsFit(const std::uint8_t* data) {
    for (int i = 1; i <= kEntryCount; ++i) {
        const FieldPlace f = kFieldPlace[i];
        if (f.width > 1 && data[f.offset] > f.width - 1) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    workDir();
    {
        std::ofstream out("PALVEK5.LNG", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    MemoryDevice device;
    startConsole(memoryDevice(device));
    const bool loaded = loadLanguageFile(makeCounted<80>("5"));
    if (!loaded) {
        if (device.lines.size() != 1 ||
            (device.lines[0] != "\xFE Read error !" &&
             device.lines[0] != "\xFE No correct language file-format !"))
            std::abort();
        return 0;
    }
    if (!device.lines.empty() || size < static_cast<std::size_t>(kRecordSize)) std::abort();
    for (int i = 1; i <= kEntryCount; ++i) {
        if (entries.currentText[i].length > entries.maxLength[i]) std::abort();
        if (isHotKeyEntry(i) && entries.currentText[i].length != 1) std::abort();
    }
    if (!saveLanguageFile()) std::abort();
    const std::vector<std::uint8_t> saved = readAll("PALVEK5.LNG");
    if (saved.size() != static_cast<std::size_t>(kRecordSize)) std::abort();
    if (textsFit(data) && !std::equal(saved.begin(), saved.end(), data)) std::abort();
    return 0;
}
