#include "platform/signals/ending_signals.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/process_runner.h"

namespace {

// A program whose main thread is stuck after the signal (an engine that does not answer, a lock
// that another program holds, a write that never returns) still ends once the end's deadline runs
// out: with the signal's status, or as cancelled when only a close request came (its taker never
// runs, as no event loop does).
[[noreturn]] void stickAfter(bool ASignalToo) {
    platform::installEndingSignals(platform::EndingMode::EventLoops);
    platform::setCloseRequestTaker([] {});
    // The SIGTERM is only a request (were it the end, the status would be its own). The signal
    // follows once the request is taken: two pending at once are taken lowest first, and a
    // SIGTERM taken after a signal began the end is a second signal.
    ::kill(::getpid(), SIGTERM);
    for (int i = 0; i < 1000 && platform::stopSignal() == 0; ++i) ::usleep(5000);
    if (ASignalToo) ::kill(::getpid(), SIGHUP);
    for (;;) ::pause(); // no event loop ever runs again
}

TEST(EndingSignalsDeathTest, AProgramStuckAfterTheSignalLeavesAtTheDeadlineWithTheSignalsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stickAfter(true), ::testing::ExitedWithCode(128 + SIGHUP), "シグナルを受けてから30秒以内に終了できなかった");
}

TEST(EndingSignalsDeathTest, AProgramStuckAfterACloseRequestLeavesAtTheDeadlineAsCancelled) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(stickAfter(false), ::testing::ExitedWithCode(platform::CancelledEndStatus),
                "終了の要求を受けてから30秒以内に終了できなかった");
}

// A step of a program with windows that waits for another program stops there once a signal
// ends the program: the other program is stopped and reaped before EndedBySignal leaves the wait.
[[noreturn]] void waitForAProgramInAStepAndExit() {
    int argc = 1;
    char name[] = "step";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    platform::installEndingSignals(platform::EndingMode::EventLoops);
    QTimer::singleShot(200, [] { ::kill(::getpid(), SIGTERM); });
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

// The ending signals are taken by the program alone, in every thread, and a second one during the
// end is the one the program ends with; one its caller left ignored (nohup) stays ignored, for
// the program and for the programs it starts.
[[noreturn]] void takeSignalsAndExit() {
    ::signal(SIGHUP, SIG_IGN);
    platform::holdEndingSignals();
    int argc = 1;
    char name[] = "signals";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // (With windows: a program started meanwhile is not stopped, as no step runs.)
    platform::installEndingSignals(platform::EndingMode::EventLoops);
    const auto waitFor = [](int ASignal) {
        for (int i = 0; i < 1000 && platform::endingSignal() != ASignal; ++i) ::usleep(5000);
        return platform::endingSignal() == ASignal;
    };
    // A thread started now holds them too: whatever thread the signal reaches, it is ours.
    std::thread([] {
        ::kill(::getpid(), SIGHUP);
        ::kill(::getpid(), SIGINT);
    }).join();
    if (!waitFor(SIGINT)) std::_Exit(10);
    ::usleep(100000);
    if (platform::endingSignal() != SIGINT) std::_Exit(11); // SIGHUP was taken back
    // A program started now gets them as this one got them: SIGHUP ignored, SIGTERM not held.
    const auto run = [](const char* AScript) {
        platform::ProcessRequest shell;
        shell.program = QStringLiteral("sh");
        shell.arguments = {QStringLiteral("-c"), QString::fromLatin1(AScript)};
        return platform::runProcess(shell);
    };
    if (run("kill -HUP $$; exit 0").exitCode != 0) std::_Exit(12);
    if (run("kill -TERM $$; exit 0").status != platform::ProcessResult::Status::Crashed) std::_Exit(14);
    ::kill(::getpid(), SIGTERM);
    if (!waitFor(SIGTERM)) std::_Exit(13);
    std::_Exit(platform::endingStatus(0));
}

TEST(EndingSignalsDeathTest, TheProgramTakesItsSignalsKeepsAnIgnoredOneAndEndsWithTheLast) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(takeSignalsAndExit(), ::testing::ExitedWithCode(128 + SIGTERM), "");
}

// A headless tool whose work is done and whose status is fixed loses no signal that comes while
// its process goes (its exit handlers, here never done): the stop line, and 128 + the signal.
[[noreturn]] void fixTheStatusThenTakeASignal() {
    platform::installEndingSignals(platform::EndingMode::Headless);
    if (platform::finishHeadlessRun(0) != 0) std::_Exit(10);
    ::kill(::getpid(), SIGTERM);
    for (int i = 0; i < 3000; ++i) ::usleep(10000);
    std::_Exit(11);
}

TEST(EndingSignalsDeathTest, ASignalAfterAToolsStatusIsFixedIsNotLost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fixTheStatusThenTakeASignal(), ::testing::ExitedWithCode(128 + SIGTERM), "^シグナル 15 を受けて中断しました\n$");
}

} // namespace
