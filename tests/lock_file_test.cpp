// The lock file beside a language file: who may break what stands at its
// name, and a save that waits for one and then fails naming its holder.
#include "faulty_file_system.h"
#include "langfile/language_file.h"
#include "langfile/save_lock.h"
#include "os/file_io.h"
#include "os/lock_file.h"
#include "os/processes.h"
#include "record_fixtures.h"
#include "shell/save_words.h"
#include "test_support.h"

#include <ctime>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kLock = ".PALVEK5.LNG.quilmor-lock";

long long now() {
    return static_cast<long long>(::time(nullptr));
}

// A process of this host that has ended.
unsigned long goneProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<unsigned long>(child);
}

void plantLock(const std::string& host, unsigned long pid, long long time) {
    const std::string text = lockFileText({host, pid, time});
    writeBytes(kLock, Bytes(text.begin(), text.end()));
}

// The lock file's modification time set back by seconds.
void age(const std::string& name, long long seconds) {
    const timespec t[2] = {{now() - seconds, 0}, {now() - seconds, 0}};
    ::utimensat(AT_FDCWD, name.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

std::string me() {
    return userNameOf(::geteuid());
}

class LockFileTest : public ConsoleTest {
  protected:
    TempDir dir;
    FilePlace place;
    void SetUp() override {
        writeBytes("PALVEK5.LNG", newFileBytes());
        ASSERT_EQ(openPlace("PALVEK5.LNG", place), 0);
    }
};

TEST_F(LockFileTest, TakenSaysWhoHoldsItAndGoesWhenReleased) {
    ShareLock lock;
    std::string holder, why;
    ASSERT_EQ(tryLockFile(place, lock, holder, why), LockFileOutcome::Held) << why;
    std::string text, readWhy;
    ASSERT_TRUE(readSmallTextFile(kLock, 4096, text, readWhy));
    LockFileText said;
    ASSERT_TRUE(parseLockFileText(text, said));
    EXPECT_EQ(said.host, thisHostName());
    EXPECT_EQ(said.pid, thisProcessId());
    EXPECT_LE(std::abs(said.time - now()), 5);
    // A second taker in this process finds it held by us, now.
    ShareLock second;
    EXPECT_EQ(tryLockFile(place, second, holder, why), LockFileOutcome::Busy);
    EXPECT_EQ(holder, "process " + std::to_string(thisProcessId()) + " (user " + me() + ")");
    releaseLockFile(lock);
    EXPECT_FALSE(fs::exists(fs::symlink_status(kLock)));
    // Nothing of the lock's making is left beside the file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"PALVEK5.LNG"});
}

// What stands at the lock's name, made by us: broken or waited for.
TEST_F(LockFileTest, AStaleLockIsBrokenAndALiveOneWaitedFor) {
    SKIP_FORK_UNDER_EMULATION();
    const std::string elsewhere = thisHostName() + "-elsewhere";
    const struct {
        const char* name;
        std::function<void()> plant;
        bool broken;
        std::string holder;
    } cases[] = {
        {"this host, a process that runs", [] { plantLock(thisHostName(), 1, now() - 3600); },
         false, "process 1 (user " + me() + ")"},
        {"this host, a process that has gone",
         [] { plantLock(thisHostName(), goneProcess(), now()); }, true, ""},
        {"another host, refreshed just now", [&] { plantLock(elsewhere, 77, now()); }, false,
         "process 77 on " + elsewhere + " (user " + me() + ")"},
        {"another host, not refreshed for longer than the stale time",
         [&] { plantLock(elsewhere, 77, now() - kLockFileStaleSeconds - 5); }, true, ""},
        {"a file being written, just made", [] { writeBytes(kLock, {}); }, false,
         "a lock file of " + me()},
        {"a file never finished, long ago",
         [] {
             writeBytes(kLock, {'q'});
             age(kLock, kLockFileStaleSeconds + 5);
         },
         true, ""},
        {"a directory", [] { fs::create_directory(kLock); }, true, ""},
        {"a link", [] { fs::create_symlink("/nonexistent", kLock); }, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator("."))
            if (e.path().filename() != "PALVEK5.LNG") fs::remove_all(e.path());
        c.plant();
        ShareLock lock;
        std::string holder, why;
        const LockFileOutcome got = tryLockFile(place, lock, holder, why);
        EXPECT_EQ(got, c.broken ? LockFileOutcome::Held : LockFileOutcome::Busy) << why;
        if (!c.broken) {
            EXPECT_EQ(holder, c.holder);
            EXPECT_TRUE(fs::exists(fs::symlink_status(kLock)));
        }
        releaseLockFile(lock);
    }
}

// Another user's lock is broken only when they could have written the file
// themselves; one of a user who could not is waited for, however old.
TEST_F(LockFileTest, AnotherUsersLockIsBrokenOnlyWhereTheyCouldWriteTheFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    for (const bool theyMayWrite : {false, true}) {
        SCOPED_TRACE(theyMayWrite ? "the file is writable by all" : "the file is ours alone");
        fs::permissions("PALVEK5.LNG", theyMayWrite ? fs::perms(0666) : fs::perms(0644));
        plantLock(thisHostName() + "-elsewhere", 77, now() - 3600);
        ASSERT_EQ(::chown(kLock.c_str(), 65534, 65534), 0);
        ShareLock lock;
        std::string holder, why;
        const LockFileOutcome got = tryLockFile(place, lock, holder, why);
        if (theyMayWrite) {
            EXPECT_EQ(got, LockFileOutcome::Held) << why;
        } else {
            EXPECT_EQ(got, LockFileOutcome::Busy);
            EXPECT_EQ(holder,
                      "a lock file of user " + userNameOf(65534) + ", who may not write the file,");
            EXPECT_TRUE(fs::exists(kLock));
        }
        releaseLockFile(lock);
    }
}

// A save that finds the lock held waits its time, then fails naming the
// holder and writes nothing; once the holder lets go it saves.
TEST_F(LockFileTest, ASaveWaitsForTheLockFileThenFailsNamingItsHolder) {
    plantLock("nodeb", 4242, now());
    ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
    entries.currentText[1].assign("[S]chreiben");
    static int waits = 0;
    static std::string shown;
    waits = 0;
    const SaveWaiting waiting{[](const std::string& name, int, const std::string& holder) {
                                  ++waits;
                                  shown = waitingLine(name, holder);
                              },
                              200};
    SaveResult r;
    EXPECT_FALSE(saveLanguageFile(waiting, &r));
    EXPECT_EQ(whyNotSaved(r), "process 4242 on nodeb (user " + me() + ") holds the lock");
    EXPECT_GT(waits, 0);
    EXPECT_EQ(shown, "PALVEK5.LNG: process 4242 on nodeb (user " + me() +
                         ") holds the lock; "
                         "waiting ...");
    EXPECT_EQ(readBytes("PALVEK5.LNG"), newFileBytes());
    fs::remove(kLock);
    ASSERT_TRUE(saveLanguageFile(waiting, &r)) << whyNotSaved(r);
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 1), "[S]chreiben");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"PALVEK5.LNG"});
}

