// Backup, restore and validation against the private server: the services manager at
// "host/port", gbak over TCP, the server's installation folder.
#include "DataModule_backup_server_fixture.h"

using namespace dmtest;

namespace {

using BackupServerTest = BackupServerFixture;

// The direct pass runs first and the pass through the working file writes over its backup, so the
// restore further down reads the file that went the longer way.
TEST_F(BackupServerTest, ServiceBackupAndRestoreThroughTheServer) {
    const QString src = serverCompany(QStringLiteral("DATA/0001"));
    const QString backups = serverFolder(QStringLiteral("backup"));
    const QString backup = backups + QStringLiteral("/vmacc2.fbk");
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "through the working file");
        ASSERT_TRUE(dm->BackupFDB(0, QStringLiteral("localhost"), src + kDb, backup, direct))
            << messages.lastText().toStdString();
        // A working file left behind would show as a second name in one of the two folders, so
        // both are listed after each pass.
        EXPECT_EQ(filesIn(backups), QStringList{QStringLiteral("vmacc2.fbk")});
        EXPECT_EQ(filesIn(src), QStringList{QStringLiteral("vmacc2.fdb")});
    }

    const QString dst = serverFolder(QStringLiteral("DATA/0002"));
    ASSERT_TRUE(dm->RestoreFDB(0, QStringLiteral("localhost"), dst + kDb, backup, true))
        << messages.lastText().toStdString();
    EXPECT_EQ(rowsOf(dst + kDb), rowsOf(src + kDb));
    // fillRows puts one OPINF row into the source. The restored copy must have none while the
    // source keeps its one, so the operator records may be cleared in the copy but not in the
    // original.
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
    // BackupFDB_GBak reports a failed run by an exception, RestoreFDB_GBak by its result and a
    // message; hence the two kinds of check.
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
    // The file here is the backup of the first call. QFileInfo gives 0 for a missing or emptied
    // file, so a size above 1024 shows that the failed run did not take it away.
    EXPECT_GT(QFileInfo(backup).size(), 1024);
}

TEST_F(BackupServerTest, ValidationAndInstallationFolderThroughTheServer) {
    const QString sound = serverCompany(QStringLiteral("DATA/0001"), 400);
    const QString damaged = serverFolder(QStringLiteral("DATA/0002"));
    // The damaged database starts as a copy of the sound one, so the corrupted page alone accounts
    // for the different results.
    ASSERT_TRUE(QFile::copy(sound + kDb, damaged + kDb));
    corruptDataPageOf(damaged + kDb, QStringLiteral("TAXMST"));

    EXPECT_EQ(dm->ValidateFDB(0, QStringLiteral("localhost"), sound + kDb), 1);
    EXPECT_EQ(dm->ValidateFDB(0, QStringLiteral("localhost"), damaged + kDb), 0);
    SysDef.PASWORD = QStringLiteral("wrong");
    // The file is sound, yet the answer is 0: the result means "not found sound", which covers a
    // check that could not log in.
    EXPECT_EQ(dm->ValidateFDB(0, QStringLiteral("localhost"), sound + kDb), 0);

    // SysDef.PASWORD is still wrong at this point, so success shows that the folder query takes
    // the administrator's password from secrets.ini. The empty message list also covers the two
    // validations that gave 0: they show no box.
    EXPECT_FALSE(dm->InstallFDB(0, QStringLiteral("localhost")).isEmpty());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
    // The file is rewritten between two calls on the same object, and the second fails; a password
    // kept from the first call would hide the change.
    settingsRoot.write(QStringLiteral("secrets.ini"), "[Secrets]\r\nDbaPassword=wrong\r\n");
    EXPECT_TRUE(dm->InstallFDB(0, QStringLiteral("localhost")).isEmpty());
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("データベースのインストールパス取得に失敗しました。")));
}

} // namespace
