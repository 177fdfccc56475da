// What the system says of a user and of a file, as the rules that trust a
// file by its maker (links, journals) need it: plain facts, gathered by the
// file-system table, so that the rules are tested as tables on every
// platform and a test can give facts of its own.
#pragma once

#include <vector>

// One entry of a POSIX access ACL.
struct AclEntry {
    enum Tag : unsigned { UserObj = 1, User = 2, GroupObj = 4, Group = 8, Mask = 16, Other = 32 };
    unsigned tag = 0;
    unsigned id = 0;
    unsigned perm = 0; // 4 read, 2 write, 1 search
};

// A file or directory as far as the rule needs it.
struct ObjectFacts {
    unsigned uid = 0, gid = 0;
    unsigned mode = 0;         // permission bits, and S_IFDIR & co.
    std::vector<AclEntry> acl; // empty: none beyond the mode
    bool exists = true;
    bool aclKnown = true; // false: an ACL there may be was not read in full
};

// A user and the groups they are in.
struct UserFacts {
    unsigned uid = 0;
    std::vector<unsigned> groups;
};
