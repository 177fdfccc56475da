/*
 * Builds a temporary's name from the file's own name, a fixed mark and six pseudo-random
 * characters, and finds leftovers again by that same pattern. Maker and matcher share the mark,
 * the alphabet and the count of six, so a change to one must reach the other or leftovers go
 * unswept. The sweep lists the directory, filters by name, then by status, and ignores an unlink
 * that fails.
 */
#include "os/temporaries.h"

#include "os/file_system.h"
#include "os/owners.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kTemporaryMark = ".quilmor-";
constexpr std::string_view kAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

} // namespace

std::string temporaryName(const std::string& name) {
    static unsigned long long state = 0;
    // Zero marks the unseeded state; the shifts below never turn a non-zero state into zero.
    if (state == 0) {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        state = static_cast<unsigned long long>(ts.tv_nsec) ^
                (static_cast<unsigned long long>(::getpid()) << 32) ^ 0x9E3779B97F4A7C15ull;
    }
    std::string out = "." + name + std::string(kTemporaryMark);
    for (int i = 0; i < 6; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out += kAlphabet[static_cast<std::size_t>(state % kAlphabet.size())];
    }
    return out;
}

bool isTemporaryOf(const std::string& candidate, const std::string& name) {
    const std::string prefix = "." + name + std::string(kTemporaryMark);
    // For "a.po" the prefix ".a.po.quilmor-" has 14 characters, so only a candidate of exactly 20
    // goes on.
    if (candidate.size() != prefix.size() + 6 || candidate.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(candidate.begin() + static_cast<long>(prefix.size()), candidate.end(),
                       [](char c) { return kAlphabet.find(c) != std::string_view::npos; });
}

void removeStaleTemporaries(const FilePlace& at) {
    constexpr long long kStaleSeconds = 60;
    std::vector<std::string> names;
    if (fileSystem.listDirectory(at.dirFd, names) != 0) return;
    const long long now = static_cast<long long>(::time(nullptr));
    for (const std::string& name : names) {
        if (!isTemporaryOf(name, at.name)) continue;
        FileStat st{};
        // Links are not followed, so a symbolic link fails S_ISREG. An age of 60 seconds stays, 61
        // goes; a time in the future gives a negative age and stays.
        if (fileSystem.fstatat(at.dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_nlink == 1 && ownedByUs(st) &&
            now - static_cast<long long>(st.st_mtim.tv_sec) > kStaleSeconds)
            fileSystem.unlinkat(at.dirFd, name.c_str(), 0);
    }
}
