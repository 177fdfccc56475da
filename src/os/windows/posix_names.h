// The names the file-system table speaks, for Windows: the flags and
// constants of POSIX's calls that Windows' C library lacks.
#pragma once

#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

using uid_t = unsigned;
using gid_t = unsigned;

// Open flags the table reads itself (none of them is one of the C library's).
constexpr int O_DIRECTORY = 0x02000000; // the name must be a directory
constexpr int O_NOFOLLOW = 0x04000000;  // a symbolic link is not followed
constexpr int O_NONBLOCK = 0x08000000;  // no meaning for files here
constexpr int O_TMPFILE = 0x10000000;   // no unnamed files here: refused as a directory's
constexpr int O_CLOEXEC = 0;            // handles are not inherited anyway
constexpr int O_NOCTTY = 0;

constexpr int AT_FDCWD = -100;
constexpr int AT_SYMLINK_NOFOLLOW = 0x100;
constexpr int AT_REMOVEDIR = 0x200;
constexpr int AT_EACCESS = 0x200;

#ifndef ESTALE
#define ESTALE ENOENT // a name that moved while it was followed: gone from there
#endif

constexpr int LOCK_SH = 1, LOCK_EX = 2, LOCK_NB = 4, LOCK_UN = 8;

constexpr unsigned S_IFSOCK_ = 0xC000;
#ifndef S_ISSOCK
#define S_ISSOCK(m) (((m)&S_IFMT) == S_IFSOCK_)
#endif
#ifndef S_ISBLK
#define S_ISBLK(m) 0
#endif
