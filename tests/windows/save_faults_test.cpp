// Every call of a save on the Windows table made to fail in turn, and the
// save stopped at each call as a crash would stop it: the file is always
// wholly old or wholly new, a failure says why, and after a stop the next
// save succeeds.
#include "../faulty_file_system.h"
#include "../record_fixtures.h"
#include "../temp_dir.h"
#include "langfile/language_document.h"
#include "shell/save_words.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

struct Trial {
    FaultPlan::Mode mode;
    int at;
};

Bytes oldFile() {
    Bytes b = randomTextsFile(3);
    setField(b, 1, "[W]rite");
    return b;
}

Bytes newFile() {
    Bytes b = oldFile();
    setField(b, 1, "[S]ave");
    return b;
}

// One save of entry 1 as "[S]ave", under the plan.
SaveResult saveUnder(const FaultPlan& plan) {
    LanguageDocument doc;
    EXPECT_TRUE(openLanguageDocument(".", "5", doc));
    EntryTexts texts = doc.texts;
    texts[1].assign("[S]ave");
    FaultScope scope(plan);
    return saveLanguageDocument(doc, texts, {});
}

TEST(WindowsSaveFaults, EveryCallFailsAndStopsInTurn) {
    TempDir dir;
    writeBytes("PALVEK5.LNG", oldFile());
    FaultPlan count;
    LanguageDocument probe;
    ASSERT_TRUE(openLanguageDocument(".", "5", probe));
    EntryTexts texts = probe.texts;
    texts[1].assign("[S]ave");
    std::vector<std::string> calls;
    {
        FaultScope scope(count);
        ASSERT_TRUE(saveLanguageDocument(probe, texts, {}).saved);
        calls = faultPlan.calls;
    }
    ASSERT_EQ(readBytes("PALVEK5.LNG"), newFile());
    ASSERT_GT(calls.size(), 5u);
    std::cout << calls.size() << " calls in a save\n";
    for (const FaultPlan::Mode mode : {FaultPlan::Fail, FaultPlan::Stop}) {
        for (int at = 1; at <= static_cast<int>(calls.size()); ++at) {
            SCOPED_TRACE((mode == FaultPlan::Fail ? "fails: " : "stops: ") + calls[at - 1] +
                         " (call " + std::to_string(at) + ")");
            writeBytes("PALVEK5.LNG", oldFile());
            FaultPlan plan;
            plan.mode = mode;
            plan.at = at;
            const SaveResult r = saveUnder(plan);
            const Bytes disk = readBytes("PALVEK5.LNG");
            ASSERT_TRUE(disk == oldFile() || disk == newFile());
            if (mode == FaultPlan::Fail) {
                if (r.saved) {
                    EXPECT_EQ(disk, newFile());
                } else {
                    EXPECT_FALSE(whyNotSaved(r).empty());
                }
                continue;
            }
            // After the crash the next save, with every call real, goes through.
            const SaveResult again = saveUnder(FaultPlan{});
            EXPECT_TRUE(again.saved) << whyNotSaved(again);
            EXPECT_EQ(readBytes("PALVEK5.LNG"), newFile());
        }
    }
}

} // namespace
