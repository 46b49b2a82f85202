// The commands on data sets in client/server use against the private server: the data folders lie
// in the server's file-procedure root, the copy runs through the backup worker on the server.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "DataSentakuCommandsFixture.h"
#include "ServerNames.h"
#include "datamgmt/z5DataMochidasi.h"

namespace {

using namespace dscmdtest;

// Lays out a data root of its own for each test, with the data folders, the definition database
// and the server's temporary folder below it, so that removing one folder clears everything the
// server wrote.
class DataSentakuCommandsServer : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        // Without the server SetUp ends here, before dataRoot is named, so TearDown has no folder
        // to remove.
        ASSERT_TRUE(testsupport::onServer());
        const QString server = qEnvironmentVariable("FB_TEST_SERVER");
        const QString root = qEnvironmentVariable("FB_TEST_FILEOPS_ROOT");
        ASSERT_FALSE(server.isEmpty() || root.isEmpty()) << "run the server tests through scripts/test";
        DbPort = server.section(QLatin1Char('/'), 1).toInt();
        AppType = mqatCS;
        SysDef.SERVERNAME = QStringLiteral("localhost");
        SysDef.DataSeigenNasi = 1;
        settingsRoot.write(QStringLiteral("secrets.ini"), "[Secrets]\r\nDbaPassword=" + qgetenv("FB_TEST_PASSWORD") + "\r\n");
        dataRoot = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        SysDef.IBPATHDEF = dataRoot + QStringLiteral("/DATA");
        SysDef.SERVER_TEMP = dataRoot + QStringLiteral("/temp");
        SysDef.APPTEMP = folder(QStringLiteral("apptemp"));
        QDir().mkpath(SysDef.IBPATHDEF);
        openDefinition();
    }
    void TearDown() override {
        DataListStoreFixture::TearDown();
        // The base class finishes first, and the folder goes afterwards. The check for an empty
        // name matters because QDir("") means the working folder.
        if (!dataRoot.isEmpty()) QDir(dataRoot).removeRecursively();
    }
    QString dataRoot;
};

// The copy, the save and the restore with both names of the server on this computer.
using DataSentakuCommandsServerName = servernames::Named<DataSentakuCommandsServer>;
// Every TEST_P on this suite runs once for each entry of kNames. The TEST_F cases use the plain
// fixture and run once, with the name set in SetUp.
INSTANTIATE_TEST_SUITE_P(Names, DataSentakuCommandsServerName, ::testing::ValuesIn(servernames::kNames), servernames::rowName);

// The same key does both halves: F2 on row 1 puts the dialog into the waiting state, and F2 on row
// 2 then pastes. The caption is checked in between to show that the key has changed its meaning.
TEST_P(DataSentakuCommandsServerName, CopyPasteThroughTheWorker) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    // A value other than 0 is needed to see the difference: the copy must end up with 0 while the
    // source keeps its 4.
    execOn(src, "UPDATE ACCDEF1 SET CLOUD_LINE=4");
    addArea(2, area(2), QString());
    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    box.show();
    focus(box, 1);
    // From here to the end of the scope this recorder replaces the message service. An empty texts
    // list therefore proves that neither copying nor pasting asked or reported anything.
    Boxes boxes;
    box.FKeyClick(2);
    ASSERT_TRUE(box.CopyWaiting()) << boxes.texts.join('|').toStdString();
    focus(box, 2);
    EXPECT_EQ(box.F[2]->text(), "F2:貼り付け");
    box.FKeyClick(2);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(valueOn(area(2), "SELECT SHOUGOU FROM ACCDEF1").toString(), "甲株式会社");
    // The copy's name is the source's list name with a suffix, "甲" becoming "甲～コピー", and it must
    // be the same in the company database and in the list. SHOUGOU is copied unchanged.
    EXPECT_EQ(valueOn(area(2), "SELECT ENTTEXT FROM ACCDEF1").toString(), "甲～コピー");
    EXPECT_EQ(valueOn(area(2), "SELECT CLOUD_LINE FROM ACCDEF1").toInt(), 0);
    EXPECT_EQ(one("SELECT ENTTEXT, DATALOCK FROM DATALIST WHERE REC=2"), "甲～コピー|0"); // the lock is cleared
    EXPECT_EQ(valueOn(src, "SELECT CLOUD_LINE FROM ACCDEF1").toInt(), 4);
}

