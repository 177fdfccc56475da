// The file-system table on Win32 (one thread uses it). Descriptors are this
// table's own: each
// holds a handle and the path it was opened by, so that names relative to
// an open directory can be opened as paths (Windows has no *at calls).
// Files are opened sharing read, write and delete, as POSIX files are: a
// file open here can still be renamed over or removed by a save.
#include "os/file_system.h"
#include "os/system_owners.h"
#include "os/system_users.h"
#include "os/windows/descriptor_paths.h"
#include "os/windows/file_attributes.h"
#include "os/windows/relative_names.h"
#include "os/windows/reparse_points.h"
#include "os/windows/restart_manager.h"
#include "os/windows/wide_text.h"

#include <cerrno>
#include <cstring>
#include <vector>
#include <windows.h>
// After windows.h:
#include <aclapi.h>

namespace {

struct Descriptor {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;
    bool directory = false;
};

std::vector<Descriptor> descriptors; // index + kFirstDescriptor is the descriptor
constexpr int kFirstDescriptor = 3;  // 0 to 2 stay the standard streams' numbers

int failWith(int error) {
    errno = error;
    return -1;
}

int failed() {
    return failWith(errnoOf(GetLastError()));
}

// The standard streams keep their numbers: reading a PO text from standard
// input, writing a door's message to standard output.
Descriptor* standardStream(int fd) {
    static Descriptor streams[3];
    static const DWORD kWhich[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    Descriptor& d = streams[fd];
    d.handle = GetStdHandle(kWhich[fd]);
    return d.handle == nullptr || d.handle == INVALID_HANDLE_VALUE ? nullptr : &d;
}

Descriptor* find(int fd) {
    if (fd >= 0 && fd < kFirstDescriptor) return standardStream(fd);
    const int i = fd - kFirstDescriptor;
    if (i < 0 || i >= static_cast<int>(descriptors.size())) return nullptr;
    Descriptor* d = &descriptors[static_cast<std::size_t>(i)];
    return d->handle == INVALID_HANDLE_VALUE ? nullptr : d;
}

int keep(Descriptor d) {
    for (std::size_t i = 0; i < descriptors.size(); ++i)
        if (descriptors[i].handle == INVALID_HANDLE_VALUE) {
            descriptors[i] = std::move(d);
            return static_cast<int>(i) + kFirstDescriptor;
        }
    descriptors.push_back(std::move(d));
    return static_cast<int>(descriptors.size()) - 1 + kFirstDescriptor;
}

// A name with a drive or a root of its own: not relative to any directory.
bool isAbsolute(const std::wstring& n) {
    return (n.size() >= 2 && n[1] == L':') || (!n.empty() && (n[0] == L'\\' || n[0] == L'/'));
}

// The path a name relative to dirFd stands for; false for a descriptor
// that is no directory of ours (errno set).
bool pathOf(int dirFd, const char* name, std::wstring& path) {
    const std::wstring n = wideOf(name, true);
    if (n.empty() && *name != '\0') return failWith(EILSEQ), false;
    const bool absolute = isAbsolute(n);
    if (dirFd == AT_FDCWD || absolute) {
        path = n;
        return true;
    }
    const Descriptor* d = find(dirFd);
    if (d == nullptr) return failWith(EBADF), false;
    if (!d->directory) return failWith(ENOTDIR), false;
    // A root (C:\, \\?\C:\) ends in its separator; the long form takes no
    // doubled one.
    const bool endsInSeparator =
        !d->path.empty() && (d->path.back() == L'\\' || d->path.back() == L'/');
    path = n == L"." ? d->path : d->path + (endsInSeparator ? L"" : L"\\") + n;
    return true;
}

// 100-nanosecond steps since 1601 as the time since 1970.
timespec unixTime(const FILETIME& t) {
    const ULONGLONG ticks = (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    const ULONGLONG sinceUnix = ticks - 116444736000000000ULL;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(sinceUnix / 10000000ULL);
    ts.tv_nsec = static_cast<long>((sinceUnix % 10000000ULL) * 100);
    return ts;
}

// The owner's numbers as the table gives them: ours, or another's.
constexpr unsigned kOurs = 1, kAnothers = 2;

// The user this process runs as, asked once.
const std::vector<unsigned char>& ourUser() {
    static std::vector<unsigned char> sid = [] {
        std::vector<unsigned char> out;
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return out;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buf(size);
        if (size > 0 && GetTokenInformation(token, TokenUser, buf.data(), size, &size)) {
            const PSID user = reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid;
            const DWORD length = GetLengthSid(user);
            out.assign(static_cast<unsigned char*>(user),
                       static_cast<unsigned char*>(user) + length);
        }
        CloseHandle(token);
        return out;
    }();
    return sid;
}

bool ownedByUs(HANDLE h) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const std::vector<unsigned char>& us = ourUser();
    const bool ours =
        owner != nullptr && !us.empty() && EqualSid(owner, const_cast<unsigned char*>(us.data()));
    LocalFree(descriptor);
    return ours;
}

// The volume and the file's id on it: 128 bits where the volume has them
// (ReFS), else the 64-bit index.
bool identityOf(HANDLE h, FileStat* st) {
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
        std::uint64_t low = 0, high = 0;
        std::memcpy(&low, id.FileId.Identifier, 8);
        std::memcpy(&high, id.FileId.Identifier + 8, 8);
        st->st_dev = id.VolumeSerialNumber;
        st->st_ino = low;
        st->st_ino_high = high;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    st->st_dev = info.dwVolumeSerialNumber;
    st->st_ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// reparsePoint, where given: whether the handle is on a reparse point of
// any kind (a link or not).
int statusOf(HANDLE h, FileStat* st, bool* reparsePoint = nullptr) {
    *st = FileStat{};
    if (reparsePoint != nullptr) *reparsePoint = false;
    switch (GetFileType(h)) {
    case FILE_TYPE_CHAR: st->st_mode = S_IFCHR | 0666; return 0;
    case FILE_TYPE_PIPE: st->st_mode = S_IFIFO | 0666; return 0;
    default: break;
    }
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
        !identityOf(h, st))
        return failed();
    st->st_nlink = standard.NumberOfLinks;
    st->st_size = standard.EndOfFile.QuadPart;
    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart & 0xFFFFFFFF);
    written.dwHighDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart >> 32);
    st->st_mtim = unixTime(written);
    st->st_ours = ownedByUs(h);
    st->st_uid = st->st_gid = st->st_ours ? kOurs : kAnothers;
    const DWORD a = basic.FileAttributes;
    bool link = false;
    if (reparsePoint != nullptr) *reparsePoint = (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        // A tag that cannot be read counts as a link: never followed unseen.
        link = !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
               leadsElsewhere(tag.ReparseTag);
    }
    const unsigned permissions = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (link) {
        st->kind = NameKind::Link;
        st->st_mode = 0777;
    } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
        st->kind = NameKind::Directory;
        st->st_mode = S_IFDIR | 0777;
    } else {
        st->kind = NameKind::Regular;
        st->st_mode = S_IFREG | permissions;
    }
    return 0;
}

