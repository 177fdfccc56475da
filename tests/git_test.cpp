// Language files in a real git repository: the text for diffs and the
// merge driver, configured as the README says.
#include "record_fixtures.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string out;
};

// A command in the current directory, its standard error with its output.
Ran sh(const std::string& command) {
    Ran r;
    FILE* p = ::popen(("(" + command + ") 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.out.append(buf, n);
    const int s = ::pclose(p);
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return r;
}

const std::string kQuilmor = QUILMOR_BINARY;

class Git : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        if (sh("command -v git").status != 0) GTEST_SKIP() << "git is not installed";
        ASSERT_EQ(sh("git init -q -b main . && git config user.email t@example.org && "
                     "git config user.name Test && git config diff.palvek.textconv '" +
                     kQuilmor + " --text' && git config merge.palvek.driver '" + kQuilmor +
                     " --merge %O %A %B %P' && "
                     "printf '*.LNG diff=palvek merge=palvek\\n*.lng diff=palvek "
                     "merge=palvek\\n' > .gitattributes && git add .gitattributes && "
                     "git commit -qm attributes")
                      .status,
                  0);
    }
    void commit(const Bytes& file, const std::string& message) {
        writeBytes("PALVEK5.LNG", file);
        ASSERT_EQ(sh("git add PALVEK5.LNG && git commit -qm '" + message + "'").status, 0);
    }
    // A branch "theirs" with their file, main with ours, both from what is
    // committed now; then main merges theirs.
    Ran mergeBranches(const Bytes& theirs, const Bytes& ours) {
        EXPECT_EQ(sh("git checkout -q -b theirs").status, 0);
        commit(theirs, "theirs");
        EXPECT_EQ(sh("git checkout -q main").status, 0);
        commit(ours, "ours");
        return sh("git merge --no-edit theirs");
    }
};

TEST_F(Git, DiffAndLogShowTheChangedEntries) {
    commit(newFileBytes(), "English");
    Bytes german = newFileBytes();
    setField(german, 1, "[S]chreiben");
    setField(german, 2, "S");
    commit(german, "German");
    const Ran diff = sh("git diff HEAD~1 HEAD");
    EXPECT_NE(diff.out.find("-  1 \"[W]rite\"\n-  2 \"W\"\n+  1 \"[S]chreiben\"\n+  2 \"S\"\n"),
              std::string::npos)
        << diff.out;
    EXPECT_EQ(diff.out.find("Binary files"), std::string::npos);
    const Ran log = sh("git log -p --format=%s");
    EXPECT_NE(log.out.find("+  1 \"[S]chreiben\""), std::string::npos) << log.out;
    // A byte of no field shows in the closing line; a shortened text, whose
    // old characters stay behind it, shows as its own line alone, with them.
    Bytes tail = german;
    tail[1500] = 0x41;
    writeBytes("PALVEK5.LNG", tail);
    const Ran byte = sh("git diff");
    EXPECT_NE(byte.out.find(
                  "-    bytes outside the texts: all zero\n+    bytes outside the texts: sha256 "),
              std::string::npos)
        << byte.out;
    Bytes shorter = german;
    shorter[kFieldPlace[1].offset] = 7; // "[S]chre", "iben" left behind
    writeBytes("PALVEK5.LNG", shorter);
    const Ran shortened = sh("git diff");
    EXPECT_NE(shortened.out.find("-  1 \"[S]chreiben\"\n+  1 \"[S]chre\" behind it: 69 62 65 6e\n"),
              std::string::npos)
        << shortened.out;
    EXPECT_EQ(shortened.out.find("bytes outside the texts"), std::string::npos) << shortened.out;
}

