// The paths behind the Windows file table's descriptors, for the few calls
// that take paths only (the Restart Manager).
#pragma once

#include <string>

// The path a name relative to dirFd stands for; false (errno set) for a
// descriptor that is no directory of the table's.
bool windowsPathOf(int dirFd, const char* name, std::wstring& path);
