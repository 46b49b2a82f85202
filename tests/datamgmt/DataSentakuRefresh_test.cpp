// The data-selection dialog bringing its rows up to date from the data folders: one row, the whole
// list with the progress window's cancel, the child data of a consolidated parent, and the
// settings kept while it is open and written when it closes.
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "DataListStoreFixture.h"
#include "DataSentakuCommandsFixture.h"
#include "controls/xAnimeProgressDialog.h"
#include "controls/xEditBase.h"
#include "core/uAccFunction2.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5DataSyosaiInfo.h"
#include "platform/ini/IniFile.h"

namespace {

using namespace dltest;

class DataSentakuRefresh : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
    }

    // A company database in the folder with its facts; `gassan` sets the consolidation kind.
    void company(const QString& dir, const QString& shougou, const QString& code, Integer gassan = 0) {
        QDir().mkpath(dir);
        const QString db = dir + "/vmacc2.fdb";
        schema::createDatabase(testsupport::databaseName(db), credentials(), schema::DatabaseKind::Company);
        platform::ibx::TIBDatabase own;
        own.DatabaseName = testsupport::databaseName(db);
        own.Params = credentials();
        own.Open();
        exec(own, QStringLiteral("INSERT INTO ACCDEF1 (REC,SHOUGOU,SCODE1,NENDO,DATATYPE,CODETYPE,KISHU,KIMATU) "
                                 "VALUES (1,'%1','%2',7,1,1,'2025-04-01','2026-03-31')")
                      .arg(shougou, code));
        if (gassan != 0)
            exec(own, QStringLiteral("INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES ('基本設定','合算データ区分','整数','%1')")
                          .arg(gassan));
        own.Close();
    }
    static QString cell(TDataSentakuBox& box, int row, int col) { return box.Grid().text(row, col); }
    static QString iniValue(const QString& dir, const QString& section, const QString& key) {
        return TDataInfomation().ReadIniValue(dir, section, key);
    }
};

