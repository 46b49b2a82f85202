// The backup worker against the private server: backup and restore through the services over
// TCP, the backup tool's road through the file-management database (FILETRANS) in both
// directions, and a restore refused while the target database is attached. The save, the restore
// and the copy run with both names of the server on this computer.
#include "../core/DataModule_backup_server_fixture.h"
#include "BackupWorkerFixture.h"
#include "ServerNames.h"

using dmtest::kDb;

namespace {

class BackupWorkerServerTest : public bwtest::BackupWorkerFixtureOn<dmtest::BackupServerFixture> {
protected:
    // Hidden folders are listed too, so a working folder left behind is noticed even when it is
    // hidden.
    QStringList workFolders(const QString& dir) {
        return QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

using BackupWorkerServerName = servernames::Named<BackupWorkerServerTest>;
// Each TEST_P below runs once for every entry of kNames; the TEST_F cases run once, with the
// server name the fixture sets.
INSTANTIATE_TEST_SUITE_P(Names, BackupWorkerServerName, ::testing::ValuesIn(servernames::kNames), servernames::rowName);

TEST_P(BackupWorkerServerName, BackupAndRestoreThroughTheServices) {
    // Source and target are made with different counts, 4 and 1, so equal rows after the restore
    // can only come from the backup.
    const QString source = serverCompany(QStringLiteral("DATA/0001"), 4);
    const QString target = serverCompany(QStringLiteral("DATA/0002"), 1);
    const QString before = rowsOf(source + kDb);
    const QString file = serverFolder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");

    auto b = worker(0, source + kDb, file);
    // The trade name must not be empty: without one no summary block is added, even with
    // AddZaimuInf set.
    b->Inf_Shougou = QStringLiteral("デモ商事");
    b->AddZaimuInf = true;
    run(*b);
    ASSERT_TRUE(b->Result()) << b->ErrInfomation().ErrMessage1.toStdString() << messages.lastText().toStdString();

    auto r = worker(1, target + kDb, file);
    // The second argument cuts the block off the file once it is read, so the run that follows
    // gets the bare backup stream. The result 1 means that a block was found.
    ASSERT_EQ(r->GetZaimuInfFromBackupFile(file, true), 1);
    EXPECT_EQ(r->Inf_Shougou, QStringLiteral("デモ商事"));
    run(*r);
    ASSERT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage1.toStdString() << messages.lastText().toStdString();
    EXPECT_EQ(rowsOf(target + kDb), before);
    EXPECT_EQ(count(target + kDb, QStringLiteral("SELECT COUNT(*) FROM OPINF")), 0) << "operator records cleared";
    EXPECT_EQ(workFolders(target), QStringList{}) << "the working folder went on the server as well";
}

// The server's restore of a backup cut short closes the backup's descriptor a second time (taking
// whatever connection got that number meanwhile) and may answer success: such a file is refused on
// this computer and never reaches the server, on either road; a whole one still restores.
TEST_F(BackupWorkerServerTest, ADamagedBackupIsRefusedBeforeTheServerSeesIt) {
    SysDef.IBPATHDEF = serverFolder(QStringLiteral("def"));
    makeDefinition();
    create(SysDef.IBPATHDEF + QStringLiteral("/vmfileman.fdb"), schema::DatabaseKind::FileManagement);
    SysDef.SERVER_TEMP = serverFolder(QStringLiteral("servertemp"));
    // The path the backup tool's road uses for its copy in the server's work folder: the base name
    // with the operator code as its extension. If it does not exist after a run, nothing was
    // carried over.
    const QString serverFile = SysDef.SERVER_TEMP + QStringLiteral("/vmacc2.%1").arg(SysDef.OPCODE);
    const QString source = serverCompany(QStringLiteral("DATA/0001"), 4);
    const QString target = serverCompany(QStringLiteral("DATA/0002"), 1);
    const QString file = serverFolder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");
    auto b = worker(0, source + kDb, file);
    b->Inf_Shougou = QStringLiteral("デモ商事");
    b->AddZaimuInf = true;
    run(*b);
    ASSERT_TRUE(b->Result()) << b->ErrInfomation().ErrMessage1.toStdString() << messages.lastText().toStdString();
    // Kept in memory because each pass below overwrites the file with damaged bytes, and the last
    // step writes the whole backup back.
    const QByteArray whole = readFile(file);
    const QString kept = rowsOf(target + kDb);

    // The first case loses the stream's end together with the block. The second keeps the stream
    // intact and drops 4 bytes, which are two UTF-16 characters: the line end of the block's last
    // line.
    const struct {
        const char* what;
        QByteArray bytes;
    } damaged[] = {{"the stream cut in half", whole.left(whole.size() / 2)},
                   {"the summary block's last line cut", whole.left(whole.size() - 4)}};
    for (const TMqToolType road : {mqttIBComp, mqttGBak}) {
        for (const auto& d : damaged) {
            SCOPED_TRACE(std::string(road == mqttIBComp ? "services over TCP: " : "through FILETRANS: ") + d.what);
            writeFile(file, d.bytes);
            // A copy from an earlier pass would make the check for a carried file fail for the
            // wrong reason.
            QFile::remove(serverFile);
            // The counter is not reset between runs, so it is compared with its value from just
            // before this one.
            const int restores = platform::ibx::TIBRestoreService::Started();
            // The block is not read beforehand here, so the refusal has to come from the worker's
            // own run and not from the caller.
            auto r = worker(1, target + kDb, file);
            r->ToolType = road;
            run(*r);
            EXPECT_FALSE(r->Result());
            EXPECT_EQ(r->ErrInfomation().ErrProc, QStringLiteral("RestoreDatabase"));
            EXPECT_EQ(r->ErrInfomation().ErrMessage1,
                      QStringLiteral("バックアップファイルが途中で切れているため、最後まで復元できませんでした。"));
            EXPECT_EQ(r->ErrInfomation().ErrMessage2, QStringLiteral("データベースの復元処理を中止しました。"));
            EXPECT_EQ(platform::ibx::TIBRestoreService::Started(), restores) << "no restore was started";
            EXPECT_FALSE(QFileInfo::exists(serverFile)) << "nothing was carried to the server";
            EXPECT_EQ(rowsOf(target + kDb), kept);
            EXPECT_EQ(workFolders(target), QStringList{});
        }
    }

    // The same target and path now succeed with the undamaged bytes, which ties the refusals above
    // to the damage and not to the setup. The block is still on the file, so the worker has to
    // cope with it itself. ToolType stays as the worker has it by default, and the count going up
    // by one shows that this road uses the restore service.
    writeFile(file, whole);
    const int restores = platform::ibx::TIBRestoreService::Started();
    auto r = worker(1, target + kDb, file);
    run(*r);
    ASSERT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage1.toStdString() << messages.lastText().toStdString();
    EXPECT_EQ(platform::ibx::TIBRestoreService::Started(), restores + 1);
    EXPECT_EQ(rowsOf(target + kDb), rowsOf(source + kDb));
}

TEST_P(BackupWorkerServerName, CopyAndRebuildOnTheServer) {
    const QString source = serverCompany(QStringLiteral("DATA/0001"), 5);
    const QString target = serverCompany(QStringLiteral("DATA/0002"), 1);
    const QString work = serverFolder(QStringLiteral("work"));
    auto c = worker(2, source + kDb, work + QStringLiteral("/copy.fbk"));
    // Procedure 2 needs a second database: DataBaseName is read, RecvDataBaseName is overwritten,
    // and the file name serves for the backup in between.
    c->RecvDataBaseName = target + kDb;
    run(*c);
    ASSERT_TRUE(c->Result()) << messages.lastText().toStdString();
    EXPECT_EQ(rowsOf(target + kDb), rowsOf(source + kDb));

    // The rebuild writes back into the database it reads, so its rows must be taken before the
    // run; afterwards there is no untouched copy to compare with.
    const QString before = rowsOf(source + kDb);
    auto rebuild = worker(3, source + kDb, work + QStringLiteral("/rebuild.fb_"));
    run(*rebuild);
    ASSERT_TRUE(rebuild->Result()) << rebuild->ErrInfomation().ErrProc.toStdString() << " " << rebuild->ErrInfomation().ErrMessage1.toStdString() << " " << rebuild->ErrInfomation().ErrMessage2.toStdString() << messages.lastText().toStdString();
    EXPECT_EQ(rowsOf(source + kDb), before);
    EXPECT_EQ(workFolders(source), QStringList{});
}

TEST_P(BackupWorkerServerName, TheBackupToolsRoadCarriesTheFileThroughFileTrans) {
    // The file-management database lies beside the definition database, both in the server's
    // data root, as does the server's work folder.
    SysDef.IBPATHDEF = serverFolder(QStringLiteral("def"));
    makeDefinition();
    create(SysDef.IBPATHDEF + QStringLiteral("/vmfileman.fdb"), schema::DatabaseKind::FileManagement);
    SysDef.SERVER_TEMP = serverFolder(QStringLiteral("servertemp"));
    const QString source = serverCompany(QStringLiteral("DATA/0001"), 6);
    const QString target = serverCompany(QStringLiteral("DATA/0002"), 2);
    // This folder comes from folder() and not serverFolder(), unlike the other tests' backup
    // files, so the file has to travel between server and computer in both directions.
    const QString file = folder(QStringLiteral("local")) + QStringLiteral("/vmacc2.fbk");

    auto b = worker(0, source + kDb, file);
    b->ToolType = mqttGBak;
    run(*b);
    ASSERT_TRUE(b->Result()) << b->ErrInfomation().ErrMessage1.toStdString() << b->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_GT(QFileInfo(file).size(), 1024) << "the backup reached this computer";
    // The server wrote it into its work folder first, under the operator's name.
    EXPECT_TRUE(QFileInfo::exists(SysDef.SERVER_TEMP + QStringLiteral("/vmacc2.%1").arg(SysDef.OPCODE)));

    auto r = worker(1, target + kDb, file);
    r->ToolType = mqttGBak;
    run(*r);
    ASSERT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage1.toStdString() << r->ErrInfomation().ErrMessage2.toStdString();
    EXPECT_EQ(rowsOf(target + kDb), rowsOf(source + kDb));
    // Rows left in FILETRANS, or a connection left open, would show that the transfer did not tidy
    // up after itself.
    const QString fileMan = SysDef.IBPATHDEF + QStringLiteral("/vmfileman.fdb");
    EXPECT_EQ(count(fileMan, QStringLiteral("SELECT COUNT(*) FROM FILETRANS")), 0) << "the transfer rows are gone";
    EXPECT_FALSE(dm->IBFileMan.Connected());
    EXPECT_EQ(workFolders(target), QStringList{});
}

TEST_F(BackupWorkerServerTest, ARestoreIntoAnAttachedDatabaseIsRefused) {
    const QString source = serverCompany(QStringLiteral("DATA/0001"), 4);
    const QString target = serverCompany(QStringLiteral("DATA/0002"), 2);
    const QString kept = rowsOf(target + kDb);
    const QString file = serverFolder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");
    auto b = worker(0, source + kDb, file);
    run(*b);
    ASSERT_TRUE(b->Result());

    // This second connection stays open for the whole run and is what makes the target count as in
    // use. It is closed before the rows are read again.
    dmtest::TIBDatabase holder;
    open(holder, target + kDb);
    auto r = worker(1, target + kDb, file);
    run(*r);
    holder.Close();
    EXPECT_FALSE(r->Result());
    EXPECT_EQ(r->ErrInfomation().ErrProc, QStringLiteral("RestoreDatabase"));
    // The number tells the causes apart: 202 is a database in use, where the embedded suite
    // expects 200 for a failed restore and 201 for a foreign file name.
    EXPECT_EQ(r->ErrInfomation().ErrNo, QStringLiteral("202"));
    EXPECT_EQ(r->ErrInfomation().ErrMessage1,
              QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。"));
    EXPECT_EQ(rowsOf(target + kDb), kept);
}

} // namespace
