// Replacing a file's contents so that at every moment the file is either
// wholly old or wholly new: a full disk, a failed write or a crash in the
// middle never leaves it short or empty. Every step names the file relative
// to one open directory, and a link under the name is never written through.
#pragma once

#include "os/file_place.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/stat.h>

// Makes data the whole content of the file at place, creating it (mode 0666
// less what the umask or the directory's default ACL takes) when it does not
// exist. A replaced file keeps its mode, owner, ACL and extended attributes;
// where they cannot be given to a new file, or a rename would split a hard
// link or cannot replace a mount point, the file is written in place, with
// a journal. With expected, the name must still stand for that file (or for
// none); a link under the name is Moved. An unfinished write in place found
// beside the file is undone first. note: what the caller should tell even
// of a write that succeeded (a journal's name held by a file not ours).
WriteOutcome replaceFileContents(const FilePlace& place, std::span<const std::uint8_t> data,
                                 const FileIdentity* expected, std::string& why,
                                 WrittenFile* landed = nullptr, std::string* note = nullptr);

// Why the file at place (st) cannot be written, or nothing. A file with no
// write permission bit is read-only for every user, root included, as the
// read-only attribute was on the system the format comes from.
std::string whyNotWritable(const FilePlace& place, const FileStat& st);
