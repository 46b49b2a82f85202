// The consolidation control on a stand-alone data list with real company databases: child data
// sets added below a parent, initialised, listed, deleted and re-created, the parent's kind and
// count, and the data-selection dialog's F3 reaching the installed control.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../datamgmt/DataSentakuCommandsFixture.h"
#include "../datamgmt/KilledChild.h"
#include "FocusKeys.h"
#include "consolidation/ConsolidationLibrary.h"
#include "consolidation/z5GassanSyori.h"
#include "controls/xAnimeProgressDialog.h"
#include "core/uAccServices.h"
#include "datamgmt/z5DataSentaku.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace dscmdtest;

// A database of the kind made from the current scripts once and kept in the build tree's test
// cache, so each test copies a file instead of running the scripts.
QString cachedTemplate(schema::DatabaseKind kind, const QString& prefix) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& script : schema::scriptsFor(kind)) {
        QFile f(script);
        if (f.open(QIODevice::ReadOnly)) hash.addData(script.toUtf8() + f.readAll());
    }
    const QString cache = QStringLiteral(OVREN_BINARY_DIR) + QStringLiteral("/test-cache");
    QDir().mkpath(cache);
    const QString path = cache + QLatin1Char('/') + prefix + QString::fromLatin1(hash.result().toHex().left(16)) +
                         QStringLiteral(".fdb");
    if (!QFileInfo::exists(path)) {
        QTemporaryDir work(cache + QStringLiteral("/gassan-XXXXXX"));
        const QString part = work.filePath(QStringLiteral("db.fdb"));
        schema::createDatabase(part, credentials(), kind);
        // Another test process may have put its copy in place meanwhile; either will do.
        if (!QFile::rename(part, path) && !QFileInfo::exists(path)) ADD_FAILURE() << "cannot keep the template";
    }
    return path;
}

