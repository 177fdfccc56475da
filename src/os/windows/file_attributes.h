// What a Windows file has beside its contents, as the table's extended
// attributes, so that a replace gives it to the new file as it gives a
// Linux file its ACL and attributes (or writes in place where it cannot):
// "system.ntfs_dacl", the DACL as a self-relative security descriptor
// (with whether it is protected from inheritance), and "user.stream:NAME"
// for each alternate data stream, its contents. The owner stays the
// creator's; a file of another owner is written in place.
#pragma once

#include <cstddef>
#include <sys/types.h>
#include <windows.h>
// After windows.h:
#include <aclapi.h>

// The calls that read and set a handle's DACL: the system's by default;
// tests put in a model of their own, since wine keeps no DACL.
struct SecurityCalls {
    DWORD(WINAPI* get)
    (HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL*, PACL*,
     PSECURITY_DESCRIPTOR*) = GetSecurityInfo;
    DWORD(WINAPI* set)
    (HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL) = SetSecurityInfo;
};

extern SecurityCalls securityCalls;

ssize_t listAttributes(int fd, char* list, std::size_t size);
ssize_t getAttribute(int fd, const char* name, void* value, std::size_t size);
int setAttribute(int fd, const char* name, const void* value, std::size_t size, int flags);
int removeAttribute(int fd, const char* name);
