// Which reparse points lead elsewhere: symbolic links and mount points
// (junctions) only. A cloud drive's placeholder, a deduplicated or a
// compressed file is a reparse point too, and is read as the file it is.
#pragma once

#include <windows.h>

inline bool leadsElsewhere(DWORD reparseTag) {
    return reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}
