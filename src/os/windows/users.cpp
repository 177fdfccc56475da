// Windows keeps no POSIX users: the table says only whether a file is ours.
// What another user may do to a file is not known here, so another user's
// link is taken to give its maker something, and is not followed.
#include "os/file_system.h"
#include "os/owners.h"
#include "os/system_users.h"
#include "os/windows/wide_text.h"

#include <windows.h>

namespace {
constexpr unsigned kNobodyKnown = 0xFFFFFFFEu; // matches no owner
} // namespace

UserFacts systemUserFacts(unsigned uid) {
    return {uid == ourId() ? uid : kNobodyKnown, {}};
}

ObjectFacts systemObjectFacts(const FileStat& st, int) {
    ObjectFacts o;
    o.uid = ownerIdOf(st);
    o.gid = groupIdOf(st);
    o.mode = static_cast<unsigned>(st.st_mode) & ~077u; // no group or other rights known
    return o;
}

// Our own is the Windows account we run as, as Linux gives the login name;
// another user's name is not known from a file.
std::string systemUserName(unsigned uid) {
    if (uid != ourId()) return "another user";
    wchar_t name[257] = {}; // UNLEN + 1
    DWORD size = 257;
    if (GetUserNameW(name, &size) && name[0] != L'\0') return utf8Of(name);
    return "this user";
}
