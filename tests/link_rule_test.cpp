// The rule for following another user's link, as a table: the kind of
// directory the link lies in, who made it, whose the object it leads to is
// and what its mode and ACL grant, who follows it and for what.
#include "os/link_rule.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Users of a board: root, two co-sysops in group bbs, and another local
// user who is in it too, as in a group-writable language directory.
constexpr unsigned kRoot = 0, kAlice = 1001, kBob = 1002, kMallory = 1003, kBbs = 500;

// Alice and Bob each have a group numbered like themselves and share kBbs. Mallory is in kBbs too,
// so group rights granted to the board reach her as well; root is in group 0 alone.
UserFacts user(unsigned uid) {
    if (uid == kRoot) return {kRoot, {0}};
    if (uid == kMallory) return {kMallory, {kMallory, kBbs}};
    return {uid, {uid, kBbs}};
}

// The empty braces are the ACL, so the mode bits alone decide. By default the directory is root's,
// with the board's group.
ObjectFacts dir(unsigned mode, unsigned uid = kRoot, unsigned gid = kBbs) {
    return {uid, gid, S_IFDIR | mode, {}, true};
}
ObjectFacts file(unsigned mode, unsigned uid, unsigned gid = kBbs, std::vector<AclEntry> acl = {}) {
    return {uid, gid, S_IFREG | mode, std::move(acl), true};
}
// A target that is not there yet: whether it may be made depends on the directory it would lie in.
ObjectFacts none() {
    ObjectFacts o;
    o.exists = false;
    return o;
}

// The group may write here, so any member, Mallory included, can place a link.
const ObjectFacts kGroupDir = dir(02775);  // the board's language directory
const ObjectFacts kStickyDir = dir(01777); // a drop folder
const ObjectFacts kMalloryHome = dir(0755, kMallory, kMallory);
const ObjectFacts kRootOnly = dir(0700); // /root
const ObjectFacts kAliceHome = dir(0700, kAlice, kAlice);

struct Case {
    const char* what;
    ObjectFacts linkDir;
    unsigned linkOwner;
    // A link's maker must be able to pass through these too, so a closed one settles the matter
    // whatever the target's own mode says.
    std::vector<ObjectFacts> beyond; // directories after the link's own, to the target's
    ObjectFacts target;
    unsigned caller;
    Intent intent;
    bool followed;
};

