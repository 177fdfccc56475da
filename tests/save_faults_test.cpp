// Faults in the middle of a save: each must leave the old file as it was,
// or (after a kill) wholly old or wholly new, and no temporary file behind.
#include "langfile/language_file.h"
#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// LeakSanitizer cannot run under ptrace; the leak check is not what these test.
const std::string kStrace = "ASAN_OPTIONS=detect_leaks=0 strace";
constexpr int kSaveFailed = 10;

const char* const kNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// The probe, copied where an unprivileged user may run it: the build tree
// can lie in a folder that only its owner can enter.
fs::path probeDir() {
    return fs::temp_directory_path() / ("quilmor-probe-" + std::to_string(getpid()));
}

const std::string& probePath() {
    static const std::string path = [] {
        const fs::path dir = probeDir();
        fs::create_directories(dir);
        fs::permissions(dir, fs::perms(0755));
        // The program, and where it runs through an emulator, the script
        // that starts it, which finds the program beside itself.
        fs::path copy = dir / fs::path(SAVE_PROBE_PROGRAM).filename();
        fs::copy_file(SAVE_PROBE_PROGRAM, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms(0755));
        if (std::string(SAVE_PROBE) != SAVE_PROBE_PROGRAM) {
            copy = dir / fs::path(SAVE_PROBE).filename();
            fs::copy_file(SAVE_PROBE, copy, fs::copy_options::overwrite_existing);
            fs::permissions(copy, fs::perms(0755));
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(probeDir(), ec);
        });
        return copy.string();
    }();
    return path;
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool have(const char* tool) {
    return run(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0;
}

// Fault injection by strace counts and fails system calls; under an
// emulator those of the emulator itself are among them.
#ifdef QUILMOR_EMULATED
constexpr const char* kNoStrace = "strace fault injection is not run under emulation: it would "
                                  "count and fail the emulator's own system calls too";
#else
constexpr const char* kNoStrace = nullptr;
#endif
#define SKIP_WITHOUT_STRACE()                                                                      \
    do {                                                                                           \
        if (kNoStrace) GTEST_SKIP() << kNoStrace;                                                  \
        if (!have("strace")) GTEST_SKIP() << "strace is not installed";                            \
    } while (0)

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// A valid file whose entry 1 reads "[W]rite", with noise behind the texts.
Bytes oldFile() {
    Bytes b(kRecordSize, 0);
    const char sig[] = "\x05PALV4";
    std::copy(sig, sig + 6, b.begin());
    for (int i = 1; i <= kEntryCount; ++i) {
        const FieldPlace f = kFieldPlace[i];
        if (f.width == 1) {
            b[f.offset] = 'K';
        } else {
            b[f.offset] = 1;
            for (int k = 1; k < f.width; ++k)
                b[f.offset + k] = static_cast<std::uint8_t>('a' + (i + k) % 26);
        }
    }
    const char* write = "[W]rite";
    b[6] = 7;
    std::copy(write, write + 7, b.begin() + 7);
    for (int k = kUnusedTailOffset; k < kRecordSize; ++k)
        b[k] = static_cast<std::uint8_t>(k * 7);
    return b;
}

// The same file after entry 1 became "NEW".
Bytes newFile() {
    Bytes b = oldFile();
    b[6] = 3;
    b[7] = 'N';
    b[8] = 'E';
    b[9] = 'W';
    return b;
}

class SaveFaults : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path file = dir.path() / "PALVEK5.LNG";

    void SetUp() override { writeBytes(file, oldFile()); }

    std::string probe(const std::string& text = "NEW", int entry = 1) const {
        return probePath() + " " + quoted(dir.path()) + " 5 " + text + " " + std::to_string(entry) +
               " 2>/dev/null";
    }
    void expectOldAndAlone() {
        EXPECT_EQ(readBytes(file), oldFile());
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
    }

    static bool canMount() { return ::geteuid() == 0 && run("unshare -m true 2>/dev/null") == 0; }
    // A file of this test beside the directory, not in it.
    static fs::path scratch(const std::string& what) {
        return fs::temp_directory_path() / ("quilmor-" + what + "-" + std::to_string(getpid()));
    }
    // Runs a shell script in a mount namespace of its own; its exit status.
    static int inMountNamespace(const std::string& script) {
        const fs::path path = scratch("script");
        std::ofstream(path) << script;
        const int status = run("unshare -m sh " + quoted(path));
        fs::remove(path);
        return status;
    }
};

