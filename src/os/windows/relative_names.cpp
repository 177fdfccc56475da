/*
 * Opens and renames files relative to a directory handle through ntdll, while callers see only
 * Win32's conventions. openRelative translates CreateFileW's arguments into NtCreateFile's, and
 * renameRelative fills a rename record for setInformation, first in its newer form and then in the
 * plain one. Both turn a failing NTSTATUS into the thread's last error by way of failedWith.
 */
#include "os/windows/relative_names.h"

#include <cstring>
#include <vector>
#include <winternl.h>

namespace {

// Not every mingw header has these.
constexpr ULONG kFileOpen = 1, kFileCreate = 2, kFileOpenIf = 3, kFileOverwrite = 4,
                kFileOverwriteIf = 5;
constexpr ULONG kDirectoryFile = 0x1, kSynchronousIo = 0x20, kNonDirectoryFile = 0x40,
                kForBackup = 0x4000, kOpenReparsePoint = 0x200000;
constexpr ULONG kRenameInformation = 10, kRenameInformationEx = 65;

// ntdll's call with the class as the number it is: the headers' enum
// stops short of the newer classes.
NTSTATUS setInformation(HANDLE h, IO_STATUS_BLOCK* io, void* info, ULONG size, ULONG what) {
    using Call = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    static const Call call = reinterpret_cast<Call>(reinterpret_cast<void*>(&NtSetInformationFile));
    return call(h, io, info, size, what);
}
constexpr ULONG kRenameReplace = 0x1, kRenamePosix = 0x2;

ULONG dispositionOf(DWORD win32) {
    switch (win32) {
    case CREATE_NEW: return kFileCreate;
    case CREATE_ALWAYS: return kFileOverwriteIf;
    case OPEN_ALWAYS: return kFileOpenIf;
    case TRUNCATE_EXISTING: return kFileOverwrite;
    // OPEN_EXISTING ends here: open what is there, create nothing.
    default: return kFileOpen;
    }
}

// The false it returns lets renameRelative end in one expression.
bool failedWith(NTSTATUS status) {
    SetLastError(RtlNtStatusToDosError(status));
    return false;
}

} // namespace

HANDLE openRelative(HANDLE root, const std::wstring& name, DWORD access, DWORD disposition,
                    DWORD flagsAndAttributes, bool newDirectory) {
    // A copy, since the separators are changed in place and UNICODE_STRING wants a writable
    // buffer. NT itself takes only the backslash as a separator.
    std::wstring n = name;
    for (wchar_t& c : n)
        if (c == L'/') c = L'\\';
    UNICODE_STRING u{};
    u.Buffer = n.data();
    // Counted in bytes and without a terminator: a name of three characters has length 6.
    u.Length = u.MaximumLength = static_cast<USHORT>(n.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &u, OBJ_CASE_INSENSITIVE, root, nullptr);
    // Makes reads and writes on the handle wait for their end, as CreateFileW's do by default. NT
    // demands SYNCHRONIZE access with it, which is added in the call below.
    ULONG options = kSynchronousIo;
    if (newDirectory)
        options |= kDirectoryFile;
    else if (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)
        options |= kForBackup;
    else
        options |= kNonDirectoryFile;
    // Opens a link itself instead of what it leads to.
    if (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) options |= kOpenReparsePoint;
    const ULONG fileAttributes =
        flagsAndAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL);
    HANDLE h = INVALID_HANDLE_VALUE;
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, fileAttributes,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     dispositionOf(disposition), options, nullptr, 0);
    if (!NT_SUCCESS(status)) {
        failedWith(status);
        return INVALID_HANDLE_VALUE;
    }
    // As CreateFileW says of a file it opened that was there already.
    SetLastError(io.Information == FILE_OPENED || io.Information == FILE_OVERWRITTEN
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return h;
}

bool renameRelative(HANDLE h, HANDLE root, const std::wstring& name, bool replace) {
    const std::size_t nameAt = offsetof(FILE_RENAME_INFO, FileName);
    // The vector starts zeroed, so the spare wchar_t at the end is the name's terminator, which
    // FileNameLength leaves out.
    std::vector<unsigned char> buf(nameAt + name.size() * sizeof(wchar_t) + sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
    info->RootDirectory = root;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(buf.data() + nameAt, name.data(), info->FileNameLength);
    IO_STATUS_BLOCK io{};
    info->Flags = (replace ? kRenameReplace : 0) | kRenamePosix;
    NTSTATUS status =
        setInformation(h, &io, buf.data(), static_cast<ULONG>(buf.size()), kRenameInformationEx);
    // Before Windows 10 (and under wine) only the plain rename is there.
    if (status == static_cast<NTSTATUS>(0xC0000002L) || // not implemented
        status == static_cast<NTSTATUS>(0xC0000003L) || // invalid info class
        status == static_cast<NTSTATUS>(0xC000000DL) || // invalid parameter
        status == static_cast<NTSTATUS>(0xC00000BBL)) { // not supported
        // Flags and ReplaceIfExists share their storage. The whole field is cleared before the one
        // byte is set, or the POSIX bit would be left over: with replace, 3 becomes 0 and then 1.
        info->Flags = 0;
        info->ReplaceIfExists = replace ? TRUE : FALSE;
        status =
            setInformation(h, &io, buf.data(), static_cast<ULONG>(buf.size()), kRenameInformation);
    }
    return NT_SUCCESS(status) || failedWith(status);
}
