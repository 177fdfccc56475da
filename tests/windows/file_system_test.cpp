// The Windows file-system table, called as the file layer calls it, in a
// directory of a name no code page has, under wine.
#include "langfile/language_document.h"
#include "os/file_holders.h"
#include "os/file_system.h"
#include "os/windows/restart_manager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <windows.h>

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
        dir = fileSystem.openat(AT_FDCWD, utf8.c_str(), O_PATH | O_DIRECTORY, 0);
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
    char list[16];
    EXPECT_EQ(fileSystem.flistxattr(0, list, sizeof list), -1);
    EXPECT_EQ(errno, ENOTSUP);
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
    const RestartManagerCalls real = restartManager;
    restartManager = {held::startSession, held::registerResources, held::getList, held::endSession};
    ASSERT_EQ(fileSystem.close(create("PALVEK5.LNG", std::string(2000, 'x'))), 0);
    const HANDLE holder = CreateFileW((path + L"\\PALVEK5.LNG").c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    FilePlace place;
    place.dirFd = fileSystem.openat(dir, ".", O_PATH | O_DIRECTORY, 0);
    place.name = "PALVEK5.LNG";
    const FileInspection found = inspectFileAt(place);
    EXPECT_EQ(found.kind, FileKind::Unusable);
    EXPECT_EQ(found.reason, "used by another program: Notepad (process 4242)");
    EXPECT_EQ(fileAndReason(found.name, found.reason),
              "PALVEK5.LNG is used by another program: Notepad (process 4242)");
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
    restartManager = real;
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

} // namespace
