// What the data-selection dialog's commands must never do to a company database: a refresh of a
// shared data set not taken to this PC empties nothing, and a row the list calls empty whose folder
// (here or on the share) holds a database is no free target for paste, restore or new data.
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include <fcntl.h>
#include <stdio.h>

#include <sys/stat.h>

#include "TestSupport.h"
#include "DataSentakuCommandsFixture.h"
#include "KilledChild.h"
#include "RefusedRename.h"
#include "core/uAccServices.h"
#include "datamgmt/DataCommand.h"
#include "datamgmt/WorkFolderSwap.h"
#include "datamgmt/uAccClasses_worker.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5DataSyosaiInfo.h"
#include "datamgmt/z5ServerSentaku.h"
#include "controls/xEditBase.h"
#include "platform/ibx/pinned_database.h"
#include "platform/ini/IniFile.h"

namespace {

using namespace dscmdtest;

class DataSafetyTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        commandSettings();
        driveRoot = folder(QStringLiteral("Shares/S"));
        settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
    }
    void TearDown() override {
        pub_fnSyoriKidou = nullptr;
        DataListStoreFixture::TearDown();
    }
    // A company database with its information file in a folder on the share; answers the path
    // as the peers store it.
    QString shareData(const QString& name, const QString& shougou) {
        const QString dir = shareFolder(name);
        QDir().mkpath(dir);
        create(dir + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
        execOn(dir, QStringLiteral("INSERT INTO ACCDEF1 (REC,SHOUGOU,ENTTEXT,NENDO,KISHU,KIMATU,DATATYPE,CODETYPE) "
                                   "VALUES (1,'%1','%1',5,'2025-04-01','2026-03-31',1,1)")
                           .arg(shougou));
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
        ini.writeString("DATASTS", "STATUS", "0");
        ini.writeString("DATAINFO", "SHOUGOU", shougou);
        ini.writeString("DATAINFO", "DATALISTNAME", shougou);
        ini.writeString("DATAINFO", "KISHU", "2025/04/01");
        ini.writeString("DATAINFO", "KIMATU", "2026/03/31");
        EXPECT_TRUE(ini.updateFile());
        return QStringLiteral("S:/vemmerzaimu2/") + name;
    }
    QString shareFolder(const QString& name) const { return driveRoot + QStringLiteral("/vemmerzaimu2/") + name; }
    static QByteArray bytes(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString driveRoot;
};

TEST_F(DataSafetyTest, RefreshLeavesASharedDataSetNotTakenHereAsItIs) {
    const QString share = shareData(QStringLiteral("sv0001"), QStringLiteral("デモ商事株式会社"));
    addArea(1, share, QStringLiteral("デモ商事"),
            {{"NETDRIVE", 1}, {"KYOYULOCK", 0}, {"DATATYPE", 1}, {"KISHU", QDate(2025, 4, 1)}, {"KIMATU", QDate(2026, 3, 31)}});
    addRow("SERVERDATALIST", {{"GROUPID", kGroup}, {"DRIVELETTER", "S"}, {"REC", 1}, {"ENTTEXT", "デモ商事"},
                              {"SHOUGOU", "デモ商事株式会社"}, {"PASNAME", share}, {"DATATYPE", 1},
                              {"KISHU", QDate(2025, 4, 1)}, {"KIMATU", QDate(2026, 3, 31)}});
    const QString listRow = "SELECT ENTTEXT,KYOYULOCK,DATATYPE,NETDRIVE FROM DATALIST WHERE REC=1";
    const QString serverRow = "SELECT ENTTEXT,SHOUGOU,DATATYPE,KISHU,KIMATU FROM SERVERDATALIST";
    const QStringList listBefore = rows(listRow), serverBefore = rows(serverRow);
    const QString ini = shareFolder("sv0001") + "/vmacc2.ini";
    const QByteArray iniBefore = bytes(ini);
    auto box = dialog();

    // The share readable, then out of reach (its folder gone from where the drive points).
    for (bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable" : "unreadable");
        if (!readable) { ASSERT_TRUE(QDir().rename(driveRoot, driveRoot + "-away")); }
        box->DataListRefresh(-1);
        box->DataListRefresh(0);
        if (!readable) { ASSERT_TRUE(QDir().rename(driveRoot + "-away", driveRoot)); }
        const TDataListRec& d = box->DataList()[0].Data;
        EXPECT_EQ(d.DataListName, "デモ商事");
        EXPECT_EQ(d.KyoyuLock, 0);
        EXPECT_EQ(box->Grid().text(0, dscol::Name), "デモ商事");
        EXPECT_EQ(rows(listRow), listBefore);
        EXPECT_EQ(rows(serverRow), serverBefore);
        EXPECT_EQ(bytes(ini), iniBefore);
        EXPECT_EQ(valueOn(shareFolder("sv0001"), "SELECT SHOUGOU FROM ACCDEF1").toString(), "デモ商事株式会社");
    }
}

TEST_F(DataSafetyTest, ARowCalledEmptyOverADatabaseMeetsTheComparisonOrARefusal) {
    const QString source = company(1, QStringLiteral("デモ商事株式会社"), QStringLiteral("デモ商事"));
    // 2: shared, the list says "empty area" while the share holds another company's data;
    // 3: this PC's row without a name whose folder holds a database.
    addArea(2, shareData(QStringLiteral("sv0002"), QStringLiteral("医療法人社団デモ会")), QStringLiteral("空き領域"),
            {{"NETDRIVE", 1}, {"KYOYULOCK", 1}, {"SHOUGOU", ""}});
    QDir().mkpath(area(3));
    create(area(3) + "/vmacc2.fdb", schema::DatabaseKind::Company);
    execOn(area(3), "INSERT INTO ACCDEF1 (REC,SHOUGOU,NENDO,KISHU,KIMATU,DATATYPE) VALUES (1,'医療法人社団デモ会',5,'2025-04-01','2026-03-31',1)");
    addArea(3, area(3), QString(), {{"SHOUGOU", ""}});
    const QString backups = folder(QStringLiteral("backups"));
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    const struct {
        Integer rec;
        QString folder;
    } targets[] = {{2, shareFolder("sv0002")}, {3, area(3)}};
    int wizards = 0;
    pub_fnSyoriKidou = [&](const QString&, Integer, const QString&) {
        ++wizards;
        return Integer(-1);
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.rec);
        auto unchanged = [&] {
            EXPECT_EQ(valueOn(t.folder, "SELECT SHOUGOU FROM ACCDEF1").toString(), "医療法人社団デモ会");
            if (t.rec == 2) { EXPECT_FALSE(QFileInfo::exists(area(2) + "/vmacc2.fdb")); }
        };
        {
            Boxes boxes(mrCancel);
            focus(*box, 1);
            box->FKeyClick(2);
            ASSERT_TRUE(box->CopyWaiting());
            focus(*box, t.rec);
            box->FKeyClick(2);
            EXPECT_TRUE(boxes.texts.contains("以下の項目に違いが検出されました。")) << boxes.texts.join('|').toStdString();
            unchanged();
        }
        {
            Boxes boxes(mrCancel);
            focus(*box, t.rec);
            EXPECT_EQ(box->DataRestore(backups), -1);
            EXPECT_TRUE(boxes.texts.contains("以下の項目に違いが検出されました。")) << boxes.texts.join('|').toStdString();
            unchanged();
        }
        {
            Boxes boxes;
            focus(*box, t.rec);
            EXPECT_FALSE(box->NewData());
            EXPECT_EQ(boxes.texts, QStringList{"選択したフォルダには既にデータが登録されています。"});
            EXPECT_EQ(wizards, 0);
            unchanged();
        }
    }
    EXPECT_EQ(status(source), mqdsNone);
}