TEST_F(DataSentakuRefresh, OneRowFromItsFolder) {
    // 1: a database whose row has no name yet and whose information file says an operator of
    // this group holds a lock; 2: a named row whose database has gone; 3: damaged in memory.
    const QString a1 = area(1), a2 = area(2), a3 = area(3);
    company(a1, QStringLiteral("更新商事"), QStringLiteral("R1"));
    addArea(1, a1, QString());
    QDir().mkpath(a2);
    addArea(2, a2, QStringLiteral("古い名前"), {{"DATACODE", "OLD"}});
    QFile stale(a2 + "/vmacc2.ini");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("[DATAINFO]\r\nSHOUGOU=古い名前\r\n");
    stale.close();
    addArea(3, a3, QStringLiteral("破損"));

    TDataSentakuBox box;
    box.SetProcType(dsptMainCall); // type 0 would refresh the unnamed list on its own
    box.SetPrepare(true);
    ASSERT_EQ(box.Grid().rowCount(), 3);
    TDataInfomation().WriteIniFileDataStatus(a1, mqdsLock);
    TDataInfomation().WriteIniValue(a1, "DATASTS", "OPCODE", kGroup * 10000 + 25, false);

    box.DataListRefresh(0);
    EXPECT_EQ(cell(box, 0, dscol::Name), "更新商事");
    EXPECT_EQ(cell(box, 0, dscol::Code), "R1");
    EXPECT_EQ(cell(box, 0, dscol::Nendo), "7 期");
    EXPECT_EQ(cell(box, 0, dscol::DataLockUser), "25"); // the lock survives, as a plain code
    EXPECT_EQ(one("SELECT ENTTEXT,DATACODE FROM DATALIST WHERE REC=1"), "更新商事|R1");
    EXPECT_EQ(iniValue(a1, "DATAINFO", "SHOUGOU"), "更新商事");
    EXPECT_EQ(iniValue(a1, "DATASTS", "UPDATE_LOCK"), "0");
    EXPECT_EQ(iniValue(a1, "DATASTS", "STATUS"), "3");

    box.DataListRefresh(1);
    EXPECT_EQ(cell(box, 1, dscol::Name), "");
    EXPECT_EQ(cell(box, 1, dscol::Kikan), "～");
    EXPECT_FALSE(QFileInfo::exists(a2 + "/vmacc2.ini"));
    EXPECT_EQ(one("SELECT ENTTEXT,DATACODE FROM DATALIST WHERE REC=2"), "|");

    box.GetRowDataListRec(2)->Data_Status = mqdbHason;
    box.DataListRefresh(2);
    EXPECT_EQ(cell(box, 2, dscol::DataStatus), "1");
    EXPECT_EQ(cell(box, 2, dscol::Name), "破損"); // nothing else is touched
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataSentakuRefresh, ChildDataRebuiltFromTheSubFoldersThatHoldADatabase) {
    const QString parent = area(1);
    company(parent, QStringLiteral("合算親"), QStringLiteral("P"), 1);
    QDir().mkpath(parent + "/A"); // no database: no child
    company(parent + "/B", QStringLiteral("子会社B"), QStringLiteral("B1"));
    addArea(1, parent, QStringLiteral("合算親"), {{"GASSAN", 1}});
    // A child row of an earlier listing that is no longer there.
    addRow("CHILD_DATALIST", {{"REC", 1}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", parent + "/gone"}, {"ENTTEXT", "旧"}});

    TDataSentakuBox box;
    box.SetProcType(dsptMainCall);
    box.SetPrepare(true);
    ASSERT_EQ(box.Grid().rowCount(), 2);
    box.DataListRefresh(0);
    ASSERT_EQ(box.Grid().rowCount(), 2);
    EXPECT_EQ(cell(box, 1, dscol::GassanKbn), "10");
    EXPECT_EQ(cell(box, 1, dscol::Name), "01 子会社B");
    EXPECT_EQ(cell(box, 1, dscol::Code), "B1");
    EXPECT_EQ(rows("SELECT ROWNO,PASNAME,ENTTEXT FROM CHILD_DATALIST"), QStringList{"2|" + parent + "/B|子会社B"});
    EXPECT_EQ(box.GetRowDataListRec(1)->RowNo, 2);
    EXPECT_EQ(iniValue(parent + "/B", "DATAINFO", "SHOUGOU"), "子会社B");

    // A child whose database cannot be read is listed as damaged, and a parent with a damaged
    // child keeps its child list as it is.
    QFile broken(parent + "/C/vmacc2.fdb");
    QDir().mkpath(parent + "/C");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a database");
    broken.close();
    box.DataListRefresh(0);
    ASSERT_EQ(box.Grid().rowCount(), 3);
    EXPECT_EQ(cell(box, 2, dscol::Name), "02 破損データ");
    EXPECT_EQ(box.GetRowDataListRec(2)->Shougou, "合算親");
    EXPECT_EQ(cell(box, 2, dscol::DataStatus), "1");
    EXPECT_EQ(box.GetRowDataListRec(2)->RowNo, 3);
    QDir(parent + "/B").removeRecursively();
    messages.boxes.clear();
    box.DataListRefresh(0);
    EXPECT_EQ(box.Grid().rowCount(), 3);
    EXPECT_EQ(one("SELECT COUNT(*) FROM CHILD_DATALIST"), "2");
}

TEST_F(DataSentakuRefresh, ARowBehindALinkStaysAsItWasAndNothingBehindItIsWritten) {
    // 1: a data set; 2: an empty row whose folder is a link to 1's; 3: a named row whose folder
    // lies behind a linked middle folder, with a database there; 4: a parent whose sub-folder is a
    // link to 1's.
    const QString a1 = area(1), outside = folder(QStringLiteral("outside"));
    company(a1, QStringLiteral("甲商事"), QStringLiteral("K1"));
    addArea(1, a1, QString());
    ASSERT_TRUE(QFile::link(a1, area(2)));
    addArea(2, area(2), QString());
    company(outside + "/0003", QStringLiteral("外商事"), QStringLiteral("X3"));
    ASSERT_TRUE(QFile::link(outside, SysDef.IBPATHDEF + "/mid"));
    addArea(3, SysDef.IBPATHDEF + "/mid/0003", QStringLiteral("外"), {{"DATACODE", "X3"}});
    company(area(4), QStringLiteral("合算親"), QStringLiteral("P"), 1);
    ASSERT_TRUE(QFile::link(a1, area(4) + "/001"));
    addArea(4, area(4), QStringLiteral("合算親"), {{"GASSAN", 1}});
    // Every file behind the links with its bytes (the links themselves are not followed).
    auto files = [](const QString& dir) {
        QMap<QString, QByteArray> all;
        for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            QFile f(it.next());
            all.insert(f.fileName(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
        }
        return all;
    };

    dscmdtest::Boxes boxes;
    TDataSentakuBox box;
    box.SetProcType(dsptMainCall);
    box.SetPrepare(true);
    ASSERT_EQ(box.Grid().rowCount(), 4);
    box.DataListRefresh(0); // row 1's own information file as a refresh writes it
    // Not even the database behind the link is opened (that would change its header); a row
    // behind a link stays as it was, with the link sentence: the link may be gone a moment later.
    const auto behindA1 = files(a1), behindOutside = files(outside);
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        EXPECT_THROW(box.DataListRefresh(row), EFileError);
    }
    EXPECT_EQ(files(a1), behindA1);
    box.DataListRefresh(3);
    boxes.texts.clear();
    box.DataListRefresh(-1);
    EXPECT_EQ(files(outside), behindOutside);
    EXPECT_TRUE(boxes.texts.join('|').contains(QStringLiteral("リンク"))) << boxes.texts.join('|').toStdString();

    ASSERT_EQ(box.Grid().rowCount(), 4) << "no child behind a link";
    EXPECT_EQ(cell(box, 0, dscol::Name), "甲商事");
    EXPECT_EQ(cell(box, 1, dscol::Name), "");
    EXPECT_EQ(cell(box, 2, dscol::Name), "外");
    EXPECT_EQ(rows("SELECT REC FROM DATALIST WHERE ENTTEXT<>'' OR DATACODE<>'' ORDER BY REC"), (QStringList{"1", "3", "4"}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");
}

TEST_F(DataSentakuRefresh, WholeListAskedForAndCancelledFromTheProgressWindow) {
    for (Integer r = 1; r <= 3; ++r) {
        QDir().mkpath(area(r));
        addArea(r, area(r), QStringLiteral("名前%1").arg(r));
    }
    TDataSentakuBox box;
    box.SetProcType(dsptMainCall);
    box.SetPrepare(true);
    box.show();
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < box.Grid().rowCount(); ++r) out << cell(box, r, dscol::Name);
        return out.join(',');
    };

    messages.answers = {mrNo};
    box.btnListUpdate->click();
    EXPECT_EQ(messages.lastText(), "データリストの更新を行います。\rよろしいですか？");
    EXPECT_EQ(names(), "名前1,名前2,名前3");

    // The cancel button is pressed as soon as the progress window shows: no row is touched.
    messages.answers = {mrYes};
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && dynamic_cast<TxProgressForm*>(w))
                for (QPushButton* b : w->findChildren<QPushButton*>())
                    if (b->text() == "キャンセル") b->click();
    });
    box.btnListUpdateClick();
    EXPECT_EQ(names(), "名前1,名前2,名前3");
    EXPECT_TRUE(box.isEnabled());

    messages.answers = {mrYes};
    box.btnListUpdateClick();
    EXPECT_EQ(names(), ",,");
    EXPECT_EQ(one("SELECT COUNT(*) FROM DATALIST WHERE ENTTEXT<>''"), "0");

    // A grid that does not answer refuses the command.
    box.cxGrid1->setEnabled(false);
    messages.boxes.clear();
    box.btnListUpdateClick();
    EXPECT_EQ(messages.lastText(), "データリストが応答状態ではないので処理は行えません。");
}

