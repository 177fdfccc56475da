// When a symbolic link that someone else made may be followed. A link in a
// directory others can write may be a trap: followed by a user with more
// rights than its maker, it steers a read or a write to where the maker
// could not go. So a link is followed when the caller or root made it, or
// when it gives its maker nothing: the maker could themselves, by mode and
// ACL, reach the object the whole path finally leads to and do to it what
// we are about to do. The directory's owner gets no exception.
//
// The rule itself is pure, over plain facts, so that it is tested as a
// table on every platform; what the system says of users and files is
// gathered in the file-system layer.
#pragma once

#include "os/file_system.h"

#include <string>

// What we are about to do with the object a path leads to.
enum class Intent {
    Read,  // a load, a read of a PO file
    Write, // a save, an export, a kept file: write it, or create it
};

// Whether who may do want (a mask of 4, 2, 1) to obj by its mode and ACL,
// as the kernel decides it (root may do anything but search or run what
// nobody may).
bool userMay(const ObjectFacts& obj, const UserFacts& who, unsigned want);

// A link met on the way, and the directories walked after it up to the
// final one (its own directory first).
struct LinkMet {
    std::string name; // as the path named it, for messages
    unsigned owner = 0;
    std::vector<ObjectFacts> walked;
};

// Whether the link may be followed by caller (a uid) for intent, given
// its maker's facts and the final object (finalObject.exists false: it is
// to be created in finalDirectory).
bool linkMayBeFollowed(const LinkMet& link, unsigned caller, const UserFacts& maker,
                       const ObjectFacts& finalObject, const ObjectFacts& finalDirectory,
                       Intent intent);

// The facts the system gives, asked of the file-system table.
inline UserFacts userFactsOf(unsigned uid) {
    return fileSystem.userFactsOf(uid);
}
inline ObjectFacts objectFactsOf(const FileStat& st, int fd) {
    return fileSystem.objectFactsOf(st, fd);
}
inline std::string userNameOf(unsigned uid) {
    return fileSystem.userNameOf(uid);
}