// ---- Links and folders outside the data folder ---------------------------------------------

TEST_F(DataSafetyTest, PasteRefusesLinksAndFoldersOutsideAndCreatesNothing) {
    const QString source = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString other = company(2, QStringLiteral("乙株式会社"), QStringLiteral("乙"));
    const QString outside = folder(QStringLiteral("outside"));
    // 3: a link to another data set's folder; 4: a folder out of the data folder by its path;
    // 5: a folder inside the source; 6: a source whose folder is a link (refused when copied, so
    // that not even its status is written behind the link).
    ASSERT_TRUE(QFile::link(other, area(3)));
    addArea(3, area(3), QString());
    addArea(4, SysDef.IBPATHDEF + "/../outside/x", QString());
    addArea(5, source + "/sub", QString());
    ASSERT_TRUE(QFile::link(source, area(6)));
    addArea(6, area(6), QStringLiteral("リンク"), {{"SHOUGOU", "甲株式会社"}});
    addArea(7, area(7), QString());
    auto box = dialog();
    const QStringList otherFiles = QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QString refused = "コピー元または貼り付け先のフォルダがリンクか、データフォルダの外を指しているため、貼り付けは行えません。";
    const struct {
        Integer from, to;
        QString text;
    } cases[] = {{1, 3, refused},
                 {1, 4, refused},
                 {1, 5, "貼付先にコピー元のパスが含まれています。処理を中断します。"},
                 {6, 7, "コピー元のフォルダがリンクか、データフォルダの外を指しているため、コピーは行えません。"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const QByteArray sourceIni = bytes(source + "/vmacc2.ini");
        Boxes boxes;
        focus(*box, c.from);
        box->FKeyClick(2);
        if (c.from == 6) {
            EXPECT_FALSE(box->CopyWaiting());
            EXPECT_EQ(bytes(source + "/vmacc2.ini"), sourceIni);
        } else {
            ASSERT_TRUE(box->CopyWaiting());
            focus(*box, c.to);
            box->FKeyClick(2);
        }
        EXPECT_EQ(boxes.texts, QStringList{c.text});
        EXPECT_EQ(valueOn(other, "SELECT SHOUGOU FROM ACCDEF1").toString(), "乙株式会社");
        EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), otherFiles);
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
        EXPECT_FALSE(QFileInfo::exists(source + "/sub"));
        EXPECT_FALSE(QFileInfo::exists(area(7)));
        EXPECT_EQ(status(source), mqdsNone);
    }
}

