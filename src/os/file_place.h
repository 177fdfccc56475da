// Names in an open directory, which file they stand for, where a link
// leads, and what a write of new contents came to.
#pragma once

#include "os/file_system.h"

#include <string>
#include <sys/stat.h>
#include <utility>

// A name in an open directory. The directory is held open by path only
// (O_PATH): it need not be readable. The place owns the descriptor and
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

// Which file a name stood for: device and inode, or none (nothing there).
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    bool exists() const { return inode != 0 || device != 0; }
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const FileStat& st);

// The file that holds new contents once they are written, and its links.
struct Landed {
    FileIdentity identity;
    unsigned long long links = 0;
};

// The directory part of path, opened, and the last part as the name; -1
// with errno when the directory cannot be opened.
int openPlace(const std::string& path, FilePlace& place);
void closePlace(FilePlace& place);

// Where a final symbolic link leads, as the kernel follows it for us (its
// rules on links in shared directories included): the place of the file it
// names. The place itself when the name is no link. -1 with errno when the
// link cannot be followed.
int followLink(const FilePlace& place, FilePlace& target);

// What the symbolic link at place says; false with errno.
bool readLinkText(const FilePlace& place, std::string& text);

// The place a symbolic link in the directory of link names by its text:
// the directory part opened (from the link's directory where the text is
// relative), the last part as the name. -1 with errno.
int placeOfLinkText(const FilePlace& link, const std::string& text, FilePlace& target);

// Whether a link in a shared (sticky, world-writable) directory belongs to
// another user, as the kernel's protected_symlinks would refuse to follow
// it, switched on or not.
bool plantedInSharedDirectory(const FilePlace& place, const FileStat& link);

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
