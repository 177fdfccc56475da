// What a Windows file has beside its contents, given to the file that
// replaces it (for the file-system table): its DACL, as a self-relative
// security descriptor and protected from inheritance where it was, each
// alternate data stream, and the read-only attribute. The owner stays the
// creator's; a file of another owner is written in place.
#pragma once

#include "os/file_system.h"

#include <windows.h>
// After windows.h:
#include <aclapi.h>

// The calls that read and set a handle's DACL, as the file-system table
// has them: the system's; tests put in a model of their own, since wine
// keeps no DACL.
struct SecurityCalls {
    DWORD(WINAPI* get)
    (HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
     PSECURITY_DESCRIPTOR*) = GetSecurityInfo;
    DWORD(WINAPI* set)
    (HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL) = SetSecurityInfo;
};

const SecurityCalls& systemSecurityCalls();

Carried carryMetadata(int oldFd, const FileStat& old, int newFd, const FileStat& now);