TEST_F(DataSafetyTest, ALinkInAMiddleFolderRefusesPasteRestoreAndNewData) {
    const QString source = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString backups = folder(QStringLiteral("backups"));
    const QString outside = folder(QStringLiteral("outside"));
    // Only the folder between the data folder and the row's own folder is a link.
    ASSERT_TRUE(QFile::link(outside, SysDef.IBPATHDEF + "/mid"));
    addArea(8, SysDef.IBPATHDEF + "/mid/0008", QString());
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    int wizards = 0;
    pub_fnSyoriKidou = [&](const QString&, Integer, const QString&) {
        ++wizards;
        return Integer(1);
    };
    const struct {
        const char* command;
        std::function<void()> run;
        QString text;
    } commands[] = {
        {"paste",
         [&] {
             focus(*box, 1);
             box->FKeyClick(2);
             ASSERT_TRUE(box->CopyWaiting());
             focus(*box, 8);
             box->FKeyClick(2);
         },
         "コピー元または貼り付け先のフォルダがリンクか、データフォルダの外を指しているため、貼り付けは行えません。"},
        {"restore",
         [&] {
             focus(*box, 8);
             EXPECT_EQ(box->DataRestore(backups), 0);
         },
         "復元先のフォルダがリンクか、データフォルダの外を指しているため、復元は行えません。"},
        {"new data",
         [&] {
             focus(*box, 8);
             EXPECT_FALSE(box->NewData());
         },
         "選択したフォルダがリンクか、データフォルダの外を指しているため、新規作成は行えません。"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        Boxes boxes;
        c.run();
        EXPECT_EQ(boxes.texts, QStringList{c.text});
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        EXPECT_EQ(wizards, 0);
        EXPECT_EQ(status(source), mqdsNone);
    }
}

TEST_F(DataSafetyTest, ThePastedFolderReplacesALinkInsideTheTargetAsALink) {
    const QString source = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString target = company(2, QStringLiteral("甲株式会社"), QStringLiteral("乙"));
    const QString outside = folder(QStringLiteral("outside"));
    QFile keep(outside + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ASSERT_TRUE(QFile::link(outside, target + "/docs"));
    auto box = dialog();
    Boxes boxes;
    focus(*box, 1);
    box->FKeyClick(2);
    focus(*box, 2);
    box->FKeyClick(2);
    EXPECT_EQ(valueOn(target, "SELECT ENTTEXT FROM ACCDEF1").toString(), QStringLiteral("甲～コピー"));
    EXPECT_FALSE(QFileInfo(target + "/docs").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
    EXPECT_EQ(QDir(SysDef.IBPATHDEF).entryList({".~work-*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
}

// ---- The working folder and its swap ---------------------------------------------------------

TEST_F(DataSafetyTest, TheSwapUndoesEveryStepAndNeverFollowsLinks) {
    const QString dir = folder(QStringLiteral("swap"));
    auto write = [](const QString& file, const QByteArray& data) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(dir + "/a", "old a");
    write(dir + "/b", "old b");
    // The second file never appears in the working folder: the first takes its old content back.
    datamgmt::WorkFolderSwap swap;
    swap.target = dir;
    swap.files = {"a", "b", "c"};
    swap.fill = [&](const QString& work, const platform::DataRoot&) {
        write(work + "/a", "new a");
        write(work + "/c", "new c");
        return true;
    };
    QString failed;
    EXPECT_FALSE(swap.run(&failed));
    EXPECT_EQ(failed, "置き換え: " + dir + "/b");
    EXPECT_EQ(bytes(dir + "/a"), "old a");
    EXPECT_EQ(bytes(dir + "/b"), "old b");
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), (QStringList{"a", "b"}));

    // A link to a folder goes as a link; what it points to stays.
    const QString outside = folder(QStringLiteral("outside"));
    write(outside + "/keep", "kept");
    ASSERT_TRUE(QFile::link(outside, dir + "/link"));
    EXPECT_TRUE(datamgmt::removeEntryNoFollow(platform::DataRoot(QFileInfo(dir).absolutePath()), QFileInfo(dir).fileName()));
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(bytes(outside + "/keep"), "kept");
}

// ---- Backups and what killed runs leave ------------------------------------------------------

TEST_F(DataSafetyTest, ABackupGetsTheDatabasesPermissions) {
    const QString source = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    ASSERT_EQ(::chmod(QFile::encodeName(source + "/vmacc2.fdb").constData(), 0640), 0);
    const QString backups = folder(QStringLiteral("backups"));
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(backups + "/vmacc2.fbk").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DataSafetyTest, ASaveWhoseFinalReplaceFailsKeepsTheOldBackup) {
    const QString source = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString backups = folder(QStringLiteral("backups"));
    const QString file = backups + "/vmacc2.fbk";
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    const QByteArray old = bytes(file);
    execOn(source, "UPDATE ACCDEF1 SET ENTTEXT='今の甲'");
    {
        RefuseRenameOnto refuse(file);
        Boxes boxes;
        focus(*box, 1);
        EXPECT_EQ(box->DataSave(backups), -1);
        EXPECT_EQ(boxes.texts, QStringList{"バックアップファイル(" + file + ")を作成できませんでした。"});
    }
    EXPECT_EQ(bytes(file), old);
    EXPECT_EQ(QDir(backups).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"vmacc2.fbk"});
    EXPECT_EQ(status(source), mqdsNone);
    // The next save replaces it whole.
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    EXPECT_NE(bytes(file), old);
}

TEST_F(DataSafetyTest, TheNextRestoreRemovesWhatKilledRunsLeft) {
    const QString source = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString target = company(2, QStringLiteral("甲株式会社"), QStringLiteral("乙"));
    const QString backups = folder(QStringLiteral("backups"));
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);

    // A run killed half way: its lock names a process that is gone.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished(testsupport::ChildDeadlineMs));
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;
    QByteArray lockText;
    {
        QLockFile live(target + "/.~work-sample.lock");
        ASSERT_TRUE(live.tryLock(0));
        lockText = bytes(target + "/.~work-sample.lock");
    }
    ASSERT_FALSE(lockText.isEmpty());
    auto plant = [&](const QString& name, const QByteArray& pid) {
        QDir().mkpath(target + "/" + name);
        QFile part(target + "/" + name + "/vmacc2.fdb");
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("partial");
        part.close();
        QFile lock(target + "/" + name + ".lock");
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(pid + lockText.mid(lockText.indexOf('\n')));
    };
    plant(".~work-dead", QByteArray::number(deadPid));
    QDir().mkpath(target + "/.restore-0123456789ab");
    QFile fb(target + "/vmacc2.fb_");
    ASSERT_TRUE(fb.open(QIODevice::WriteOnly));
    fb.write("half a backup");
    fb.close();
    // A run that lives holds its lock: its folder stays.
    QLockFile running(target + "/.~work-live.lock");
    ASSERT_TRUE(running.tryLock(0));
    QDir().mkpath(target + "/.~work-live");

    Boxes boxes;
    focus(*box, 2);
    ASSERT_EQ(box->DataRestore(backups), 1) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(valueOn(target, "SELECT ENTTEXT FROM ACCDEF1").toString(), QStringLiteral("甲"));
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".~work-live", ".~work-live.lock", "vmacc2.fdb", "vmacc2.ini"}));
    EXPECT_EQ(status(source), mqdsNone);
}

