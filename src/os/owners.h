// Who owns a file, for the rules that trust a file by its owner: our own
// temporaries, a journal we may take, a link another user planted, an
// owner a replacement must keep.
#pragma once

#include "os/file_system.h"

// Owned by the user this process runs as.
bool ownedByUs(const FileStat& st);

// Owned by the same user; with group, also by the same group.
bool sameOwner(const FileStat& a, const FileStat& b, bool andGroup = false);

// Gives the file on fd the owner and group of another file: 0, or -1 with
// errno (where files have no owner a program may set, ENOTSUP).
int giveOwnerOf(int fd, const FileStat& of);

// A directory where anyone may create names but only remove their own
// (sticky and world-writable): a name in it may be another user's trap.
bool sharedDirectory(const FileStat& dir);

// Makes the file on fd (ours, just made) readable by the group of another
// file where that group may write it: its group that one, read for it.
// 0, or -1 with errno; where files carry no group (Windows) nothing to do.
int shareWithWritersOf(int fd, const FileStat& of);

// Writable by a user other than the owner (the group's or others' write
// bit): no place for what only the owner may change.
bool othersMayWrite(const FileStat& st);

// The owner's and the group's numbers, and ours, as the link rule compares
// them (where files have no such owners, as on Windows: ours, or another's).
unsigned ownerIdOf(const FileStat& st);
unsigned groupIdOf(const FileStat& st);
unsigned ourId();
