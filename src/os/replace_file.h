// Replacing a file's contents so that at every moment the file is either
// wholly old or wholly new: a full disk, a failed write or a crash in the
// middle never leaves it short or empty. Every step names the file relative
// to one open directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

// A name in an open directory. The directory is held open by path only
// (O_PATH): it need not be readable.
struct FilePlace {
    int dirFd = -1;
    std::string name;
};

// Which file a name stood for: device and inode, or none (nothing there).
struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    bool exists() const { return inode != 0 || device != 0; }
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st);

// The directory part of path, opened, and the last part as the name; -1
// with errno when the directory cannot be opened.
int openPlace(const std::string& path, FilePlace& place);
void closePlace(FilePlace& place);

// Where a final symbolic link leads, as the kernel follows it for us (its
// rules on links in shared directories included): the place of the file it
// names. The place itself when the name is no link. -1 with errno when the
// link cannot be followed.
int followLink(const FilePlace& place, FilePlace& target);

enum class Replaced {
    Done,
    Failed, // the file is as it was; error says why
    Moved,  // the name no longer names the expected file: nothing written
};

// Makes data the whole content of the file at place, creating it (mode 0666
// less what the umask or the directory's default ACL takes) when it does not
// exist. A replaced file keeps its mode, owner, ACL and extended attributes;
// where they cannot be given to a new file, or a rename would split a hard
// link or cannot replace a mount point, the file is written in place.
// With expected, the name must still stand for that file (or for none).
// A rename whose directory cannot be opened to flush it (a directory that
// may be written but not read) is left to the system to flush; notice, where
// given, then says so.
Replaced replaceFileContents(const FilePlace& place, std::span<const std::uint8_t> data,
                             const FileIdentity* expected, std::string& error,
                             std::string* notice = nullptr);

// The temporary files of replaceFileContents are ".NAME.quilmor-XXXXXX";
// each replace removes those that a save which died left, once they are a
// minute old.
bool isTemporaryOf(const std::string& candidate, const std::string& name);
