// What a POSIX file has beside its contents, given to the file that
// replaces it, for the file-system table: through the table's own calls,
// so that a test can fail each of them.
#pragma once

#include "os/file_system.h"

// Gives the file on fd exactly the extended attributes of the file on oldFd
// (user's, trusted ones, security labels and the access ACL): it loses what
// it inherited (a directory's default ACL) and the old file never had.
// False when one cannot be read, set or removed.
bool copyAttributes(int oldFd, int fd);

// The owner and group, the attributes, then the mode.
Carried carryMetadata(int oldFd, const FileStat& old, int newFd, const FileStat& now);
