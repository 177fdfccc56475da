#include "os/file_system.h"
#include "os/system_owners.h"

#include <unistd.h>

namespace systemOwners {

bool ownedByUs(const FileStat& st) {
    return st.st_ours;
}

bool sameOwner(const FileStat& a, const FileStat& b, bool andGroup) {
    return a.st_uid == b.st_uid && (!andGroup || a.st_gid == b.st_gid);
}

// Both bits are needed: mode 01777 passes, while 0777 and 01755 do not.
bool sharedDirectory(const FileStat& dir) {
    return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
}

bool othersMayWrite(const FileStat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

int shareWithWritersOf(int fd, const FileStat& of) {
    if ((of.st_mode & S_IWGRP) == 0) return 0;
    if (fileSystem.fchown(fd, static_cast<uid_t>(-1), of.st_gid) != 0) return -1;
    return fileSystem.fchmod(fd, 0640);
}

int giveOwnerOf(int fd, const FileStat& of) {
    return fileSystem.fchown(fd, of.st_uid, of.st_gid);
}

unsigned ownerIdOf(const FileStat& st) {
    return static_cast<unsigned>(st.st_uid);
}

unsigned groupIdOf(const FileStat& st) {
    return static_cast<unsigned>(st.st_gid);
}

unsigned ourId() {
    return static_cast<unsigned>(::geteuid());
}

} // namespace systemOwners
