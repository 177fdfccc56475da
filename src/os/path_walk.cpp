// Paths walked one component at a time, by us and never by the kernel, so
// that every symbolic link on the way, in every directory and at every step
// of a chain, is looked at and followed only by the link rule.
#include "os/file_holders.h"
#include "os/file_io.h"
#include "os/file_place.h"
#include "os/file_system.h"
#include "os/link_rule.h"
#include "os/owners.h"
#include "os/path_names.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string_view>
#include <vector>

namespace {

// As Linux does: a walk that meets more links than this is a loop.
constexpr int kMostLinks = 40;

std::size_t rootLength(std::string_view path) {
    return pathRootLength(path);
}

void splitInto(std::string_view path, std::deque<std::string>& out, bool front) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = at;
        while (slash < path.size() && !isPathSeparator(path[slash]))
            ++slash;
        if (slash == path.size()) slash = std::string_view::npos;
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    if (front)
        out.insert(out.begin(), parts.begin(), parts.end());
    else
        out.insert(out.end(), parts.begin(), parts.end());
}

// A symbolic link the walk followed, to be judged once the walk ends.
struct LinkOnTheWay {
    std::string name;
    FileStat link{};
    std::size_t from = 0; // the index of its directory among those walked
};

// Where a walk has come: the directory it holds, the facts of every
// directory it passed, the links it followed, and why it stopped.
struct WalkSoFar {
    FilePlace at; // the directory reached, and the last name
    std::vector<ObjectFacts> dirs;
    std::vector<LinkOnTheWay> links;
    std::string why;
};

// The facts of the directory held open at fd, its ACL read where the
// directory can be opened for it.
ObjectFacts directoryFacts(int fd) {
    FileStat st{};
    if (fileSystem.fstat(fd, &st) != 0) return {};
    const int readable = fileSystem.openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    ObjectFacts facts = objectFactsOf(st, readable);
    closeQuietly(readable);
    return facts;
}

// The walk goes on in the directory open at fd (which it then holds).
bool stepInto(WalkSoFar& w, int fd) {
    if (fd < 0) return false;
    closePlace(w.at);
    w.at.dirFd = fd;
    w.dirs.push_back(directoryFacts(fd));
    return true;
}

// The root directory, reached from the current one by "..": named as "/"
// it would be taken by an emulator that lays a system root of its own over
// absolute names (qemu-user's) for that root, whose directories are not
// the machine's.
int openRoot(std::string_view root) {
    if (root != "/") return fileSystem.openDirectory(AT_FDCWD, std::string(root).c_str(), true);
    const auto byName = [] { return fileSystem.openDirectory(AT_FDCWD, "/", true); };
    int fd = fileSystem.openDirectory(AT_FDCWD, ".", true);
    for (int depth = 0; fd >= 0 && depth < 4096; ++depth) {
        const int up = fileSystem.openDirectory(fd, "..", true);
        FileStat here{}, above{};
        if (up < 0 || fileSystem.fstat(fd, &here) != 0 || fileSystem.fstat(up, &above) != 0) {
            closeQuietly(up);
            closeQuietly(fd);
            return byName(); // a current directory removed, or closed to us
        }
        if (identityOf(here) == identityOf(above)) { // ".." of the root is the root
            closeQuietly(up);
            return fd;
        }
        closeQuietly(fd);
        fd = up;
    }
    closeQuietly(fd);
    errno = ELOOP;
    return -1;
}

