// The console's event handler, called as Windows calls it (wine sends no
// close, logoff or shutdown event): a break asks the main flow to end, a
// close asks it to keep the edits and end, and holds Windows off meanwhile.
#include "console/text_console.h"
#include "console/windows/console_events.h"

#include <gtest/gtest.h>

#include <csignal>
#include <windows.h>

namespace {

struct Events : ::testing::Test {
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    void SetUp() override {
        pendingInterrupt = 0;
        watchConsoleEvents(wake);
    }
    void TearDown() override {
        pendingInterrupt = 0;
        CloseHandle(wake);
    }
    // The handler on a thread of its own, as Windows runs it; how long it
    // held on, and what it answered.
    struct Answer {
        BOOL ours = FALSE;
        ULONGLONG ms = 0;
    };
    static Answer answer(DWORD event) {
        struct Call {
            DWORD event;
            Answer answer;
        } call{event, {}};
        const HANDLE t = CreateThread(
            nullptr, 0,
            [](void* p) -> DWORD {
                auto* c = static_cast<Call*>(p);
                const ULONGLONG from = GetTickCount64();
                c->answer.ours = answerConsoleEvent(c->event, 200);
                c->answer.ms = GetTickCount64() - from;
                return 0;
            },
            &call, 0, nullptr);
        WaitForSingleObject(t, 10000);
        CloseHandle(t);
        return call.answer;
    }
};

TEST_F(Events, ClosingLoggingOffAndShuttingDownAreATerminationTheMainFlowIsWokenFor) {
    for (const DWORD event : {CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
        SCOPED_TRACE(event);
        pendingInterrupt = 0;
        const Answer a = answer(event);
        EXPECT_TRUE(a.ours);
        EXPECT_EQ(pendingInterrupt, SIGTERM); // the main flow keeps the edits, as for a hang-up
        EXPECT_EQ(WaitForSingleObject(wake, 0), WAIT_OBJECT_0);
        EXPECT_GE(a.ms, 150u); // Windows held off while the main flow ends the program
    }
}

TEST_F(Events, ABreakEndsWithoutWaitingAndNeverOutranksATermination) {
    Answer a = answer(CTRL_C_EVENT);
    EXPECT_TRUE(a.ours);
    EXPECT_EQ(pendingInterrupt, SIGINT);
    EXPECT_LT(a.ms, 150u);
    EXPECT_EQ(WaitForSingleObject(wake, 0), WAIT_OBJECT_0);
    answer(CTRL_CLOSE_EVENT);
    EXPECT_EQ(pendingInterrupt, SIGTERM);
    answer(CTRL_BREAK_EVENT);
    EXPECT_EQ(pendingInterrupt, SIGTERM);
    EXPECT_FALSE(answer(12345).ours); // not ours: the next handler's
}

} // namespace