// ---- kill -9 during a save -----------------------------------------------------------------------

// The child's part: one save of area 1 of the data folder the environment names (the parent's),
// announced on stdout before it starts; registered only in the child, so no run of the tests sees it.
const char* const kChildSaveData = "OVREN_TEST_KILLED_SAVE_DATA";

class KilledSaveChild : public DataSafetyTest {
public:
    void TestBody() override {
        SysDef.IBPATHDEF = QString::fromUtf8(qgetenv(kChildSaveData));
        addArea(1, area(1), QStringLiteral("甲"), {{"DATACODE", "C1"}, {"SHOUGOU", "甲株式会社"}, {"DATATYPE", 1}});
        auto box = dialog();
        focus(*box, 1);
        const QString backups = folder(QStringLiteral("backups"));
        QElapsedTimer clock;
        std::cout << "save" << std::endl;
        clock.start();
        const Integer saved = box->DataSave(backups);
        std::cout << "saved " << saved << ' ' << clock.elapsed() << std::endl;
    }
};

[[maybe_unused]] const bool kSaveChildRegistered = [] {
    if (qEnvironmentVariableIsEmpty(kChildSaveData)) return false;
    testing::RegisterTest("KilledSaveChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> DataSafetyTest* { return new KilledSaveChild; });
    return true;
}();

// A save killed at any moment leaves nothing in the data set's folder that the next listing keeps
// (its backup's working file included), and the data set free.
TEST_F(DataSafetyTest, ASaveKilledAtAnyMomentLeavesNothingTheNextListingKeeps) {
    const QString source = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    // Big enough that the backup itself takes a good part of the save.
    execOn(source, "INSERT INTO TAXMST (TAX_CODE, TAX_NAME, TAX_NAME2) "
                   "WITH RECURSIVE R(N) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM R WHERE N < 299) "
                   "SELECT 10000 + A.N * 300 + B.N, UUID_TO_CHAR(GEN_UUID()), UUID_TO_CHAR(GEN_UUID()) FROM R A CROSS JOIN R B");
    const int runs = qEnvironmentVariableIntValue("OVREN_KILLED_SAVE_RUNS") > 0 ? qEnvironmentVariableIntValue("OVREN_KILLED_SAVE_RUNS") : 4;
    const unsigned seed = std::random_device{}();
    std::cout << "seed " << seed << '\n';
    std::mt19937 random(seed);
    qint64 span = -1; // how long an undisturbed save takes, from the first run
    int killedInside = 0;
    for (int run = 0; run <= runs; ++run) {
        SCOPED_TRACE(run);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildSaveData, SysDef.IBPATHDEF);
        env.insert("TMPDIR", folder(QStringLiteral("child%1").arg(run)));
        killedchild::Child child(QStringLiteral("KilledSaveChild.Run"), env, "save", "saved");
        ASSERT_TRUE(child.started());
        if (span < 0) {
            const QList<QByteArray> said = child.finish();
            ASSERT_EQ(said.value(0), "1");
            span = said.value(1).toLongLong() + 1;
        } else if (child.killAfter(int(random() % quint32(span)))) {
            ++killedInside;
        }
        // The operator lists the data again.
        dialog().reset();
        EXPECT_EQ(QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).join(' '),
                  "vmacc2.fdb vmacc2.ini");
        EXPECT_EQ(status(source), mqdsNone);
    }
    std::cout << killedInside << " of " << runs << " runs killed during the save (span " << span << " ms)\n";
    EXPECT_GT(killedInside, 0);
}

