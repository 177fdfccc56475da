/*
 * Works out from mode bits and ACL entries what a user may do to an object, and judges links by
 * asking that of the link's maker. linkMayBeFollowed needs search on each walked directory first,
 * then the right on the final object or on the directory that would hold it. Nothing is kept
 * between calls.
 */
#include "os/link_rule.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

bool grants(unsigned perm, unsigned want) {
    return (perm & want) == want;
}

} // namespace

bool userMay(const ObjectFacts& obj, const UserFacts& who, unsigned want) {
    const unsigned owner = (obj.mode >> 6) & 7, group = (obj.mode >> 3) & 7, other = obj.mode & 7;
    if (who.uid == 0) {
        // Root searches any directory and reads or writes any file, but runs
        // only what someone may run.
        return (want & 1) == 0 || S_ISDIR(obj.mode) || ((owner | group | other) & 1) != 0;
    }
    const auto inGroup = [&](unsigned g) {
        return std::find(who.groups.begin(), who.groups.end(), g) != who.groups.end();
    };
    // The owner's bits alone decide: mode 0077 refuses the owner what it grants others.
    if (who.uid == obj.uid) return grants(owner, want);
    // What an ACL not read would grant is not known: nothing is assumed.
    if (!obj.aclKnown) return false;
    if (obj.acl.empty()) return grants(inGroup(obj.gid) ? group : other, want);
    // With an ACL, the mode's group bits are its mask.
    const bool masked = std::any_of(obj.acl.begin(), obj.acl.end(),
                                    [](const AclEntry& e) { return e.tag == AclEntry::Mask; });
    const unsigned mask = masked ? group : 7;
    // A named user's entry is final, even when a group would grant more; perm 6 under mask 4
    // leaves 4.
    for (const AclEntry& e : obj.acl)
        if (e.tag == AclEntry::User && e.id == who.uid) return grants(e.perm & mask, want);
    bool matched = false;
    for (const AclEntry& e : obj.acl) {
        const bool mine = (e.tag == AclEntry::GroupObj && inGroup(obj.gid)) ||
                          (e.tag == AclEntry::Group && inGroup(e.id));
        if (!mine) continue;
        matched = true;
        // One entry must grant all of want: groups with 4 and 2 do not add up to 6.
        if (grants(e.perm & mask, want)) return true;
    }
    // A matched group that refused bars the fallback to other.
    return !matched && grants(other, want);
}

bool linkMayBeFollowed(const LinkMet& link, unsigned caller, const UserFacts& maker,
                       const ObjectFacts& finalObject, const ObjectFacts& finalDirectory,
                       Intent intent) {
    if (link.owner == caller || link.owner == 0) return true;
    for (const ObjectFacts& dir : link.walked)
        if (!userMay(dir, maker, 1)) return false;
    // A missing object gives a reader nothing, so the link is harmless.
    if (intent == Intent::Read) return !finalObject.exists || userMay(finalObject, maker, 4);
    if (finalObject.exists) return userMay(finalObject, maker, 2);
    return userMay(finalDirectory, maker, 2 | 1);
}