// The link at part, read and checked to be the link looked at, recorded as
// met, its text put before the parts still to walk; false with errno.
bool readLinkInto(WalkSoFar& w, const std::string& part, const FileStat& st,
                  std::deque<std::string>& pending) {
    char buf[PATH_MAX];
    const ssize_t n = fileSystem.readlinkat(w.at.dirFd, part.c_str(), buf, sizeof buf);
    if (n < 0) return false;
    // The link read must be the link looked at: its owner decides.
    FileStat again{};
    if (fileSystem.fstatat(w.at.dirFd, part.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
        identityOf(again) != identityOf(st)) {
        errno = ESTALE;
        return false;
    }
    w.links.push_back({part, st, w.dirs.size() - 1});
    const std::string_view text(buf, static_cast<std::size_t>(n));
    if (text.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::size_t root = rootLength(text);
    if (root > 0 && !stepInto(w, openRoot(text.substr(0, root)))) return false;
    splitInto(text.substr(root), pending, true);
    if (pending.empty()) { // a link to "/" names a directory
        errno = EISDIR;
        return false;
    }
    return true;
}

// Walks the components from the directory w holds; the last one becomes
// the name, followed first when it is a link and followFinal says so.
bool walk(WalkSoFar& w, std::deque<std::string> pending, bool followFinal) {
    int hops = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        const bool last = pending.empty();
        if (part == "..") { // never a link
            if (last && !followFinal) {
                errno = EISDIR;
                return false;
            }
            if (!stepInto(w, fileSystem.openDirectory(w.at.dirFd, "..", true))) return false;
            if (last) {
                errno = EISDIR;
                return false;
            }
            continue;
        }
        if (last && !followFinal) {
            w.at.name = part;
            return true;
        }
        FileStat st{};
        if (fileSystem.fstatat(w.at.dirFd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                w.at.name = part;
                return true;
            }
            return false;
        }
        // A descriptor we were given (/dev/stdin, /dev/fd/N): its link is
        // the kernel's own, which the kernel alone may follow.
        if (isLink(st) && fileSystem.ownDescriptorAt(w.at.dirFd, part.c_str()) >= 0) {
            if (!last) {
                errno = ENOTDIR;
                return false;
            }
            w.at.name = part;
            return true;
        }
        if (isLink(st)) {
            if (++hops > kMostLinks) {
                errno = ELOOP;
                return false;
            }
            if (!readLinkInto(w, part, st, pending)) return false;
            continue;
        }
        if (last) {
            w.at.name = part;
            return true;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        if (!stepInto(w, fileSystem.openDirectory(w.at.dirFd, part.c_str(), false))) return false;
    }
    errno = EISDIR;
    return false;
}

bool othersMayWrite(const ObjectFacts& dir) {
    return (dir.mode & 022) != 0 || dir.uid != ourId() || !dir.acl.empty();
}

// The object at a name, for the rule: nothing where there is nothing or a
// link. Only a file or a directory is opened for its ACL: a device or a
// FIFO may act on an open.
ObjectFacts objectAt(int dirFd, const std::string& name) {
    ObjectFacts facts;
    FileStat st{};
    if (fileSystem.fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || isLink(st)) {
        facts.exists = false;
        return facts;
    }
    int fd = -1;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        fd = fileSystem.openat(dirFd, name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    facts = objectFactsOf(st, fd);
    closeQuietly(fd);
    return facts;
}

// What a final name that is itself a link leads to, and the directories
// its chain walks on the way: the object the links before it reach.
ObjectFacts finalObjectOf(const WalkSoFar& w, std::vector<ObjectFacts>& beyond) {
    FileStat st{};
    if (fileSystem.fstatat(w.at.dirFd, w.at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !isLink(st))
        return objectAt(w.at.dirFd, w.at.name);
    WalkSoFar chain;
    if (!stepInto(chain, fileSystem.openDirectory(w.at.dirFd, ".", true)) ||
        !walk(chain, {w.at.name}, true)) {
        ObjectFacts none; // the chain leads nowhere: its own walk says why
        none.exists = false;
        return none;
    }
    beyond.assign(chain.dirs.begin() + 1, chain.dirs.end());
    ObjectFacts facts = objectAt(chain.at.dirFd, chain.at.name);
    closePlace(chain.at);
    return facts;
}

// Every link met, judged against the object the whole path reaches: where
// the final name is a link too, against what its chain leads to.
bool linksAllowed(WalkSoFar& w, Intent intent) {
    if (w.links.empty()) return true;
    std::vector<ObjectFacts> beyond;
    const ObjectFacts finalObject = finalObjectOf(w, beyond);
    const ObjectFacts& finalDirectory = beyond.empty() ? w.dirs.back() : beyond.back();
    for (const LinkOnTheWay& m : w.links) {
        LinkMet link{m.name, ownerIdOf(m.link), {}};
        link.walked.assign(w.dirs.begin() + static_cast<long>(m.from), w.dirs.end());
        link.walked.insert(link.walked.end(), beyond.begin(), beyond.end());
        if (linkMayBeFollowed(link, ourId(), userFactsOf(link.owner), finalObject, finalDirectory,
                              intent))
            continue;
        w.why = m.name + " is a link " + userNameOf(link.owner) + " made" +
                (othersMayWrite(w.dirs[m.from]) ? " in a directory others can write" : "") +
                "; not followed";
        errno = EACCES;
        return false;
    }
    return true;
}

// The place a walk ends at, once its links are allowed: 0 with out, or -1
// with errno (and why for a refused link).
int placeAtTheEnd(WalkSoFar& w, bool walked, Intent intent, FilePlace& out, std::string* why) {
    if (!walked || !linksAllowed(w, intent)) {
        const int err = errno;
        if (why != nullptr) *why = w.why; // set only for a refused link
        closePlace(w.at);
        errno = err;
        return -1;
    }
    if (w.at.name.empty() || w.at.name == "." || w.at.name == "..") {
        closePlace(w.at);
        errno = EISDIR;
        if (why != nullptr) why->clear();
        return -1;
    }
    if (why != nullptr) why->clear();
    out = std::move(w.at);
    return 0;
}

} // namespace

int openPlace(const std::string& path, FilePlace& place, Intent intent, std::string* why) {
    WalkSoFar w;
    const std::size_t root = rootLength(path);
    const bool opened = stepInto(w, root > 0 ? openRoot(std::string_view(path).substr(0, root))
                                             : fileSystem.openDirectory(AT_FDCWD, ".", true));
    std::deque<std::string> parts;
    splitInto(std::string_view(path).substr(root), parts, false);
    // "dir/" names no file in dir.
    if (!path.empty() && isPathSeparator(path.back())) parts.push_back(".");
    if (parts.empty()) parts.push_back(".");
    return placeAtTheEnd(w, opened && walk(w, std::move(parts), false), intent, place, why);
}

int followLink(const FilePlace& place, FilePlace& target, Intent intent, std::string* why) {
    WalkSoFar w;
    const bool opened = stepInto(w, fileSystem.openDirectory(place.dirFd, ".", true));
    return placeAtTheEnd(w, opened && walk(w, {place.name}, true), intent, target, why);
}

int openFileAt(const std::string& path, int flags, Intent intent, std::string* why) {
    FilePlace place, real;
    if (openPlace(path, place, intent, why) != 0 || followLink(place, real, intent, why) != 0)
        return -1;
    // A descriptor we were given is opened anew by the kernel, on the
    // object itself (a pipe, a deleted file), as no path could name it.
    const bool given = fileSystem.ownDescriptorAt(real.dirFd, real.name.c_str()) >= 0;
    const int fd = fileSystem.openat(real.dirFd, real.name.c_str(),
                                     given ? flags & ~O_NOFOLLOW : flags | O_NOFOLLOW, 0);
    if (fd < 0 && errno == EBUSY && why != nullptr) {
        const int err = errno;
        *why = whyNotOpenedAt(real, err); // names the program that holds it
        errno = err;
    }
    return fd;
}