void copyTemplate(schema::DatabaseKind kind, const QString& prefix, const QString& target) {
    ASSERT_TRUE(QFile::copy(cachedTemplate(kind, prefix), target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

class GassanDataCtlTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        if (testsupport::onServer()) {
            openDefinition();
        } else {
            const QString path = SysDef.IBPATHDEF + QStringLiteral("/vmaccdef2.fdb");
            copyTemplate(schema::DatabaseKind::Definition, QStringLiteral("gassan-definition-"), path);
            dm->IBDatabaseDEF.DatabaseName = path;
            dm->IBDatabaseDEF.Params = credentials();
            dm->IBDatabaseDEF.Open();
            dm->SetSystemDBVersion();
        }
        commandSettings();
    }
    void TearDown() override {
        SetGassanDataCtlFactory(nullptr);
        DataListStoreFixture::TearDown();
    }

    // A consolidated parent in area 1 with the given kind and child count, figures, journals and
    // numbering that a child must not inherit, and a master that it must keep.
    QString parent(Integer kind = 1, Integer children = 0, const QString& accdef = QString()) {
        const QString dir = area(1);
        QDir().mkpath(dir);
        copyTemplate(schema::DatabaseKind::Company, QStringLiteral("gassan-company-"), dir + QStringLiteral("/vmacc2.fdb"));
        addArea(1, dir, QStringLiteral("合算"), {{"GASSAN", kind}, {"DATACODE", "C1"}, {"SHOUGOU", "甲株式会社"}, {"DATATYPE", 1}});
        for (const QString& sql : {
                 QStringLiteral("INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, "
                                "KANSA_LOCK, KANSA_DATE) VALUES (1, '合算', 'C1', '甲株式会社', 1, 1, 5, '2025-04-01', "
                                "'2026-03-31', 1, '2025-09-30')"),
                 QStringLiteral("UPDATE ACCDEF1 SET REC=1") + accdef,
                 QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', '%1')").arg(kind),
                 QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ数', '整数', '%1')").arg(children),
                 QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('K100', '100', '現金')"),
                 QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, SCODE) VALUES (1, 1, '01')"),
                 QStringLiteral("INSERT INTO KAKOSIWAKE1 (REC, SWKREC) VALUES (1, 1)"),
                 QStringLiteral("INSERT INTO KS_SISAN (REC, SCODE) VALUES (1, '01')"),
                 QStringLiteral("INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, KISHU, KOMIZAN_1, NUKIZAN_16, HAIBUN_9) VALUES (1, '01', 'K100', 5, 6, 7, 8)"),
                 QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, KAISIZAN, HAIBUN16, KISHU_NUKI) VALUES ('01', 'K100', 100, 50, 90)"),
                 QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, KCODE, MNUM, KAR_NUK, KAS_TAX, BYOSAN, BYOSOKU, RYOSAN) VALUES ('01', 'K100', 1, 1, 2, 3, 4, 5)"),
                 QStringLiteral("INSERT INTO KAMOKU_TAX (SCODE, BCODE, KKUBUN, MNUM, KAR, KAS) VALUES ('01', '', 1, 1, 9, 9)"),
                 QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 50"),
                 QStringLiteral("SET GENERATOR SIWAKE01_GEN TO 7"),
                 QStringLiteral("SET GENERATOR KSSISAN_GEN TO 3")})
            execOn(dir, sql);
        return dir;
    }
    void branches(const QString& dir, std::initializer_list<const char*> codes) {
        for (const char* c : codes)
            execOn(dir, QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, SIWAKECOUNT) VALUES ('%1', '拠点', 4)").arg(QLatin1String(c)));
    }
    std::unique_ptr<TGassanDataCtl> control(const QString& dir) {
        auto ctl = std::make_unique<TGassanDataCtl>();
        ctl->SetParentAccDataPath(dir);
        ctl->SetParentDataRec(1);
        ctl->SetPrepare(true);
        return ctl;
    }
    static QString reg(const QString& dir, const char* code) {
        return valueOn(dir, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='%1'").arg(QString::fromUtf8(code))).toString();
    }
    static Integer count(const QString& dir, const QString& table) {
        return valueOn(dir, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }
    static QStringList column(const QString& dir, const QString& sql) { return rowsOn(dir, sql); }
    QStringList childRows() { return rows(QStringLiteral("SELECT ROWNO, PASNAME, GASSAN FROM CHILD_DATALIST ORDER BY ROWNO")); }
    static QStringList paths(const TGassanDataCtl& ctl) {
        QStringList out;
        for (const auto& c : ctl.GassanChildData()) out << QStringLiteral("%1:%2:%3").arg(c.RowNo).arg(c.SCODE, QFileInfo(c.DataPath).fileName());
        return out;
    }
};

TEST_F(GassanDataCtlTest, NumberedChildIsAnEmptyCopyRecordedInTheList) {
    const QString p = parent();
    Boxes boxes;
    auto ctl = control(p);
    TxAnimeProgressDialog progress;
    ctl->SetProgressBox(&progress);
    EXPECT_EQ(ctl->GassanData().RecNo, 1);
    ASSERT_TRUE(ctl->AddChildData(QString()));
    EXPECT_TRUE(progress.InfoLabel().isEmpty()); // a numbered child has no steps to show
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    const QString child = p + QStringLiteral("/001");
    ASSERT_TRUE(QFileInfo::exists(child + QStringLiteral("/vmacc2.fdb")));

    // Figures, journals and numbering are gone, the audit lock is off, masters stay.
    EXPECT_EQ(column(child, "SELECT KANSA_LOCK, KANSA_DATE FROM ACCDEF1"), QStringList{"0|"});
    for (const char* table : {"SIWAKE", "KAKOSIWAKE1", "KS_SISAN"}) EXPECT_EQ(count(child, table), 0) << table;
    EXPECT_EQ(column(child, "SELECT KISHU, KOMIZAN_1, NUKIZAN_16, HAIBUN_9, TRIGGER_SWITCH FROM KAKOZAN"),
              QStringList{"0.0000|0.0000|0.0000|0.0000|1"});
    EXPECT_EQ(column(child, "SELECT KAISIZAN, HAIBUN16, KISHU_NUKI FROM KAMOKU_SZ"), QStringList{"0.0000|0.0000|0.0000"});
    EXPECT_EQ(column(child, "SELECT KAR_NUK, KAS_TAX, BYOSAN, BYOSOKU, RYOSAN FROM KAMOKU_MS"), QStringList{"0.0000|0.0000|0.0000|0.0000|0.0000"});
    EXPECT_EQ(column(child, "SELECT KAR, KAS FROM KAMOKU_TAX"), QStringList{"0.0000|0.0000"});
    EXPECT_EQ(column(child, "SELECT GEN_ID(SIWAKE_REC_GEN, 0), GEN_ID(SIWAKE01_GEN, 0), GEN_ID(SIWAKE99_GEN, 0), "
                            "GEN_ID(KSSISAN_GEN, 0) FROM RDB$DATABASE"),
              QStringList{"0|0|0|0"});
    EXPECT_EQ(column(child, "SELECT KNAME FROM KAMOKUMST"), QStringList{"現金"});
    EXPECT_EQ(reg(child, "合算データ区分"), "10");
    EXPECT_EQ(reg(child, "合算データ数"), "0");
    // The parent keeps everything.
    EXPECT_EQ(count(p, "SIWAKE"), 1);
    EXPECT_EQ(reg(p, "合算データ区分"), "1");

    EXPECT_EQ(childRows(), QStringList{QStringLiteral("1|%1|10").arg(child)});
    EXPECT_EQ(one("SELECT SHOUGOU FROM CHILD_DATALIST"), "甲株式会社");
    ASSERT_TRUE(ctl->AddChildData(QString()));
    EXPECT_EQ(paths(*ctl), (QStringList{"1::001", "2::002"}));
    EXPECT_EQ(childRows().size(), 2);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

TEST_F(GassanDataCtlTest, ParentKindAndCount) {
    const QString p = parent();
    auto ctl = control(p);
    struct Case {
        Integer kind, count;
        const char *storedKind, *storedCount;
    };
    for (const Case& c : {Case{1, 3, "1", "3"}, Case{10, 5, "10", "0"}, Case{0, 2, "0", "0"}, Case{2, 1, "2", "1"}}) {
        ctl->SetGassanDataKbn(c.kind, c.count);
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
        EXPECT_EQ(reg(p, "合算データ区分"), c.storedKind);
        EXPECT_EQ(reg(p, "合算データ数"), c.storedCount);
    }
    // Without the parent's database nothing is written anywhere.
    auto lost = std::make_unique<TGassanDataCtl>();
    lost->SetParentAccDataPath(p + QStringLiteral("/nowhere"));
    lost->SetGassanDataKbn(1, 9);
    EXPECT_EQ(reg(p, "合算データ数"), "1");
}

TEST_F(GassanDataCtlTest, NextFolderNumberAndTheLimit) {
    const QString p = parent();
    for (const char* d : {"001", "005", "abc", "0"}) QDir().mkpath(p + QLatin1Char('/') + QLatin1String(d));
    auto ctl = control(p);
    // abc and 0 are no children; the folders' order is the file system's.
    QStringList found;
    for (const auto& c : ctl->GassanChildData()) found << QFileInfo(c.DataPath).fileName();
    found.sort();
    EXPECT_EQ(found, (QStringList{"001", "005"}));
    ASSERT_TRUE(ctl->AddChildData(QString()));
    EXPECT_TRUE(QFileInfo::exists(p + QStringLiteral("/006/vmacc2.fdb")));

    QDir().mkpath(p + QStringLiteral("/999"));
    try {
        ctl->AddChildData(QString());
        ADD_FAILURE() << "no limit";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "作成できるフォルダ名は[999]までです。");
    }
    EXPECT_EQ(QDir(p).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 6);

    // Through the installed controller the limit is a message and a refusal.
    InstallConsolidation();
    auto guarded = GassanDataCtlFactory()();
    guarded->SetParentAccDataPath(p);
    guarded->SetParentDataRec(1);
    guarded->SetPrepare(true);
    Boxes boxes;
    EXPECT_FALSE(guarded->AddChildData(QString()));
    EXPECT_EQ(boxes.texts, QStringList{"作成できるフォルダ名は[999]までです。"});
}

TEST_F(GassanDataCtlTest, BranchChildrenAndReCreation) {
    const QString p = parent(1, 0, QStringLiteral(", SITEN=1"));
    branches(p, {"01", "02", "03"});
    QDir().mkpath(p + QStringLiteral("/05")); // a branch that no longer exists
    auto ctl = control(p);
    EXPECT_EQ(ctl->GassanData().SitenKanri, 1);
    EXPECT_EQ(ctl->GassanData().SitenCount, 3);
    ASSERT_EQ(ctl->GassanChildMaster().size(), 3);
    EXPECT_EQ(ctl->GassanChildMaster().at(2).DataPath, p + QStringLiteral("/03"));
    EXPECT_EQ(paths(*ctl), QStringList{"1:05:05"});

    EXPECT_FALSE(ctl->AddChildData(QString()));
    EXPECT_FALSE(ctl->AddChildData(QStringLiteral("../x")));
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("/../x")));
    TxAnimeProgressDialog progress;
    ctl->SetProgressBox(&progress);
    ASSERT_TRUE(ctl->AddChildData(QStringLiteral("03")));
    EXPECT_EQ(progress.InfoLabel(), QStringLiteral("分散データ[03]の作成中です(仕訳クリア)…"));
    EXPECT_EQ(paths(*ctl), (QStringList{"1:05:05", "2:03:03"}));

    // Ordinary data keeps every branch in a branch child.
    EXPECT_EQ(count(p + QStringLiteral("/03"), "SISETUMST"), 3);
    EXPECT_EQ(column(p + QStringLiteral("/03"), "SELECT DISTINCT SIWAKECOUNT FROM SISETUMST"), QStringList{"0"});

    EXPECT_TRUE(ctl->ChildDataSaisakusei());
    EXPECT_EQ(progress.InfoLabel(), QStringLiteral("分散データ[05]の削除中です…"));
    EXPECT_EQ(paths(*ctl), (QStringList{"2:03:03", "3:01:01", "4:02:02"}));
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("/05")));
    EXPECT_EQ(childRows(), (QStringList{QStringLiteral("2|%1/03|10").arg(p), QStringLiteral("3|%1/01|10").arg(p),
                                        QStringLiteral("4|%1/02|10").arg(p)}));
}

