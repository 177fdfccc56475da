// What the system says of a user and of a file's access ACL.
#include "os/file_system.h"
#include "os/owners.h"
#include "os/system_users.h"

#include <cerrno>
#include <cstdint>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

bool passwdOf(unsigned uid, passwd& pw, std::vector<char>& buf) {
    passwd* found = nullptr;
    buf.resize(16384);
    return ::getpwuid_r(static_cast<uid_t>(uid), &pw, buf.data(), buf.size(), &found) == 0 &&
           found != nullptr;
}

} // namespace

UserFacts systemUserFacts(unsigned uid) {
    UserFacts who{uid, {}};
    passwd pw{};
    std::vector<char> buf;
    // A user the system does not know is in no group: the rule then grants
    // them less, never more.
    if (!passwdOf(uid, pw, buf)) return who;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) count = 0;
    }
    for (int i = 0; i < count; ++i)
        who.groups.push_back(static_cast<unsigned>(groups[static_cast<std::size_t>(i)]));
    if (who.groups.empty()) who.groups.push_back(static_cast<unsigned>(pw.pw_gid));
    return who;
}

ObjectFacts systemObjectFacts(const FileStat& st, int fd) {
    ObjectFacts o;
    o.uid = ownerIdOf(st);
    o.gid = groupIdOf(st);
    o.mode = static_cast<unsigned>(st.st_mode);
    o.aclKnown = false;
    if (fd < 0) return o; // not opened: an ACL may be there, unread
    // The kernel's form: a version word, then (tag, perm, id) entries; as
    // many as the system says there are.
    constexpr const char* kAcl = "system.posix_acl_access";
    std::vector<std::uint8_t> buf(4 + 8 * 64);
    ssize_t n = fileSystem.fgetxattr(fd, kAcl, buf.data(), buf.size());
    for (int tries = 0; n < 0 && errno == ERANGE && tries < 3; ++tries) {
        const ssize_t size = fileSystem.fgetxattr(fd, kAcl, nullptr, 0);
        if (size <= 0) break;
        buf.resize(static_cast<std::size_t>(size));
        n = fileSystem.fgetxattr(fd, kAcl, buf.data(), buf.size());
    }
    if (n < 0) {
        o.aclKnown = errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
        return o;
    }
    o.aclKnown = true;
    if (n < 4) return o;
    const auto word = [&](std::size_t at, int bytes) {
        unsigned v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | buf[at + static_cast<std::size_t>(i)];
        return v;
    };
    for (std::size_t at = 4; at + 8 <= static_cast<std::size_t>(n); at += 8)
        o.acl.push_back({word(at, 2), word(at + 4, 4), word(at + 2, 2)});
    return o;
}

std::string systemUserName(unsigned uid) {
    passwd pw{};
    std::vector<char> buf;
    if (passwdOf(uid, pw, buf)) return pw.pw_name;
    return "user " + std::to_string(uid);
}
