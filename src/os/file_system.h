// Every call this program makes on files and directories goes through this
// one table: the real calls by default, a test's own that fails the Nth
// call or stops there as a crash would. Nothing else in src/ calls them.
//
// Names are taken relative to an open directory (the *at calls), so that
// every step of a save names the same file.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "os/file_stat.h"
#include "os/user_facts.h"
#ifdef _WIN32
#include "os/windows/posix_names.h" // the flags the table speaks
#endif

#ifdef _WIN32
struct SecurityCalls;       // os/windows/file_attributes.h
struct RestartManagerCalls; // os/windows/restart_manager.h
#endif

// How much of a file's metadata its replacement took.
enum class Carried { All, NotAll, Failed };

struct FileSystem {
    int (*openat)(int dirFd, const char* name, int flags, mode_t mode);
    // A directory held open as a place to name files in, not to read: it
    // need not be readable. name "." is dirFd itself, ".." its parent; an
    // absolute path or, with AT_FDCWD, one from the current directory.
    // followLinks false: a link at name is not followed (ENOTDIR). The
    // descriptor, or -1 with errno.
    int (*openDirectory)(int dirFd, const char* name, bool followLinks);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buf, std::size_t size);
    ssize_t (*write)(int fd, const void* buf, std::size_t size);
    ssize_t (*pwrite)(int fd, const void* buf, std::size_t size, off_t offset);
    int (*fsync)(int fd);
    int (*ftruncate)(int fd, off_t length);
    int (*fstat)(int fd, FileStat* st);
    int (*fstatat)(int dirFd, const char* name, FileStat* st, int flags);
    int (*faccessat)(int dirFd, const char* name, int mode, int flags);
    int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
    int (*unlinkat)(int dirFd, const char* name, int flags);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t uid, gid_t gid);
#ifndef _WIN32 // Windows keeps no extended attributes
    ssize_t (*flistxattr)(int fd, char* list, std::size_t size);
    ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
    int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
    int (*fremovexattr)(int fd, const char* name);
#endif
    int (*flock)(int fd, int operation);
    // The names in an open directory (the descriptor stays open and ours):
    // 0, or -1 with errno.
    int (*listDirectory)(int dirFd, std::vector<std::string>& names);
    ssize_t (*readlinkat)(int dirFd, const char* name, char* buf, std::size_t size);
    // An anonymous file in memory, for handing text to a library that
    // reads only paths.
    int (*memfdCreate)(const char* name, unsigned flags);
    // Writes to fd wait again (a pipe or device opened not to wait for a
    // reader).
    int (*clearNonBlocking)(int fd);
    // A rename that never replaces: EEXIST where the name is taken, so
    // that two programs creating one file never overwrite each other.
    // ENOTSUP where the file system cannot do it.
    int (*renameNoReplace)(int fromDir, const char* from, int toDir, const char* to);
    int (*mkdirat)(int dirFd, const char* name, mode_t mode);
    // Gives the file on newFd (now: its status) what the old file (oldFd,
    // old) has beside its contents that a replace must keep: on POSIX its
    // owner and group, extended attributes (the access ACL among them) and
    // mode; on Windows its DACL, alternate streams and read-only attribute.
    // NotAll where the new file cannot take it all (the old file is then
    // written in place); Failed with errno.
    Carried (*carryMetadata)(int oldFd, const FileStat& old, int newFd, const FileStat& now);
    // The descriptor a name stands for where dirFd is this process's own
    // descriptor directory (procfs' fd/ of this process, behind /dev/stdin
    // and /dev/fd/N): the number, or -1 where it is no such name.
    int (*ownDescriptorAt)(int dirFd, const char* name);
    // What the system says of users, for the rules that trust a file by
    // its maker: a user's groups (none known: just the user); a file's
    // owner, mode and access ACL (fd open on it, or -1 for the mode alone);
    // a user's name for messages ("mallory", else "user 1001").
    UserFacts (*userFactsOf)(unsigned uid);
    ObjectFacts (*objectFactsOf)(const FileStat& st, int fd);
    std::string (*userNameOf)(unsigned uid);
    // Who owns a file, for the same rules (os/owners.h).
    bool (*ownedByUs)(const FileStat& st);
    bool (*sameOwner)(const FileStat& a, const FileStat& b, bool andGroup);
    int (*giveOwnerOf)(int fd, const FileStat& of);
    bool (*sharedDirectory)(const FileStat& dir);
    int (*shareWithWritersOf)(int fd, const FileStat& of);
    bool (*othersMayWrite)(const FileStat& st);
    unsigned (*ownerIdOf)(const FileStat& st);
    unsigned (*groupIdOf)(const FileStat& st);
    unsigned (*ourId)();
    // A second name for a file, never through a link: EEXIST where the
    // name is taken, even on network file systems that keep no lock
    // between their clients; ENOTSUP where the file system has no links.
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to);
#ifdef _WIN32
    // The system's own calls behind two operations, which a test models
    // where wine keeps nothing: those that read and set a handle's DACL
    // (for carryMetadata), and the Restart Manager's, which name the
    // programs that have a file open (null where they cannot be loaded).
    const SecurityCalls& (*securityCalls)();
    const RestartManagerCalls* (*restartManager)();
#endif
};

extern FileSystem fileSystem;

// Why a file could not be opened or looked at, in a message's words: the
// system's reason, and on Windows kUsedByAnother for a file another program
// holds without sharing.
std::string whyNotOpened(int error);
constexpr const char* kUsedByAnother = "used by another program";

// The real calls, for a test's table to pass on to.
const FileSystem& realFileSystem();