// Where the link is neither the caller's own nor root's, the rows come down to one question: could
// its maker do the same to the target without the caller's help? Mallory can read a 0644 file of
// root's, so root may load it through her link, but she cannot write it, so root may not save
// through it.
TEST(LinkRule, AnotherUsersLinkIsFollowedOnlyWhereItGivesItsMakerNothing) {
    const ObjectFacts rootSecret = file(0600, kRoot, 0);
    // Mallory is neither its owner nor in group 6, so mode 0660 gives her nothing.
    const ObjectFacts blockDevice = {kRoot, 6, S_IFBLK | 0660, {}, true};
    const ObjectFacts groupFile = file(0664, kAlice);
    const ObjectFacts worldReadable = file(0644, kRoot, 0);
    // Its mode lets everyone read, but it lies in a home of mode 0700, which Mallory cannot enter.
    const ObjectFacts alicePrecious = file(0644, kAlice, kAlice);
    // In the ACL rows a named user's or a group's entry counts only as far as the mask allows: 6
    // under a mask of 6 gives write, 6 under a mask of 4 leaves read. Mallory's own entry of 0
    // settles her case even though her group's entry says 6.
    const Case cases[] = {
        {"the caller's own link",
         kGroupDir,
         kAlice,
         {kAliceHome},
         file(0600, kAlice),
         kAlice,
         Intent::Write,
         true},
        {"root's link", kGroupDir, kRoot, {kRootOnly}, rootSecret, kAlice, Intent::Write, true},
        {"mallory's link to root's secret, root exports",
         kGroupDir,
         kMallory,
         {kRootOnly},
         rootSecret,
         kRoot,
         Intent::Write,
         false},
        {"the same in a sticky drop folder",
         kStickyDir,
         kMallory,
         {kRootOnly},
         rootSecret,
         kRoot,
         Intent::Write,
         false},
        {"mallory's link to a block device",
         kGroupDir,
         kMallory,
         {dir(0755)},
         blockDevice,
         kRoot,
         Intent::Write,
         false},
        {"mallory's link to root's secret, root loads it",
         kStickyDir,
         kMallory,
         {kRootOnly},
         rootSecret,
         kRoot,
         Intent::Read,
         false},
        {"mallory's link to a file all may read, root loads it",
         kGroupDir,
         kMallory,
         {dir(0755)},
         worldReadable,
         kRoot,
         Intent::Read,
         true},
        {"the same, root saves into it",
         kGroupDir,
         kMallory,
         {dir(0755)},
         worldReadable,
         kRoot,
         Intent::Write,
         false},
        {"mallory's link behind alice's closed home",
         kGroupDir,
         kMallory,
         {kAliceHome},
         alicePrecious,
         kAlice,
         Intent::Read,
         false},
        {"the directory's owner gets no exception",
         kMalloryHome,
         kMallory,
         {kRootOnly},
         rootSecret,
         kRoot,
         Intent::Write,
         false},
        {"a co-sysop's link to a file the group writes",
         kGroupDir,
         kAlice,
         {dir(02775)},
         groupFile,
         kBob,
         Intent::Write,
         true},
        {"a co-sysop's link to a new file in a directory the group writes",
         kGroupDir,
         kAlice,
         {dir(02775)},
         none(),
         kBob,
         Intent::Write,
         true},
        {"a co-sysop's link to a new file in a directory only root writes",
         kGroupDir,
         kAlice,
         {dir(0755)},
         none(),
         kBob,
         Intent::Write,
         false},
        {"an ACL gives mallory write",
         kGroupDir,
         kMallory,
         {dir(0755)},
         file(0660, kRoot, 0,
              {{AclEntry::UserObj, 0, 6},
               {AclEntry::User, kMallory, 6},
               {AclEntry::GroupObj, 0, 4},
               {AclEntry::Mask, 0, 6},
               {AclEntry::Other, 0, 0}}),
         kRoot,
         Intent::Write,
         true},
        {"the mask takes it away again",
         kGroupDir,
         kMallory,
         {dir(0755)},
         file(0640, kRoot, 0,
              {{AclEntry::UserObj, 0, 6},
               {AclEntry::User, kMallory, 6},
               {AclEntry::GroupObj, 0, 4},
               {AclEntry::Mask, 0, 4},
               {AclEntry::Other, 0, 0}}),
         kRoot,
         Intent::Write,
         false},
        {"a group entry of the ACL",
         kGroupDir,
         kMallory,
         {dir(0755)},
         file(0660, kRoot, 0,
              {{AclEntry::UserObj, 0, 6},
               {AclEntry::GroupObj, 0, 0},
               {AclEntry::Group, kBbs, 6},
               {AclEntry::Mask, 0, 6},
               {AclEntry::Other, 0, 0}}),
         kRoot,
         Intent::Write,
         true},
        {"a named user's entry wins over the group's",
         kGroupDir,
         kMallory,
         {dir(0755)},
         file(0660, kRoot, 0,
              {{AclEntry::UserObj, 0, 6},
               {AclEntry::User, kMallory, 0},
               {AclEntry::Group, kBbs, 6},
               {AclEntry::GroupObj, 0, 0},
               {AclEntry::Mask, 0, 6},
               {AclEntry::Other, 0, 6}}),
         kRoot,
         Intent::Write,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkMet link{"out.po", c.linkOwner, {c.linkDir}};
        // The walk begins with the link's own directory and ends with the target's, which is why
        // its last element is handed over below as the directory of the target.
        link.walked.insert(link.walked.end(), c.beyond.begin(), c.beyond.end());
        // The full facts, groups included, are those of the link's maker, since it is the maker's
        // rights that are weighed; the caller is given by number alone.
        EXPECT_EQ(linkMayBeFollowed(link, c.caller, user(c.linkOwner), c.target, link.walked.back(),
                                    c.intent),
                  c.followed);
    }
}

// The kernel picks one class, owner, group or others, and looks at no other. Alice owns the 0064
// file, so its owner bits, 0, refuse her although the group could read; Bob, being in the group,
// is refused by 0604 although others could. Root reads and writes at mode 0000 and may search any
// directory, but executes a file only if some execute bit is set.
TEST(LinkRule, ModeBitsAreReadAsTheKernelReadsThem) {
    const struct {
        ObjectFacts obj;
        unsigned uid;
        // The permission bits as in a mode digit: 4 reads, 2 writes, 1 executes or searches. All
        // the bits asked for must be granted, so 6 needs both reading and writing.
        unsigned want;
        bool may;
    } cases[] = {
        {file(0604, kAlice), kAlice, 4, true},
        {file(0064, kAlice), kAlice, 4, false},
        {file(0640, kAlice), kBob, 4, true},
        {file(0604, kAlice), kBob, 4, false},
        {file(0006, kRoot, 0), kBob, 6, true},
        {file(0000, kRoot, 0), kRoot, 6, true},
        {file(0644, kRoot, 0), kRoot, 1, false},
        {dir(0700), kBob, 1, false},
        {dir(0711), kBob, 1, true},
        {dir(0000), kRoot, 1, true},
    };
    // The mode is printed in octal, to be compared with the rows as they are written; the user's
    // number goes back to decimal.
    for (const auto& c : cases)
        EXPECT_EQ(userMay(c.obj, user(c.uid), c.want), c.may)
            << std::oct << c.obj.mode << " for " << std::dec << c.uid << " wanting " << c.want;
}

} // namespace
