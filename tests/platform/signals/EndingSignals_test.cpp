#include "platform/signals/ending_signals.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/process_runner.h"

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

// A step of a program with windows that waits for another program stops there once a signal
// ends the program: the other program is stopped and reaped before EndedBySignal leaves the wait.
[[noreturn]] void waitForAProgramInAStepAndExit() {
    int argc = 1;
    char name[] = "step";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    platform::installEndingSignals(platform::EndingMode::EventLoops);
    QTimer::singleShot(200, [] { ::raise(SIGTERM); });
    int stoppedBy = 0;
    try {
        const platform::EndingStopsStep step;
        platform::ProcessRequest sleeper;
        sleeper.program = QStringLiteral("sleep");
        sleeper.arguments = {QStringLiteral("60")};
        platform::runProcess(sleeper);
    } catch (const platform::EndedBySignal& e) {
        stoppedBy = e.Signal();
    }
    const bool reaped = ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
    std::_Exit(stoppedBy == SIGTERM && reaped ? 0 : 1);
}

TEST(EndingSignalsDeathTest, AStepWaitingForAProgramStopsAndLeavesNoChild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(waitForAProgramInAStepAndExit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
