// Names taken relative to an open directory's handle, as the system's own
// libraries do it below CreateFileW: a directory renamed or replaced during
// a save takes the save's later steps with it, never sends them to
// whatever now stands at its old path.
#pragma once

#include <string>
#include <windows.h>

// name (one or more components, no "." or "..") in the directory root,
// opened as CreateFileW opens a path with these arguments; an empty name
// opens root itself anew; newDirectory: a directory is created.
// INVALID_HANDLE_VALUE with the Win32 error set.
HANDLE openRelative(HANDLE root, const std::wstring& name, DWORD access, DWORD disposition,
                    DWORD flagsAndAttributes, bool newDirectory = false);

// The open file h (opened with DELETE) renamed to name in the directory
// root, replacing a file there where replace; with POSIX semantics where the
// system has them, so that a file others hold open is replaced too. false
// with the Win32 error set.
bool renameRelative(HANDLE h, HANDLE root, const std::wstring& name, bool replace);
