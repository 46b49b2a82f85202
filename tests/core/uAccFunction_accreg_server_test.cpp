// Several first openers of one company's settings at once, through the private server.
#include <gtest/gtest.h>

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
        const std::vector<QStringList> openers(4, QStringList{name, QString::number(Settings)});
        for (const testsupport::ChildEnd& end : testsupport::runAtOnce(QStringLiteral(ACCREG_FIRST_OPEN_CHILD), openers))
            EXPECT_EQ(end.exitCode, 0) << end.errors.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE ATEXT = '7'")), Settings);
    }
    db.Close();
}

} // namespace