HANDLE openPath(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Where a name relative to dirFd is opened: through the directory's handle
// where the name is made of plain components, so that the directory
// renamed meanwhile cannot redirect it; by its path where it is the
// current directory's, absolute, or walks through "." or "..".
struct Where {
    HANDLE root = nullptr;
    std::wstring relative; // in root; empty: root itself
    std::wstring path;     // what it stands for, as a path
};

bool plainComponents(const std::wstring& n) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t to = n.find_first_of(L"\\/", from);
        const std::wstring part = n.substr(from, to == std::wstring::npos ? to : to - from);
        if (part.empty() || part == L"." || part == L"..") return false;
        if (to == std::wstring::npos) return true;
        from = to + 1;
    }
}

bool whereOf(int dirFd, const char* name, Where& w) {
    if (!pathOf(dirFd, name, w.path)) return false;
    w.root = nullptr;
    const std::wstring n = wideOf(name, true);
    const bool absolute = isAbsolute(n);
    if (dirFd == AT_FDCWD || absolute) return true;
    const Descriptor* d = find(dirFd);
    if (n == L".") {
        w.root = d->handle;
        w.relative.clear();
    } else if (plainComponents(n)) {
        w.root = d->handle;
        w.relative = n;
    }
    return true;
}

HANDLE openWhere(const Where& w, DWORD access, DWORD disposition, DWORD flags) {
    if (w.root != nullptr)
        return openRelative(w.root, w.relative, access, disposition,
                            flags | FILE_FLAG_BACKUP_SEMANTICS);
    return openPath(w.path, access, disposition, flags);
}