// The recipe for a conflict in a rebase: the other side's stage file
// exported, only the entries in conflict imported from it; what upstream
// changed elsewhere stays upstream's.
TEST_F(Git, AConflictIsSettledEntryByEntryFromTheStageFile) {
    Bytes base = newFileBytes();
    setField(base, 61, "NurLesen");
    commit(base, "base");
    ASSERT_EQ(sh("git checkout -q -b mine").status, 0);
    Bytes mine = base;
    setField(mine, 43, "Mein Text");
    commit(mine, "mine");
    ASSERT_EQ(sh("git checkout -q main").status, 0);
    Bytes upstream = base;
    setField(upstream, 43, "Upstreams Text");
    setField(upstream, 61, "Nur lesen");
    commit(upstream, "upstream");
    ASSERT_EQ(sh("git checkout -q mine").status, 0);
    EXPECT_NE(sh("git rebase main").status, 0);
    const Ran settled =
        sh("git show :3:PALVEK5.LNG > theirs.lng && " + kQuilmor + " --export theirs.lng | " +
           kQuilmor + " --import PALVEK5.LNG - --entries 43");
    ASSERT_EQ(settled.status, 0) << settled.out;
    const Bytes after = readBytes("PALVEK5.LNG");
    EXPECT_EQ(textOf(after, 43), "Mein Text");
    EXPECT_EQ(textOf(after, 61), "Nur lesen");
    ASSERT_EQ(
        sh("rm theirs.lng && git add PALVEK5.LNG && GIT_EDITOR=true git rebase --continue").status,
        0);
    // The commit changes entry 43 alone.
    const Ran shown = sh("git show --format= HEAD");
    EXPECT_NE(shown.out.find("+ 43 \"Mein Text\""), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find(" 61 "), std::string::npos) << shown.out;
}

TEST_F(Git, BranchesThatChangedDifferentEntriesMergeCleanly) {
    commit(newFileBytes(), "base");
    Bytes theirs = newFileBytes();
    setField(theirs, 3, "[S]uchen");
    theirs[kFieldPlace[6].offset + 70] = 0x7E; // behind a text neither side changed
    Bytes ours = newFileBytes();
    setField(ours, 1, "[S]chreib");
    ours[kFieldPlace[1].offset + 12] = 0x21; // behind the text that wins
    theirs[kFieldPlace[1].offset + 12] = 0x6E;
    ours[1500] = 0x42;
    const Ran merge = mergeBranches(theirs, ours);
    EXPECT_EQ(merge.status, 0) << merge.out;
    const Bytes merged = readBytes("PALVEK5.LNG");
    EXPECT_EQ(textOf(merged, 1), "[S]chreib");
    EXPECT_EQ(textOf(merged, 3), "[S]uchen");
    // Each field whole from the side its text came from.
    for (int e : {1, 3}) {
        const Bytes& from = e == 1 ? ours : theirs;
        const FieldPlace f = kFieldPlace[e];
        EXPECT_TRUE(std::equal(from.begin() + f.offset, from.begin() + f.offset + f.width,
                               merged.begin() + f.offset))
            << "entry " << e;
    }
    EXPECT_EQ(merged[kFieldPlace[6].offset + 70], 0x7E);
    EXPECT_EQ(merged[1500], 0x42);
    EXPECT_EQ(sh("git status --porcelain").out, "");
}

TEST_F(Git, TheSameEntryChangedOnBothSidesIsAConflictWithOursKept) {
    commit(newFileBytes(), "base");
    Bytes theirs = newFileBytes();
    setField(theirs, 1, "[E]crire");
    theirs[kFieldPlace[1].offset + 12] = 0x21; // behind theirs' text
    Bytes ours = newFileBytes();
    setField(ours, 1, "[S]chreiben");
    const Ran merge = mergeBranches(theirs, ours);
    EXPECT_NE(merge.status, 0);
    EXPECT_NE(merge.out.find("PALVEK5.LNG entry 1: ours \"[S]chreiben\", theirs \"[E]crire\", "
                             "base \"[W]rite\""),
              std::string::npos)
        << merge.out;
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 1), "[S]chreiben");
    // Ours kept whole, nothing of theirs behind it.
    EXPECT_EQ(readBytes("PALVEK5.LNG")[kFieldPlace[1].offset + 12], 0);
    EXPECT_NE(sh("git status --porcelain").out.find("UU PALVEK5.LNG"), std::string::npos);
}

// A text and the hot key of its bracket are one unit: a branch that changed
// both is not merged key by key with one that changed the text alone.
TEST_F(Git, ATextAndItsHotKeyConflictAsOneUnit) {
    commit(newFileBytes(), "base");
    Bytes theirs = newFileBytes();
    setField(theirs, 1, "[V]erfassen");
    setField(theirs, 2, "V");
    Bytes ours = newFileBytes();
    setField(ours, 1, "[S]chreib");
    const Ran merge = mergeBranches(theirs, ours);
    EXPECT_NE(merge.status, 0);
    EXPECT_NE(merge.out.find("PALVEK5.LNG entries 1 and 2: ours \"[S]chreib\" \"W\", theirs "
                             "\"[V]erfassen\" \"V\", base \"[W]rite\" \"W\""),
              std::string::npos)
        << merge.out;
    const Bytes now = readBytes("PALVEK5.LNG");
    EXPECT_EQ(textOf(now, 1), "[S]chreib");
    EXPECT_EQ(textOf(now, 2), "W"); // ours kept whole
}

