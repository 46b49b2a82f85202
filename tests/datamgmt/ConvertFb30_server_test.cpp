// The conversion of old data in client/server use against the private server: the initial
// database is restored on the server, and a statement of the dump that the database refuses ends
// the conversion, which logs and shows the refusal, drops the new database on the server and
// removes its folder.
#include "TestSupport.h"
#include "../core/DataModule_backup_server_fixture.h"

#include "datamgmt/z5Convert_Fb30.h"
#include "platform/codec/codec.h"

#include <QProcess>

using dmtest::kDb;

namespace {

class ConvertFb30ServerTest : public dmtest::BackupServerFixture {};

TEST_F(ConvertFb30ServerTest, ARefusedStatementDropsTheNewDatabaseOnTheServer) {
    SysDef.ROOT = folder(QStringLiteral("root"));
    SysDef.USER = folder(QStringLiteral("user"));
    // The initial database, made by the embedded engine here and saved with the backup tool.
    const QString init = folder(QStringLiteral("root/bin_convert/init")) + QLatin1Char('/') + DataInitFile11;
    const QString made = folder(QStringLiteral("initwork")) + QStringLiteral("/init11.fdb");
    schema::createDatabase(made, dmtest::credentials(), schema::DatabaseKind::Company, {schema::symbols::ConvertInit});
    QProcess gbak;
    gbak.start(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), made, init});
    ASSERT_TRUE(gbak.waitForFinished(testsupport::ChildDeadlineMs));
    ASSERT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();

    TConvertFb30Rec rec;
    rec.SelDataNo = 1;
    rec.SelDataPath = serverFolder(QStringLiteral("DATA")) + QStringLiteral("/0001");
    rec.Fb15Folder = SysDef.USER + QStringLiteral("/convert_fb15");
    rec.Fb15InfoFile = rec.Fb15Folder + QStringLiteral("/convert_info.txt");
    writeFile(rec.Fb15InfoFile, "datatype=1\r\ncodetype=1\r\nsqlcount=2\r\n");
    writeFile(rec.Fb15Folder + QStringLiteral("/TAXMST.sql"),
              platform::codec::toCp932(QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (5, '課税');\r\n"
                                                      "INSERT INTO NO_SUCH_TABLE (A) VALUES (1);\r\n")));

    bool ok = true;
    EXPECT_NO_THROW(ok = ExecConvertFb30(rec, nullptr));
    EXPECT_FALSE(ok);
    const QStringList log = platform::codec::fromCp932(readFile(rec.Fb15Folder + QStringLiteral("/convert.log")))
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("初期化データベースのリストア成功"))) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("1件登録")));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("例外エラー: "))) << log.last().toStdString();
    EXPECT_TRUE(log.last().contains(QStringLiteral("NO_SUCH_TABLE")));
    ASSERT_EQ(messages.simpleBoxes.size(), 1);
    EXPECT_EQ(messages.simpleBoxes[0].MessageCaption.join(QString()), log.last());
    EXPECT_FALSE(QFileInfo::exists(rec.SelDataPath + kDb)) << "dropped on the server";
    EXPECT_FALSE(QFileInfo::exists(rec.SelDataPath));
}

} // namespace