// A handle for the status alone: with the right to read the owner where
// that is given (the owner always has it), so that a file of ours is known
// as ours; else the attributes only.
HANDLE openForStatus(const Where& w, DWORD flags) {
    const HANDLE h = openWhere(w, FILE_READ_ATTRIBUTES | READ_CONTROL, OPEN_EXISTING, flags);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return h;
    return openWhere(w, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
}

// The status of a handle just opened: false with errno where the open
// failed or its status cannot be read (the handle then closed).
bool statusOfOpened(HANDLE h, FileStat& st, bool& reparsePoint) {
    if (h == INVALID_HANDLE_VALUE) {
        failed();
        return false;
    }
    if (statusOf(h, &st, &reparsePoint) == 0) return true;
    CloseHandle(h);
    return false;
}

// A reparse point that is no link (a cloud placeholder, a deduplicated
// file), opened at h without following it, opened again as the system
// serves it, so that its own data is read: the new handle (h closed), with
// its status in again; or INVALID_HANDLE_VALUE with errno.
HANDLE servedAgain(const Where& where, HANDLE h, const FileStat& st, DWORD access, DWORD flags,
                   FileStat& again) {
    const HANDLE served = openWhere(where, access, OPEN_EXISTING,
                                    flags & ~static_cast<DWORD>(FILE_FLAG_OPEN_REPARSE_POINT));
    const bool same = served != INVALID_HANDLE_VALUE && statusOf(served, &again) == 0 &&
                      again.st_dev == st.st_dev && again.st_ino == st.st_ino &&
                      again.st_ino_high == st.st_ino_high;
    CloseHandle(h);
    if (same) return served;
    if (served != INVALID_HANDLE_VALUE) CloseHandle(served);
    failWith(ESTALE); // another file now stands at the name
    return INVALID_HANDLE_VALUE;
}

// A directory's handle is the root its names are opened in: with the right
// to traverse it, or where its ACL grants none, the attributes alone (still
// a place to name files by path). Not following links, a link at the name
// is opened as itself and refused as no directory.
int openDirectory(int dirFd, const char* name, bool followLinks) {
    Where where;
    if (!whereOf(dirFd, name, where)) return -1;
    const DWORD flags = followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
    DWORD access = FILE_READ_ATTRIBUTES | SYNCHRONIZE | FILE_TRAVERSE;
    HANDLE h = openWhere(where, access, OPEN_EXISTING, flags);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        h = openWhere(where, access, OPEN_EXISTING, flags);
    }
    FileStat st{};
    bool reparsePoint = false;
    if (!statusOfOpened(h, st, reparsePoint)) return -1;
    if (!S_ISDIR(st.st_mode)) {
        CloseHandle(h);
        return failWith(ENOTDIR);
    }
    if (!followLinks && reparsePoint) {
        FileStat again{};
        h = servedAgain(where, h, st, access, flags, again);
        if (h == INVALID_HANDLE_VALUE) return -1;
    }
    return keep({h, where.path, true});
}

