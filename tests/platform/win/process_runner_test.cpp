/*
 * Runs real programs through runProcess and checks what comes back: whole arguments, folder,
 * environment, exit code, merged output, a failed start and a crash. Output goes to a file in a
 * temporary folder and is compared byte for byte. Two tests look beyond the result: one kills the
 * starting process and expects the program to end too, the other counts timer ticks while a
 * program runs.
 */
#include "platform/win/process_runner.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

using platform::ProcessRequest;
using platform::ProcessResult;
using Status = platform::ProcessResult::Status;

namespace {

// A file that cannot be opened reads as empty, which the /proc check below takes to mean that the
// process is gone.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ProcessRunner, ArgumentsStayWholeAndNothingGoesThroughAShell) {
    testsupport::TempDir dir;
    ProcessRequest request;
    request.program = "printf";
    // printf repeats its format for each further argument, so every argument comes out in its own
    // brackets. A shell in between would turn "a b" into [a][b], expand the star and run the
    // touch, leaving "pwned" in the working folder.
    request.arguments = {"[%s]", "a b", "c;d", "'q' \"r\"", "$(touch pwned)", "*"};
    request.workingFolder = dir.path();
    request.outputFile = dir.file("out.txt");

    const ProcessResult result = platform::runProcess(request);
    ASSERT_EQ(result.status, Status::Finished) << result.error.toStdString();
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(readAll(dir.file("out.txt")), "[a b][c;d]['q' \"r\"][$(touch pwned)][*]");
    EXPECT_FALSE(QFile::exists(dir.file("pwned")));
}

TEST(ProcessRunner, WorkingFolderEnvironmentExitCodeAndMergedOutput) {
    testsupport::TempDir dir;
    ProcessRequest request;
    request.program = "sh";
    request.arguments = {"-c", "pwd; echo \"$OVREN_PROBE\"; echo oops >&2; exit 3"};
    request.workingFolder = dir.path();
    request.environment = {{"OVREN_PROBE", "x y"}};
    request.outputFile = dir.file("log.txt");
    QFile::remove(request.outputFile);
    {
        QFile old(request.outputFile);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer than the new output, so that without truncation its tail would show up in the
        // comparison below.
        old.write("left over from the last run, and longer than the new output\n");
    }

    const ProcessResult result = platform::runProcess(request);
    ASSERT_EQ(result.status, Status::Finished);
    // Finished says only that the program ran to its own end; succeeded() is still false for exit
    // code 3.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_FALSE(result.succeeded());
    // Links in the temporary path are resolved first, since pwd can print the folder's real path.
    EXPECT_EQ(readAll(dir.file("log.txt")),
              QDir(dir.path()).canonicalPath().toLocal8Bit() + "\nx y\noops\n");
}

TEST(ProcessRunner, MissingProgramAndCrashAreReported) {
    testsupport::TempDir dir;
    ProcessRequest missing;
    missing.program = dir.file("no-such-tool");
    ProcessResult result = platform::runProcess(missing);
    EXPECT_EQ(result.status, Status::FailedToStart);
    EXPECT_EQ(result.error, QStringLiteral("プログラム「%1」が見つかりません。").arg(missing.program));
    EXPECT_FALSE(result.succeeded());

    ProcessRequest crashing;
    crashing.program = "sh";
    // $$ is the shell's own pid: it dies by a signal and so has no exit code.
    crashing.arguments = {"-c", "kill -KILL $$"};
    result = platform::runProcess(crashing);
    EXPECT_EQ(result.status, Status::Crashed);
    EXPECT_FALSE(result.succeeded());
}

// A program started for this process ends with it, also when this process is killed: none runs on
// as an orphan.
TEST(ProcessRunner, TheProgramEndsWhenItsStarterIsKilled) {
    testsupport::TempDir dir;
    const QString pidFile = dir.file("pid");
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        ProcessRequest request;
        request.program = "sh";
        // "sh" becomes $0 and the pid file $1. The rename makes the file appear complete, and exec
        // keeps the pid, so the number written is that of the sleep.
        request.arguments = {"-c", "echo $$ > \"$1.new\" && mv \"$1.new\" \"$1\" && exec sleep 600", "sh", pidFile};
        platform::runProcess(request);
        ::_exit(0);
    }
    const QDeadlineTimer deadline(std::chrono::seconds(600));
    while (!QFile::exists(pidFile) && !deadline.hasExpired()) ::usleep(10000);
    const pid_t program = pid_t(readAll(pidFile).trimmed().toInt());
    // A missing or unreadable pid file gives 0, and kill() with 0 would hit the test's own process
    // group.
    ASSERT_GT(program, 0);
    ::kill(starter, SIGKILL);
    ASSERT_EQ(::waitpid(starter, nullptr, 0), starter);
    // Gone, or a zombie its new parent has not reaped yet.
    const auto running = [program] {
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(program));
        // The line reads like "812 (sleep) S 1". The name may hold parentheses itself, so the last
        // one counts: here it is at index 10 and the state letter at 12.
        const int close = stat.lastIndexOf(')');
        return !stat.isEmpty() && close > 0 && stat.mid(close + 2, 1) != "Z";
    };
    while (running() && !deadline.hasExpired()) ::usleep(10000);
    EXPECT_FALSE(running()) << "the program outlived its starter";
    if (running()) ::kill(program, SIGKILL);
}

TEST(ProcessRunner, EventLoopKeepsRunningWhileWaiting) {
    // Timers need the application's event dispatcher. Only one application object may exist, so
    // one that is already there is used.
    std::unique_ptr<QCoreApplication> app;
    // Static, because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);

    ProcessRequest request;
    request.program = "sleep";
    request.arguments = {"0.5"};
    const ProcessResult result = platform::runProcess(request);
    EXPECT_TRUE(result.succeeded());
    // 500 ms at 20 ms a tick allows about 25; asking for 5 leaves room for a busy machine.
    EXPECT_GE(ticks, 5); // the timer fired while the program ran
}