TEST_F(SaveFaults, ProbeSavesWhenNothingFails) {
    ASSERT_EQ(run(probe()), 0);
    EXPECT_EQ(readBytes(file), newFile());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
}

TEST_F(SaveFaults, FailingSystemCallsLeaveTheOldFile) {
    SKIP_WITHOUT_STRACE();
    for (const char* inject : {"write,pwrite64:error=ENOSPC", "fsync:error=EIO",
                               "renameat:error=EXDEV", "fchmod:error=EPERM"}) {
        SCOPED_TRACE(inject);
        writeBytes(file, oldFile());
        const int status =
            run(kStrace + " -f -o /dev/null -e inject=" + std::string(inject) + " " + probe());
        EXPECT_EQ(status, kSaveFailed);
        expectOldAndAlone();
    }
}

TEST_F(SaveFaults, KillAtAnySystemCallLeavesTheFileWhollyOldOrWhollyNew) {
    SKIP_WITHOUT_STRACE();
    const std::string calls =
        "openat,close,flock,fchown,fchmod,fsetxattr,pwrite64,fsync,renameat,unlinkat,ftruncate";
    const fs::path trace =
        fs::temp_directory_path() / ("quilmor-trace-" + std::to_string(getpid()));
    ASSERT_EQ(run(kStrace + " -f -qq -o " + quoted(trace) + " -e trace=" + calls + " " + probe()),
              0);
    std::map<std::string, int> counts;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        // "PID  name(arguments) = result"
        const auto start = line.find_first_not_of(' ', line.find(' '));
        const auto paren = line.find('(');
        if (start == std::string::npos || paren == std::string::npos || paren < start) continue;
        ++counts[line.substr(start, paren - start)];
    }
    fs::remove(trace);
    ASSERT_GE(counts["renameat"], 1);
    int kills = 0;
    for (const auto& [call, count] : counts) {
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(call + " #" + std::to_string(n));
            writeBytes(file, oldFile());
            const int status = run(kStrace + " -f -o /dev/null -e inject=" + call +
                                   ":signal=KILL:when=" + std::to_string(n) + " " + probe());
            const Bytes now = readBytes(file);
            EXPECT_TRUE(now == oldFile() || now == newFile()) << "status " << status;
            kills += status == 128 + SIGKILL;
            // The lock died with the process, and the next save clears away
            // a temporary file the kill left, once it is old enough.
            run("touch -h -d '2 minutes ago' " + quoted(dir.path()) +
                "/.PALVEK5.LNG.quilmor-* 2>/dev/null");
            writeBytes(file, oldFile());
            EXPECT_EQ(run(probe()), 0);
            EXPECT_EQ(readBytes(file), newFile());
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
        }
    }
    EXPECT_GT(kills, 5);
}

TEST_F(SaveFaults, TwoSavesAtOnceBothArrive) {
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        writeBytes(file, oldFile());
        ASSERT_EQ(run("(" + probe("ONE", 1) + ") & (" + probe("TWO", 3) + ") & wait"), 0);
        const Bytes now = readBytes(file);
        ASSERT_EQ(now.size(), 2000u);
        EXPECT_EQ(std::string(now.begin() + 6, now.begin() + 10), "\x03ONE");
        EXPECT_EQ(std::string(now.begin() + 20, now.begin() + 24), "\x03TWO");
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
    }
}

