#include "platform/signals/ending_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// A program whose main thread is stuck after the signal (an engine that does not answer, a lock
// that another program holds) still ends, with the signal's status, once the end's deadline runs
// out; a close request alone sets no deadline.
TEST(EndingSignalsDeathTest, AProgramStuckAfterTheSignalLeavesAtTheDeadlineWithTheSignalsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::installEndingSignals(platform::EndingMode::EventLoops);
            platform::setCloseRequestTaker([] {});
            // The SIGTERM is only a request (were it the end, the status would be its own).
            ::raise(SIGTERM);
            ::raise(SIGHUP);
            for (;;) ::pause(); // no event loop ever runs again
        },
        ::testing::ExitedWithCode(128 + SIGHUP), "30秒以内に終了できなかった");
}

} // namespace
