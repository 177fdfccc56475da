// Windows keeps no POSIX users: the owner the table gives is ours or not,
// so a link another made is judged on the mode bits alone, and its maker
// is in no group (granted less, never more).
#include "os/link_rule.h"
#include "os/owners.h"

UserFacts userFactsOf(unsigned uid) {
    return {uid, {}};
}

ObjectFacts objectFactsOf(const FileStat& st, int) {
    ObjectFacts o;
    o.uid = ownerIdOf(st);
    o.gid = groupIdOf(st);
    o.mode = static_cast<unsigned>(st.st_mode);
    return o;
}

std::string userNameOf(unsigned uid) {
    return "user " + std::to_string(uid);
}