// Two users creating one new file at once, in a directory they may write
// but not list (0733, a drop box): neither save is lost, whatever another
// user left where a lock file once stood.
TEST_F(SaveFaults, TwoUsersCreatingOneFileLoseNoChangeWhateverIsPlanted) {
    if (::geteuid() != 0 || !have("setpriv"))
        GTEST_SKIP() << "needs root and setpriv to save as two other users";
    fs::permissions(dir.path(), fs::perms(0733));
    const std::string one = "env -u LSAN_OPTIONS ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=4 "
                            "--regid=65534 --clear-groups ";
    const std::string two = "env -u LSAN_OPTIONS ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 "
                            "--regid=65534 --clear-groups ";
    const fs::path oldLockName = dir.path() / ".PALVEK5.LNG.quilmor-lock";
    const std::string plants[] = {"", "mkdir " + quoted(oldLockName),
                                  "mkfifo " + quoted(oldLockName)};
    int lost = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        fs::remove(file);
        std::error_code ec;
        fs::remove(oldLockName, ec);
        const std::string& plant = plants[round % 3];
        if (!plant.empty()) {
            ASSERT_EQ(run("setpriv --reuid=1 --regid=1 --clear-groups " + plant), 0);
        }
        // Files made 0666, so that each may write what the other made.
        ASSERT_EQ(run("umask 0; (" + one + probe("ONE", 1) + ") & (" + two + probe("TWO", 3) +
                      ") & wait"),
                  0);
        const Bytes now = readBytes(file);
        ASSERT_EQ(now.size(), 2000u);
        const bool both = std::string(now.begin() + 6, now.begin() + 10) == "\x03ONE" &&
                          std::string(now.begin() + 20, now.begin() + 24) == "\x03TWO";
        lost += !both;
    }
    EXPECT_EQ(lost, 0);
}

// Extended attributes and ACLs, where the filesystem of the test has them.
class FileMetadata : public SaveFaults {
  protected:
    void SetUp() override {
        SaveFaults::SetUp();
        if (!have("setfattr") || !have("setfacl"))
            GTEST_SKIP() << "attr and acl (setfattr, setfacl) are not installed";
        if (run("setfattr -n user.quilmor -v probe " + quoted(file) + " 2>/dev/null") != 0 ||
            run("setfacl -m u:65534:r " + quoted(file) + " 2>/dev/null") != 0)
            GTEST_SKIP() << "the filesystem of " << dir.path() << " has no user attributes or ACLs";
        run("setfattr -x user.quilmor " + quoted(file) + "; setfacl -b " + quoted(file));
    }
    static std::string attributes(const fs::path& p) {
        return output("getfattr --absolute-names -d " + quoted(p) + " | sed 1d");
    }
    static std::string acl(const fs::path& p) { return output("getfacl -cpn " + quoted(p)); }
    static std::string output(const std::string& command) {
        std::string out;
        if (FILE* f = ::popen(command.c_str(), "r")) {
            char buf[512];
            for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                out.append(buf, n);
            ::pclose(f);
        }
        return out;
    }
};

TEST_F(FileMetadata, AttributesAndAclSurviveTheSave) {
    run("setfattr -n user.bbs -v mail " + quoted(file) + " && setfacl -m u:65534:r " +
        quoted(file));
    const std::string attrs = attributes(file), entriesBefore = acl(file);
    ASSERT_NE(attrs.find("user.bbs=\"mail\""), std::string::npos);
    ASSERT_NE(entriesBefore.find("user:65534:r--"), std::string::npos);
    struct stat before {};
    ::stat(file.c_str(), &before);
    ASSERT_EQ(run(probe()), 0);
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_NE(after.st_ino, before.st_ino); // replaced by a rename, yet the same metadata
    EXPECT_EQ(readBytes(file), newFile());
    EXPECT_EQ(attributes(file), attrs);
    EXPECT_EQ(acl(file), entriesBefore);
}

TEST_F(FileMetadata, ADefaultAclOfTheDirectoryGivesTheFileNothingNew) {
    ASSERT_EQ(run("setfacl -d -m u:65534:rwx " + quoted(dir.path())), 0);
    const std::string before = acl(file); // made before the default ACL: none
    ASSERT_EQ(before.find("65534"), std::string::npos);
    ASSERT_EQ(run(probe()), 0);
    EXPECT_EQ(readBytes(file), newFile());
    EXPECT_EQ(acl(file), before);
}

