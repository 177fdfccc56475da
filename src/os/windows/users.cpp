// Windows keeps no POSIX users: the table says only whether a file is ours.
// What another user may do to a file is not known here, so another user's
// link is taken to give its maker something, and is not followed.
#include "os/link_rule.h"
#include "os/owners.h"

namespace {
constexpr unsigned kNobodyKnown = 0xFFFFFFFEu; // matches no owner
} // namespace

UserFacts userFactsOf(unsigned uid) {
    return {uid == ourId() ? uid : kNobodyKnown, {}};
}

ObjectFacts objectFactsOf(const FileStat& st, int) {
    ObjectFacts o;
    o.uid = ownerIdOf(st);
    o.gid = groupIdOf(st);
    o.mode = static_cast<unsigned>(st.st_mode) & ~077u; // no group or other rights known
    return o;
}

std::string userNameOf(unsigned uid) {
    return uid == ourId() ? std::string("this user") : std::string("another user");
}
