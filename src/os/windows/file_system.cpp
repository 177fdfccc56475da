// The file-system table on Win32 (one thread uses it). Descriptors are this
// table's own: each
// holds a handle and the path it was opened by, so that names relative to
// an open directory can be opened as paths (Windows has no *at calls).
// Files are opened sharing read, write and delete, as POSIX files are: a
// file open here can still be renamed over or removed by a save.
#include "os/file_system.h"
#include "os/windows/descriptor_paths.h"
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

// The path a name relative to dirFd stands for; false for a descriptor
// that is no directory of ours (errno set).
bool pathOf(int dirFd, const char* name, std::wstring& path) {
    const std::wstring n = wideOf(name, true);
    if (n.empty() && *name != '\0') return failWith(EILSEQ), false;
    const bool absolute =
        (n.size() >= 2 && n[1] == L':') || (!n.empty() && (n[0] == L'\\' || n[0] == L'/'));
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

int statusOf(HANDLE h, FileStat* st) {
    *st = FileStat{};
    switch (GetFileType(h)) {
    case FILE_TYPE_CHAR: st->st_mode = S_IFCHR | 0666; return 0;
    case FILE_TYPE_PIPE: st->st_mode = S_IFIFO | 0666; return 0;
    default: break;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return failed();
    st->st_dev = info.dwVolumeSerialNumber;
    st->st_ino = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    st->st_nlink = info.nNumberOfLinks;
    st->st_size = static_cast<long long>((static_cast<ULONGLONG>(info.nFileSizeHigh) << 32) |
                                         info.nFileSizeLow);
    st->st_mtim = unixTime(info.ftLastWriteTime);
    st->st_ours = ownedByUs(h);
    const DWORD a = info.dwFileAttributes;
    const unsigned permissions = (a & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT)
        st->st_mode = S_IFLNK_ | 0777;
    else if (a & FILE_ATTRIBUTE_DIRECTORY)
        st->st_mode = S_IFDIR | 0777;
    else
        st->st_mode = S_IFREG | permissions;
    return 0;
}

HANDLE openPath(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, disposition, flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

int openAt(int dirFd, const char* name, int flags, mode_t mode) {
    std::wstring path;
    if (!pathOf(dirFd, name, path)) return -1;
    DWORD access = 0;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY: access = GENERIC_WRITE; break;
    case O_RDWR: access = GENERIC_READ | GENERIC_WRITE; break;
    default: access = GENERIC_READ; break;
    }
    if (flags & O_PATH) access = FILE_READ_ATTRIBUTES;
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
    const HANDLE h = openPath(path, access, disposition, attributes);
    if (h == INVALID_HANDLE_VALUE) return failed();
    FileStat st{};
    if (statusOf(h, &st) != 0) {
        CloseHandle(h);
        return -1;
    }
    const bool directory = S_ISDIR(st.st_mode);
    if ((flags & O_DIRECTORY) && !directory) {
        CloseHandle(h);
        return failWith(ENOTDIR);
    }
    if ((flags & O_NOFOLLOW) && S_ISLNK(st.st_mode) && !(flags & O_PATH)) {
        CloseHandle(h);
        return failWith(ELOOP);
    }
    if (directory && (access & GENERIC_WRITE)) {
        CloseHandle(h);
        return failWith(EISDIR);
    }
    return keep({h, path, directory});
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
    std::wstring path;
    if (!pathOf(dirFd, name, path)) return -1;
    const DWORD how = (flags & AT_SYMLINK_NOFOLLOW) ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    const HANDLE h = openPath(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, how);
    if (h == INVALID_HANDLE_VALUE) return failed();
    const int r = statusOf(h, st);
    CloseHandle(h);
    return r;
}

// Whether the file may be opened so: asked of the system by opening it.
int faccessAt(int dirFd, const char* name, int mode, int) {
    std::wstring path;
    if (!pathOf(dirFd, name, path)) return -1;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failed();
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Windows refuses to write a read-only file to anyone.
    if ((mode & W_OK) && !directory && (attributes & FILE_ATTRIBUTE_READONLY))
        return failWith(EACCES);
    DWORD access = 0;
    if (mode & R_OK)
        access |= (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_LIST_DIRECTORY : GENERIC_READ;
    if (mode & W_OK)
        access |= (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ADD_FILE : GENERIC_WRITE;
    if (access == 0) return 0;
    const HANDLE h = openPath(path, access, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return failed();
    CloseHandle(h);
    return 0;
}

int renameAt(int fromDir, const char* from, int toDir, const char* to) {
    std::wstring a, b;
    if (!pathOf(fromDir, from, a) || !pathOf(toDir, to, b)) return -1;
    return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : failed();
}

// Without MOVEFILE_REPLACE_EXISTING a move fails where the name is taken.
int renameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    std::wstring a, b;
    if (!pathOf(fromDir, from, a) || !pathOf(toDir, to, b)) return -1;
    return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : failed();
}

int unlinkAt(int dirFd, const char* name, int flags) {
    std::wstring path;
    if (!pathOf(dirFd, name, path)) return -1;
    const BOOL ok =
        (flags & AT_REMOVEDIR) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    return ok ? 0 : failed();
}

// A directory has no mode here; who may use it is its ACL's business.
int mkdirAt(int dirFd, const char* name, mode_t) {
    std::wstring path;
    if (!pathOf(dirFd, name, path)) return -1;
    return CreateDirectoryW(path.c_str(), nullptr) ? 0 : failed();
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
ssize_t flistxattrFd(int, char*, std::size_t) {
    return notHere();
}
ssize_t fgetxattrFd(int, const char*, void*, std::size_t) {
    return notHere();
}
int fsetxattrFd(int, const char*, const void*, std::size_t, int) {
    return notHere();
}
int fremovexattrFd(int, const char*) {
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

constexpr FileSystem kReal = {
    openAt,      closeFd,     readFd,           writeFd,         pwriteFd,
    fsyncFd,     ftruncateFd, fstatFd,          fstatAt,         faccessAt,
    renameAt,    unlinkAt,    fchmodFd,         fchownFd,        flistxattrFd,
    fgetxattrFd, fsetxattrFd, fremovexattrFd,   flockFd,         listDirectory,
    readlinkAt,  memfdCreate, clearNonBlocking, renameNoReplace, mkdirAt,
};

} // namespace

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