TEST_F(DataSentakuRefresh, AutomationBoxAndSettingsOnClose) {
    addArea(1, area(1), QStringLiteral("一"));
    addRow("SYSDEF", {{"OPCODE", SysDef.OPCODE}});
    SysDef.KyoyuDataAutoCopy = 1;
    {
        // The new year's folder is chosen with the automation off; closing puts it back and writes
        // no settings.
        TDataSentakuBox box;
        box.SetOptions({"SyoriType=2"});
        box.SetPrepare(true);
        EXPECT_EQ(SysDef.KyoyuDataAutoCopy, 0);
        EXPECT_FALSE(box.cboxKyoyuDataAuto->isChecked());
        box.ESCClick();
        EXPECT_EQ(SysDef.KyoyuDataAutoCopy, 1);
        EXPECT_EQ(one("SELECT BIN_AND(RESERVE4,1) FROM SYSDEF"), "0");
    }
    {
        TDataSentakuBox box;
        box.SetOptions({"SyoriType=0"});
        box.SetPrepare(true);
        EXPECT_TRUE(box.cboxKyoyuDataAuto->isChecked());
        EXPECT_TRUE(box.cboxKyoyuDataAuto->isVisibleTo(&box));
        box.cboxKyoyuDataAuto->click();
        EXPECT_EQ(SysDef.KyoyuDataAutoCopy, 0);
        SysDef.KyoyuDataAutoCopy = 1;
        box.ESCClick();
        EXPECT_EQ(one("SELECT BIN_AND(RESERVE4,1) FROM SYSDEF"), "1");
    }
}

