/*
 * Serves the four extended-attribute calls by mapping names to what NTFS keeps beside a file: the
 * DACL is reached through the open handle, alternate streams through the path the file was opened
 * by. Each call first resolves its descriptor with windowsFileOf, then picks the kind by name.
 * Reads gather the whole value in a string and leave the buffer rules to answer(); writes go
 * straight to the system. Failures come back as -1 with errno set, Win32 errors being translated
 * by errnoOf.
 */
#include "os/windows/file_attributes.h"

#include "os/windows/descriptor_paths.h"
#include "os/windows/wide_text.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>
// After windows.h:
#include <aclapi.h>

SecurityCalls securityCalls;

namespace {

constexpr std::string_view kDacl = "system.ntfs_dacl";
// The colon belongs both to this prefix and to the stream's suffix on the path, so the code cuts
// at size() - 1: "user.stream:notes" cut at 11 gives ":notes".
constexpr std::string_view kStream = "user.stream:";

int failWith(int error) {
    errno = error;
    return -1;
}

int failed() {
    return failWith(errnoOf(GetLastError()));
}

// The file's DACL as a self-relative security descriptor; empty where the
// volume keeps none (FAT). false: it could not be read.
bool daclOf(HANDLE h, std::string& out) {
    out.clear();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // The system allocates sd, and dacl points into it: only sd is freed, and only after the copy
    // below.
    const DWORD r = securityCalls.get(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                      nullptr, &dacl, nullptr, &sd);
    // This call returns its error instead of leaving it in the last error; it is put there because
    // callers report through failed().
    if (r != ERROR_SUCCESS) {
        SetLastError(r);
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // Success with out still empty means there is nothing to give: listAttributes leaves the name
    // out and valueOf answers ENODATA.
    if (dacl != nullptr && GetSecurityDescriptorControl(sd, &control, &revision) &&
        (control & SE_DACL_PRESENT)) {
        const DWORD length = GetSecurityDescriptorLength(sd);
        out.assign(static_cast<const char*>(sd), length);
    }
    LocalFree(sd);
    return true;
}

int setDacl(HANDLE h, const void* value, std::size_t size) {
    // IsValidSecurityDescriptor is told no length, so a value shorter than the fixed header is
    // turned away before it looks.
    if (size < sizeof(SECURITY_DESCRIPTOR_RELATIVE)) return failWith(EINVAL);
    // The security calls want a pointer to non-const. The dacl found below points into this copy,
    // which therefore has to live until the set call is done.
    std::vector<unsigned char> sd(static_cast<const unsigned char*>(value),
                                  static_cast<const unsigned char*>(value) + size);
    if (!IsValidSecurityDescriptor(sd.data())) return failWith(EINVAL);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted) ||
        !GetSecurityDescriptorControl(sd.data(), &control, &revision))
        return failed();
    // Without a DACL present there is no list to set, and a null one passed on would grant
    // everyone full access.
    if (!present) return failWith(EINVAL);
    // Inherited entries come from the folder again; the sysop's own stay,
    // and a DACL protected from inheritance stays protected.
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD r = securityCalls.set(h, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    // The error is the return value here, so failed(), which asks GetLastError, would report the
    // wrong one.
    if (r != ERROR_SUCCESS) return failWith(errnoOf(r));
    return 0;
}

// The names of the file's alternate data streams (":NAME", without
// ":$DATA"). A volume that has none says so as an invalid request.
bool streamsOf(HANDLE h, std::vector<std::wstring>& names) {
    names.clear();
    std::vector<unsigned char> buf(4096);
    for (;;) {
        if (GetFileInformationByHandleEx(h, FileStreamInfo, buf.data(),
                                         static_cast<DWORD>(buf.size())))
            break;
        const DWORD e = GetLastError();
        // Doubles from 4096 bytes up to 1 MiB; a list that does not fit even then ends in false,
        // with the last error still set for the caller.
        if (e == ERROR_MORE_DATA && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        // These count as "no streams": names was cleared above, so the caller gets an empty list
        // and not a failure.
        if (e == ERROR_HANDLE_EOF || e == ERROR_INVALID_PARAMETER || e == ERROR_NOT_SUPPORTED ||
            e == ERROR_INVALID_FUNCTION)
            return true;
        return false;
    }
    for (std::size_t at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_STREAM_INFO*>(buf.data() + at);
        // StreamNameLength counts bytes, and the name is not null-terminated, hence the division
        // and the explicit length.
        std::wstring name(info->StreamName, info->StreamNameLength / sizeof(WCHAR));
        constexpr std::wstring_view kData = L":$DATA";
        // ":notes:$DATA" becomes ":notes". The file's main contents are listed as "::$DATA", which
        // shrinks to ":" and is dropped below, so they never appear as an attribute.
        if (name.size() > kData.size() && name.ends_with(kData))
            name.resize(name.size() - kData.size());
        if (!name.empty() && name != L":") names.push_back(name);
        if (info->NextEntryOffset == 0) break;
        // The offset counts from the current entry, not from the start of the buffer; 0 marks the
        // last entry.
        at += info->NextEntryOffset;
    }
    return true;
}

// A stream of the file opened by path (streams have no handle-relative
// name): its whole contents read, or written anew.
bool readStream(const std::wstring& path, std::string& out) {
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    out.clear();
    char buf[4096];
    DWORD got = 0;
    bool ok = true;
    // The end of the stream is a successful read of 0 bytes; a failed read also ends the loop, but
    // leaves ok false.
    while ((ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return ok;
}

int writeStream(const std::wstring& path, const void* value, std::size_t size) {
    // CREATE_ALWAYS empties a stream that exists, so a shorter value leaves no tail of the old
    // one. Share mode 0 makes the open fail while another handle has the stream open for reading
    // or writing.
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed();
    DWORD put = 0;
    // A short write counts as failure, and the flush is reached only after a full one.
    const bool ok = WriteFile(h, value, static_cast<DWORD>(size), &put, nullptr) && put == size &&
                    FlushFileBuffers(h);
    // Taken before CloseHandle, which may change the last error.
    const DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok) return failWith(errnoOf(e));
    return 0;
}

// The whole value of one attribute.
bool valueOf(HANDLE h, const std::wstring& path, std::string_view name, std::string& out) {
    if (name == kDacl) {
        if (!daclOf(h, out)) return failed(), false;
        // The comma sets errno first and then gives false as the result.
        if (out.empty()) return failWith(ENODATA), false;
        return true;
    }
    if (name.starts_with(kStream)) {
        const std::wstring stream = wideOf(name.substr(kStream.size() - 1), true);
        if (!readStream(path + stream, out))
            return failWith(GetLastError() == ERROR_FILE_NOT_FOUND ? ENODATA
                                                                   : errnoOf(GetLastError())),
                   false;
        return true;
    }
    // Reading an unknown name says there is no such attribute; setting or removing one says
    // ENOTSUP.
    return failWith(ENODATA), false;
}

// As the Linux call answers: the size alone for a size of 0, ERANGE for
// a buffer too small.
ssize_t answer(const std::string& value, void* buf, std::size_t size) {
    if (size == 0) return static_cast<ssize_t>(value.size());
    // Nothing is copied when the buffer is too small, so a caller never sees part of a value.
    if (size < value.size()) return failWith(ERANGE);
    std::memcpy(buf, value.data(), value.size());
    return static_cast<ssize_t>(value.size());
}

} // namespace

ssize_t listAttributes(int fd, char* list, std::size_t size) {
    HANDLE h = nullptr;
    std::wstring path;
    // errno is already set here: EBADF for an unknown descriptor or a standard stream, EISDIR for
    // a directory.
    if (!windowsFileOf(fd, h, path)) return -1;
    std::string names, dacl;
    if (!daclOf(h, dacl)) return failed();
    // Each name ends in its own null, the last one too: a DACL and one stream "notes" make 17 + 18
    // = 35 bytes.
    if (!dacl.empty()) names.append(kDacl).push_back('\0');
    std::vector<std::wstring> streams;
    if (!streamsOf(h, streams)) return failed();
    // The prefix is added without its colon, since each stream name brings one.
    for (const std::wstring& s : streams)
        names.append(std::string(kStream.substr(0, kStream.size() - 1)) + utf8Of(s.c_str()))
            .push_back('\0');
    return answer(names, list, size);
}

ssize_t getAttribute(int fd, const char* name, void* value, std::size_t size) {
    HANDLE h = nullptr;
    std::wstring path;
    if (!windowsFileOf(fd, h, path)) return -1;
    std::string v;
    // The value is read anew on each call, so one that grew after its size was asked for can still
    // answer ERANGE.
    if (!valueOf(h, path, name, v)) return -1;
    return answer(v, value, size);
}

// The flags are ignored: a stream is created or replaced, whichever applies.
int setAttribute(int fd, const char* name, const void* value, std::size_t size, int) {
    HANDLE h = nullptr;
    std::wstring path;
    if (!windowsFileOf(fd, h, path)) return -1;
    const std::string_view n = name;
    if (n == kDacl) return setDacl(h, value, size);
    if (n.starts_with(kStream))
        return writeStream(path + wideOf(n.substr(kStream.size() - 1), true), value, size);
    return failWith(ENOTSUP);
}

// Deleting the path with a stream's suffix removes that named stream alone; the file and its main
// contents stay.
int removeAttribute(int fd, const char* name) {
    HANDLE h = nullptr;
    std::wstring path;
    if (!windowsFileOf(fd, h, path)) return -1;
    const std::string_view n = name;
    if (n.starts_with(kStream))
        return DeleteFileW((path + wideOf(n.substr(kStream.size() - 1), true)).c_str()) ? 0
                                                                                        : failed();
    return failWith(ENOTSUP); // a DACL is given, never taken away
}
