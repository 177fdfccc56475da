// Windows files have an owner too (a SID), which the table reports only as
// ours or not: two files of other users count as owned by different ones.
// Directories are not sticky here.
#include "os/file_system.h"
#include "os/system_owners.h"

namespace systemOwners {

bool ownedByUs(const FileStat& st) {
    return st.st_ours;
}

bool sameOwner(const FileStat& a, const FileStat& b, bool) {
    return a.st_ours && b.st_ours;
}

bool sharedDirectory(const FileStat&) {
    return false;
}

bool othersMayWrite(const FileStat&) {
    return false; // a user's own profile folders are theirs; no mode bits tell more
}

int shareWithWritersOf(int, const FileStat&) {
    return 0; // the folder's inherited DACL says who may read it
}

int giveOwnerOf(int fd, const FileStat&) {
    return fileSystem.fchown(fd, 0, 0); // the table says why not
}

namespace {
// No one is root here; another's files all have one owner that is not us.
constexpr unsigned kUs = 1, kAnother = 2;
} // namespace

unsigned ownerIdOf(const FileStat& st) {
    return st.st_ours ? kUs : kAnother;
}

unsigned groupIdOf(const FileStat&) {
    return kAnother;
}

unsigned ourId() {
    return kUs;
}

} // namespace systemOwners