TEST_F(DataSentakuRefresh, DetailsWriteNameLocksAndStatusClear) {
    const QString a1 = area(1);
    company(a1, QStringLiteral("詳細商事"), QStringLiteral("D1"));
    addArea(1, a1, QStringLiteral("詳細商事"), {{"DATACODE", "D1"}, {"KISHU", QDate(2025, 4, 1)}, {"KIMATU", QDate(2026, 3, 31)}});
    // A run that crashed left the data in use by this operator.
    TDataInfomation().WriteIniFileDataStatus(a1, mqdsExec);
    TDataSentakuBox box;
    box.SetProcType(dsptMainCall);
    box.SetPrepare(true);
    box.Grid().setCurrentCell(0, dscol::No);

    // The details dialog (answered as the operator would) renames, forbids the update and clears the status.
    auto answer = [](const QString& name, bool clear) {
        QTimer::singleShot(0, [name, clear] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* details = dynamic_cast<TDataSyosaiInfoBox*>(modal);
            if (!details || (clear && !details->cboxStatusClear->isVisible())) {
                ADD_FAILURE() << "not the details as expected: " << (modal ? modal->windowTitle().toStdString() : "none");
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                return;
            }
            if (clear) {
                details->cboxStatusClear->setChecked(true);
            } else {
                details->txtListName->setText(name);
                details->cboxDataUpdateLock->setChecked(true);
            }
            details->btnOK->click();
        });
    };
    answer(QString(), true);
    box.btnDataInfo->click();
    EXPECT_EQ(iniValue(a1, "DATASTS", "STATUS"), "1");
    EXPECT_EQ(cell(box, 0, dscol::Name), "詳細商事"); // data in use: nothing else written

    answer(QStringLiteral("新しい名前"), false);
    box.btnDataInfoClick();
    EXPECT_EQ(cell(box, 0, dscol::Name), "新しい名前");
    EXPECT_EQ(one("SELECT ENTTEXT,UPDATE_LOCK FROM DATALIST WHERE REC=1"), "新しい名前|1");
    EXPECT_EQ(iniValue(a1, "DATAINFO", "DATALISTNAME"), "新しい名前");
    EXPECT_EQ(iniValue(a1, "DATASTS", "UPDATE_LOCK"), "1");
    platform::ibx::TIBDatabase own;
    own.DatabaseName = testsupport::databaseName(a1 + "/vmacc2.fdb");
    own.Params = credentials();
    own.Open();
    EXPECT_EQ(scalar(own, "SELECT DATALOCK FROM ACCDEF1").toInt(), 1);
    own.Close();
    // No update step is pending for this version, so the row stays choosable.
    EXPECT_EQ(cell(box, 0, dscol::UpdateLock), "0");
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataSentakuRefresh, TakeOutSaveOrRestoreOnTheChosenRow) {
    const QString full = area(1), empty = area(2);
    QDir().mkpath(full);
    QFile db(full + "/vmacc2.fdb");
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    addArea(1, full, QStringLiteral("持出"));
    addArea(2, empty, QString());
    struct Case {
        const char* what;
        const char* syori;
        int row;
        Integer answer;    // of the command
        bool closes;
        bool commandRuns;
        const char* message;
    } cases[] = {
        {"save done", "Backup", 0, 1, true, true, ""},
        {"save failed", "Backup", 0, -1, false, true, ""},
        {"save of an empty row", "Backup", 1, 1, false, false, "この場所にはデータがありません。他の場所を選んで下さい。"},
        {"restore into an empty row", "Restore", 1, 1, true, true, ""},
        {"restore that did nothing", "Restore", 0, 0, false, true, ""},
    };
    for (const Case& c : cases) {
        SysDef.IBPATHDAT.clear();
        TDataSentakuBox box;
        box.SetOptions({"SyoriType=5", QStringLiteral("OnlySA_Syori=") + c.syori, "OnlySA_BackupPath=/media/usb"});
        QStringList calls;
        auto command = [&](const QString& folder) {
            calls << folder;
            return c.answer;
        };
        box.OnlySA_DataSave = command;
        box.OnlySA_DataRestore = command;
        box.SetPrepare(true);
        box.Grid().setCurrentCell(c.row, dscol::No);
        messages.boxes.clear();
        box.F12Click();
        EXPECT_EQ(box.result() == mrOk, c.closes) << c.what;
        EXPECT_EQ(calls, c.commandRuns ? QStringList{"/media/usb"} : QStringList{}) << c.what;
        EXPECT_EQ(messages.lastText(), QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(box.DataPath().isEmpty(), !c.closes) << c.what;
        if (c.closes) { EXPECT_EQ(SysDef.IBPATHDAT, c.row == 0 ? full : empty) << c.what; }
    }
}

// Every change of many rows reaches the view as one update of its model; the focus stays on its
// data set, also when a child row comes in above it.
TEST_F(DataSentakuRefresh, ManyRowChangesAreOneModelUpdate) {
    const QString parent = area(1);
    company(parent, QStringLiteral("合算親"), QStringLiteral("A0"), 1);
    company(parent + "/B", QStringLiteral("子会社B"), QStringLiteral("B1"));
    addArea(1, parent, QStringLiteral("合算親"), {{"GASSAN", 1}, {"DATACODE", "A0"}});
    for (Integer r = 2; r <= 12; ++r)
        addArea(r, area(r), QStringLiteral("D%1").arg(r), {{"DATACODE", QStringLiteral("K%1").arg(r, 2, 10, QLatin1Char('0'))}});
    TDataSentakuBox box;
    box.SetProcType(dsptMainCall);
    box.SetPrepare(true);
    TDataListGrid& g = box.Grid();
    ASSERT_EQ(g.rowCount(), 12);

    QAbstractItemModel* model = box.cxGridView1->model();
    QSignalSpy reset(model, &QAbstractItemModel::modelReset), changed(model, &QAbstractItemModel::dataChanged),
        inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
        layout(model, &QAbstractItemModel::layoutChanged);
    auto counts = [&] {
        const QString c = QStringLiteral("%1 %2 %3 %4 %5").arg(reset.count()).arg(changed.count()).arg(inserted.count())
                              .arg(removed.count()).arg(layout.count());
        for (QSignalSpy* s : {&reset, &changed, &inserted, &removed, &layout}) s->clear();
        return c;
    };
    // The whole list loaded again (a sort): one reset.
    box.SortByColumn(dscol::Code);
    EXPECT_EQ(counts(), "1 0 0 0 0");
    ASSERT_EQ(g.text(0, dscol::Code), "A0");
    g.setCurrentCell(5, dscol::Code);
    const QString focused = g.text(5, dscol::Code);

    // The whole list refreshed from the folders: the parent gains its child row, the others are
    // emptied (their folders hold no database), all in one reset.
    box.DataListRefresh(-1);
    EXPECT_EQ(counts(), "1 0 0 0 0");
    ASSERT_EQ(g.rowCount(), 13);
    EXPECT_EQ(g.text(1, dscol::GassanKbn), "10");
    EXPECT_EQ(g.currentRow(), 6);
    EXPECT_EQ(g.currentColumn(), int(dscol::Code));
    EXPECT_EQ(box.GetRowDataListRec(6)->Rec, focused.mid(1).toInt());

    // One row without children: one change of its values, nothing else, the focus where it was.
    box.DataListRefresh(8);
    EXPECT_EQ(counts(), "0 1 0 0 0");
    EXPECT_EQ(g.currentRow(), 6);
}

} // namespace
