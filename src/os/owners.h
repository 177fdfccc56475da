// Who owns a file, for the rules that trust a file by its owner: our own
// temporaries, a journal we may take, a link another user planted, an
// owner a replacement must keep.
// Each is an operation of the file-system table, one implementation per
// system (os/system_owners.h), so that a test can give its own.
#pragma once

#include "os/file_system.h"

// Owned by the user this process runs as.
inline bool ownedByUs(const FileStat& st) {
    return fileSystem.ownedByUs(st);
}

// Owned by the same user; with group, also by the same group.
inline bool sameOwner(const FileStat& a, const FileStat& b, bool andGroup = false) {
    return fileSystem.sameOwner(a, b, andGroup);
}

// Gives the file on fd the owner and group of another file: 0, or -1 with
// errno (where files have no owner a program may set, ENOTSUP).
inline int giveOwnerOf(int fd, const FileStat& of) {
    return fileSystem.giveOwnerOf(fd, of);
}

// A directory where anyone may create names but only remove their own
// (sticky and world-writable): a name in it may be another user's trap.
inline bool sharedDirectory(const FileStat& dir) {
    return fileSystem.sharedDirectory(dir);
}

// Makes the file on fd (ours, just made) readable by the group of another
// file where that group may write it: its group that one, read for it.
// 0, or -1 with errno; where files carry no group (Windows) nothing to do.
inline int shareWithWritersOf(int fd, const FileStat& of) {
    return fileSystem.shareWithWritersOf(fd, of);
}

// Writable by a user other than the owner (the group's or others' write
// bit): no place for what only the owner may change.
inline bool othersMayWrite(const FileStat& st) {
    return fileSystem.othersMayWrite(st);
}

// The owner's and the group's numbers, and ours, as the link rule compares
// them (where files have no such owners, as on Windows: ours, or another's).
inline unsigned ownerIdOf(const FileStat& st) {
    return fileSystem.ownerIdOf(st);
}
inline unsigned groupIdOf(const FileStat& st) {
    return fileSystem.groupIdOf(st);
}
inline unsigned ourId() {
    return fileSystem.ourId();
}