TEST_F(DataSafetyTest, ARenameInTheDetailsSurvivesARefresh) {
    const QString dir = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    auto box = dialog();
    focus(*box, 1);
    QTimer::singleShot(0, [&] {
        auto* details = dynamic_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget());
        ASSERT_NE(details, nullptr);
        details->txtListName->setText(QStringLiteral("甲の新しい名前"));
        details->btnOKClick();
    });
    box->btnDataInfoClick();
    ASSERT_EQ(TDataInfomation().ReadIniValue(dir, "DATAINFO", "DATALISTNAME"), QStringLiteral("甲の新しい名前"));
    box->DataListRefresh(0);
    EXPECT_EQ(box->Grid().text(0, dscol::Name), QStringLiteral("甲の新しい名前"));
    EXPECT_EQ(TDataInfomation().ReadIniValue(dir, "DATAINFO", "DATALISTNAME"), QStringLiteral("甲の新しい名前"));
    EXPECT_EQ(one("SELECT ENTTEXT FROM DATALIST WHERE REC=1"), QStringLiteral("甲の新しい名前"));
}

// Details whose data cannot be attached safely (no private name, a folder above writable by all):
// the refusal is said as one, naming the operator's path, and neither the information file nor
// the list is written.
TEST_F(DataSafetyTest, DetailsWhoseDataCannotBeReachedSafelyChangeNothing) {
    const QString dir = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString above = QFileInfo(dir).path();
    auto box = dialog();
    focus(*box, 1);
    const QByteArray iniBefore = bytes(dir + "/vmacc2.ini");
    const QString listedBefore = one("SELECT ENTTEXT FROM DATALIST WHERE REC=1");
    struct stat aboveBefore {};
    ASSERT_EQ(::stat(QFile::encodeName(above).constData(), &aboveBefore), 0);
    Boxes boxes;
    platform::ibx::PrivateEngineName::setHardLinksRefusedForTests(true);
    ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0777), 0);
    QTimer::singleShot(0, [&] {
        if (auto* details = dynamic_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget())) {
            details->txtListName->setText(QStringLiteral("甲の新しい名前"));
            details->btnOKClick();
        }
    });
    box->btnDataInfoClick();
    ::chmod(QFile::encodeName(above).constData(), aboveBefore.st_mode & 07777);
    platform::ibx::PrivateEngineName::setHardLinksRefusedForTests(false);
    EXPECT_EQ(bytes(dir + "/vmacc2.ini"), iniBefore);
    EXPECT_EQ(one("SELECT ENTTEXT FROM DATALIST WHERE REC=1"), listedBefore);
    const QString said = boxes.texts.join('|');
    EXPECT_TRUE(said.contains(platform::ibx::unsafeWayText(dir + "/vmacc2.fdb").section('\n', 0, 0)) &&
                said.contains(dir + "/vmacc2.fdb") && !said.contains(QLatin1String("接続処理に失敗")))
        << said.toStdString();
}