// A child's folder, or its database file, that is a link takes no copy of the parent through it.
TEST_F(GassanDataCtlTest, AChildThatIsALinkGetsNothing) {
    const QString p = parent(1, 0, QStringLiteral(", SITEN=1"));
    branches(p, {"01", "02"});
    const QString outside = folder(QStringLiteral("outside"));
    ASSERT_TRUE(QFile::link(outside, p + QStringLiteral("/01")));
    QDir().mkpath(p + QStringLiteral("/02"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/db"), p + QStringLiteral("/02/vmacc2.fdb")));
    auto ctl = control(p);
    for (const char* code : {"01", "02"}) {
        EXPECT_FALSE(ctl->AddChildData(QLatin1String(code))) << code;
        EXPECT_TRUE(ctl->AddChildDataFailure().contains(QStringLiteral("リンク"))) << ctl->AddChildDataFailure().toStdString();
    }
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_TRUE(QFileInfo(p + QStringLiteral("/01")).isSymLink());
}

TEST_F(GassanDataCtlTest, MedicalChildKeepsOnlyItsBranch) {
    const QString p = parent(1, 0, QStringLiteral(", SITEN=1, DATATYPE=3, CODETYPE=1"));
    branches(p, {" ", "00", "01", "03"});
    // With the parent's own 01/K100 row.
    for (const char* row : {"' ','K100',' ',' '", "' ','K200',' ',' '", "' ','K300','01',' '",
                            "'03','K300','01',' '"})
        execOn(p, QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (%1)").arg(QLatin1String(row)));
    QDir().mkpath(p + QStringLiteral("/00"));
    QDir().mkpath(p + QStringLiteral("/000"));
    auto ctl = control(p);
    // "00" is the head office's child in medical data; "000" reads as no child.
    EXPECT_EQ(paths(*ctl), QStringList{"1:00:00"});

    ASSERT_TRUE(ctl->AddChildData(QStringLiteral("03")));
    const QString c03 = p + QStringLiteral("/03");
    EXPECT_EQ(column(c03, "SELECT SCODE FROM SISETUMST ORDER BY SCODE"), (QStringList{" ", "03"}));
    EXPECT_EQ(count(c03, "KAMOKU_SZ"), 5);

    ASSERT_TRUE(ctl->AddChildData(QStringLiteral("00")));
    const QString c00 = p + QStringLiteral("/00");
    EXPECT_EQ(column(c00, "SELECT SCODE FROM SISETUMST ORDER BY SCODE"), (QStringList{" ", "00"}));
    // Blank-branch rows of combinations held by one row only are gone.
    EXPECT_EQ(column(c00, "SELECT SCODE, KCODE, HCODE FROM KAMOKU_SZ ORDER BY KCODE, HCODE, SCODE"),
              (QStringList{" |K100| ", "01|K100| ", " |K300|01", "03|K300|01"}));
}

TEST_F(GassanDataCtlTest, DeletionAndNumberedReCreation) {
    const QString p = parent(1, 3);
    auto ctl = control(p);
    EXPECT_EQ(ctl->GassanChildMaster().size(), 3);
    EXPECT_TRUE(ctl->ChildDataSaisakusei());
    EXPECT_EQ(paths(*ctl), (QStringList{"1::001", "2::002", "3::003"}));

    // The highest number goes first; its row goes with it.
    ASSERT_TRUE(ctl->DeleteChildData(QString()));
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("/003")));
    EXPECT_EQ(childRows().size(), 2);

    // Re-adding an existing child gives it a new number and one row.
    ASSERT_TRUE(ctl->AddChildData(QStringLiteral("001")));
    EXPECT_EQ(paths(*ctl), (QStringList{"3::001", "2::002"}));
    EXPECT_EQ(childRows(), (QStringList{QStringLiteral("2|%1/002|10").arg(p), QStringLiteral("3|%1/001|10").arg(p)}));

    // Fewer expected than existing: the surplus goes, highest first.
    execOn(p, QStringLiteral("UPDATE ACCREG SET ATEXT='1' WHERE ACODE='合算データ数'"));
    ctl = control(p);
    EXPECT_TRUE(ctl->ChildDataSaisakusei());
    EXPECT_EQ(paths(*ctl), QStringList{"3::001"});
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("/002")));

    // Deleting every child empties folder and list.
    EXPECT_TRUE(ctl->ChildDataZenSakujyo());
    EXPECT_TRUE(ctl->GassanChildData().isEmpty());
    EXPECT_TRUE(childRows().isEmpty());
    EXPECT_TRUE(QDir(p).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(GassanDataCtlTest, FailedCopyOrInitialisationLeavesNoHalfChild) {
    const QString p = parent();
    {
        auto ctl = control(p);
        QFile::rename(p + QStringLiteral("/vmacc2.fdb"), p + QStringLiteral("/away.fdb"));
        Boxes boxes;
        EXPECT_FALSE(ctl->AddChildData(QString()));
        QFile::rename(p + QStringLiteral("/away.fdb"), p + QStringLiteral("/vmacc2.fdb"));
    }
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("/001")));

    // A parent whose journal snapshots table is missing cannot become a child.
    execOn(p, QStringLiteral("DROP TABLE KS_SISAN"));
    auto ctl = control(p);
    Boxes boxes;
    EXPECT_FALSE(ctl->AddChildData(QString()));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.first().startsWith("分散入力用データの初期化に失敗しました。")) << boxes.texts.first().toStdString();
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("/001")));
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(ctl->GassanChildData().isEmpty());
    EXPECT_TRUE(childRows().isEmpty());
}