TEST_P(DataSentakuCommandsServerName, SaveRestoreAndDeleteOfADamagedRow) {
    company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QString());
    // Row 3 starts as a complete data set; only the status set below marks it as damaged. The mark
    // is committed before the dialog loads its list.
    const QString damaged = company(3, QStringLiteral("乙株式会社"), QStringLiteral("乙"));
    {
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=3");
        q.ExecQuery();
        q.Close();
        t.Commit();
    }
    const QString exchange = folder(QStringLiteral("exchange"));
    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    box.show();
    Boxes boxes;
    focus(box, 1);
    EXPECT_EQ(box.DataSave(exchange), 1) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(exchange + "/vmacc2.fbk"));
    focus(box, 2);
    EXPECT_EQ(box.DataRestore(exchange), 1) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(valueOn(area(2), "SELECT SHOUGOU FROM ACCDEF1").toString(), "甲株式会社");
    // company() builds the code from the area number, so "C1" in row 2 can only have come with the
    // data saved from row 1. The 0 shows that the restore left no lock behind.
    EXPECT_EQ(one("SELECT DATACODE, DATALOCK FROM DATALIST WHERE REC=2"), "C1|0");

    // A damaged row is deleted after the agreement alone: its folder goes, its database is not
    // dropped through the server first.
    boxes.texts.clear();
    focus(box, 3);
    EXPECT_TRUE(box.DataDelete(true));
    EXPECT_EQ(boxes.texts, QStringList{"選択したデータを削除します。"});
    EXPECT_FALSE(QFileInfo::exists(damaged));
}

TEST_F(DataSentakuCommandsServer, ARestoreOfABackupCutShortIsRefusedBeforeTheServerSeesIt) {
    company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QString());
    const QString exchange = folder(QStringLiteral("exchange"));
    const QString file = exchange + "/vmacc2.fbk";
    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    box.show();
    focus(box, 1);
    ASSERT_EQ(box.DataSave(exchange), 1);
    // The intact bytes are kept so that the same file can be put back at the end. That last
    // restore succeeds, which shows that the refusals came from the missing bytes and not from the
    // row or the folder.
    QByteArray whole;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        whole = f.readAll();
    }
    // The file object goes out of scope at the end of the lambda, which flushes and closes it
    // before DataRestore() reads it. An ASSERT in here leaves only the lambda, not the test.
    auto put = [&](const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // One file has lost much of its content, the other only its last four bytes: a backup of 1000
    // bytes would be tried with 500 and with 996.
    const struct {
        const char* what;
        QByteArray bytes;
    } damaged[] = {{"the stream cut in half", whole.left(whole.size() / 2)},
                   {"the summary block's last line cut", whole.left(whole.size() - 4)}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        put(d.bytes);
        // The count is not tied to this dialog and already includes earlier restores, so it is
        // compared with its value just before the attempt, not with 0.
        const int restores = platform::ibx::TIBRestoreService::Started();
        Boxes boxes;
        focus(box, 2);
        EXPECT_EQ(box.DataRestore(exchange), -1);
        EXPECT_TRUE(boxes.texts.join('|').contains(TDM::TruncatedBackupText())) << boxes.texts.join('|').toStdString();
        EXPECT_EQ(platform::ibx::TIBRestoreService::Started(), restores) << "no restore was started";
        EXPECT_FALSE(QFileInfo::exists(area(2) + "/vmacc2.fdb"));
        // COALESCE makes a missing code and an empty one look alike, so "|0" means no code and no
        // lock: the refused restore left the target row as it was.
        EXPECT_EQ(one("SELECT COALESCE(DATACODE, ''), DATALOCK FROM DATALIST WHERE REC=2"), "|0");
    }
    put(whole);
    Boxes boxes;
    focus(box, 2);
    EXPECT_EQ(box.DataRestore(exchange), 1) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(valueOn(area(2), "SELECT SHOUGOU FROM ACCDEF1").toString(), "甲株式会社");
}

// Presses OK on the carry-out dialog once it shows.
void okOnCarryOut() {
    // The counter and the function are shared because the timer calls run after okOnCarryOut() has
    // returned.
    auto rounds = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [rounds, poll] {
        // With no modal window, or one of another type, the cast gives null and the polling goes
        // on. After the click it stops, so each call presses OK once and must be repeated for the
        // next take-out.
        if (auto* d = dynamic_cast<TDataMochidashiBox*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            d->btnOKClick();
            return;
        }
        // The limit ends the polling after 100000 looks if the dialog never shows.
        if (++*rounds < 100000) QTimer::singleShot(0, *poll);
    };
    QTimer::singleShot(0, *poll);
}

