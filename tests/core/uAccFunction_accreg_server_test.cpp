// Several first openers of one company's settings at once, through the private server.
#include <gtest/gtest.h>

#include <QProcess>

#include <memory>
#include <vector>

#include "TestSupport.h"
#include "platform/ibx/ibx.h"
#include "schema/SchemaApplier.h"

namespace {

// Four processes read the same missing settings at the same moment, in three rounds on an empty
// store: every read succeeds with the default, and each setting is stored once.
TEST(AccRegFirstOpeners, FourAtOnceAllSucceed) {
    testsupport::TempDir dir;
    const QString name = testsupport::databaseName(dir.file(QStringLiteral("vmacc2.fdb")));
    const QStringList params{QStringLiteral("user_name=") + testsupport::userName(),
                             QStringLiteral("password=") + testsupport::password(), QStringLiteral("lc_ctype=UTF8")};
    schema::createDatabase(name, params, schema::DatabaseKind::Company);
    platform::ibx::TIBDatabase db;
    db.DatabaseName = name;
    db.Params = params;
    db.Open();
    const auto scalar = [&](const QString& sql) {
        platform::ibx::TIBTransaction t(&db);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&db, &t);
        q.SetSQL(sql);
        q.ExecQuery();
        const int v = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        t.Commit();
        return v;
    };
    constexpr int Settings = 60;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        scalar(QStringLiteral("DELETE FROM ACCREG"));
        std::vector<std::unique_ptr<QProcess>> openers;
        for (int i = 0; i < 4; ++i) {
            auto& p = openers.emplace_back(std::make_unique<QProcess>());
            p->start(QStringLiteral(ACCREG_FIRST_OPEN_CHILD), {name, QString::number(Settings)});
            ASSERT_TRUE(p->waitForStarted(testsupport::ChildDeadlineMs));
        }
        for (auto& p : openers) {
            while (!p->canReadLine() && p->state() == QProcess::Running)
                p->waitForReadyRead(testsupport::ChildDeadlineMs);
            ASSERT_EQ(p->readLine().trimmed(), "ready") << p->readAllStandardError().toStdString();
        }
        for (auto& p : openers) {
            p->write("go\n");
            ASSERT_TRUE(p->waitForBytesWritten(testsupport::ChildDeadlineMs));
        }
        for (auto& p : openers) {
            ASSERT_TRUE(p->waitForFinished(testsupport::ChildDeadlineMs));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE ATEXT = '7'")), Settings);
    }
    db.Close();
}

} // namespace