// A child is made only under a name the scan of the parent's folder lists again, only in
// stand-alone use, and from a parent database no connection of this program is busy with.
TEST_F(GassanDataCtlTest, ChildFoldersAreOnlyMadeWhereTheScanFindsThemAgain) {
    const QString numbered = parent();
    auto ctl = control(numbered);
    for (const char* name : {"1", "01", "0001", "000", "12a", "abc"}) {
        EXPECT_FALSE(ctl->AddChildData(QString::fromLatin1(name))) << name;
        EXPECT_FALSE(QFileInfo::exists(numbered + QLatin1Char('/') + QString::fromLatin1(name))) << name;
    }
    ASSERT_TRUE(ctl->AddChildData(QStringLiteral("007")));
    EXPECT_EQ(paths(*control(numbered)), QStringList{"1::007"});

    // In client/server use neither adding nor deleting touches the folders.
    AppType = mqatCS;
    EXPECT_FALSE(ctl->AddChildData(QStringLiteral("008")));
    EXPECT_FALSE(ctl->DeleteChildData(QStringLiteral("007")));
    AppType = mqatSA;
    EXPECT_FALSE(QFileInfo::exists(numbered + QStringLiteral("/008")));
    EXPECT_TRUE(QFileInfo::exists(numbered + QStringLiteral("/007/vmacc2.fdb")));

    // The parent held in a transaction of this program: no copy of a database in use.
    ASSERT_TRUE(dm->fnAccDatConnected(SysDef.SERVERNAME, numbered, false));
    dm->IBTransactionDAT.StartTransaction();
    EXPECT_FALSE(ctl->AddChildData(QStringLiteral("008")));
    EXPECT_FALSE(QFileInfo::exists(numbered + QStringLiteral("/008")));
    dm->IBTransactionDAT.Rollback();
    // Idle, the connection is closed for the copy.
    EXPECT_TRUE(ctl->AddChildData(QStringLiteral("008")));

}

TEST_F(GassanDataCtlTest, ChildDataListRows) {
    const QString p = parent();
    auto ctl = control(p);
    ASSERT_TRUE(ctl->AddChildData(QString()));
    ASSERT_TRUE(ctl->AddChildData(QString()));

    QList<TDataListRec> list;
    ASSERT_TRUE(ctl->GetChildDataList(p, list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).RowNo, 1);
    EXPECT_EQ(list.at(1).LocalPath, p + QStringLiteral("/002"));
    EXPECT_EQ(list.at(0).Kikan, QStringLiteral("2025/04/01 ～ 2026/03/31"));
    EXPECT_EQ(list.at(0).GassanDataKbn, 10);
    EXPECT_EQ(list.at(0).Display_DataListName, list.at(0).DataListName);
    EXPECT_FALSE(dm->IBTransactionDEF.Active());

    EXPECT_FALSE(ctl->GetChildDataList(QStringLiteral("  "), list));
    AppType = mqatCS;
    EXPECT_TRUE(ctl->GetChildDataList(p, list));
    EXPECT_TRUE(list.isEmpty());
}

// A delete that cannot be done changes nothing and says why: the parent away for a moment (renamed
// and back), deleting a named child or the highest one; a child folder that is not there keeps its
// row, for it may be back a moment later.
TEST_F(GassanDataCtlTest, ADeleteThatCannotBeDoneChangesNothingAndSaysWhy) {
    const QString p = parent(1, 2);
    auto ctl = control(p);
    ASSERT_TRUE(ctl->ChildDataSaisakusei());
    const QStringList rowsBefore = childRows();
    const struct {
        const char* what;
        const char* folder;
        bool parentAway;
        const char* named;
    } cases[] = {{"002, the parent away", "002", true, ""}, {"the highest, the parent away", "", true, ""},
                 {"004, not there", "004", false, "/004"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.parentAway) {
            ASSERT_TRUE(QDir().rename(p, p + QStringLiteral(".away")));
        }
        Boxes boxes;
        EXPECT_FALSE(ctl->DeleteChildData(QLatin1String(c.folder)));
        if (c.parentAway) {
            ASSERT_TRUE(QDir().rename(p + QStringLiteral(".away"), p));
        }
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.first().contains(QStringLiteral("「%1%2」").arg(p, QLatin1String(c.named)))) << boxes.texts.first().toStdString();
        EXPECT_EQ(childRows(), rowsBefore);
        EXPECT_EQ(paths(*ctl), (QStringList{"1::001", "2::002"}));
        for (const char* child : {"/001/vmacc2.fdb", "/002/vmacc2.fdb"}) EXPECT_TRUE(QFileInfo::exists(p + QLatin1String(child)));
    }
    EXPECT_TRUE(ctl->DeleteChildData(QStringLiteral("002")));
    EXPECT_EQ(childRows(), QStringList{QStringLiteral("1|%1/001|10").arg(p)});
}

// A child an add made whole but could not give its row (it died in between, leaving its creation
// lock) is listed by the next listing, after the rows there are. A child folder that no add left so
// is not the listing's to list (a refresh lists it), nor is a folder without a database.
TEST_F(GassanDataCtlTest, TheNextListingListsAChildItsAddLeftWithoutItsRow) {
    const QString p = parent();
    auto ctl = control(p);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ctl->AddChildData(QString()));
    execDef(QStringLiteral("DELETE FROM CHILD_DATALIST WHERE ROWNO<>2"));
    QDir().mkpath(p + QStringLiteral("/004"));
    // What a dead add leaves: a lock no process holds.
    for (const char* dir : {"/001", "/004"}) {
        QFile lock(p + QLatin1String(dir) + QStringLiteral("/.~creating.lock"));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    }
    auto box = dialog();
    EXPECT_EQ(childRows(), (QStringList{QStringLiteral("2|%1/002|10").arg(p), QStringLiteral("3|%1/001|10").arg(p)}));
    EXPECT_EQ(one("SELECT SHOUGOU FROM CHILD_DATALIST WHERE ROWNO=3"), "甲株式会社");
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("/001/.~creating.lock")));
    focus(*box, 1, 1);
    EXPECT_EQ(cell(*box, dscol::GassanKbn), "10");
}

