#include "langfile/kept_edits_file.h"

#include "os/file_system.h"

#include <fcntl.h>
#include <utility>

std::string keptEditsName(std::string_view languageFileName) {
    return std::string(languageFileName) + ".unsaved.po";
}

bool keptEditsWaiting(std::string_view languageFileName) {
    FileStat kept{}, file{};
    if (fileSystem.fstatat(AT_FDCWD, keptEditsName(languageFileName).c_str(), &kept,
                           AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(kept.st_mode))
        return false;
    if (fileSystem.fstatat(AT_FDCWD, std::string(languageFileName).c_str(), &file, 0) != 0)
        return true;
    const auto at = [](const FileStat& st) {
        return std::pair(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    return at(kept) >= at(file);
}
