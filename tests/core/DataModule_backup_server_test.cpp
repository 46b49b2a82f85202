// Backup, restore and validation against the private server: the services manager at
// "host/port", gbak over TCP, the server's installation folder.
#include "DataModule_backup_fixture.h"

#include <QUuid>

using namespace dmtest;

namespace {

class BackupServerTest : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        ASSERT_TRUE(testsupport::onServer());
        const QString server = qEnvironmentVariable("FB_TEST_SERVER"); // "127.0.0.1/3051"
        ASSERT_FALSE(server.isEmpty()) << "FB_TEST_SERVER is not set: run the tests through scripts/test";
        bool ok = false;
        DbPort = server.section(QLatin1Char('/'), 1).toInt(&ok);
        ASSERT_TRUE(ok);
        AppType = mqatCS;
        SysDef.SERVERNAME = QStringLiteral("localhost");
        settingsRoot.write(QStringLiteral("secrets.ini"),
                           "[Secrets]\r\nDbaPassword=" + qgetenv("FB_TEST_PASSWORD") + "\r\n");
        makeDefinition();
        const QString root = qEnvironmentVariable("FB_TEST_FILEOPS_ROOT");
        ASSERT_FALSE(root.isEmpty()) << "FB_TEST_FILEOPS_ROOT is not set: run the tests through scripts/test";
        dataRoot = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    void TearDown() override {
        BackupFixture::TearDown();
        if (!dataRoot.isEmpty()) QDir(dataRoot).removeRecursively();
    }

    // A folder inside the server's data root, where its file procedures may act.
    QString serverFolder(const QString& name) {
        const QString dir = dataRoot + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        return dir;
    }
    QString serverCompany(const QString& name, int rows = 3) {
        const QString dir = serverFolder(name);
        create(dir + kDb, schema::DatabaseKind::Company);
        fillRows(dir, rows);
        return dir;
    }
    void fillRows(const QString& dir, int rows) {
        // companyWithRows makes its own folder; here the database already exists.
        execOn(dir + kDb, QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (10011, 'a')"));
        execOn(dir + kDb, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                                         "WHILE (I < %1) DO BEGIN "
                                         "INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (100 + :I, '課税' || :I); "
                                         "I = I + 1; END END").arg(rows));
    }

    QString dataRoot;
};

TEST_F(BackupServerTest, ServiceBackupAndRestoreThroughTheServer) {
    const QString src = serverCompany(QStringLiteral("DATA/0001"));
    const QString backups = serverFolder(QStringLiteral("backup"));
    const QString backup = backups + QStringLiteral("/vmacc2.fbk");
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "through the working file");
        ASSERT_TRUE(dm->BackupFDB(0, QStringLiteral("localhost"), src + kDb, backup, direct))
            << messages.lastText().toStdString();
        EXPECT_EQ(filesIn(backups), QStringList{QStringLiteral("vmacc2.fbk")});
        EXPECT_EQ(filesIn(src), QStringList{QStringLiteral("vmacc2.fdb")});
    }

    const QString dst = serverFolder(QStringLiteral("DATA/0002"));
    ASSERT_TRUE(dm->RestoreFDB(0, QStringLiteral("localhost"), dst + kDb, backup, true))
        << messages.lastText().toStdString();
    EXPECT_EQ(rowsOf(dst + kDb), rowsOf(src + kDb));
    EXPECT_EQ(count(dst + kDb, QStringLiteral("SELECT COUNT(*) FROM OPINF")), 0);
    EXPECT_EQ(count(src + kDb, QStringLiteral("SELECT COUNT(*) FROM OPINF")), 1);
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(BackupServerTest, GbakBackupAndRestoreOverTcp) {
    const QString src = serverCompany(QStringLiteral("DATA/0001"));
    // gbak writes the backup on this computer and reads it from here.
    const QString backup = folder(QStringLiteral("local")) + QStringLiteral("/vmacc2.fbk");
    writeFile(backup, "previous backup");
    ASSERT_NO_THROW(EXPECT_TRUE(dm->BackupFDB_GBak(0, QStringLiteral("localhost"), src + kDb, backup, true)));
    EXPECT_EQ(filesIn(QFileInfo(backup).path()), QStringList{QStringLiteral("vmacc2.fbk")});

    const QString dst = serverFolder(QStringLiteral("DATA/0002"));
    ASSERT_TRUE(dm->RestoreFDB_GBak(0, QStringLiteral("localhost"), dst + kDb, backup, true))
        << messages.lastText().toStdString();
    EXPECT_EQ(rowsOf(dst + kDb), rowsOf(src + kDb));
    EXPECT_EQ(count(dst + kDb, QStringLiteral("SELECT COUNT(*) FROM OPINF")), 0);

    // A wrong password reaches the tool through its environment and fails the backup.
    SysDef.PASWORD = QStringLiteral("wrong");
    EXPECT_THROW(dm->BackupFDB_GBak(0, QStringLiteral("localhost"), src + kDb, backup, true), std::runtime_error);
    EXPECT_GT(QFileInfo(backup).size(), 1024);
}

TEST_F(BackupServerTest, ValidationAndInstallationFolderThroughTheServer) {
    const QString sound = serverCompany(QStringLiteral("DATA/0001"), 400);
    const QString damaged = serverFolder(QStringLiteral("DATA/0002"));
    ASSERT_TRUE(QFile::copy(sound + kDb, damaged + kDb));
    corruptDataPageOf(damaged + kDb, QStringLiteral("TAXMST"));

    EXPECT_EQ(dm->ValidateFDB(0, QStringLiteral("localhost"), sound + kDb), 1);
    EXPECT_EQ(dm->ValidateFDB(0, QStringLiteral("localhost"), damaged + kDb), 0);
    SysDef.PASWORD = QStringLiteral("wrong");
    EXPECT_EQ(dm->ValidateFDB(0, QStringLiteral("localhost"), sound + kDb), 0);

    EXPECT_FALSE(dm->InstallFDB(0, QStringLiteral("localhost")).isEmpty());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
    settingsRoot.write(QStringLiteral("secrets.ini"), "[Secrets]\r\nDbaPassword=wrong\r\n");
    EXPECT_TRUE(dm->InstallFDB(0, QStringLiteral("localhost")).isEmpty());
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("データベースのインストールパス取得に失敗しました。")));
}

} // namespace