// The yes/no prompts and the answer keys belong together through their
// letters only: a wording changed on each side, letters and keys kept,
// merges cleanly; a side that changes the letters binds the prompts and
// keys it changed, and a wording changed on the other side of one of them
// is a conflict.
TEST_F(Git, YesNoPromptsMergeAsEntriesWhileTheirLettersStay) {
    const Bytes base = germanYesNoFileBytes();
    commit(base, "base");
    Bytes anna = base, bert = base;
    setField(anna, 36, "Fortfahren ? (J/n) ");
    setField(bert, 51, "-WEITER (J/n)-");
    const Ran clean = mergeBranches(bert, anna);
    EXPECT_EQ(clean.status, 0) << clean.out;
    const Bytes merged = readBytes("PALVEK5.LNG");
    EXPECT_EQ(textOf(merged, 36), "Fortfahren ? (J/n) ");
    EXPECT_EQ(textOf(merged, 51), "-WEITER (J/n)-");
    EXPECT_EQ(textOf(merged, 49), "J");

    ASSERT_EQ(sh("git reset -q --hard HEAD~2 && git branch -q -D theirs").status, 0);
    const Bytes yes = withFields(base, {{36, "Weiter ? (T/n) "}, {51, "-MEHR (T/n)-"}, {49, "T"}});
    const Ran bound = mergeBranches(yes, anna);
    EXPECT_NE(bound.status, 0);
    EXPECT_NE(bound.out.find("PALVEK5.LNG entries 36, 49 and 51: ours \"Fortfahren ? (J/n) \" "
                             "\"J\" \"-MEHR (J/n)-\", theirs \"Weiter ? (T/n) \" \"T\" \"-MEHR "
                             "(T/n)-\""),
              std::string::npos)
        << bound.out;
}

// Each branch sound, the two together not: the reader's menu would have W
// twice. git stops there.
TEST_F(Git, AMergeThatMakesAMistakeNeitherSideHadIsAConflict) {
    commit(newFileBytes(), "base");
    Bytes theirs = newFileBytes();
    setField(theirs, 11, "[W]ithdraw");
    setField(theirs, 12, "W");
    Bytes ours = newFileBytes();
    setField(ours, 9, "[W]eiter");
    setField(ours, 10, "W");
    const Ran merge = mergeBranches(theirs, ours);
    EXPECT_NE(merge.status, 0);
    EXPECT_NE(merge.out.find("PALVEK5.LNG entry 12: the merge makes a mistake neither side had: "
                             "hot key \"W\" is also the key of entry 10 in the same menu"),
              std::string::npos)
        << merge.out;
    EXPECT_NE(sh("git status --porcelain").out.find("UU PALVEK5.LNG"), std::string::npos);
}

TEST_F(Git, AnAddOnBothSidesMergesAgainstTheDefaults) {
    Bytes theirs = newFileBytes(); // the file is new on both branches
    setField(theirs, 3, "[S]uchen");
    Bytes ours = newFileBytes();
    setField(ours, 1, "[S]chreiben");
    const Ran merge = mergeBranches(theirs, ours);
    EXPECT_EQ(merge.status, 0) << merge.out;
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 1), "[S]chreiben");
    EXPECT_EQ(textOf(readBytes("PALVEK5.LNG"), 3), "[S]uchen");
}

TEST_F(Git, AFileThatIsNotALanguageFileIsRefusedAndOursLeftAlone) {
    writeBytes("base", newFileBytes());
    Bytes ours = newFileBytes();
    setField(ours, 1, "[S]chreiben");
    writeBytes("ours", ours);
    writeBytes("theirs", Bytes(2000, 'x'));
    const Ran r = sh(kQuilmor + " --merge base ours theirs");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "quilmor: theirs: No correct language file-format !\n");
    EXPECT_EQ(readBytes("ours"), ours);
    const Ran text = sh(kQuilmor + " --text theirs");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "quilmor: theirs: No correct language file-format !\n");
}

} // namespace
