/*
 * Checks a lock that goes by name and holds across processes: forked children compete with the
 * test process for the same name, and the tests look at who gets it, when it becomes free and
 * which names are turned down. The fixture moves the settings root to a temporary folder, so the
 * lock files land in its "run" folder. Children report through a pipe or their exit code, since a
 * failed assertion inside a forked child would not reach the parent's test result.
 */
#include "platform/win/named_mutex.h"

#include "platform/win/shell_folders.h"

#include "TestSupport.h"
#include "scoped_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::NamedMutex;
using Result = platform::NamedMutex::Result;

namespace {

// Kills and reaps a child even when an assertion ends the test early.
struct Child {
    pid_t pid = -1;
    ~Child() { stop(); }
    void stop() {
        // In the forked child pid is 0, and after a failed fork it is -1. kill() would take these
        // as the whole process group and as every process this user may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            // Forget the reaped pid, or the destructor could signal a later process that was given
            // the same number.
            pid = -1;
        }
    }
    // The child's exit code, or -1 when a signal ended it.
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resolved before any fork, so children only lock.
        ASSERT_FALSE(platform::runtimeFolder().isEmpty());
    }
    // Declared before `moved`, which needs its path; in reverse order the variable is restored
    // before the folder object goes.
    testsupport::TempDir root;
    ScopedEnvironment moved{"OVREN_SETTINGS_ROOT", root.path()};
};

} // namespace

TEST_F(NamedMutexTest, TwoProcessesContend) {
    int toParent[2];
    ASSERT_EQ(::pipe(toParent), 0);
    Child holder;
    holder.pid = ::fork();
    ASSERT_GE(holder.pid, 0);
    if (holder.pid == 0) {
        NamedMutex mutex;
        const char answer = mutex.tryAcquire("TEVALON000") == Result::Acquired ? 'A' : 'F';
        (void)!::write(toParent[1], &answer, 1);
        ::pause(); // hold it until killed
        ::_exit(0);
    }
    ::close(toParent[1]);
    char answer = 0;
    // The parent has closed its own write end, so a child that dies early makes this return 0
    // instead of blocking. The byte arrives after the child's attempt, so no sleep is needed.
    ASSERT_EQ(::read(toParent[0], &answer, 1), 1);
    ::close(toParent[0]);
    ASSERT_EQ(answer, 'A');

    EXPECT_TRUE(NamedMutex::exists("TEVALON000"));
    EXPECT_FALSE(NamedMutex::exists("TEVALON2_TOOLS"));
    NamedMutex mine;
    QString error;
    EXPECT_EQ(mine.tryAcquire("TEVALON000", &error), Result::AlreadyHeld);
    EXPECT_FALSE(mine.isHeld());
    EXPECT_FALSE(error.isEmpty());

    // The holder dies without cleaning up: its file stays, but the mutex is gone.
    holder.stop();
    EXPECT_TRUE(QFile::exists(root.file("run/mutex-TEVALON000.lock")));
    EXPECT_FALSE(NamedMutex::exists("TEVALON000"));
    // The file left behind does not count as a lock: the name can be taken although the file
    // exists.
    ASSERT_EQ(mine.tryAcquire("TEVALON000"), Result::Acquired);

    // And the other way round: another process cannot take what this one holds.
    Child contender;
    contender.pid = ::fork();
    ASSERT_GE(contender.pid, 0);
    if (contender.pid == 0) {
        NamedMutex mutex;
        // The child also inherits a copy of `mine`, yet a fresh object must be refused. It leaves
        // through _exit, so no inherited destructor runs in it.
        const Result result = mutex.tryAcquire("TEVALON000");
        ::_exit(result == Result::AlreadyHeld && NamedMutex::exists("TEVALON000") ? 0 : 1);
    }
    EXPECT_EQ(contender.wait(), 0);
}

TEST_F(NamedMutexTest, SecondCopyInTheSameProcessIsRefusedUntilReleased) {
    NamedMutex first;
    ASSERT_EQ(first.tryAcquire("OVREN_RENDO"), Result::Acquired);
    EXPECT_TRUE(NamedMutex::exists("OVREN_RENDO"));

    // POSIX record locks belong to a process and would let a second object in the same process
    // through, so this case needs its own check.
    NamedMutex second;
    EXPECT_EQ(second.tryAcquire("OVREN_RENDO"), Result::AlreadyHeld);

    NamedMutex moved = std::move(first); // ownership moves, the lock stays
    EXPECT_TRUE(moved.isHeld());
    EXPECT_TRUE(NamedMutex::exists("OVREN_RENDO"));

    moved.release();
    EXPECT_FALSE(NamedMutex::exists("OVREN_RENDO"));
    EXPECT_EQ(second.tryAcquire("OVREN_RENDO"), Result::Acquired);
}

TEST_F(NamedMutexTest, ProgramsWeStartDoNotKeepTheLock) {
    NamedMutex mutex;
    ASSERT_EQ(mutex.tryAcquire("OVREN_RENDO"), Result::Acquired);

    // The pipe's write end closes when the child's exec succeeds: then it holds only what
    // survives exec.
    int execDone[2];
    ASSERT_EQ(::pipe2(execDone, O_CLOEXEC), 0);
    Child sleeper;
    sleeper.pid = ::fork();
    ASSERT_GE(sleeper.pid, 0);
    if (sleeper.pid == 0) {
        ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(execDone[1]);
    char dummy;
    ASSERT_EQ(::read(execDone[0], &dummy, 1), 0);
    ::close(execDone[0]);

    mutex.release();
    // The sleeper is still running here; had the lock passed to it through exec, the name would
    // still be taken.
    EXPECT_FALSE(NamedMutex::exists("OVREN_RENDO"));
}

TEST_F(NamedMutexTest, NamesCannotLeaveTheRuntimeFolder) {
    // Empty, with separators of either kind, with two dots even inside a name ("x..y"), with a
    // line break, and 201 characters long.
    const QString bad[] = {"",     "a/b", "..",         "../escape", "x..y",
                           "a\\b", "x\ny", QString(201, 'm')};
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(NamedMutex::isValidName(name));
        NamedMutex mutex;
        QString error;
        EXPECT_EQ(mutex.tryAcquire(name, &error), Result::Failed);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(NamedMutex::exists(name));
    }
    // Nothing was created beside or above the runtime folder.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"run"});
    EXPECT_TRUE(QDir(root.file("run")).isEmpty());
    EXPECT_TRUE(NamedMutex::isValidName("TEVALON2_TOOLS"));
}
