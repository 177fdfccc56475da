// The Windows file-system table, called as the file layer calls it, in a
// directory of a name no code page has, under wine.
#include "langfile/language_document.h"
#include "os/file_holders.h"
#include "os/file_system.h"
#include "os/link_rule.h"
#include "os/lock_file.h"
#include "os/owners.h"
#include "os/replace_file.h"
#include "os/windows/file_attributes.h"
#include "os/windows/reparse_points.h"
#include "os/windows/restart_manager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

namespace {

std::string bytes(const char* s) {
    return s;
}

class WindowsTable : public ::testing::Test {
  protected:
    int dir = -1;
    std::wstring path;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path = std::wstring(temp) + L"quilmor-\u00e4\u20ac-" +
               std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
        // Opened by its UTF-8 name, as the file layer has names.
        const int n =
            WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(n - 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, utf8.data(), n, nullptr, nullptr);
        dir = fileSystem.openDirectory(AT_FDCWD, utf8.c_str(), true);
        ASSERT_GE(dir, 0) << errno;
    }
    void TearDown() override {
        std::vector<std::string> names;
        if (dir >= 0 && fileSystem.listDirectory(dir, names) == 0)
            for (const std::string& n : names)
                if (n != "." && n != "..") fileSystem.unlinkat(dir, n.c_str(), 0);
        if (dir >= 0) fileSystem.close(dir);
        RemoveDirectoryW(path.c_str());
    }
    int create(const char* name, const std::string& text) {
        const int fd = fileSystem.openat(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0) return -1;
        EXPECT_EQ(fileSystem.write(fd, text.data(), text.size()),
                  static_cast<ssize_t>(text.size()));
        EXPECT_EQ(fileSystem.fsync(fd), 0);
        return fd;
    }
    std::string contents(const char* name) {
        const int fd = fileSystem.openat(dir, name, O_RDONLY, 0);
        if (fd < 0) return "(" + std::to_string(errno) + ")";
        std::string out;
        char buf[64];
        for (ssize_t n; (n = fileSystem.read(fd, buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<std::size_t>(n));
        fileSystem.close(fd);
        return out;
    }
    FileStat status(const char* name) {
        FileStat st{};
        EXPECT_EQ(fileSystem.fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW), 0) << name;
        return st;
    }
};

TEST_F(WindowsTable, AFileWrittenReadsBackWithItsStatus) {
    const int fd = create("PALVEK5.LNG", bytes("record"));
    ASSERT_GE(fd, 0);
    FileStat open{};
    ASSERT_EQ(fileSystem.fstat(fd, &open), 0);
    EXPECT_TRUE(S_ISREG(open.st_mode));
    EXPECT_EQ(open.kind, NameKind::Regular);
    EXPECT_EQ(open.st_size, 6);
    EXPECT_EQ(open.st_nlink, 1u);
    EXPECT_GT(open.st_mtim.tv_sec, 1'700'000'000); // after 2023: the epoch is Unix's
    EXPECT_TRUE(open.st_ours);
    EXPECT_EQ(fileSystem.close(fd), 0);
    const FileStat named = status("PALVEK5.LNG");
    EXPECT_EQ(named.st_dev, open.st_dev);
    EXPECT_EQ(named.st_ino, open.st_ino);
    EXPECT_EQ(contents("PALVEK5.LNG"), "record");
    EXPECT_TRUE(S_ISDIR(status(".").st_mode));
    EXPECT_EQ(status(".").kind, NameKind::Directory);
    EXPECT_EQ(named.kind, NameKind::Regular);
}

TEST_F(WindowsTable, ARenameReplacesTheFileWithTheTemporaryItself) {
    // (Over a file another handle holds open, wine refuses what Windows
    // does: that case is not tried here.)
    ASSERT_EQ(fileSystem.close(create("PALVEK5.LNG", "old")), 0);
    const int tmp = create(".PALVEK5.LNG.quilmor-abc", "new");
    ASSERT_GE(tmp, 0);
    FileStat temporary{};
    ASSERT_EQ(fileSystem.fstat(tmp, &temporary), 0);
    ASSERT_EQ(fileSystem.close(tmp), 0);
    ASSERT_EQ(fileSystem.renameat(dir, ".PALVEK5.LNG.quilmor-abc", dir, "PALVEK5.LNG"), 0) << errno;
    EXPECT_EQ(contents("PALVEK5.LNG"), "new");
    EXPECT_EQ(status("PALVEK5.LNG").st_ino, temporary.st_ino);
    EXPECT_EQ(fileSystem.fsync(dir), 0); // written through: nothing left to flush
}

TEST_F(WindowsTable, FailuresComeWithThePosixReasons) {
    ASSERT_EQ(fileSystem.close(create("a", "x")), 0);
    errno = 0;
    EXPECT_EQ(fileSystem.openat(dir, "a", O_WRONLY | O_CREAT | O_EXCL, 0666), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(fileSystem.openat(dir, "missing", O_RDONLY, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fileSystem.openat(dir, "a", O_RDONLY | O_DIRECTORY, 0), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(fileSystem.openat(dir, ".", O_WRONLY, 0), -1);
    EXPECT_EQ(errno, EISDIR);
    FileStat st{};
    EXPECT_EQ(fileSystem.fstatat(dir, "missing", &st, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(fileSystem.read(12345, nullptr, 0), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(fileSystem.fchown(0, 0, 0), -1); // no owners here
    EXPECT_EQ(errno, ENOTSUP);
    FileStat ours{};
    ours.st_ours = true;
    EXPECT_EQ(fileSystem.carryMetadata(0, ours, 0, ours), Carried::NotAll); // a stream, no file
}

// A file another program holds without sharing is named as held: never
// taken for one that is not there.
TEST_F(WindowsTable, AHeldFileIsNamedAsUsedByAnotherProgram) {
    ASSERT_EQ(fileSystem.close(create("PALVEK5.LNG", "x")), 0);
    const HANDLE held = CreateFileW((path + L"\\PALVEK5.LNG").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    errno = 0;
    EXPECT_EQ(fileSystem.openat(dir, "PALVEK5.LNG", O_RDONLY, 0), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(whyNotOpened(errno), "used by another program");
    CloseHandle(held);
    const int fd = fileSystem.openat(dir, "PALVEK5.LNG", O_RDONLY, 0);
    EXPECT_GE(fd, 0);
    fileSystem.close(fd);
}

// The Restart Manager as Windows answers it: this process and Notepad
// have the file open, and the list is asked for twice (its size first).
namespace held {
std::wstring registered;
DWORD WINAPI startSession(DWORD* session, DWORD, WCHAR* key) {
    *session = 7;
    key[0] = L'\0';
    return ERROR_SUCCESS;
}
DWORD WINAPI registerResources(DWORD session, UINT files, LPCWSTR* names, UINT, RM_UNIQUE_PROCESS*,
                               UINT, LPCWSTR*) {
    if (session != 7 || files != 1) return ERROR_INVALID_PARAMETER;
    registered = names[0];
    return ERROR_SUCCESS;
}
DWORD WINAPI getList(DWORD, UINT* needed, UINT* count, RM_PROCESS_INFO* list, LPDWORD reasons) {
    *needed = 2;
    *reasons = 0;
    if (*count < 2 || list == nullptr) return ERROR_MORE_DATA;
    list[0] = RM_PROCESS_INFO{};
    list[0].Process.dwProcessId = GetCurrentProcessId();
    wcscpy(list[0].strAppName, L"quilmor");
    list[1] = RM_PROCESS_INFO{};
    list[1].Process.dwProcessId = 4242;
    wcscpy(list[1].strAppName, L"Notepad");
    *count = 2;
    return ERROR_SUCCESS;
}
int ended = 0;
DWORD WINAPI endSession(DWORD) {
    ++ended;
    return ERROR_SUCCESS;
}
} // namespace held

// Where Windows can say which program holds the file, every message names
// it: the start, the commands and a save all read the same reason.
TEST_F(WindowsTable, AHeldFileNamesTheProgramThatHoldsIt) {
    FileSystem modelled = realFileSystem();
    modelled.restartManager = []() -> const RestartManagerCalls* {
        static const RestartManagerCalls calls{held::startSession, held::registerResources,
                                               held::getList, held::endSession};
        return &calls;
    };
    fileSystem = modelled;
    ASSERT_EQ(fileSystem.close(create("PALVEK5.LNG", std::string(2000, 'x'))), 0);
    const HANDLE holder = CreateFileW((path + L"\\PALVEK5.LNG").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    FilePlace place;
    place.dirFd = fileSystem.openDirectory(dir, ".", true);
    place.name = "PALVEK5.LNG";
    const FileInspection found = inspectFileAt(place);
    EXPECT_EQ(found.kind, FileKind::Unusable);
    EXPECT_EQ(found.reason, "used by another program: Notepad (process 4242)");
    EXPECT_EQ(fileAndReason(found.name, found.reason),
              "PALVEK5.LNG: used by another program: Notepad (process 4242)");
    EXPECT_EQ(held::registered, path + L"\\PALVEK5.LNG");
    SaveLock lock;
    std::string who, why;
    EXPECT_EQ(lockForSave(place, "PALVEK5.LNG", {}, lock, who, why), LockOutcome::Unavailable);
    EXPECT_EQ(why, found.reason);
    EXPECT_EQ(holderOf(place, -1), "Notepad (process 4242)");
    EXPECT_EQ(held::ended, 3); // every session asked for is ended
    CloseHandle(holder);
    // Once it lets go, the file reads again.
    EXPECT_EQ(inspectFileAt(place).kind, FileKind::ForeignSignature);
    // Held for reading and shared for reading only (as the mail program
    // holds its file): it reads, and a replacement names the holder alike.
    const HANDLE reader =
        CreateFileW((path + L"\\PALVEK5.LNG").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(inspectFileAt(place).kind, FileKind::ForeignSignature);
    const std::vector<std::uint8_t> contents(2000, 'y');
    EXPECT_EQ(replaceFileContents(place, contents, nullptr, why), WriteOutcome::NotSaved);
    EXPECT_EQ(why, found.reason);
    CloseHandle(reader);
    fileSystem = realFileSystem();
}

// Windows' DACLs as a model, since wine keeps none: each file's DACL in
// SDDL by its index, a file not set yet with the folder's; a set may be
// refused, as for a handle without the right to change it.
namespace dacls {
std::map<std::uint64_t, std::wstring> byFile;
const wchar_t* const kFolders = L"D:(A;;FA;;;SY)(A;;FA;;;BU)";
bool refuse = false;
int sets = 0;
std::uint64_t indexOf(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    GetFileInformationByHandle(h, &info);
    return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}
DWORD WINAPI get(HANDLE h, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID*, PSID*, PACL* dacl, PACL*,
                 PSECURITY_DESCRIPTOR* sd) {
    const auto found = byFile.find(indexOf(h));
    const std::wstring sddl = found == byFile.end() ? kFolders : found->second;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, sd,
                                                              nullptr))
        return GetLastError();
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorDacl(*sd, &present, dacl, &defaulted);
    return ERROR_SUCCESS;
}
DWORD WINAPI set(HANDLE h, SE_OBJECT_TYPE, SECURITY_INFORMATION what, PSID, PSID, PACL dacl, PACL) {
    ++sets;
    if (refuse) return ERROR_ACCESS_DENIED;
    SECURITY_DESCRIPTOR sd{};
    InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&sd, TRUE, dacl, FALSE);
    if (what & PROTECTED_DACL_SECURITY_INFORMATION)
        SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(&sd, SDDL_REVISION_1,
                                                         DACL_SECURITY_INFORMATION, &text, nullptr);
    byFile[indexOf(h)] = text;
    LocalFree(text);
    return ERROR_SUCCESS;
}
} // namespace dacls

// A replace gives the new file the DACL the sysop set on the old one
// (protected from inheritance as it was); where the new file cannot take
// it, the file is written in place and keeps its own.
TEST_F(WindowsTable, TheReplaceKeepsTheDacl) {
    FileSystem modelled = realFileSystem();
    modelled.securityCalls = []() -> const SecurityCalls& {
        static const SecurityCalls calls{dacls::get, dacls::set};
        return calls;
    };
    fileSystem = modelled;
    const std::wstring sysops = L"D:P(A;;FA;;;SY)(A;;FR;;;WD)";
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the DACL refused" : "the DACL given");
        ASSERT_EQ(fileSystem.close(create("PALVEK5.LNG", std::string(2000, 'o'))), 0);
        const FileStat before = status("PALVEK5.LNG");
        dacls::byFile = {{before.st_ino, sysops}};
        dacls::refuse = refused;
        dacls::sets = 0;
        FilePlace place;
        place.dirFd = fileSystem.openDirectory(dir, ".", true);
        place.name = "PALVEK5.LNG";
        const std::string now(2000, 'n');
        std::string why;
        EXPECT_EQ(replaceFileContents(
                      place, {reinterpret_cast<const std::uint8_t*>(now.data()), now.size()},
                      nullptr, why),
                  WriteOutcome::Saved)
            << why;
        EXPECT_EQ(contents("PALVEK5.LNG"), now);
        EXPECT_EQ(dacls::sets, 1);
        const FileStat after = status("PALVEK5.LNG");
        EXPECT_EQ(after.st_ino == before.st_ino, refused); // in place where refused
        EXPECT_EQ(dacls::byFile[after.st_ino], sysops);
        ASSERT_EQ(fileSystem.unlinkat(dir, "PALVEK5.LNG", 0), 0);
    }
    fileSystem = realFileSystem();
}

// A directory renamed during a save, another made at its old path: every
// later step names the files of the directory that was opened.
TEST_F(WindowsTable, NamesStayInTheDirectoryThatWasOpenedWhenItIsRenamed) {
    const std::wstring sub = path + L"\\board", moved = path + L"\\moved";
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    const int board = fileSystem.openDirectory(dir, "board", true);
    ASSERT_GE(board, 0);
    ASSERT_TRUE(MoveFileW(sub.c_str(), moved.c_str())) << GetLastError();
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr)); // the old path, another directory
    const int fd = fileSystem.openat(board, "new.tmp", O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0) << errno;
    EXPECT_EQ(fileSystem.write(fd, "x", 1), 1);
    EXPECT_EQ(fileSystem.close(fd), 0);
    // Wine cannot rename a file of a directory moved since it was opened
    // (it finds the file by its old path); Windows can. Either way the
    // name never lands in the other directory.
    const char* name = "new.tmp";
    if (fileSystem.renameat(board, "new.tmp", board, "PALVEK5.LNG") == 0) name = "PALVEK5.LNG";
    const std::wstring wide(name, name + std::strlen(name));
    FileStat st{};
    EXPECT_EQ(fileSystem.fstatat(board, name, &st, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(st.st_size, 1);
    EXPECT_EQ(fileSystem.faccessat(board, name, W_OK, 0), 0);
    EXPECT_EQ(fileSystem.mkdirat(board, "sub", 0777), 0);
    EXPECT_NE(GetFileAttributesW((moved + L"\\" + wide).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesW((moved + L"\\sub").c_str()), INVALID_FILE_ATTRIBUTES);
    for (const wchar_t* other : {L"\\new.tmp", L"\\PALVEK5.LNG", L"\\sub"})
        EXPECT_EQ(GetFileAttributesW((sub + other).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(fileSystem.unlinkat(board, "sub", 0), -1); // a directory, not a file
    EXPECT_EQ(errno, EISDIR);
    // (Wine then removes by the old path, and leaves it: only Windows shows
    // it gone.)
    EXPECT_EQ(fileSystem.unlinkat(board, "sub", AT_REMOVEDIR), 0);
    fileSystem.close(board);
    DeleteFileW((moved + L"\\" + wide).c_str());
    RemoveDirectoryW((moved + L"\\sub").c_str());
    RemoveDirectoryW(moved.c_str());
    RemoveDirectoryW(sub.c_str());
}

// A rename that must not replace refuses a name taken; one that may
// replaces the file.
TEST_F(WindowsTable, ARenameReplacesOrRefusesAsAsked) {
    ASSERT_EQ(fileSystem.close(create("a", "new")), 0);
    ASSERT_EQ(fileSystem.close(create("b", "old")), 0);
    EXPECT_EQ(fileSystem.renameNoReplace(dir, "a", dir, "b"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents("b"), "old");
    EXPECT_EQ(fileSystem.renameat(dir, "a", dir, "b"), 0) << errno;
    EXPECT_EQ(contents("b"), "new");
    EXPECT_EQ(contents("a"), "(" + std::to_string(ENOENT) + ")");
}

// A second name fails where the name is taken; the lock file made so is
// seen by a second taker and goes with its release, though it is open.
TEST_F(WindowsTable, ASecondNameIsRefusedWhereOneStandsAndTheLockFileGoesWhenReleased) {
    ASSERT_EQ(fileSystem.close(create("a", "one")), 0);
    ASSERT_EQ(fileSystem.close(create("b", "two")), 0);
    EXPECT_EQ(fileSystem.linkat(dir, "a", dir, "b"), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(fileSystem.linkat(dir, "a", dir, "c"), 0) << errno;
    EXPECT_EQ(contents("c"), "one");
    EXPECT_EQ(status("a").st_nlink, 2u);
    ASSERT_EQ(fileSystem.close(create("PALVEK5.LNG", "record")), 0);
    FilePlace place;
    place.dirFd = fileSystem.openDirectory(dir, ".", true);
    place.name = "PALVEK5.LNG";
    ShareLock first, second;
    std::string holder, why;
    ASSERT_EQ(tryLockFile(place, first, holder, why), LockFileOutcome::Held) << why;
    EXPECT_EQ(tryLockFile(place, second, holder, why), LockFileOutcome::Busy);
    EXPECT_NE(holder.find("process " + std::to_string(GetCurrentProcessId())), std::string::npos)
        << holder;
    releaseLockFile(first);
    FileStat st{};
    EXPECT_NE(fileSystem.fstatat(dir, lockFileNameFor("PALVEK5.LNG").c_str(), &st, 0), 0);
    ASSERT_EQ(tryLockFile(place, second, holder, why), LockFileOutcome::Held) << why;
    releaseLockFile(second);
}

// Only symbolic links and mount points count as links; the reparse points
// of cloud drives, deduplication and compression are files to read (wine
// shows no reparse point at all: the tags are told apart here).
TEST(WindowsReparsePoints, OnlyLinksAndMountPointsLeadElsewhere) {
    const struct {
        DWORD tag;
        bool link;
    } cases[] = {
        {IO_REPARSE_TAG_SYMLINK, true},
        {IO_REPARSE_TAG_MOUNT_POINT, true},
        {0x9000001AUL /* cloud files */, false},
        {0x9000601AUL /* a cloud provider's */, false},
        {0x80000013UL /* deduplication */, false},
        {0x80000017UL /* compressed (WOF) */, false},
        {0x8000001BUL /* an app's alias */, false},
        {0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leadsElsewhere(c.tag), c.link) << std::hex << c.tag;
}

// The file's identity is its 128-bit id where the volume gives one: on
// NTFS (and wine) the high half is 0 and the low half the 64-bit index.
TEST_F(WindowsTable, TheIdentityIsTheFilesIdOnItsVolume) {
    const int fd = create("f", "x");
    ASSERT_GE(fd, 0);
    FileStat st{};
    ASSERT_EQ(fileSystem.fstat(fd, &st), 0);
    fileSystem.close(fd);
    const HANDLE h = CreateFileW((path + L"\\f").c_str(), FILE_READ_ATTRIBUTES, 7, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILE_ID_INFO id{};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool hasId = GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id);
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    CloseHandle(h);
    if (!hasId) GTEST_SKIP() << "this system gives no 128-bit id";
    std::uint64_t low = 0, high = 0;
    std::memcpy(&low, id.FileId.Identifier, 8);
    std::memcpy(&high, id.FileId.Identifier + 8, 8);
    EXPECT_EQ(st.st_ino, low);
    EXPECT_EQ(st.st_ino_high, high);
    EXPECT_EQ(st.st_dev, id.VolumeSerialNumber);
    EXPECT_EQ(low & 0xFFFFFFFFu, info.nFileIndexLow);
}

TEST_F(WindowsTable, WritesInPlaceTruncationAndRemoval) {
    const int fd = create("f", "0123456789");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileSystem.pwrite(fd, "ab", 2, 3), 2);
    EXPECT_EQ(fileSystem.ftruncate(fd, 8), 0);
    ASSERT_EQ(fileSystem.close(fd), 0);
    EXPECT_EQ(contents("f"), "012ab567");
    EXPECT_EQ(fileSystem.unlinkat(dir, "f", 0), 0);
    EXPECT_EQ(contents("f"), "(" + std::to_string(ENOENT) + ")");
}

TEST_F(WindowsTable, TheDirectoryListsItsNamesInUtf8) {
    ASSERT_EQ(fileSystem.close(create("palvek5.lng", "")), 0);
    ASSERT_EQ(fileSystem.close(create("\xC3\xA4rger.po", "")), 0); // ärger.po
    std::vector<std::string> names;
    ASSERT_EQ(fileSystem.listDirectory(dir, names), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "palvek5.lng", "\xC3\xA4rger.po"}));
}

TEST_F(WindowsTable, TheSaveLockIsExclusiveAndLeavesTheRecordReadable) {
    ASSERT_EQ(fileSystem.close(create("PALVEK5.LNG", "record")), 0);
    const int one = fileSystem.openat(dir, "PALVEK5.LNG", O_RDONLY, 0);
    const int two = fileSystem.openat(dir, "PALVEK5.LNG", O_RDONLY, 0);
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    ASSERT_EQ(fileSystem.flock(one, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(fileSystem.flock(two, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_EQ(contents("PALVEK5.LNG"), "record"); // the byte locked lies far behind it
    EXPECT_EQ(fileSystem.flock(one, LOCK_UN), 0);
    EXPECT_EQ(fileSystem.flock(two, LOCK_EX | LOCK_NB), 0);
    fileSystem.close(one);
    fileSystem.close(two);
    // A directory takes none: the save lock falls to its lock file.
    EXPECT_EQ(fileSystem.flock(dir, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, ENOTSUP);
}

TEST_F(WindowsTable, AccessIsAskedOfTheSystem) {
    ASSERT_EQ(fileSystem.close(create("w", "")), 0);
    const int ro = fileSystem.openat(dir, "r", O_WRONLY | O_CREAT | O_EXCL, 0444);
    ASSERT_GE(ro, 0);
    ASSERT_EQ(fileSystem.close(ro), 0);
    EXPECT_EQ(fileSystem.faccessat(dir, "w", W_OK, AT_EACCESS), 0);
    EXPECT_EQ(fileSystem.faccessat(dir, "r", W_OK, AT_EACCESS), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(status("r").st_mode & 0222, 0u);
    // Writable again, so that it can be removed.
    const int fd = fileSystem.openat(dir, "r", O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileSystem.fchmod(fd, 0666), 0);
    fileSystem.close(fd);
    EXPECT_EQ(fileSystem.faccessat(dir, "r", W_OK, AT_EACCESS), 0);
}

// Kept edits outside a door go by the Windows account, as on Linux by the
// login name (wine gives the account the Unix user's name, and says it in
// USERNAME too): every account beside one file has a name of its own.
TEST(WindowsUser, OurNameIsTheWindowsAccount) {
    const char* account = std::getenv("USERNAME");
    ASSERT_NE(account, nullptr);
    ASSERT_STRNE(account, "");
    EXPECT_EQ(userNameOf(ourId()), account);
    EXPECT_EQ(userNameOf(ourId() + 1), "another user");
}

} // namespace
