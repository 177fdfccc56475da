// The handles and paths behind the Windows file table's descriptors, for
// the parts of the table in files of their own and the few calls that take
// paths only (the Restart Manager, a file's alternate streams).
#pragma once

#include <string>
#include <windows.h>

// The path a name relative to dirFd stands for; false (errno set) for a
// descriptor that is no directory of the table's.
bool windowsPathOf(int dirFd, const char* name, std::wstring& path);

// The handle of an open file of the table and the path it was opened by;
// false (errno EBADF) for a descriptor that is none, EISDIR for a directory.
bool windowsFileOf(int fd, HANDLE& handle, std::wstring& path);

// The POSIX reason for a Win32 error, as the table reports it.
int errnoOf(DWORD error);