TEST_F(DataSafetyTest, RestoresIntoAnEmptyAndADamagedRowSayOnlyWhatHappened) {
    company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QString());
    const QString damaged = company(3, QStringLiteral("乙株式会社"), QStringLiteral("乙"), {{"DATA_STATUS", 1}});
    const QString backups = folder(QStringLiteral("backups")), cut = folder(QStringLiteral("cut"));
    TDataInfomation().WriteIniFileDataStatus(damaged, mqdsNone);
    {
        QFile broken(damaged + "/vmacc2.fdb");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a database");
    }
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    ASSERT_TRUE(QFile::copy(backups + "/vmacc2.fbk", cut + "/vmacc2.fbk"));
    ASSERT_TRUE(QFile::resize(cut + "/vmacc2.fbk", QFileInfo(backups + "/vmacc2.fbk").size() / 2));

    // A truncated backup into the empty row: refused, and the row's folder is as empty as before.
    {
        Boxes boxes;
        focus(*box, 2);
        EXPECT_EQ(box->DataRestore(cut), -1);
        EXPECT_FALSE(boxes.texts.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(area(2))) << QDir(area(2)).entryList(QDir::AllEntries | QDir::Hidden).join(' ').toStdString();
    }
    // A good backup over the damaged row: the one question, then nothing but success.
    {
        Boxes boxes;
        box->DataList()[2].Data.Data_Status = mqdbHason; // as the list shows it
        focus(*box, 3);
        EXPECT_EQ(box->DataRestore(backups), 1) << boxes.texts.join('|').toStdString();
        EXPECT_EQ(boxes.texts, QStringList{"このデータは破損データのため、データ間の照合チェックは行わずに復元を行います。\rよろしいですか？"}) << boxes.texts.join('|').toStdString();
        EXPECT_EQ(valueOn(damaged, "SELECT SHOUGOU FROM ACCDEF1").toString(), "甲株式会社");
    }
}

TEST_F(DataSafetyTest, ARestoreOfDataAnotherProgramHasOpenSaysItIsInUse) {
    const QString dir = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString backups = folder(QStringLiteral("backups"));
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    execOn(dir, "UPDATE ACCDEF1 SET ENTTEXT='今の甲'");

    // The database tool of the engine keeps the data set open in a process of its own.
    QProcess other;
    other.start(QStringLiteral("isql-fb"), {dir + "/vmacc2.fdb", "-user", "SYSDBA", "-q"});
    ASSERT_TRUE(other.waitForStarted(testsupport::ChildDeadlineMs));
    other.write("SELECT COUNT(*) FROM ACCDEF1;\n");
    QDeadlineTimer deadline(testsupport::ChildDeadlineMs);
    while (!TBackupRestoreThread::OpenElsewhere(dir + "/vmacc2.fdb") && !deadline.hasExpired()) QTest::qWait(50);
    ASSERT_TRUE(TBackupRestoreThread::OpenElsewhere(dir + "/vmacc2.fdb")) << other.readAllStandardError().toStdString();
    {
        Boxes boxes;
        focus(*box, 1);
        EXPECT_EQ(box->DataRestore(backups), 0);
        EXPECT_EQ(boxes.texts, QStringList{"このデータは他のオペレータが使用中のため復元処理は行えません。"});
    }
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(testsupport::ChildDeadlineMs));
    EXPECT_FALSE(TBackupRestoreThread::OpenElsewhere(dir + "/vmacc2.fdb"));
    EXPECT_EQ(valueOn(dir, "SELECT ENTTEXT FROM ACCDEF1").toString(), "今の甲");
    EXPECT_EQ(status(dir), mqdsNone);
}