int openAt(int dirFd, const char* name, int flags, mode_t mode) {
    Where where;
    if (!whereOf(dirFd, name, where)) return -1;
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY: access = GENERIC_WRITE; break;
    case O_RDWR: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
    }
    // A file this program creates takes the DACL and the streams of the
    // one it replaces; listing them needs the attributes read.
    if (flags & O_CREAT) access |= READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL))
        disposition = CREATE_NEW;
    else if ((flags & O_CREAT) && (flags & O_TRUNC))
        disposition = CREATE_ALWAYS;
    else if (flags & O_CREAT)
        disposition = OPEN_ALWAYS;
    else if (flags & O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if ((flags & O_CREAT) && (mode & 0222) == 0) attributes = FILE_ATTRIBUTE_READONLY;
    if (flags & O_NOFOLLOW) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE h = openWhere(where, access, disposition, attributes);
    FileStat st{};
    bool reparsePoint = false;
    if (!statusOfOpened(h, st, reparsePoint)) return -1;
    const bool directory = S_ISDIR(st.st_mode);
    if ((flags & O_DIRECTORY) && !directory) {
        CloseHandle(h);
        return failWith(ENOTDIR);
    }
    if ((flags & O_NOFOLLOW) && isLink(st)) {
        CloseHandle(h);
        return failWith(ELOOP);
    }
    if ((attributes & FILE_FLAG_OPEN_REPARSE_POINT) && reparsePoint && !isLink(st)) {
        FileStat again{};
        const HANDLE served = servedAgain(where, h, st, access, attributes, again);
        if (served == INVALID_HANDLE_VALUE) return -1;
        return keep({served, where.path, S_ISDIR(again.st_mode)});
    }
    if (directory && (access & GENERIC_WRITE)) {
        CloseHandle(h);
        return failWith(EISDIR);
    }
    return keep({h, where.path, directory});
}

int closeFd(int fd) {
    if (fd >= 0 && fd < kFirstDescriptor) return 0; // the streams stay the process's
    Descriptor* d = find(fd);
    if (d == nullptr) return failWith(EBADF);
    const BOOL ok = CloseHandle(d->handle);
    d->handle = INVALID_HANDLE_VALUE;
    d->path.clear();
    return ok ? 0 : failed();
}

ssize_t readFd(int fd, void* buf, std::size_t size) {
    Descriptor* d = find(fd);
    if (d == nullptr) return failWith(EBADF);
    if (d->directory) return failWith(EISDIR);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(d->handle, buf, want, &got, nullptr))
        return GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE ? 0
                                                                                         : failed();
    return static_cast<ssize_t>(got);
}

ssize_t writeAt(int fd, const void* buf, std::size_t size, OVERLAPPED* at) {
    Descriptor* d = find(fd);
    if (d == nullptr) return failWith(EBADF);
    if (d->directory) return failWith(EISDIR);
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(d->handle, buf, want, &put, at)) return failed();
    return static_cast<ssize_t>(put);
}

ssize_t writeFd(int fd, const void* buf, std::size_t size) {
    return writeAt(fd, buf, size, nullptr);
}

ssize_t pwriteFd(int fd, const void* buf, std::size_t size, off_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<ULONGLONG>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<ULONGLONG>(offset) >> 32);
    return writeAt(fd, buf, size, &at);
}

int fsyncFd(int fd) {
    Descriptor* d = find(fd);
    if (d == nullptr) return failWith(EBADF);
    // A directory has nothing to flush: every rename here is written
    // through before it returns.
    if (d->directory) return 0;
    return FlushFileBuffers(d->handle) ? 0 : failed();
}

int ftruncateFd(int fd, off_t length) {
    Descriptor* d = find(fd);
    if (d == nullptr) return failWith(EBADF);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return SetFileInformationByHandle(d->handle, FileEndOfFileInfo, &end, sizeof end) ? 0
                                                                                      : failed();
}

int fstatFd(int fd, FileStat* st) {
    Descriptor* d = find(fd);
    if (d == nullptr) return failWith(EBADF);
    return statusOf(d->handle, st);
}

int fstatAt(int dirFd, const char* name, FileStat* st, int flags) {
    Where where;
    if (!whereOf(dirFd, name, where)) return -1;
    const DWORD how = (flags & AT_SYMLINK_NOFOLLOW) ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    const HANDLE h = openForStatus(where, how);
    if (h == INVALID_HANDLE_VALUE) return failed();
    const int r = statusOf(h, st);
    CloseHandle(h);
    return r;
}