// ---- a parent exchanged for a link to another company -------------------------------------

// Every entry below `root`, links not followed: its kind, mode, owner and modification time, and a
// file's bytes (by hash), a link's target.
std::map<QByteArray, QByteArray> treeFacts(const QByteArray& root) {
    std::map<QByteArray, QByteArray> out;
    struct stat st {};
    if (::lstat(root.constData(), &st) != 0) return out;
    QByteArray facts = QByteArray::number(st.st_mode, 8) + ' ' + QByteArray::number(st.st_uid) + ' ' +
                       QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec));
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(root.constData(), target, sizeof target);
        facts += " -> " + QByteArray(target, int(qMax<ssize_t>(n, 0)));
    } else if (S_ISREG(st.st_mode)) {
        QFile f(QFile::decodeName(root));
        facts += ' ' + (f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                                                    : QByteArray("unreadable"));
    } else if (S_ISDIR(st.st_mode)) {
        if (DIR* dir = ::opendir(root.constData())) {
            while (const dirent* e = ::readdir(dir)) {
                const QByteArray name(e->d_name);
                if (name == "." || name == "..") continue;
                for (auto& [path, below] : treeFacts(root + '/' + name)) out[name + '/' + path] = below;
            }
            ::closedir(dir);
        }
    }
    out[QByteArray()] = facts;
    return out;
}

// The first entry that differs between two readings of a tree; empty when none does.
std::string firstChange(const std::map<QByteArray, QByteArray>& was, const std::map<QByteArray, QByteArray>& is) {
    for (const auto& [name, facts] : was) {
        const auto it = is.find(name);
        if (it == is.end()) return "gone: " + name.toStdString();
        if (it->second != facts) return "changed: " + name.toStdString();
    }
    for (const auto& [name, facts] : is)
        if (!was.count(name)) return "added: " + name.toStdString();
    return std::string();
}

// Exchanges `entry` and `link` (a symbolic link) with one rename every 0-5 ms until it ends; the
// end puts the entry back in its place.
class Flipper {
public:
    Flipper(const QString& entry, const QString& link, unsigned seed)
        : entry_(QFile::encodeName(entry)), link_(QFile::encodeName(link)) {
        thread_ = std::thread([this, seed] {
            std::mt19937 random(seed);
            std::uniform_int_distribution<int> wait(0, 5000);
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
                if (::renameat2(AT_FDCWD, entry_.constData(), AT_FDCWD, link_.constData(), RENAME_EXCHANGE) == 0)
                    flipped_ = !flipped_;
            }
        });
    }
    ~Flipper() {
        stop_ = true;
        thread_.join();
        if (flipped_) ::renameat2(AT_FDCWD, entry_.constData(), AT_FDCWD, link_.constData(), RENAME_EXCHANGE);
    }
    Flipper(const Flipper&) = delete;
    Flipper& operator=(const Flipper&) = delete;

private:
    QByteArray entry_, link_;
    std::atomic<bool> stop_{false};
    bool flipped_ = false;
    std::thread thread_;
};

