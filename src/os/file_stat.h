// What the file-system table tells of a file, the same on every system:
// each field means one thing wherever the program runs, so that no code
// outside os/ can use what only one system has.
#pragma once

#include <cstdint>
#include <ctime>

// What a name is. Link: a name that leads to another place, which a walk
// judges before it follows: a symbolic link, and on Windows also a
// junction or a volume's mount point (a reparse point that names a place;
// one that does not, such as a cloud placeholder, is its file or
// directory). Other: a device, a pipe, a socket.
enum class NameKind : unsigned char { Regular, Directory, Link, Other };

struct FileStat {
    std::uint64_t st_dev = 0; // the device, or on Windows the volume's serial number
    // The inode, or on Windows the file's id on its volume (128 bits on
    // ReFS: the high half in st_ino_high, 0 on NTFS and on POSIX).
    std::uint64_t st_ino = 0, st_ino_high = 0;
    NameKind kind = NameKind::Other;
    // Permissions, and on POSIX the type as the system gives it; on Windows
    // 0666, or 0444 read-only, a link's 0777 with no type of its own.
    unsigned st_mode = 0;
    unsigned long st_nlink = 0; // hard links
    long long st_size = 0;
    timespec st_mtim{}; // last written
    // The owner as the system numbers it (Windows: ours or another's,
    // told apart by os/owners), and whether it is this process's user.
    unsigned st_uid = 0, st_gid = 0;
    bool st_ours = false;
};

inline bool isLink(const FileStat& st) {
    return st.kind == NameKind::Link;
}
