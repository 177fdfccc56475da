// The holder of an flock, as Linux shows it in /proc.
#include "os/file_holders.h"

#include "base/text.h"
#include "os/file_io.h"
#include "os/file_system.h"

#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <string_view>
#include <sys/sysmacros.h>
#include <vector>

namespace {

// A file of /proc, or nothing where it cannot be read.
std::string readSmallFile(const std::string& path) {
    std::string text, why;
    if (!readSmallTextFile(path, 1u << 20, text, why)) text.clear();
    return text;
}

// The lines of a text, one at a time, until each says it is done.
template <class Each> void forEachLine(const std::string& text, Each each) {
    for (const std::string_view line : linesOf(text))
        if (each(line)) return;
}

// The user of a process, from /proc/PID/status.
std::string userOf(const std::string& pid) {
    std::string user;
    forEachLine(readSmallFile("/proc/" + pid + "/status"), [&](std::string_view s) {
        unsigned uid = 0;
        if (!s.starts_with("Uid:") || std::sscanf(std::string(s).c_str(), "Uid: %u", &uid) != 1)
            return false;
        passwd pw{}, *found = nullptr;
        char buf[1024];
        if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr)
            user = found->pw_name;
        else
            user = "uid " + std::to_string(uid);
        return true;
    });
    return user;
}

// Whether process pid holds the flock on the file (device:inode as in
// /proc/locks) now: one of its descriptors shows the lock. A lock outlives
// the process that took it in a child it forked, and a pid is reused.
bool holdsNow(const std::string& pid, const std::string& id) {
    const std::string dir = "/proc/" + pid + "/fdinfo";
    const int dirFd =
        fileSystem.openat(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0) return false;
    std::vector<std::string> fds;
    const bool listed = fileSystem.listDirectory(dirFd, fds) == 0;
    closeQuietly(dirFd);
    bool found = false;
    for (std::size_t i = 0; listed && !found && i < fds.size(); ++i) {
        if (fds[i].empty() || fds[i][0] == '.') continue;
        forEachLine(readSmallFile(dir + "/" + fds[i]), [&](std::string_view line) {
            // "lock:\t1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF"
            char kind[16], where[64];
            if (!line.starts_with("lock:") ||
                std::sscanf(std::string(line).c_str(), "lock: %*s %15s %*s %*s %*s %63s", kind,
                            where) != 2)
                return false;
            found = std::string_view(kind) == "FLOCK" && std::string_view(where) == id;
            return found;
        });
    }
    return found;
}

} // namespace

// The process that holds an flock on the file and its user, where the
// system shows it; empty where it does not.
std::string holderOf(const FilePlace&, int fd) {
    FileStat st{};
    if (fileSystem.fstat(fd, &st) != 0) return {};
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::string holder;
    forEachLine(readSmallFile("/proc/locks"), [&](std::string_view line) {
        // "1: FLOCK  ADVISORY  WRITE 4242 fd:01:1234 0 EOF"; waiters have "->".
        char kind[16], mode[16], access[16], where[64];
        unsigned long pid = 0;
        if (std::sscanf(std::string(line).c_str(), "%*s %15s %15s %15s %lu %63s", kind, mode,
                        access, &pid, where) != 5 ||
            std::string_view(kind) != "FLOCK" || std::string_view(where) != id)
            return false;
        const std::string p = std::to_string(pid);
        if (!holdsNow(p, id)) return true; // the one who took it: not who holds it
        const std::string user = userOf(p);
        holder = "process " + p + (user.empty() ? "" : " (user " + user + ")");
        return true;
    });
    return holder;
}

// Linux has no mandatory sharing: no program keeps another from a file.
std::string programsUsing(const FilePlace&) {
    return {};
}