TEST_F(FileMetadata, ANewFileGetsWhatTheDefaultAclGivesAsTouchWould) {
    // Under a default ACL the umask does not apply: the group's rw- stays.
    ASSERT_EQ(run("setfacl -d -m g:users:rw- " + quoted(dir.path())), 0);
    fs::remove(file);
    ASSERT_EQ(run("umask 022; " + probe()), 0);
    ASSERT_EQ(run("umask 022; touch " + quoted(dir.path() / "touched")), 0);
    const std::string touched = acl(dir.path() / "touched");
    ASSERT_NE(touched.find("mask::rw-"), std::string::npos) << touched;
    EXPECT_EQ(acl(file), touched);
    // And a new PO file from an export.
    ASSERT_EQ(run("cd " + quoted(dir.path()) + " && umask 022 && " + std::string(QUILMOR_BINARY) +
                  " --export 5 new.po"),
              0);
    EXPECT_EQ(acl(dir.path() / "new.po"), touched);
}

TEST_F(FileMetadata, AnAttributeThatCannotBeSetMeansWritingInPlace) {
    SKIP_WITHOUT_STRACE();
    run("setfattr -n user.bbs -v mail " + quoted(file));
    struct stat before {};
    ::stat(file.c_str(), &before);
    EXPECT_EQ(run(kStrace + " -f -o /dev/null -e inject=fsetxattr:error=EPERM " + probe()), 0);
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readBytes(file), newFile());
    EXPECT_NE(attributes(file).find("user.bbs=\"mail\""), std::string::npos);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
}

TEST_F(SaveFaults, FullDiskLeavesTheOldFile) {
    if (!canMount()) GTEST_SKIP() << "needs root and mount namespaces for a small tmpfs";
    // Two pages: the file takes one, a filler the other; the new file finds none.
    const fs::path old = scratch("old");
    writeBytes(old, oldFile());
    const int status = inMountNamespace("set -u\n"
                                        "mount -t tmpfs -o size=8k tmpfs " +
                                        quoted(dir.path()) +
                                        " || exit 97\n"
                                        "cp " +
                                        quoted(old) + " " + quoted(file) +
                                        " || exit 97\n"
                                        "printf x > " +
                                        quoted(dir.path() / "filler") + "\n" + probe() +
                                        "\n"
                                        "s=$?\n"
                                        "cmp -s " +
                                        quoted(old) + " " + quoted(file) +
                                        " || s=99\n"
                                        "[ \"$(ls -A " +
                                        quoted(dir.path()) +
                                        " | tr '\\n' ' ')\" = 'PALVEK5.LNG filler ' ] || s=98\n"
                                        "exit $s\n");
    fs::remove(old);
    EXPECT_EQ(status, kSaveFailed) << "97: no tmpfs, 99: file changed, 98: temporary file left";
}

TEST_F(SaveFaults, BindMountedFileIsWrittenInPlace) {
    if (!canMount()) GTEST_SKIP() << "needs root and mount namespaces for a bind mount";
    // A rename cannot replace a mount point (EBUSY): the file is written in place.
    const fs::path source = scratch("bound");
    writeBytes(source, oldFile());
    EXPECT_EQ(inMountNamespace("mount --bind " + quoted(source) + " " + quoted(file) +
                               " || exit 97\n" + probe() + "\n"),
              0);
    EXPECT_EQ(readBytes(source), newFile());
    EXPECT_EQ(readBytes(file), oldFile()); // outside the namespace nothing was mounted
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
    fs::remove(source);
}

