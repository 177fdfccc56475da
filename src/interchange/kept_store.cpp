#include "interchange/kept_store.h"

#include "interchange/kept_names.h"
#include "interchange/po_reader.h"
#include "interchange/po_writer.h"
#include "os/file_io.h"
#include "os/file_place.h"
#include "os/file_system.h"
#include "os/link_rule.h"
#include "os/owners.h"
#include "os/path_names.h"
#include "os/replace_file.h"
#include "os/state_home.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>

namespace {

std::string directoryOf(std::string_view path) {
    const std::size_t slash = lastPathSeparator(path);
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string baseNameOf(std::string_view path) {
    return std::string(lastPathPart(path));
}

// The state directory's name for a language file: its directory's inode
// keeps two boards' PALVEK5.LNG apart. Not the device: each client of a
// network share numbers it its own way, while the inode is the server's,
// so that nodes sharing a home find one name.
std::string stateNameOf(std::string_view languageFileName) {
    FilePlace place;
    FileStat dir{};
    std::string id = "0";
    if (openPlace(std::string(languageFileName), place) == 0 &&
        fileSystem.fstat(place.dirFd, &dir) == 0) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(dir.st_ino));
        id = buf;
    }
    return baseNameOf(languageFileName) + "." + id;
}

// The state directory when it is this user's own: a directory, not a
// link, owned by us and writable by nobody else; else empty with why.
std::string ownStateDirectory(std::string& why) {
    const std::string dir = keptEditsStateDirectory();
    if (dir.empty()) {
        why = "no state directory (neither XDG_STATE_HOME nor HOME is set)";
        return {};
    }
    FileStat st{};
    if (fileSystem.fstatat(AT_FDCWD, dir.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        why = dir + ": " + std::strerror(errno);
        return {};
    }
    if (isLink(st))
        why = dir + ": is a symbolic link; not used for kept edits";
    else if (!S_ISDIR(st.st_mode))
        why = dir + ": is not a directory; not used for kept edits";
    else if (!ownedByUs(st))
        why = dir + ": belongs to " + userNameOf(ownerIdOf(st)) + "; not used for kept edits";
    else if (othersMayWrite(st))
        why = dir + ": others may write in it; not used for kept edits";
    else
        return dir;
    return {};
}

std::string statePathOf(std::string_view languageFileName, std::string_view caller,
                        bool former = false) {
    const std::string dir = keptEditsStateDirectory();
    if (dir.empty()) return {};
    const std::string name = stateNameOf(languageFileName);
    return joinPath(dir, former ? formerKeptEditsName(name, caller) : keptEditsName(name, caller));
}

// The state directory and its parents, made for this user alone; false with
// why where it is not, or is not the user's own.
bool makeStateDirectory(std::string& why) {
    const std::string dir = keptEditsStateDirectory();
    if (dir.empty()) {
        why = "no state directory (neither XDG_STATE_HOME nor HOME is set)";
        return false;
    }
    // Each directory on the way, from the first below the root.
    for (std::size_t at = pathRootLength(dir) + 1;; ++at) {
        while (at < dir.size() && !isPathSeparator(dir[at]))
            ++at;
        if (at >= dir.size()) at = std::string::npos;
        const std::string part = dir.substr(0, at);
        if (fileSystem.mkdirat(AT_FDCWD, part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = part + ": " + std::strerror(errno);
            return false;
        }
        if (at == std::string::npos) return !ownStateDirectory(why).empty();
    }
}

std::string notTheirs(const std::string& path, const KeptSet& found, std::string_view caller) {
    return path + ": kept edits of " + found.caller + ", not of " + std::string(caller);
}

enum class KeptWrite { Written, Unflushed, NotOurs, Failed };

// The set as the whole content of the file at path: made where nothing is,
// replaced crash-safely where our own kept file is, never anything else.
KeptWrite writeKeptFile(const std::string& path, const KeptSet& set, std::string& why) {
    KeptSet before;
    switch (readKeptFile(path, before, why)) {
    case KeptRead::NotOurs: return KeptWrite::NotOurs;
    case KeptRead::Missing: break;
    case KeptRead::Ours:
        // Another caller's set is never written over: the name is taken.
        if (before.caller != set.caller) {
            why = notTheirs(path, before, set.caller).substr(path.size() + 2);
            return KeptWrite::NotOurs;
        }
        break;
    }
    FilePlace place;
    if (openPlace(path, place, Intent::Write, &why) != 0) {
        if (why.empty()) why = std::strerror(errno);
        return KeptWrite::Failed;
    }
    FileStat st{};
    const bool exists =
        fileSystem.fstatat(place.dirFd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const FileIdentity expected = exists ? identityOf(st) : FileIdentity{};
    switch (replaceFileContents(place, bytesOf(keptPoText(set)), &expected, why)) {
    case WriteOutcome::Saved: return KeptWrite::Written;
    case WriteOutcome::Unflushed: return KeptWrite::Unflushed;
    case WriteOutcome::Moved: why = "changed while it was written"; return KeptWrite::NotOurs;
    case WriteOutcome::NotSaved: return KeptWrite::Failed;
    }
    return KeptWrite::Failed;
}

bool removeKeptFile(const std::string& path, std::string& why) {
    FilePlace place;
    if (openPlace(path, place, Intent::Write, &why) != 0 ||
        fileSystem.unlinkat(place.dirFd, place.name.c_str(), 0) != 0) {
        if (errno == ENOENT) return true;
        if (why.empty()) why = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

KeptRead readKeptFile(const std::string& path, KeptSet& set, std::string& why) {
    why.clear();
    FilePlace place;
    if (openPlace(path, place, Intent::Read, &why) != 0) {
        if (errno == ENOENT) return KeptRead::Missing;
        if (why.empty()) why = std::strerror(errno);
        return KeptRead::NotOurs;
    }
    // Never through a link, never a FIFO's wait: the name itself, or nothing.
    const int fd = fileSystem.openat(place.dirFd, place.name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == ENOENT) return KeptRead::Missing;
        why = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
        return KeptRead::NotOurs;
    }
    FileStat st{};
    std::string text;
    bool ok = fileSystem.fstat(fd, &st) == 0;
    if (!ok) {
        why = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        ok = false;
    } else if (!ownedByUs(st)) {
        why = "belongs to " + userNameOf(ownerIdOf(st));
        ok = false;
    } else if (!readAll(fd, text, kMaxPoText)) {
        why = std::strerror(errno);
        ok = false;
    }
    closeQuietly(fd);
    if (!ok) return KeptRead::NotOurs;
    std::string notWhole;
    const auto found = keptSetOf(readPo(text), &notWhole);
    if (!found) {
        why = notWhole.empty() ? "is not a file of kept edits"
                               : "is not a whole file of kept edits: " + notWhole;
        return KeptRead::NotOurs;
    }
    set = *found;
    return KeptRead::Ours;
}

namespace {

// The caller's set under the name earlier versions gave it, moved to the
// name of now (where that fails, offered where it is).
std::optional<std::pair<KeptSet, std::string>>
formerSet(const std::string& former, const std::string& now, std::string_view caller) {
    KeptSet set;
    std::string why;
    // Those versions wrote the caller's control bytes as '?'.
    std::string recorded(caller);
    for (char& c : recorded)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (former.empty() || readKeptFile(former, set, why) != KeptRead::Ours ||
        set.caller != recorded)
        return std::nullopt;
    set.caller = std::string(caller);
    const KeptWrite w = writeKeptFile(now, set, why);
    if (w != KeptWrite::Written && w != KeptWrite::Unflushed) return std::pair{set, former};
    // Where the former file cannot go, the lookup finds the new one first.
    [[maybe_unused]] const bool removed = removeKeptFile(former, why);
    return std::pair{set, now};
}

} // namespace

KeptLookup lookUpKeptEdits(std::string_view languageFileName, std::string_view caller) {
    KeptLookup out;
    const std::string beside = keptEditsName(languageFileName, caller);
    KeptSet set;
    std::string why;
    switch (readKeptFile(beside, set, why)) {
    case KeptRead::Ours:
        if (set.caller == caller) {
            out.set = set;
            out.path = beside;
            return out;
        }
        out.besideTaken = notTheirs(beside, set, caller);
        break;
    case KeptRead::NotOurs: out.besideTaken = beside + ": " + why; break;
    case KeptRead::Missing:
        if (auto moved = formerSet(formerKeptEditsName(languageFileName, caller), beside, caller)) {
            out.set = moved->first;
            out.path = moved->second;
            return out;
        }
        break;
    }
    const std::string state = statePathOf(languageFileName, caller);
    if (state.empty() || ownStateDirectory(why).empty()) return out;
    switch (readKeptFile(state, set, why)) {
    case KeptRead::Ours:
        if (set.caller == caller) {
            out.set = set;
            out.path = state;
        }
        break;
    case KeptRead::NotOurs: break;
    case KeptRead::Missing:
        if (auto moved = formerSet(statePathOf(languageFileName, caller, true), state, caller)) {
            out.set = moved->first;
            out.path = moved->second;
        }
        break;
    }
    return out;
}

KeptEdits keepEdits(std::string_view languageFileName, std::string_view caller,
                    const EntryTexts& loaded, const EntryTexts& current) {
    KeptEdits kept;
    const KeptLookup earlier = lookUpKeptEdits(languageFileName, caller);
    KeptSet set = earlier.set.value_or(KeptSet{});
    set.caller = std::string(caller);
    set.languageFile = baseNameOf(languageFileName);
    bool added = false;
    for (int e = 1; e <= kEntryCount; ++e) {
        // An entry emptied in an edit not finished would be left as it was.
        if (current[e].view() == loaded[e].view() || current[e].length == 0) continue;
        added = true;
        const auto at = std::find_if(set.entries.begin(), set.entries.end(),
                                     [&](const KeptEntry& k) { return k.entry == e; });
        if (at != set.entries.end())
            at->text = current[e]; // the newest text, the first base
        else
            set.entries.push_back({e, loaded[e], current[e]});
    }
    if (!added) {
        if (earlier.set) {
            kept.entries = static_cast<int>(set.entries.size());
            kept.path = earlier.path;
        }
        return kept;
    }
    std::sort(set.entries.begin(), set.entries.end(),
              [](const KeptEntry& a, const KeptEntry& b) { return a.entry < b.entry; });
    if (set.since.empty()) set.since = formatPoDate(std::time(nullptr));
    kept.entries = static_cast<int>(set.entries.size());
    kept.besideTaken = earlier.besideTaken;
    // Where they were, else beside the file, else the user's own directory.
    const std::string beside = keptEditsName(languageFileName, caller);
    const std::string state = statePathOf(languageFileName, caller);
    std::vector<std::string> paths;
    for (const std::string& p : {earlier.path, beside, state})
        if (!p.empty() && std::find(paths.begin(), paths.end(), p) == paths.end())
            paths.push_back(p);
    std::string failures;
    for (const std::string& path : paths) {
        std::string why;
        const bool inState = path != beside;
        if (inState && !makeStateDirectory(why)) {
            failures += (failures.empty() ? "" : "; ") + why;
            continue;
        }
        const KeptWrite w = writeKeptFile(path, set, why);
        if (w == KeptWrite::Written || w == KeptWrite::Unflushed) {
            kept.place = inState ? KeptPlace::StateDirectory : KeptPlace::Beside;
            kept.path = path;
            if (w == KeptWrite::Unflushed) kept.notFlushed = path + ": " + why;
            return kept;
        }
        failures += (failures.empty() ? "" : "; ") + path + ": " + why;
        if (!inState && kept.besideTaken.empty()) kept.besideTaken = path + ": " + why;
    }
    // No file takes them: the board's log is the last place left, and the
    // session writes them there, framed as its other lines are.
    kept.place = KeptPlace::StandardError;
    kept.whyNoFile = failures;
    kept.poText = keptPoText(set);
    return kept;
}

KeptListing listKeptEdits(std::string_view languageFileName) {
    KeptListing out;
    const std::string name = baseNameOf(languageFileName);
    const auto look = [&](const std::string& dirPath, const std::string& prefix) {
        FilePlace place;
        if (openPlace(dirPath + "x", place) != 0) return; // the directory, held open
        std::vector<std::string> names;
        if (fileSystem.listDirectory(place.dirFd, names) != 0) return;
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            if (!isKeptEditsNameOf(n, prefix)) continue;
            KeptSet set;
            std::string why;
            const std::string path = dirPath + n;
            if (readKeptFile(path, set, why) == KeptRead::Ours)
                out.sets.push_back({path, set});
            else
                out.notOurs.push_back(path + ": " + why);
        }
    };
    look(directoryOf(languageFileName), name);
    std::string why;
    if (const std::string state = ownStateDirectory(why); !state.empty())
        look(joinPath(state, ""), stateNameOf(languageFileName));
    return out;
}

bool dropKeptEntries(const std::string& path, const std::vector<int>& taken, std::string& why) {
    KeptSet set;
    switch (readKeptFile(path, set, why)) {
    case KeptRead::Missing: return true;
    case KeptRead::NotOurs: return false;
    case KeptRead::Ours: break;
    }
    std::erase_if(set.entries, [&](const KeptEntry& k) {
        return std::find(taken.begin(), taken.end(), k.entry) != taken.end();
    });
    if (set.entries.empty()) return removeKeptFile(path, why);
    const KeptWrite w = writeKeptFile(path, set, why);
    return w == KeptWrite::Written || w == KeptWrite::Unflushed;
}

std::string keptEditsStateDirectory() {
    const std::string home = userStateHome();
    return home.empty() ? home : joinPath(home, "quilmor");
}
