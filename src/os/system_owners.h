// The file-system table's owners of files, one implementation per system
// (os/posix/owners.cpp, os/windows/owners.cpp); os/owners.h says what each
// means.
#pragma once

#include "os/file_stat.h"

namespace systemOwners {
bool ownedByUs(const FileStat& st);
bool sameOwner(const FileStat& a, const FileStat& b, bool andGroup);
int giveOwnerOf(int fd, const FileStat& of);
bool sharedDirectory(const FileStat& dir);
int shareWithWritersOf(int fd, const FileStat& of);
bool othersMayWrite(const FileStat& st);
unsigned ownerIdOf(const FileStat& st);
unsigned groupIdOf(const FileStat& st);
unsigned ourId();
} // namespace systemOwners
