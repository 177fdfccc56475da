// Nodes of a board on several machines, sharing the language folder: the
// folder mounted twice through FUSE (bindfs), each mount keeping the locks
// on its files to itself, as two NFS clients mounted without locking do.
// Two savers at once in every round, each changing one entry of its own;
// a change that is not in the file afterwards is lost.
#include "faulty_file_system.h"
#include "interchange/kept_names.h"
#include "interchange/kept_store.h"
#include "langfile/language_document.h"
#include "record_fixtures.h"
#include "temp_dir.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string quoted(const fs::path& p) {
    std::string out = "'";
    for (const char c : p.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Why FUSE mounts cannot be made here, or nothing.
std::string whyNoFuse() {
    if (::geteuid() != 0) return "needs root to mount through FUSE";
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse is not available";
    if (run("command -v bindfs >/dev/null 2>&1") != 0) return "bindfs is not installed";
    return {};
}

// A folder, and two mounts of it; both unmounted when it goes, whatever
// the test came to.
class SharedFolder {
  public:
    explicit SharedFolder(const fs::path& at) : back_(at / "back"), a_(at / "a"), b_(at / "b") {
        for (const fs::path& p : {back_, a_, b_})
            fs::create_directory(p);
        for (const fs::path& m : {a_, b_}) {
            if (run("bindfs " + quoted(back_) + " " + quoted(m) + " 2>/dev/null") != 0) {
                why_ = "bindfs could not mount " + m.string();
                return;
            }
            mounted_.push_back(m);
        }
    }
    ~SharedFolder() {
        for (const fs::path& m : mounted_)
            run("fusermount -u " + quoted(m) + " 2>/dev/null || umount -l " + quoted(m));
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    const std::string& why() const { return why_; }
    const fs::path& back() const { return back_; }
    const fs::path& a() const { return a_; }
    const fs::path& b() const { return b_; }

  private:
    fs::path back_, a_, b_;
    std::vector<fs::path> mounted_;
    std::string why_;
};

std::string poFor(int entry, const std::string& text) {
    return "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgctxt \"entry " +
           std::to_string(entry) + "\"\nmsgid \"x\"\nmsgstr \"" + text + "\"\n";
}

// One saver's command: an import of a PO file, or the editor's save.
std::string saver(bool import, const fs::path& where, const fs::path& scratch,
                  const std::string& number, int entry, const std::string& text,
                  const std::string& tag) {
    const fs::path status = scratch / ("status-" + tag);
    std::string command;
    if (import) {
        const fs::path po = scratch / (tag + ".po");
        std::ofstream(po) << poFor(entry, text);
        command = "cd " + quoted(where) + " && " + QUILMOR_BINARY + " --import " + number + " " +
                  quoted(po);
    } else {
        command = std::string(SAVE_PROBE) + " " + quoted(where) + " " + number + " " + text + " " +
                  std::to_string(entry);
    }
    return "(" + command + " >/dev/null 2>" + quoted(scratch / ("said-" + tag)) + "; echo $? > " +
           quoted(status) + ")";
}

// What a saver wrote to standard error.
std::string saidBy(const fs::path& scratch, const std::string& tag) {
    std::ifstream in(scratch / ("said-" + tag));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int statusOf(const fs::path& scratch, const std::string& tag) {
    std::ifstream in(scratch / ("status-" + tag));
    int status = -1;
    in >> status;
    return status;
}

struct Tally {
    int changes = 0, lost = 0, lostButSaid = 0;
};

// Rounds of two savers at once through the two places given, the file
// made anew before each, or (newFile) one of a number not used before, so
// that no mount has seen it; node A changes entry 27, node B entry 34.
// Even rounds two imports, odd ones an import and an editor save.
Tally saveRounds(const SharedFolder& f, const fs::path& nodeA, const fs::path& nodeB, int rounds,
                 bool newFile) {
    Tally t;
    const fs::path scratch = f.back().parent_path();
    for (int round = 0; round < rounds; ++round) {
        const std::string number = newFile ? std::to_string(10 + round) : "5";
        const fs::path file = f.back() / ("PALVEK" + number + ".LNG");
        if (!newFile) {
            writeBytes(scratch / "base", newFileBytes());
            fs::rename(scratch / "base", file);
        }
        const std::string textA = "A" + std::to_string(round), textB = "B" + std::to_string(round);
        const std::string a = saver(true, nodeA, scratch, number, 27, textA, "a");
        const std::string b = saver(round % 2 == 0, nodeB, scratch, number, 34, textB, "b");
        EXPECT_EQ(run(a + " & " + b + " & wait"), 0);
        const Bytes now = fs::exists(file) ? readBytes(file) : Bytes{};
        const struct {
            int entry;
            const std::string& text;
            int status;
            std::string said;
        } changes[] = {{27, textA, statusOf(scratch, "a"), saidBy(scratch, "a")},
                       {34, textB, statusOf(scratch, "b"), saidBy(scratch, "b")}};
        for (const auto& c : changes) {
            ++t.changes;
            const bool there = now.size() == 2000 && textOf(now, c.entry) == c.text;
            if (there) continue;
            ++t.lost;
            std::printf("round %d: entry %d's change lost; its saver exited %d: %s\n", round,
                        c.entry, c.status, c.said.c_str());
            if (c.status == 0) ++t.lostButSaid; // lost, and the saver said it saved
        }
    }
    return t;
}

class Nodes : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        if (const std::string why = whyNoFuse(); !why.empty()) GTEST_SKIP() << why;
    }
};

TEST_F(Nodes, TwoSaversAtOnceLoseNoChangeOnOneFolderMountedTwiceOnceOrMixed) {
    SharedFolder f(dir.path());
    if (!f.why().empty()) GTEST_SKIP() << f.why();
    const struct {
        const char* name;
        fs::path nodeA, nodeB;
        int rounds;
        bool newFile;
    } configurations[] = {
        {"two mounts", f.a(), f.b(), 100, false},
        {"the folder itself and a mount", f.back(), f.a(), 100, false},
        {"both through one mount", f.a(), f.a(), 100, false},
        {"two mounts creating one new file", f.a(), f.b(), 40, true},
    };
    for (const auto& c : configurations) {
        SCOPED_TRACE(c.name);
        const Tally t = saveRounds(f, c.nodeA, c.nodeB, c.rounds, c.newFile);
        std::printf("%s: %d of %d changes lost, %d of them by a saver that said it saved\n", c.name,
                    t.lost, t.changes, t.lostButSaid);
        EXPECT_EQ(t.changes, 2 * c.rounds);
        EXPECT_EQ(t.lost, 0);
        EXPECT_EQ(t.lostButSaid, 0);
    }
}

// A save in place cut short on node A leaves its journal beside the file;
// node B, whose mount numbers the device otherwise, finds it by the file's
// own number and puts the old record back at its load.
TEST_F(Nodes, AJournalLeftOnOneNodeIsHonouredOnTheOther) {
    SharedFolder f(dir.path());
    if (!f.why().empty()) GTEST_SKIP() << f.why();
    Bytes old = newFileBytes();
    writeBytes(f.back() / "PALVEK5.LNG", old);
    // A second name: the save writes in place, with a journal.
    fs::create_hard_link(f.back() / "PALVEK5.LNG", f.back() / "twin.lng");
    const std::string onA = (f.a() / "PALVEK5.LNG").string();
    LanguageDocument doc;
    ASSERT_TRUE(openLanguageDocumentAt(onA, doc));
    EntryTexts texts = doc.texts;
    texts[1].assign("[S]chreiben");
    texts[61].assign("Nur lesen");
    std::vector<std::string> calls;
    {
        LanguageDocument probe;
        ASSERT_TRUE(openLanguageDocumentAt(onA, probe));
        FaultScope scope(FaultPlan{});
        ASSERT_TRUE(saveLanguageDocument(probe, texts, {}).saved);
        calls = faultPlan.calls;
    }
    const Bytes now = readBytes(f.back() / "PALVEK5.LNG");
    writeBytes(f.back() / "PALVEK5.LNG", old); // in place: the twin too
    const int at = recordWrite(calls);
    ASSERT_GT(at, 0);
    {
        FaultScope scope(dyingAt(at, FaultPlan::Torn));
        saveLanguageDocument(doc, texts, {});
    }
    const Bytes torn = readBytes(f.back() / "PALVEK5.LNG");
    ASSERT_NE(torn, old);
    ASSERT_NE(torn, now);
    LanguageDocument onB;
    ASSERT_TRUE(openLanguageDocumentAt((f.b() / "PALVEK5.LNG").string(), onB, Load::Repair));
    EXPECT_EQ(readBytes(f.back() / "PALVEK5.LNG"), old);
    EXPECT_EQ(readBytes(f.back() / "twin.lng"), old);
    for (const auto& e : fs::directory_iterator(f.back()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".quilmor-journal-")) << e.path();
}

// Kept edits left by callers on node A are found on node B, beside the
// language file and in a state directory both nodes share (its name for
// the language file depends on nothing one client numbers); two callers'
// sets stay apart.
TEST_F(Nodes, KeptEditsLeftOnOneNodeAreFoundOnTheOther) {
    SharedFolder f(dir.path());
    if (!f.why().empty()) GTEST_SKIP() << f.why();
    writeBytes(f.back() / "PALVEK5.LNG", newFileBytes());
    const std::string onA = (f.a() / "PALVEK5.LNG").string();
    const std::string onB = (f.b() / "PALVEK5.LNG").string();
    const EntryTexts loaded = defaultTexts();
    const struct {
        const char* caller;
        int entry;
        const char* text;
    } callers[] = {{"Anna Berg", 1, "[S]chreiben"}, {"Bert Ohm", 3, "[S]uchen"}};
    for (const bool beside : {true, false}) {
        SCOPED_TRACE(beside ? "beside the language file" : "in a state directory both share");
        // Names beside the file taken by something not ours send the sets to
        // the state directory.
        for (const auto& c : callers) {
            const fs::path at = f.back() / keptEditsName("PALVEK5.LNG", c.caller);
            std::error_code ec;
            fs::remove_all(at, ec);
            if (!beside) fs::create_directory(at);
        }
        for (const auto& c : callers) {
            EntryTexts edited = loaded;
            edited[c.entry].assign(c.text);
            setEnvironment("XDG_STATE_HOME", (f.a() / "state").string());
            const KeptEdits kept = keepEdits(onA, c.caller, loaded, edited);
            ASSERT_EQ(kept.place, beside ? KeptPlace::Beside : KeptPlace::StateDirectory);
        }
        setEnvironment("XDG_STATE_HOME", (f.b() / "state").string());
        for (const auto& c : callers) {
            SCOPED_TRACE(c.caller);
            const KeptLookup found = lookUpKeptEdits(onB, c.caller);
            ASSERT_TRUE(found.set.has_value()) << found.besideTaken;
            ASSERT_EQ(found.set->entries.size(), 1u);
            EXPECT_EQ(found.set->entries[0].entry, c.entry);
            EXPECT_EQ(found.set->entries[0].text.view(), c.text);
        }
        EXPECT_EQ(listKeptEdits(onB).sets.size(), 2u);
    }
    unsetEnvironment("XDG_STATE_HOME");
}

} // namespace