// Where the file system has no links, the lock's name is made by an
// exclusive create; where the lock file cannot be made at all, nothing is
// saved.
TEST_F(LockFileTest, WithoutLinksAnExclusiveCreateAndWithoutALockNoSave) {
    ASSERT_TRUE(loadLanguageFile(makeCounted<80>("5")));
    entries.currentText[1].assign("[S]chreiben");
    {
        FaultPlan plan;
        plan.always["linkat"] = ENOTSUP;
        FaultScope scope(plan);
        SaveResult r;
        ASSERT_TRUE(saveLanguageFile({}, &r)) << whyNotSaved(r);
        EXPECT_TRUE(saveWarnings(r).empty());
        EXPECT_EQ(std::count(faultPlan.calls.begin(), faultPlan.calls.end(), "linkat"), 1);
    }
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 1), "[S]chreiben");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"PALVEK5.LNG"});
    entries.currentText[1].assign("[W]rite!");
    {
        FaultPlan plan;
        plan.always["linkat"] = EIO;
        FaultScope scope(plan);
        SaveResult r;
        EXPECT_FALSE(saveLanguageFile({}, &r));
        EXPECT_NE(whyNotSaved(r).find("no lock could be taken"), std::string::npos)
            << whyNotSaved(r);
    }
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 1), "[S]chreiben");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"PALVEK5.LNG"});
}

} // namespace