// ---- A link put on the way while a command writes --------------------------------------------

// Exchanges a folder of the data folder with a link beside it to a folder outside, from a thread,
// while a command runs: over and over, or once at a moment drawn at random within `withinMs`, the
// link then staying until the command is over. The folder is back in its place afterwards.
class FolderFlipper {
public:
    FolderFlipper(const QString& folder, const QString& link, bool once, int withinMs, std::mt19937& random)
        : folder_(QFile::encodeName(folder)), link_(QFile::encodeName(link)) {
        const auto delay = std::chrono::microseconds(once ? random() % (quint32(std::max(1, withinMs)) * 1000) : 0);
        thread_ = std::thread([this, once, delay] {
            if (!once) {
                while (!stop_) {
                    exchange();
                    std::this_thread::yield();
                }
                return;
            }
            const auto until = std::chrono::steady_clock::now() + delay;
            while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (!stop_) exchange();
        });
        // Flipping already when the command starts: a command quicker than the thread's first turn
        // on a busy machine would otherwise never meet the link.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!once && flips_ < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ~FolderFlipper() { stop(); }
    FolderFlipper(const FolderFlipper&) = delete;
    FolderFlipper& operator=(const FolderFlipper&) = delete;
    void stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
        if (flips_ % 2 != 0) exchange();
    }
    int flips() const { return flips_; }

private:
    void exchange() {
        if (::renameat2(AT_FDCWD, folder_.constData(), AT_FDCWD, link_.constData(), RENAME_EXCHANGE) == 0) ++flips_;
    }
    QByteArray folder_, link_;
    std::atomic<bool> stop_{false};
    std::atomic<int> flips_{0};
    std::thread thread_;
};

