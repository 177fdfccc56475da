// Names in an open directory, which file they stand for, where a link
// leads, and what a write of new contents came to.
#pragma once

#include "os/file_system.h"
#include "os/link_rule.h"

#include <string>
#include <sys/stat.h>
#include <utility>

// A name in an open directory. The directory is held open as a place only
// (the table's openDirectory): it need not be readable. The place owns the descriptor and
// closes it when it goes.
struct FilePlace {
    int dirFd = -1;
    std::string name;

    FilePlace() = default;
    FilePlace(const FilePlace&) = delete;
    FilePlace& operator=(const FilePlace&) = delete;
    FilePlace(FilePlace&& other) noexcept;
    FilePlace& operator=(FilePlace&& other) noexcept;
    ~FilePlace();
};

// Which file a name stood for: device and inode (with Windows' 128-bit
// ids, their high half too), or none (nothing there).
struct FileIdentity {
    unsigned long long device = 0, inode = 0, inodeHigh = 0;
    bool exists() const { return inode != 0 || device != 0 || inodeHigh != 0; }
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const FileStat& st);

// The file that holds new contents once they are written, and its links.
struct WrittenFile {
    FileIdentity identity;
    unsigned long long links = 0;
};

// The directory part of path, opened one component at a time (never by
// the kernel's walk), every symbolic link on the way followed only by the
// link rule for what is to be done with the object the path leads to; the
// last part as the name, not followed. -1 with errno when that cannot be;
// why is then set for a refused link (naming it and its maker), else empty.
int openPlace(const std::string& path, FilePlace& place, Intent intent = Intent::Read,
              std::string* why = nullptr);
void closePlace(FilePlace& place);

// Where the name at place leads: a symbolic link followed as above, a
// chain of them step by step; the place itself when the name is no link
// (or nothing). -1 with errno and why.
int followLink(const FilePlace& place, FilePlace& target, Intent intent = Intent::Read,
               std::string* why = nullptr);

// The file at path opened with flags, every link on the way and at its end
// followed as above. -1 with errno, and why for a refused link.
int openFileAt(const std::string& path, int flags, Intent intent = Intent::Read,
               std::string* why = nullptr);

// What the symbolic link at place says; false with errno.
bool readLinkText(const FilePlace& place, std::string& text);

// What a write of a file's new contents came to. Every caller reports just
// this: a write that landed is never told as failed, nor the reverse.
enum class WriteOutcome {
    Saved,     // the new contents are on disk
    Unflushed, // the new contents are in the file, but not all of it is known
               // to be on disk (or the file could not be cut): why says what
    NotSaved,  // the file is as it was; why says why
    Moved,     // the name no longer stands for the file expected: nothing written
};

// The directory's entries reach the disk (after a rename, a create, an
// unlink). False with why when they may not have: a directory that may be
// written but not read cannot be opened to flush it.
// opened says whether it could be opened for that.
bool flushDirectory(const FilePlace& place, std::string& why, bool* opened = nullptr);

// The name to use in the directory: the exact one when anything stands
// under it, else the first, in byte order, of those equal to it ignoring
// case (files copied from DOS disks are often in lower case).
std::string findFileName(int dirFd, const std::string& exact);
