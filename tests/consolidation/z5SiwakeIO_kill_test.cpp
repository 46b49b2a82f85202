// A stand-alone import killed at a random point (SIGKILL, in a process of its own) leaves all of
// the file's rows with the lock line or none of them, and the retry imports the file exactly once.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <random>

#include "TestSupport.h"
#include "JournalStoreSupport.h"

namespace {

using journaltest::kTab;
using journaltest::layout0Line;

class KillTest : public journaltest::StoreTest {
protected:
    // Runs the import in its own process; kills it when it has not finished the import within
    // AKillAfterMs. Answers the exit code, -1 when it was killed.
    static int runImport(const QString& ADatabase, const QString& AFile, int AKillAfterMs = -1) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(JOURNAL_IMPORT_CHILD), {ADatabase, AFile});
        EXPECT_TRUE(child.waitForStarted(testsupport::ChildDeadlineMs));
        QElapsedTimer clock;
        clock.start();
        const qint64 limit = AKillAfterMs >= 0 ? AKillAfterMs : testsupport::ChildDeadlineMs;
        QByteArray said;
        while (!said.contains("done") && clock.elapsed() < limit && child.state() == QProcess::Running) {
            child.waitForReadyRead(int(std::max<qint64>(1, limit - clock.elapsed())));
            said += child.readAllStandardOutput();
        }
        if (!said.contains("done") && child.state() == QProcess::Running) {
            if (AKillAfterMs < 0) ADD_FAILURE() << "the import did not end";
            child.kill();
            child.waitForFinished(testsupport::ChildDeadlineMs);
            return -1;
        }
        child.closeWriteChannel();
        EXPECT_TRUE(child.waitForFinished(testsupport::ChildDeadlineMs));
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    static int rowsIn(const QString& ADatabase) {
        platform::ibx::TIBDatabase d;
        d.DatabaseName = ADatabase;
        d.Params = journaltest::credentials();
        d.Open();
        return valueIn(d, QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")).toInt();
    }

    static int lockLines(const QString& AFile) {
        const QStringList lines = QString::fromUtf8(readAll(AFile)).split(QStringLiteral("\r\n"));
        return int(std::count_if(lines.begin(), lines.end(),
                                 [](const QString& l) { return l.section(kTab, 0, 0) == QStringLiteral(".Lock"); }));
    }
};

TEST_F(KillTest, AnImportKilledAnywhereKeepsAllOrNothingAndTheRetryImportsOnce) {
    constexpr int kRows = 150;
    QByteArray file = "\xEF\xBB\xBF" + (AccInf.SHOUGOU + QStringLiteral("\r\n")).toUtf8();
    for (int i = 0; i < kRows; ++i)
        file += layout0Line({{2, QString::number(i + 1)},
                             {4, i % 3 == 0 ? QStringLiteral("02") : QStringLiteral("01")},
                             {13, i % 3 == 0 ? QStringLiteral(" ") : QStringLiteral("10")},
                             {21, QStringLiteral("\"行%1\"").arg(i)}})
                    .toUtf8() +
                "\r\n";
    // The embedded engine serves one process at a time: the child opens the database itself.
    dm_.reset();
    const QString pristine = dir_.file(QStringLiteral("vmacc2.fdb"));
    const QString db = dir_.file(QStringLiteral("target.fdb"));
    const QString path = dir_.file(QStringLiteral("journal.txt"));
    const auto freshRound = [&] {
        QFile::remove(db);
        EXPECT_TRUE(QFile::copy(pristine, db));
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        writeBytes(path, file);
    };

    // An import left alone, timed, so the kills fall anywhere in one.
    freshRound();
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(runImport(db, path), 0);
    const int whole = int(clock.elapsed());
    ASSERT_EQ(rowsIn(db), kRows);
    ASSERT_EQ(lockLines(path), 1);
    EXPECT_EQ(runImport(db, path), 3);
    EXPECT_EQ(rowsIn(db), kRows);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, whole);
    for (int round = 0; round < 4; ++round) {
        const int killAfter = delay(random);
        SCOPED_TRACE(QStringLiteral("killed after %1 of %2 ms").arg(killAfter).arg(whole).toStdString());
        freshRound();
        const int exit = runImport(db, path, killAfter);
        const int rows = rowsIn(db);
        const int locks = lockLines(path);
        // All or nothing; a lock line without rows is one the retry takes back (its token was never
        // committed).
        EXPECT_TRUE(rows == 0 || rows == kRows) << rows;
        if (rows == kRows) {
            EXPECT_EQ(locks, 1);
        }
        EXPECT_LE(locks, 1);
        EXPECT_TRUE(exit == -1 || exit == 0) << exit;
        if (exit == 0) {
            EXPECT_EQ(rows, kRows);
        }

        const int retry = runImport(db, path);
        EXPECT_EQ(retry, rows == kRows ? 3 : 0);
        EXPECT_EQ(rowsIn(db), kRows);
        EXPECT_EQ(lockLines(path), 1);
    }
}

} // namespace