class GassanLinkTest : public GassanDataCtlTest {
protected:
    // The parent with children 001 and 002 and their rows, and another company outside every data
    // root: a data set whose name is the marker, with children 001 to 003 (databases and
    // information files), that a link put in the parent's place leads to.
    void SetUp() override {
        GassanDataCtlTest::SetUp();
        own = parent(1, 2);
        ASSERT_TRUE(control(own)->ChildDataSaisakusei());
        other = folder(QStringLiteral("other/0001"));
        for (const QString& dir : {other, other + QStringLiteral("/001"), other + QStringLiteral("/002"), other + QStringLiteral("/003")}) {
            QDir().mkpath(dir);
            copyTemplate(schema::DatabaseKind::Company, QStringLiteral("gassan-company-"), dir + QStringLiteral("/vmacc2.fdb"));
            execOn(dir, QStringLiteral("INSERT INTO ACCDEF1 (REC, SHOUGOU, DATATYPE, NENDO, KISHU, KIMATU) "
                                       "VALUES (1, '%1', 1, 5, '2025-04-01', '2026-03-31')").arg(kMarker));
            TDataInfomation info;
            info.InitIniFile(dir, QString());
            info.WriteIniFileDataStatus(dir, mqdsNone);
        }
        link = folder(QStringLiteral("links")) + QStringLiteral("/0001");
        ASSERT_TRUE(QFile::link(other, link));
        othersLink(link);
        otherFacts = treeFacts(QFile::encodeName(other));
        rowsBefore = childRows();
    }
    // The controller as the data-selection dialog makes it; `held`: given the parent's folder as
    // the dialog holds it (below the enrolled data folder), else its name alone.
    std::unique_ptr<IGassanDataCtl> dialogControl(bool held = false) {
        InstallConsolidation();
        auto ctl = GassanDataCtlFactory()();
        bool below = false;
        if (held) ctl->SetParentAccDataFolder(own, std::make_shared<const platform::DataRoot>(platform::DataRoots::reach(own, &below)));
        else ctl->SetParentAccDataPath(own);
        ctl->SetParentDataRec(1);
        ctl->SetPrepare(true);
        return ctl;
    }
    // The children of the parent whose database is its own (not the marker's).
    QStringList ownChildren() {
        QStringList out;
        for (const QString& name : QDir(own).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString dir = own + QLatin1Char('/') + name;
            const bool mine = QFileInfo::exists(dir + QStringLiteral("/vmacc2.fdb")) &&
                              valueOn(dir, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")).toString() != kMarker;
            out << name + (mine ? QString() : QStringLiteral("(foreign)"));
        }
        return out;
    }

    // Another user's link: one the operator's own walk to a folder never follows.
    static void othersLink(const QString& path) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    const QString kMarker = QStringLiteral("外部商事GASSAN72株式会社");
    QString own, other, link;
    std::map<QByteArray, QByteArray> otherFacts;
    QStringList rowsBefore;
};

TEST_F(GassanLinkTest, AddAndDeleteThroughALinkInTheParentsPlaceAreRefused) {
    struct Case {
        const char* what;
        bool enrolled; // the data folder held as the dialog holds it, or no root at all (a tool)
        bool add;
        const char* folder;
        bool above = false; // the link in the place of the folder that holds the parent
    };
    // The folder above the parent led to the one above the other company.
    const QString aboveLink = folder(QStringLiteral("links-above")) + QStringLiteral("/above");
    ASSERT_TRUE(QFile::link(QFileInfo(other).path(), aboveLink));
    othersLink(aboveLink);
    for (const Case& c : {Case{"add the next", true, true, ""}, Case{"add 004", true, true, "004"},
                          Case{"delete the highest", true, false, ""}, Case{"delete 002", true, false, "002"},
                          Case{"add the next, no root", false, true, ""}, Case{"delete 002, no root", false, false, "002"},
                          Case{"add the next, no root, link above", false, true, "", true},
                          Case{"delete 002, no root, link above", false, false, "002", true}}) {
        SCOPED_TRACE(c.what);
        const platform::DataRoots::Token token = c.enrolled ? platform::DataRoots::enroll(SysDef.IBPATHDEF) : platform::DataRoots::Token();
        auto ctl = dialogControl(); // prepared while the parent is its own
        const QByteArray flipped = QFile::encodeName(c.above ? QFileInfo(own).path() : own);
        const QByteArray into = QFile::encodeName(c.above ? aboveLink : link);
        ASSERT_EQ(::renameat2(AT_FDCWD, flipped.constData(), AT_FDCWD, into.constData(), RENAME_EXCHANGE), 0);
        Boxes boxes;
        const bool done = c.add ? ctl->AddChildData(QLatin1String(c.folder)) : ctl->DeleteChildData(QLatin1String(c.folder));
        ASSERT_EQ(::renameat2(AT_FDCWD, flipped.constData(), AT_FDCWD, into.constData(), RENAME_EXCHANGE), 0);
        EXPECT_FALSE(done);
        EXPECT_TRUE(boxes.texts.join('\n').contains(platform::linkRefusal(own))) << boxes.texts.join('\n').toStdString();
        EXPECT_EQ(firstChange(otherFacts, treeFacts(QFile::encodeName(other))), "");
        EXPECT_EQ(ownChildren(), (QStringList{"001", "002"}));
        EXPECT_EQ(childRows(), rowsBefore);
    }
    // With the parent in its place the same controller adds and deletes.
    const platform::DataRoots::Token token = platform::DataRoots::enroll(SysDef.IBPATHDEF);
    auto ctl = dialogControl();
    Boxes boxes;
    EXPECT_TRUE(ctl->AddChildData(QString()));
    EXPECT_TRUE(ctl->DeleteChildData(QStringLiteral("001")));
    EXPECT_EQ(ownChildren(), (QStringList{"002", "003"}));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

// A tool that names the parent through the operator's own link (theirs, in a folder nobody else may
// write: a second disk, say) works in the parent's folder as through its plain name.
TEST_F(GassanLinkTest, TheOperatorsOwnLinkToTheParentServesAToolThatNamesIt) {
    const QString mine = folder(QStringLiteral("mine")) + QStringLiteral("/0001");
    ASSERT_TRUE(QFile::link(own, mine));
    Boxes boxes;
    auto ctl = control(mine);
    EXPECT_TRUE(ctl->AddChildData(QString()));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(ownChildren(), (QStringList{"001", "002", "003"}));
    EXPECT_EQ(firstChange(otherFacts, treeFacts(QFile::encodeName(other))), "");
}

// Given the parent's folder as the dialog holds it, the controller works in that folder through its
// door alone: with the parent's name leading to the other company meanwhile, the child is deleted,
// and the parent's count written, in the operator's own folder.
TEST_F(GassanLinkTest, AHeldParentIsWorkedOnThroughItsDoorOnly) {
    const platform::DataRoots::Token token = platform::DataRoots::enroll(SysDef.IBPATHDEF);
    auto ctl = dialogControl(true);
    const QByteArray flipped = QFile::encodeName(own), into = QFile::encodeName(link);
    ASSERT_EQ(::renameat2(AT_FDCWD, flipped.constData(), AT_FDCWD, into.constData(), RENAME_EXCHANGE), 0);
    Boxes boxes;
    const bool deleted = ctl->DeleteChildData(QStringLiteral("002"));
    ctl->SetGassanDataKbn(1, 1);
    ASSERT_EQ(::renameat2(AT_FDCWD, flipped.constData(), AT_FDCWD, into.constData(), RENAME_EXCHANGE), 0);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(firstChange(otherFacts, treeFacts(QFile::encodeName(other))), "");
    EXPECT_EQ(ownChildren(), QStringList{"001"});
    EXPECT_EQ(reg(own, "合算データ数"), "1");
    EXPECT_EQ(childRows(), QStringList{QStringLiteral("1|%1/001|10").arg(own)});
}

// Preparing reads the parent's database and writes its information file: with no root held and a
// link in the place of the folder above the parent, it is refused with the link sentence and
// neither company's files change.
TEST_F(GassanLinkTest, APreparationThroughALinkAboveTheParentIsRefused) {
    const QString aboveLink = folder(QStringLiteral("links-above")) + QStringLiteral("/above");
    ASSERT_TRUE(QFile::link(QFileInfo(other).path(), aboveLink));
    othersLink(aboveLink);
    const QByteArray flipped = QFile::encodeName(QFileInfo(own).path());
    const QByteArray into = QFile::encodeName(aboveLink);
    const auto ownBefore = treeFacts(QFile::encodeName(own));
    ASSERT_EQ(::renameat2(AT_FDCWD, flipped.constData(), AT_FDCWD, into.constData(), RENAME_EXCHANGE), 0);
    Boxes boxes;
    const auto ctl = control(own);
    ASSERT_EQ(::renameat2(AT_FDCWD, flipped.constData(), AT_FDCWD, into.constData(), RENAME_EXCHANGE), 0);
    EXPECT_TRUE(boxes.texts.join('\n').contains(platform::linkRefusal(own))) << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(firstChange(otherFacts, treeFacts(QFile::encodeName(other))), "");
    EXPECT_EQ(firstChange(ownBefore, treeFacts(QFile::encodeName(own))), "");
    // Its children were not read: with the parent back in its place, none is added or deleted on
    // that reading (a new one would take a row number already given).
    EXPECT_FALSE(ctl->AddChildData(QString()));
    EXPECT_FALSE(ctl->DeleteChildData(QStringLiteral("002")));
    EXPECT_EQ(firstChange(ownBefore, treeFacts(QFile::encodeName(own))), "");
    EXPECT_EQ(childRows(), rowsBefore);
}

// The parent's kind and count, set by a caller that holds no folder, are never written into the
// database a link above the parent leads to.
TEST_F(GassanLinkTest, TheParentsKindIsNeverSetThroughALinkAboveIt) {
    const QString aboveLink = folder(QStringLiteral("links-above")) + QStringLiteral("/above");
    ASSERT_TRUE(QFile::link(QFileInfo(other).path(), aboveLink));
    othersLink(aboveLink);
    const QByteArray flipped = QFile::encodeName(QFileInfo(own).path());
    const QByteArray into = QFile::encodeName(aboveLink);
    const auto ctl = control(own);
    const auto ownBefore = treeFacts(QFile::encodeName(own));
    Boxes boxes;
    ASSERT_EQ(::renameat2(AT_FDCWD, flipped.constData(), AT_FDCWD, into.constData(), RENAME_EXCHANGE), 0);
    ctl->SetGassanDataKbn(1, 7);
    ASSERT_EQ(::renameat2(AT_FDCWD, flipped.constData(), AT_FDCWD, into.constData(), RENAME_EXCHANGE), 0);
    EXPECT_TRUE(boxes.texts.join('\n').contains(platform::linkRefusal(own))) << boxes.texts.join('\n').toStdString();
    EXPECT_EQ(firstChange(otherFacts, treeFacts(QFile::encodeName(other))), "");
    EXPECT_EQ(firstChange(ownBefore, treeFacts(QFile::encodeName(own))), "");
}

// The parent flips between its folder and the link while children are added and deleted: each
// step is done in the parent's own folder or refused with a word, and the other company is never
// touched. OVREN_LINK_FLIP_RUNS sets the runs (a few by default).
TEST_F(GassanLinkTest, AFlippingParentNeverReachesTheOtherCompany) {
    bool ok = false;
    const int runs = qMax(1, qEnvironmentVariableIntValue("OVREN_LINK_FLIP_RUNS", &ok));
    const unsigned seed = std::random_device{}();
    std::cout << "seed " << seed << std::endl;
    std::mt19937 seeds(seed);
    const platform::DataRoots::Token token = platform::DataRoots::enroll(SysDef.IBPATHDEF);
    int added = 0, deleted = 0;
    for (int i = 0; i < (ok ? runs : 3); ++i) {
        auto ctl = dialogControl();
        const QStringList before = ownChildren();
        bool add = false, del = false;
        Boxes boxes;
        {
            Flipper flipper(own, link, seeds());
            add = ctl->AddChildData(QString());
            del = ctl->DeleteChildData(QStringLiteral("002"));
        }
        added += add;
        deleted += del;
        if (!add || !del) {
            EXPECT_FALSE(boxes.texts.isEmpty()) << "run " << i << ": a refusal without a word";
        }
        EXPECT_EQ(firstChange(otherFacts, treeFacts(QFile::encodeName(other))), "") << "run " << i;
        const QStringList after = ownChildren();
        EXPECT_FALSE(after.join(',').contains(QStringLiteral("foreign"))) << after.join(',').toStdString();
        // What was said done is done in the parent's own folder.
        if (add) {
            EXPECT_GT(after.size() + (del ? 1 : 0), before.size()) << "run " << i;
        } else {
            // A refused child leaves no half of itself.
            for (const QString& name : after)
                EXPECT_TRUE(before.contains(name)) << "run " << i << ": " << name.toStdString() << " left";
        }
        if (del) {
            EXPECT_FALSE(after.contains(QStringLiteral("002"))) << "run " << i;
            // 002 back for the next run, as a real child.
            ASSERT_TRUE(control(own)->AddChildData(QStringLiteral("002")));
        }
        for (const QString& name : after)
            if (name != QLatin1String("001") && name != QLatin1String("002")) QDir(own + QLatin1Char('/') + name).removeRecursively();
    }
    std::cout << "added " << added << ", deleted " << deleted << std::endl;
}

// ---- an add killed half way ------------------------------------------------------------------

// The child's part: one add of the next numbered child to the parent in area 1 of the data folder
// the environment names (the parent's, with its definition database), its folder held as the
// data-selection dialog holds it; announced on stdout before it starts, registered only in the child.
const char* const kKilledAddData = "OVREN_TEST_KILLED_ADD_DATA";

class KilledAddChild : public GassanDataCtlTest {
public:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        commandSettings();
        SysDef.IBPATHDEF = QString::fromUtf8(qgetenv(kKilledAddData));
        dm->IBDatabaseDEF.DatabaseName = testsupport::databaseName(SysDef.IBPATHDEF + QStringLiteral("/vmaccdef2.fdb"));
        dm->IBDatabaseDEF.Params = credentials();
        dm->IBDatabaseDEF.Open();
        dm->SetSystemDBVersion();
    }
    void TestBody() override {
        const platform::DataRoots::Token token = platform::DataRoots::enroll(SysDef.IBPATHDEF);
        bool below = false;
        auto held = std::make_shared<const platform::DataRoot>(platform::DataRoots::reach(area(1), &below));
        ASSERT_TRUE(below && held->isValid());
        TGassanDataCtl ctl;
        ctl.SetParentAccDataFolder(area(1), held);
        ctl.SetParentDataRec(1);
        ctl.SetPrepare(true);
        QElapsedTimer clock;
        std::cout << "add" << std::endl;
        clock.start();
        const bool added = ctl.AddChildData(QString());
        std::cout << "added " << added << ' ' << clock.elapsed() << std::endl;
    }
};

[[maybe_unused]] const bool kKilledAddRegistered = [] {
    if (qEnvironmentVariableIsEmpty(kKilledAddData)) return false;
    testing::RegisterTest("KilledAddChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> GassanDataCtlTest* { return new KilledAddChild; });
    return true;
}();

// An add killed (SIGKILL) at moments spread over its whole span (the copy, the emptying of the
// copy, its move into place, its row): after the next listing every child folder is an emptied
// child with its row, every row has its folder, nothing of the run is left and nothing stays busy.
// OVREN_KILLED_RUNS sets the moments (20 by default).
TEST_F(GassanDataCtlTest, AnAddKilledAtAnyMomentLeavesNoChildWithoutItsRow) {
    const QString p = parent();
    const int runs = qEnvironmentVariableIntValue("OVREN_KILLED_RUNS") > 0 ? qEnvironmentVariableIntValue("OVREN_KILLED_RUNS") : 20;
    const QStringList own = {QStringLiteral("vmacc2.fdb"), QStringLiteral("vmacc2.ini")};
    auto entries = [](const QString& dir) {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    qint64 span = -1; // how long an undisturbed add takes, from the first run
    int killedInside = 0, adopted = 0;
    for (int run = 0; run <= runs; ++run) {
        SCOPED_TRACE(run);
        if (dm->IBDatabaseDAT.Connected()) dm->IBDatabaseDAT.Close();
        dm->IBDatabaseDEF.Close(); // the child writes the rows into this very definition database
        qint64 moment = -1;
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kKilledAddData, SysDef.IBPATHDEF);
            env.insert("TMPDIR", folder(QStringLiteral("child%1").arg(run)));
            killedchild::Child child(QStringLiteral("KilledAddChild.Run"), env, "add", "added");
            ASSERT_TRUE(child.started());
            if (span < 0) {
                const QList<QByteArray> said = child.finish();
                ASSERT_EQ(said.value(0), "1");
                span = said.value(1).toLongLong() + 1;
            } else {
                moment = span * (2 * run - 1) / (2 * runs);
                killedInside += child.killAfter(int(moment)) ? 1 : 0;
            }
        }
        dm->IBDatabaseDEF.Open();
        const QStringList rowsBefore = rows(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE REC=1"));

        // The operator lists the data again.
        dialog().reset();
        const QStringList rowsNow = rows(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST WHERE REC=1"));
        for (const QString& name : entries(p)) {
            if (own.contains(name)) continue;
            const QString dir = p + QLatin1Char('/') + name;
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "killed at " << moment << " ms: left " << name.toStdString();
            if (name.startsWith(QLatin1Char('.'))) continue;
            EXPECT_TRUE(rowsNow.contains(dir)) << "killed at " << moment << " ms: " << name.toStdString() << " without its row";
            EXPECT_EQ(entries(dir), own) << name.toStdString();
            if (!QFileInfo::exists(dir + QStringLiteral("/vmacc2.fdb"))) continue;
            EXPECT_EQ(reg(dir, "合算データ区分"), "10") << name.toStdString();
            EXPECT_EQ(count(dir, "SIWAKE"), 0) << name.toStdString();
            EXPECT_EQ(status(dir), mqdsNone) << name.toStdString();
            if (!rowsBefore.contains(dir)) ++adopted;
        }
        for (const QString& row : rowsNow) EXPECT_TRUE(QFileInfo::exists(row + QStringLiteral("/vmacc2.fdb"))) << row.toStdString();
        EXPECT_EQ(status(p), mqdsNone);
        if (run == 0) {
            EXPECT_EQ(rowsNow, QStringList{p + QStringLiteral("/001")});
        }

        // The parent as it was for the next run.
        if (dm->IBDatabaseDAT.Connected()) dm->IBDatabaseDAT.Close();
        for (const QString& name : entries(p))
            if (!own.contains(name)) platform::removeTreeNoFollow(p + QLatin1Char('/') + name);
        execDef(QStringLiteral("DELETE FROM CHILD_DATALIST"));
    }
    std::cout << killedInside << " of " << runs << " runs killed during the add (span " << span << " ms), " << adopted
              << " children listed by the listing" << std::endl;
    EXPECT_GT(killedInside, runs / 2);
}

// ---- through the data-selection dialog ----------------------------------------------------

TEST_F(GassanDataCtlTest, DialogF3AddsAChildAndDeletingItLowersTheCount) {
    const QString p = parent();
    InstallConsolidation();
    auto box = dialog();
    focus(*box, 1);
    {
        Boxes boxes(mrYes);
        ASSERT_EQ(box->F[3]->text(), "F3:分散追加");
        box->FKeyClick(3);
        EXPECT_EQ(boxes.texts, QStringList{"分散入力用のデータを追加します。\rよろしいですか？"});
    }
    const QString child = p + QStringLiteral("/001");
    EXPECT_TRUE(QFileInfo::exists(child + QStringLiteral("/vmacc2.fdb")));
    EXPECT_EQ(reg(p, "合算データ数"), "1");
    EXPECT_EQ(reg(child, "合算データ区分"), "10");
    EXPECT_EQ(childRows(), QStringList{QStringLiteral("1|%1|10").arg(child)});
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());

    // The new child is listed under its parent; deleting it there lowers the parent's count.
    focus(*box, 1, 0);
    EXPECT_EQ(cell(*box, dscol::GassanKbn), "10");
    {
        Boxes boxes(mrOk);
        EXPECT_TRUE(box->DataDelete(true));
    }
    EXPECT_FALSE(QFileInfo::exists(child));
    EXPECT_EQ(reg(p, "合算データ数"), "0");
    EXPECT_TRUE(childRows().isEmpty());
}

TEST_F(GassanDataCtlTest, DialogRefusesTheHundredthChild) {
    const QString p = parent(1, 99);
    for (Integer n = 1; n <= 99; ++n)
        addRow("CHILD_DATALIST", {{"REC", 1}, {"ROWNO", n}, {"GROUPID", kGroup},
                                  {"PASNAME", p + QStringLiteral("/%1").arg(n, 3, 10, QLatin1Char('0'))}, {"GASSAN", 10}});
    InstallConsolidation();
    auto box = dialog();
    focus(*box, 1);
    Boxes boxes(mrYes);
    box->FKeyClick(3);
    EXPECT_EQ(boxes.texts, QStringList{"これ以上の分散データの追加は行えません。(最大99件)"});
    EXPECT_TRUE(QDir(p).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(reg(p, "合算データ数"), "99");
}

TEST_F(GassanDataCtlTest, DialogF3SaysWhyABranchManagedParentTakesNoChild) {
    const QString p = parent(1, 0, QStringLiteral(", SITEN=1"));
    branches(p, {"01", "02"});
    InstallConsolidation();
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->F[3]->text(), "F3:分散追加");
    Boxes boxes(mrYes);
    testsupport::keyToFocus(Qt::Key_F3);
    EXPECT_EQ(boxes.texts, (QStringList{QStringLiteral("分散入力用のデータを追加します。\rよろしいですか？"),
                                        QStringLiteral("分散データの追加を行えませんでした。\r"
                                                       "本支店管理を行っている合算データのため、分散データを追加できません。\r"
                                                       "分散データは本支店の登録に合わせて作成されます。")}));
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(QDir(p).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(reg(p, "合算データ数"), "0");
    EXPECT_TRUE(childRows().isEmpty());
    EXPECT_EQ(box->F[3]->text(), "F3:分散追加"); // the key bar is the row's again
}

} // namespace