TEST_F(DataSentakuCommandsServer, TakeOutAndBringBack) {
    const QString server = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    // This PC's own data, with the embedded engine, where the take-out switches to.
    const QString localDef = fnExcludeBackslash(fnGetAppDataFolder(1)) + QLatin1Char('/') + HomeDir + QStringLiteral("/data");
    const QString localArea = localDef + QStringLiteral("/0001");
    // Creating the area also creates the definition folder above it, which must exist before the
    // database file is made there.
    QDir().mkpath(localArea);
    schema::createDatabase(localDef + QStringLiteral("/vmaccdef2.fdb"), credentials(), schema::DatabaseKind::Definition);
    // The path is used as it stands, without the databaseName() step that the server's files go
    // through, so the local file is opened directly.
    auto local = [&](const QString& path, const QString& sql) {
        dmtest::TIBDatabase db;
        db.DatabaseName = path;
        db.Params = credentials();
        db.Open();
        exec(db, sql);
        db.Close();
    };
    local(localDef + QStringLiteral("/vmaccdef2.fdb"),
          QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME) VALUES (1, %1, '%2')").arg(kGroup).arg(localArea));

    // 1 means that the nested step was carried out; 2 stands for an operator who backed out or a
    // step that failed.
    Integer nestedAnswer = 1;
    QStringList started;
    // Takes the place of the program launcher, so the nested dialog runs inside DataMochidasi().
    // The options are separated by carriage returns, and the second one is recorded since it tells
    // the direction.
    pub_fnSyoriKidou = [&](const QString& name, Integer mode, const QString& options) -> Integer {
        started << QStringLiteral("%1 %2 %3").arg(name).arg(mode).arg(options.section('\r', 1, 1));
        EXPECT_EQ(AppType, mqatSA);
        if (nestedAnswer != 1) return nestedAnswer;
        // What the nested dialog does when the operator chooses the local row.
        TDataSentakuBox nested;
        nested.SetOptions(options.split('\r') << QStringLiteral("FormStyle=2"));
        nested.SetPrepare(true);
        nested.show();
        focus(nested, 1);
        // Seen from the local side, a take-out is a restore into the local row and a bring-back is
        // a save from it. Both go through the handover folder named in the options.
        if (nested.OnlySA_Syori() == 1) return nested.DataRestore(nested.OnlySA_BackupPath()) != -1 ? 1 : 2;
        return nested.DataSave(nested.OnlySA_BackupPath()) == 1 ? 1 : 2;
    };
    // The same command serves both directions, and the row's lock decides: 0 takes the data out,
    // the operator's own 10 brings it back. The OK press is armed first because DataMochidasi()
    // does not return while its dialog is open. Afterwards the mode and the data path must be
    // those of the server again.
    auto takeOut = [&](TDataSentakuBox& box) {
        focus(box, 1);
        okOnCarryOut();
        EXPECT_TRUE(box.DataMochidasi());
        EXPECT_EQ(AppType, mqatCS);
        EXPECT_EQ(SysDef.IBPATHDEF, dataRoot + QStringLiteral("/DATA"));
    };
    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    box.show();
    {
        // A cancelled nested dialog leaves the free row free.
        Boxes boxes;
        nestedAnswer = 2;
        takeOut(box);
        EXPECT_EQ(started.value(0), "MqDataSenkaku 1 OnlySA_Syori=Restore");
        EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=1"), "0");
    }
    {
        Boxes boxes;
        nestedAnswer = 1;
        takeOut(box);
        EXPECT_TRUE(boxes.texts.contains("続いて、このコンピュータのデータリストを表示します。\r持ち出し先を選んで下さい。"))
            << boxes.texts.join('|').toStdString();
        EXPECT_TRUE(QFileInfo::exists(localArea + "/vmacc2.fdb"));
        EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=1"), "10");
    }
    // Brought back: the local change reaches the server and the row is free again.
    local(localArea + "/vmacc2.fdb", "UPDATE ACCDEF1 SET SKANA='モチカエリ'");
    {
        Boxes boxes;
        takeOut(box);
        EXPECT_EQ(started.last(), "MqDataSenkaku 1 OnlySA_Syori=Backup");
        EXPECT_EQ(valueOn(server, "SELECT SKANA FROM ACCDEF1").toString(), "モチカエリ") << boxes.texts.join('|').toStdString();
        EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=1"), "0");
    }
    // A bring-back that fails keeps the row locked for the operator who took it out.
    {
        Boxes boxes;
        takeOut(box);
        // Without this lock to begin with, the next take-out would go the other way and the final
        // check would prove nothing.
        ASSERT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=1"), "10");
    }
    local(localArea + "/vmacc2.fdb", "UPDATE ACCDEF1 SET SHOUGOU='別会社'");
    QFile::remove(localArea + "/vmacc2.ini"); // what closing the changed data would have rewritten
    {
        // Cancel answers every box in this block. The local SHOUGOU now differs from the server's,
        // so the comparison is shown and refused, and the server keeps its old name.
        Boxes boxes(mrCancel); // the comparison is not agreed to
        takeOut(box);
        EXPECT_TRUE(boxes.texts.contains("以下の項目に違いが検出されました。")) << boxes.texts.join('|').toStdString();
        EXPECT_EQ(valueOn(server, "SELECT SHOUGOU FROM ACCDEF1").toString(), "甲株式会社");
        EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=1"), "10");
    }
    // The hook refers to local variables of this test, which are gone once it returns.
    pub_fnSyoriKidou = nullptr;
}

} // namespace