// Whether the file may be opened so: asked of the system by opening it.
int faccessAt(int dirFd, const char* name, int mode, int) {
    Where where;
    if (!whereOf(dirFd, name, where)) return -1;
    const HANDLE look = openWhere(where, FILE_READ_ATTRIBUTES, OPEN_EXISTING, 0);
    if (look == INVALID_HANDLE_VALUE) return failed();
    FILE_BASIC_INFO info{};
    const BOOL looked = GetFileInformationByHandleEx(look, FileBasicInfo, &info, sizeof info);
    CloseHandle(look);
    if (!looked) return failed();
    const DWORD attributes = info.FileAttributes;
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Windows refuses to write a read-only file to anyone.
    if ((mode & W_OK) && !directory && (attributes & FILE_ATTRIBUTE_READONLY))
        return failWith(EACCES);
    DWORD access = 0;
    if (mode & R_OK) access |= directory ? FILE_LIST_DIRECTORY : GENERIC_READ;
    if (mode & W_OK) access |= directory ? FILE_ADD_FILE : GENERIC_WRITE;
    if (access == 0) return 0;
    const HANDLE h = openWhere(where, access, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return failed();
    CloseHandle(h);
    return 0;
}

// The file renamed by its handle into the target directory's handle; by
// paths where either name is no plain one in a directory of ours.
int renameWith(int fromDir, const char* from, int toDir, const char* to, bool replace) {
    Where a, b;
    if (!whereOf(fromDir, from, a) || !whereOf(toDir, to, b)) return -1;
    if (a.root == nullptr || b.root == nullptr || b.relative.empty()) {
        const DWORD how = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
        return MoveFileExW(a.path.c_str(), b.path.c_str(), how) ? 0 : failed();
    }
    const HANDLE h =
        openWhere(a, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return failed();
    const bool renamed = renameRelative(h, b.root, b.relative, replace);
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (renamed) return 0;
    return failWith(errnoOf(error));
}

int renameAt(int fromDir, const char* from, int toDir, const char* to) {
    return renameWith(fromDir, from, toDir, to, true);
}

// A rename that fails where the name is taken.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    return renameWith(fromDir, from, toDir, to, false);
}

// A hard link, where the volume has them (NTFS; not FAT, nor every share).
int linkAt(int fromDir, const char* from, int toDir, const char* to) {
    std::wstring existing, made;
    if (!pathOf(fromDir, from, existing) || !pathOf(toDir, to, made)) return -1;
    return CreateHardLinkW(made.c_str(), existing.c_str(), nullptr) ? 0 : failed();
}

// By its handle: the name that is removed is the one that was opened.
int unlinkAt(int dirFd, const char* name, int flags) {
    Where where;
    if (!whereOf(dirFd, name, where)) return -1;
    if (where.root == nullptr) {
        const BOOL ok = (flags & AT_REMOVEDIR) ? RemoveDirectoryW(where.path.c_str())
                                               : DeleteFileW(where.path.c_str());
        return ok ? 0 : failed();
    }
    const HANDLE h = openWhere(where, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) return failed();
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) {
        const int r = failed();
        CloseHandle(h);
        return r;
    }
    const bool directory = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (directory != ((flags & AT_REMOVEDIR) != 0)) {
        CloseHandle(h);
        return failWith(directory ? EISDIR : ENOTDIR);
    }
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    const BOOL ok = SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    const DWORD error = GetLastError();
    CloseHandle(h);
    return ok ? 0 : failWith(errnoOf(error));
}

// A directory has no mode here; who may use it is its ACL's business.
int mkdirAt(int dirFd, const char* name, mode_t) {
    Where where;
    if (!whereOf(dirFd, name, where)) return -1;
    if (where.root == nullptr || where.relative.empty())
        return CreateDirectoryW(where.path.c_str(), nullptr) ? 0 : failed();
    const HANDLE h = openRelative(where.root, where.relative, FILE_LIST_DIRECTORY, CREATE_NEW,
                                  FILE_FLAG_BACKUP_SEMANTICS, true);
    if (h == INVALID_HANDLE_VALUE) return failed();
    CloseHandle(h);
    return 0;
}

