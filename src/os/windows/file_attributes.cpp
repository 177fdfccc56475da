#include "os/windows/file_attributes.h"

#include "os/owners.h"
#include "os/windows/descriptor_paths.h"
#include "os/windows/wide_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>
// After windows.h:
#include <aclapi.h>

const SecurityCalls& systemSecurityCalls() {
    static const SecurityCalls calls;
    return calls;
}

namespace {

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
    const DWORD r = fileSystem.securityCalls().get(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                   nullptr, nullptr, &dacl, nullptr, &sd);
    if (r != ERROR_SUCCESS) {
        SetLastError(r);
        return false;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (dacl != nullptr && GetSecurityDescriptorControl(sd, &control, &revision) &&
        (control & SE_DACL_PRESENT)) {
        const DWORD length = GetSecurityDescriptorLength(sd);
        out.assign(static_cast<const char*>(sd), length);
    }
    LocalFree(sd);
    return true;
}

int setDacl(HANDLE h, const void* value, std::size_t size) {
    if (size < sizeof(SECURITY_DESCRIPTOR_RELATIVE)) return failWith(EINVAL);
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
    if (!present) return failWith(EINVAL);
    // Inherited entries come from the folder again; the sysop's own stay,
    // and a DACL protected from inheritance stays protected.
    const SECURITY_INFORMATION what =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                       : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD r =
        fileSystem.securityCalls().set(h, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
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

// The old file's DACL on the new one, where it differs. A DACL is given,
// never taken away: a new file with one where the old had none cannot
// take what the old file has.
bool carryDacl(HANDLE from, HANDLE to) {
    std::string had, has;
    if (!daclOf(from, had) || !daclOf(to, has)) return false;
    if (had.empty()) return has.empty();
    return had == has || setDacl(to, had.data(), had.size()) == 0;
}

// The new file's streams made the old one's: those the old file lacks
// removed, the others written where their contents differ.
bool carryStreams(HANDLE from, const std::wstring& fromPath, HANDLE to,
                  const std::wstring& toPath) {
    std::vector<std::wstring> had, has;
    if (!streamsOf(from, had) || !streamsOf(to, has)) return false;
    for (const std::wstring& name : has)
        if (std::find(had.begin(), had.end(), name) == had.end() &&
            !DeleteFileW((toPath + name).c_str()))
            return false;
    for (const std::wstring& name : had) {
        std::string value, now;
        if (!readStream(fromPath + name, value)) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) continue; // removed meanwhile
            return false;
        }
        // An equal stream is not written again.
        const bool same = readStream(toPath + name, now) && now == value;
        if (!same && writeStream(toPath + name, value.data(), value.size()) != 0) return false;
    }
    return true;
}

} // namespace

Carried carryMetadata(int oldFd, const FileStat& old, int newFd, const FileStat& now) {
    // No program may give a file an owner here: another user's file is
    // written in place.
    if (!sameOwner(now, old, true)) return Carried::NotAll;
    HANDLE from = nullptr, to = nullptr;
    std::wstring fromPath, toPath;
    if (!windowsFileOf(oldFd, from, fromPath) || !windowsFileOf(newFd, to, toPath))
        return Carried::NotAll;
    if (!carryDacl(from, to) || !carryStreams(from, fromPath, to, toPath)) return Carried::NotAll;
    if (fileSystem.fchmod(newFd, old.st_mode & 07777) != 0) return Carried::Failed;
    return Carried::All;
}