// One save as another user than the file's, the directory's or both: it
// succeeds where it may (in place where a rename cannot keep the file as it
// was), fails where it may not, and never leaves anything of its own.
TEST_F(SaveFaults, AsAnUnprivilegedUser) {
    if (!have("setpriv") || ::geteuid() != 0) GTEST_SKIP() << "needs root and setpriv";
    enum Left { Old, New, Nothing };
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& file)> prepare;
        int status;
        Left left;
    };
    const Case cases[] = {
        {"a read-only file",
         [](const fs::path& d, const fs::path& f) {
             ::chmod(d.c_str(), 0777);
             ::chmod(f.c_str(), 0444);
         },
         kSaveFailed, Old},
        {"a file that can be written but not read",
         [](const fs::path& d, const fs::path& f) {
             ::chmod(d.c_str(), 0777);
             ::chmod(f.c_str(), 0200);
         },
         kSaveFailed, Old},
        {"a writable file in a closed directory",
         [](const fs::path& d, const fs::path& f) {
             ::chmod(d.c_str(), 0755);
             ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
         },
         0, New},
        {"root's file, writable by all, whose owner cannot be kept",
         [](const fs::path& d, const fs::path& f) {
             ::chmod(d.c_str(), 0777);
             ::chmod(f.c_str(), 0666);
         },
         0, New},
        {"a new file in a closed directory",
         [](const fs::path& d, const fs::path& f) {
             fs::remove(f);
             ::chmod(d.c_str(), 0755);
         },
         kSaveFailed, Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(dir.path().c_str(), 0755);
        fs::remove(file);
        writeBytes(file, oldFile());
        c.prepare(dir.path(), file);
        struct stat before {};
        ::stat(file.c_str(), &before);
        EXPECT_EQ(run(std::string(kNobody) + " " + probe()), c.status);
        ::chmod(file.c_str(), 0644);
        if (c.left == Nothing) {
            EXPECT_TRUE(dir.names().empty());
            continue;
        }
        EXPECT_EQ(readBytes(file), c.left == Old ? oldFile() : newFile());
        struct stat after {};
        ::stat(file.c_str(), &after);
        EXPECT_EQ(after.st_uid, before.st_uid); // the owner is kept
        EXPECT_EQ(after.st_ino, before.st_ino); // in place, or not at all
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
    }
}

TEST_F(SaveFaults, TwoSavesInADirectoryTheyCannotReadBothArrive) {
    if (!have("setpriv") || ::geteuid() != 0) GTEST_SKIP() << "needs root and setpriv";
    // A drop box: its users may write and enter it, not list it.
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ::chmod(dir.path().c_str(), 0333);
    const std::string nobody = std::string(kNobody) + " ";
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        writeBytes(file, oldFile());
        ASSERT_EQ(
            run("(" + nobody + probe("ONE", 1) + ") & (" + nobody + probe("TWO", 3) + ") & wait"),
            0);
        const Bytes now = readBytes(file);
        ASSERT_EQ(now.size(), 2000u);
        EXPECT_EQ(std::string(now.begin() + 6, now.begin() + 10), "\x03ONE");
        EXPECT_EQ(std::string(now.begin() + 20, now.begin() + 24), "\x03TWO");
    }
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
}

TEST_F(SaveFaults, TwoSavesCreatingTheFileInADirectoryTheyCannotReadBothArrive) {
    SKIP_WITHOUT_STRACE();
    if (!have("setpriv") || ::geteuid() != 0) GTEST_SKIP() << "needs root and setpriv";
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    // Each rename waits 30 ms, so that without a lock the two saves overlap.
    const std::string nobody = std::string(kNobody) +
                               " strace -f -o /dev/null -e trace=renameat,rename,renameat2"
                               " -e inject=renameat,rename,renameat2:delay_enter=30000 ";
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ::chmod(dir.path().c_str(), 0755);
        fs::remove(file);
        ::chmod(dir.path().c_str(), 0333);
        ASSERT_EQ(
            run("(" + nobody + probe("ONE", 1) + ") & (" + nobody + probe("TWO", 3) + ") & wait"),
            0);
        ::chmod(dir.path().c_str(), 0755);
        const Bytes now = readBytes(file);
        ASSERT_EQ(now.size(), 2000u);
        EXPECT_EQ(std::string(now.begin() + 6, now.begin() + 10), "\x03ONE");
        EXPECT_EQ(std::string(now.begin() + 20, now.begin() + 24), "\x03TWO");
        // The lock file stood in only while there was no file.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"PALVEK5.LNG"}));
    }
}

} // namespace