// The mode's write bits are the read-only attribute; nothing else of it
// exists here.
int fchmodFd(int fd, mode_t mode) {
    Descriptor* d = find(fd);
    if (d == nullptr) return failWith(EBADF);
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(d->handle, FileBasicInfo, &basic, sizeof basic))
        return failed();
    if (mode & 0222)
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    else
        basic.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(d->handle, FileBasicInfo, &basic, sizeof basic) ? 0
                                                                                      : failed();
}

int notHere() {
    return failWith(ENOTSUP);
}
int fchownFd(int, uid_t, gid_t) {
    return notHere();
}

// A byte far behind anything a language file holds: readers are never
// kept off the record by it.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

int flockFd(int fd, int operation) {
    Descriptor* d = find(fd);
    if (d == nullptr) return failWith(EBADF);
    if (d->directory) return failWith(ENOTSUP); // byte ranges are a file's only
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (operation & LOCK_UN) return UnlockFileEx(d->handle, 0, 1, 0, &at) ? 0 : failed();
    DWORD how = (operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (operation & LOCK_NB) how |= LOCKFILE_FAIL_IMMEDIATELY;
    return LockFileEx(d->handle, how, 0, 1, 0, &at) ? 0 : failed();
}

int listDirectory(int dirFd, std::vector<std::string>& names) {
    names.clear();
    const Descriptor* d = find(dirFd);
    if (d == nullptr) return failWith(EBADF);
    if (!d->directory) return failWith(ENOTDIR);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((d->path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return failed();
    do
        names.push_back(utf8Of(found.cFileName));
    while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

// Links are not followed by this program on Windows: a name is never one.
ssize_t readlinkAt(int, const char*, char*, std::size_t) {
    return failWith(EINVAL);
}

int memfdCreate(const char*, unsigned) {
    return failWith(ENOSYS);
}

int clearNonBlocking(int) {
    return 0;
}

// Windows names no descriptor of a process as a file.
int ownDescriptorAt(int, const char*) {
    return -1;
}

constexpr FileSystem kReal = {
    openAt,
    openDirectory,
    closeFd,
    readFd,
    writeFd,
    pwriteFd,
    fsyncFd,
    ftruncateFd,
    fstatFd,
    fstatAt,
    faccessAt,
    renameAt,
    unlinkAt,
    fchmodFd,
    fchownFd,
    flockFd,
    listDirectory,
    readlinkAt,
    memfdCreate,
    clearNonBlocking,
    renameNoReplace,
    mkdirAt,
    carryMetadata,
    ownDescriptorAt,
    systemUserFacts,
    systemObjectFacts,
    systemUserName,
    systemOwners::ownedByUs,
    systemOwners::sameOwner,
    systemOwners::giveOwnerOf,
    systemOwners::sharedDirectory,
    systemOwners::shareWithWritersOf,
    systemOwners::othersMayWrite,
    systemOwners::ownerIdOf,
    systemOwners::groupIdOf,
    systemOwners::ourId,
    linkAt,
    systemSecurityCalls,
    systemRestartManager,
};

} // namespace

// The POSIX reason for a Win32 error, as the table reports it.
int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_LOCK_VIOLATION: return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOTSUP;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    default: return EIO;
    }
}

FileSystem fileSystem = kReal;

std::string whyNotOpened(int error) {
    // A sharing violation: another program holds the file without sharing.
    if (error == EBUSY) return kUsedByAnother;
    return std::strerror(error);
}

const FileSystem& realFileSystem() {
    return kReal;
}

bool windowsPathOf(int dirFd, const char* name, std::wstring& path) {
    return pathOf(dirFd, name, path);
}

bool windowsFileOf(int fd, HANDLE& handle, std::wstring& path) {
    const Descriptor* d = find(fd);
    if (d == nullptr || fd < kFirstDescriptor) return failWith(EBADF), false;
    if (d->directory) return failWith(EISDIR), false;
    handle = d->handle;
    path = d->path;
    return true;
}