TEST_F(DataSafetyTest, ALinkPutOnTheWayDuringACommandNeverLetsItWriteOutside) {
    const QString source = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString backups = folder(QStringLiteral("backups"));
    const QString outside = folder(QStringLiteral("outside"));
    const QString grp = SysDef.IBPATHDEF + "/grp";
    const QString link = SysDef.IBPATHDEF + "/lnk";
    ASSERT_TRUE(QDir().mkpath(grp));
    ASSERT_TRUE(QFile::link(outside, link));
    // Row 9: the same company in a folder below "grp"; row 10: an empty area there.
    const QString target = grp + "/0009";
    QDir().mkpath(target);
    create(target + "/vmacc2.fdb", schema::DatabaseKind::Company);
    execOn(target, "INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, DATATYPE, NENDO, KISHU, KIMATU) "
                   "VALUES (1, '乙', 'C9', '甲株式会社', 1, 5, '2025-04-01', '2026-03-31')");
    addArea(9, target, QStringLiteral("乙"), {{"DATACODE", "C9"}, {"SHOUGOU", "甲株式会社"}, {"DATATYPE", 1}});
    addArea(10, grp + "/0010", QString());
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    pub_fnSyoriKidou = [&](const QString&, Integer, const QString&) { return Integer(0); };
    // The share: the folder between its drive's folder and the data sets is flipped.
    shareData("sv0001", QStringLiteral("甲株式会社"));
    shareData("sv0002", QStringLiteral("甲株式会社"));
    for (const char* name : {"sv0001", "sv0002"}) {
        platform::IniFile ini(shareFolder(name) + "/vmacc2.ini", platform::codec::TextEncoding::Utf16LeBom);
        ini.writeString("DATASTS", "STATUS", "1");
        ASSERT_TRUE(ini.updateFile());
    }
    const QString shares = driveRoot + "/vemmerzaimu2", shareLink = driveRoot + "/lnk";
    ASSERT_TRUE(QFile::link(outside, shareLink));
    auto shared = std::make_unique<TServerSentakuBox>();
    shared->SetDrive(QStringLiteral("S"));
    shared->SetPrepare(true);
    auto focusShare = [&](const QString& name) {
        box.reset(); // the shared list's keys answer only while no other window has the focus
        TDataListGrid& g = shared->Grid();
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.text(r, dscol::Folder) == "S:/vemmerzaimu2/" + name) {
                g.setCurrentCell(r, dscol::No);
                shared->SetFuncKeyCaption();
                return;
            }
        ADD_FAILURE() << "no share row " << name.toStdString();
    };

    const QString pasteRefused =
        "コピー元または貼り付け先のフォルダがリンクか、データフォルダの外を指しているため、貼り付けは行えません。";
    const struct {
        const char* name;
        int runs;
        std::function<void()> run;
        QString refused;
        QString flipped, link, target, source;
    } commands[] = {
        {"paste", 10,
         [&] {
             focus(*box, 1);
             box->FKeyClick(2);
             ASSERT_TRUE(box->CopyWaiting());
             focus(*box, 9);
             box->FKeyClick(2);
         },
         pasteRefused, grp, link, target, source},
        {"restore", 6,
         [&] {
             focus(*box, 9);
             box->DataRestore(backups);
         },
         "復元先のフォルダがリンクか、データフォルダの外を指しているため、復元は行えません。", grp, link, target, source},
        {"new data", 30,
         [&] {
             focus(*box, 10);
             box->NewData();
         },
         "選択したフォルダがリンクか、データフォルダの外を指しているため、新規作成は行えません。", grp, link, target, source},
        {"shared paste", 10,
         [&] {
             focusShare("sv0001");
             shared->F2Click();
             // The source lies below the flipped folder too: its copy may be refused on a read.
             if (!shared->CopyMode()) return;
             focusShare("sv0002");
             shared->F2Click();
         },
         pasteRefused, shares, shareLink, shares + "/sv0002", shares + "/sv0001"},
    };
    std::mt19937 random(61);
    for (const auto& c : commands) {
        // An undisturbed run first: how long the command takes sets the span of the random moments.
        box = dialog();
        QElapsedTimer clock;
        clock.start();
        {
            Boxes boxes;
            c.run();
            ASSERT_FALSE(boxes.texts.contains(c.refused)) << c.name;
        }
        const int span = int(clock.elapsed()) + 1;
        int refusals = 0, otherMessages = 0;
        for (const bool once : {false, true}) {
            for (int i = 0; i < c.runs; ++i) {
                SCOPED_TRACE(QStringLiteral("%1, %2 %3").arg(c.name, once ? "planted" : "flipping").arg(i).toStdString());
                // A dialog of its own for each run, closed before the checks: what one run's refusal
                // left in the list does not steer the next, and a copy still waiting is let go.
                box = dialog();
                Boxes boxes;
                {
                    FolderFlipper flipper(c.flipped, c.link, once, span, random);
                    // As the dialogs run their commands: an error raised by a read ends up in a box.
                    RunDataCommand(QStringLiteral("データ選択"), c.run);
                }
                box.reset();
                ASSERT_TRUE(QFileInfo(c.link).isSymLink());
                ASSERT_FALSE(QFileInfo(c.flipped).isSymLink());
                // Success, or a refusal. A read that went through the link first (the comparison's,
                // the status check's) may fail with its own message instead, and a row a failed
                // read marked damaged is confirmed as such: reads are not held by the folder's
                // descriptor, only writes.
                if (!boxes.texts.isEmpty() && !boxes.texts.contains(c.refused)) ++otherMessages;
                refusals += boxes.texts.contains(c.refused) ? 1 : 0;
                EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList{});
                EXPECT_EQ(valueOn(c.target, "SELECT SHOUGOU FROM ACCDEF1").toString(), "甲株式会社");
                EXPECT_EQ(status(c.target), mqdsNone);
                EXPECT_EQ(status(c.source), mqdsNone);
                EXPECT_EQ(QDir(c.target).entryList({".~work-*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
                EXPECT_EQ(QDir(c.flipped).entryList({".~work-*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
                EXPECT_FALSE(QFileInfo::exists(grp + "/0010/vmacc2.ini"));
            }
        }
        // Flipping over and over refuses most of the runs; a command that was never refused never
        // met the link at all.
        EXPECT_GT(refusals, 0) << c.name;
        std::cout << c.name << ": " << refusals << " refused, " << otherMessages << " with other messages, of "
                  << 2 * c.runs << " runs\n";
    }
}

} // namespace
