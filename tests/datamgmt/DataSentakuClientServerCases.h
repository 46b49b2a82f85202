/*
 * Each test lays out DATALIST rows first, then builds a dialog, loads it with SetPrepare() and
 * calls its handlers directly. Results are read in three places: the grid's text, the recorded
 * message boxes and the rows of the definition database. The fixture settles the root folder, the
 * port and the client/server mode before it opens that database, and removes the server folder
 * once the connection is closed.
 */
#pragma once
// The data-selection dialog in client/server use, built twice: on the embedded engine with the
// file procedures confined to the test's folder, and (DataSentaku_server_test.cpp) against the
// private server, whose file procedures work below its own data root.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QUuid>

#include "DataListStoreFixture.h"
#include "datamgmt/z5DataSentaku.h"

namespace dltest {

class DataSentakuClientServer : public DataListStoreFixture {
protected:
    // The settings come first and openDefinition() after them; the operators need the open
    // database. A failed ASSERT only leaves SetUp: the test body is skipped, but TearDown still
    // runs and must cope with whatever was not set yet.
    void SetUp() override {
        DataListStoreFixture::SetUp();
        if (testsupport::onServer()) {
            const QString server = qEnvironmentVariable("FB_TEST_SERVER");
            ASSERT_FALSE(server.isEmpty()) << "FB_TEST_SERVER is not set: run the tests through scripts/test";
            // The port is what follows the first slash: "localhost/3051" gives 3051. A value
            // without a slash gives an empty section, and so 0.
            DbPort = server.section(QLatin1Char('/'), 1).toInt();
            // Any host but the loopback address takes the server form.
            SysDef.SERVERNAME = QStringLiteral("localhost");
            const QString serverRoot = qEnvironmentVariable("FB_TEST_FILEOPS_ROOT");
            ASSERT_FALSE(serverRoot.isEmpty()) << "FB_TEST_FILEOPS_ROOT is not set: run the tests through scripts/test";
            // A fresh folder name for each test keeps runs apart on a server that outlives them,
            // and lets TearDown delete the whole tree.
            root = serverRoot + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
            settingsRoot.write(QStringLiteral("secrets.ini"),
                               "[Secrets]\r\nDbaPassword=" + qgetenv("FB_TEST_PASSWORD") + "\r\n");
        } else {
            root = tmp.file(QStringLiteral("server"));
            // The variable belongs to the whole process, not to this test, which is why TearDown
            // takes it away again.
            qputenv("OVREN_FILEOPS_ROOT", QFile::encodeName(root));
        }
        SysDef.IBPATHDEF = root + QStringLiteral("/DATA");
        QDir().mkpath(SysDef.IBPATHDEF);
        AppType = mqatCS;
        openDefinition();
        // Operator 10 is the one the dialog acts for; 25 stands for somebody else. The lock test
        // relies on both the numbers and the names.
        addRow("OPERATOR", {{"GROUPID", kGroup}, {"OPCODE", 10}, {"OPNAME", "自分"}});
        addRow("OPERATOR", {{"GROUPID", kGroup}, {"OPCODE", 25}, {"OPNAME", "他の担当"}});
    }
    // dm is checked because SetUp may have stopped before creating it. The connection is closed
    // before the folder holding its database is removed.
    void TearDown() override {
        if (dm && dm->IBDatabaseDEF.Connected()) dm->IBDatabaseDEF.Close();
        DataListStoreFixture::TearDown();
        // A SetUp stopped before naming its root leaves it empty: QDir("") is the working folder.
        if (testsupport::onServer() && !root.isEmpty()) QDir(root).removeRecursively();
        else qunsetenv("OVREN_FILEOPS_ROOT");
    }

    // Names place 3 and gives it one data set; place 0 gets one too.
    void twoPlaces() {
        // The place list is fetched before the UPDATE, which can only rename a row that exists:
        // without a row REC=3 it would change nothing and report no error.
        TDataPlaceBox seed;
        seed.GetItemList();
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL(QStringLiteral("UPDATE DATAPLACEMAN SET NAME='第三' WHERE REC=3"));
        q.ExecQuery();
        q.Close();
        t.Commit();
        // Both data sets have number 1. The second is told apart by DATAPLACEREC 3 and by lying in
        // DATALIST_EX, with its folder in DATA03 beside DATA.
        addArea(1, area(1), QStringLiteral("零の一"));
        addArea(1, root + QStringLiteral("/DATA03/0001"), QStringLiteral("三の一"), {{"DATAPLACEREC", 3}},
                QStringLiteral("DATALIST_EX"));
    }
    static QString cell(TDataSentakuBox& box, int row, int col) { return box.Grid().text(row, col); }

    QString root;
};

TEST_F(DataSentakuClientServer, CaptionPlaceBoxAndTheChosenPlaceKeptOnClose) {
    twoPlaces();
    SysDef.DataPlaceRec = 3;
    TDataSentakuBox box;
    box.SetOptions({"SyoriType=0"});
    box.SetPrepare(true);
    EXPECT_EQ(box.windowTitle(), "データ選択（サーバー）");
    // The dialog is never shown here, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the child would appear if the dialog did.
    EXPECT_TRUE(box.pnlDataMan->isVisibleTo(&box));
    EXPECT_FALSE(box.btnKyoyuDataDown->isVisibleTo(&box));
    EXPECT_FALSE(box.Grid().isColumnHidden(dscol::Lock));
    EXPECT_TRUE(box.Grid().isColumnHidden(dscol::Kyoyu));
    ASSERT_EQ(box.cmbDataMan->count(), 2);
    EXPECT_EQ(box.cmbDataMan->itemText(1), "第三");
    // The index is a position in the box, not a place number: places 0 and 3 are listed, so place
    // 3 stands at index 1.
    EXPECT_EQ(box.cmbDataMan->currentIndex(), 1);
    ASSERT_EQ(box.Grid().rowCount(), 1);
    EXPECT_EQ(cell(box, 0, dscol::Name), "三の一");

    // Choosing another place locks the grid until the box is left; then that place's list shows.
    box.cmbDataMan->setCurrentIndex(0);
    // Setting the index from code does not count as a user's choice for QComboBox::activated, so
    // the test calls the change handler itself.
    box.cmbDataManChange();
    EXPECT_FALSE(box.cxGrid1->isEnabled());
    EXPECT_FALSE(box.btnSearch->isEnabled());
    EXPECT_EQ(box.F12->text(), "F12:");
    box.cmbDataManExit();
    EXPECT_TRUE(box.cxGrid1->isEnabled());
    EXPECT_EQ(box.DataPlaceRec(), 0);
    ASSERT_EQ(box.Grid().rowCount(), 1);
    // Both places hold one data set, so the row count alone would not show that the list was
    // reloaded; the name does.
    EXPECT_EQ(cell(box, 0, dscol::Name), "零の一");
    box.ESCClick();
    EXPECT_EQ(SysDef.DataPlaceRec, 0);

    // A remembered place that is no longer named falls back to place 0.
    SysDef.DataPlaceRec = 7;
    TDataSentakuBox again;
    again.SetPrepare(true);
    EXPECT_EQ(again.DataPlaceRec(), 0);
    EXPECT_EQ(again.cmbDataMan->currentIndex(), 0);
}

// DATALOCK holds the number of the operator who has the lock, or 0 when the row is free. The grid
// splits this into a 0/1 mark and the operator's number, so one click gives "1" and "10", the next
// "0".
TEST_F(DataSentakuClientServer, LockColumnToggledAndAForeignLockRefused) {
    addArea(1, area(1), QStringLiteral("一"));
    TDataSentakuBox box;
    box.SetPrepare(true);
    ASSERT_EQ(box.Grid().rowCount(), 1);
    box.LockColumnClick(0);
    EXPECT_EQ(cell(box, 0, dscol::Lock), "1");
    EXPECT_EQ(cell(box, 0, dscol::DataLockUser), "10");
    EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=1"), "10");
    box.LockColumnClick(0);
    EXPECT_EQ(cell(box, 0, dscol::Lock), "0");
    EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=1"), "0");
    EXPECT_TRUE(messages.simpleBoxes.isEmpty());

    // The foreign lock is written behind the dialog's back and committed, since other transactions
    // do not see uncommitted changes. A second dialog is then built to read the list afresh.
    TIBTransaction t(&dm->IBDatabaseDEF);
    t.StartTransaction();
    TIBSQL q(&dm->IBDatabaseDEF, &t);
    q.SetSQL(QStringLiteral("UPDATE DATALIST SET DATALOCK=25 WHERE REC=1"));
    q.ExecQuery();
    q.Close();
    t.Commit();
    TDataSentakuBox other;
    other.SetPrepare(true);
    EXPECT_EQ(cell(other, 0, dscol::Lock), "1");
    other.LockColumnClick(0);
    ASSERT_EQ(messages.simpleBoxes.size(), 1);
    const TMessageInfoRec& m = messages.simpleBoxes.first();
    EXPECT_EQ(m.WindowTitle, "ロックデータの状態");
    EXPECT_EQ(m.MainCaption, "このデータは違うオペレータによりロックされているため解除は行えません。");
    // value() gives an empty string for an index past the end, so a shorter message fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(m.MessageCaption.value(4), "　25");
    EXPECT_EQ(m.MessageCaption.value(7), "　他の担当");
    EXPECT_EQ(cell(other, 0, dscol::Lock), "1");
    EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=1"), "25");
}

TEST_F(DataSentakuClientServer, RowRefreshAsksTheServerForTheDatabase) {
    addArea(1, area(1), QStringLiteral("消えたデータ"), {{"DATACODE", "X1"}});
    QDir().mkpath(area(2));
    create(area(2) + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
    {
        // The connection has its own scope and is closed before the dialog looks at the same
        // database.
        platform::ibx::TIBDatabase own;
        own.DatabaseName = testsupport::databaseName(area(2) + QStringLiteral("/vmacc2.fdb"));
        own.Params = credentials();
        own.Open();
        exec(own, QStringLiteral("INSERT INTO ACCDEF1 (REC,SHOUGOU,SCODE1,NENDO) VALUES (1,'サーバー商事','S2',4)"));
        own.Close();
    }
    addArea(2, area(2), QString());
    TDataSentakuBox box;
    box.SetProcType(dsptMainCall);
    box.SetPrepare(true);
    ASSERT_EQ(box.Grid().rowCount(), 2);
    // The argument is a grid row, not a data-list number: row 0 is REC 1. Its area has no
    // database, so the refresh empties the name and the code "X1"; one() joins the two empty
    // columns as "|".
    box.DataListRefresh(0);
    EXPECT_EQ(cell(box, 0, dscol::Name), "");
    EXPECT_EQ(one("SELECT ENTTEXT,DATACODE FROM DATALIST WHERE REC=1"), "|");
    // The company database is read through the server; the embedded engine has no server form.
    if (!testsupport::onServer()) return;
    box.DataListRefresh(1);
    // The list name was empty and the inserted record sets no ENTTEXT, so the name shown comes
    // from SHOUGOU, and DATACODE from SCODE1.
    EXPECT_EQ(cell(box, 1, dscol::Name), "サーバー商事");
    EXPECT_EQ(one("SELECT ENTTEXT,DATACODE FROM DATALIST WHERE REC=2"), "サーバー商事|S2");

    // Choosing asks the server too: the data is there, and it is chosen.
    box.Grid().setCurrentCell(1, dscol::No);
    box.F12Click();
    EXPECT_EQ(box.result(), mrOk);
    EXPECT_EQ(SysDef.IBPATHDAT, area(2));
}

TEST_F(DataSentakuClientServer, AFolderWithoutItsDatabaseOnTheServerIsNotOfferedNewData) {
    addArea(1, area(1), QStringLiteral("空の領域"));
    TDataSentakuBox box;
    box.SetProcType(dsptMainCall);
    box.SetPrepare(true);
    box.Grid().setCurrentCell(0, dscol::No);
    box.F12Click();
    EXPECT_EQ(messages.lastText(), "このフォルダには財務データがありません。");
    // A refused choice must leave the dialog undecided, with no path that a caller could go on to
    // open.
    EXPECT_EQ(box.result(), mrNone);
    EXPECT_TRUE(box.DataPath().isEmpty());
}

TEST_F(DataSentakuClientServer, WholeListRefreshRenumbersTheExtraAreas) {
    addArea(1, area(1), QStringLiteral("一"));
    addArea(121, area(121), QStringLiteral("追加一"));
    addArea(123, area(123), QStringLiteral("追加三"));
    TDataSentakuBox box;
    box.SetProcType(dsptMainCall);
    box.SetPrepare(true);
    ASSERT_EQ(box.Grid().rowCount(), 3);
    // The answer is queued beforehand because the refresh asks its question within the call.
    messages.answers = {mrYes};
    box.btnListUpdateClick();
    // The gap after 121 is closed, so 123 becomes 122, while number 1 stays outside the extra
    // areas' numbering. The name checked below shows that the data set moved along with its
    // number.
    EXPECT_EQ(rows("SELECT REC FROM DATALIST ORDER BY REC"), (QStringList{"1", "121", "122"}));
    ASSERT_EQ(box.Grid().rowCount(), 3);
    EXPECT_EQ(cell(box, 2, dscol::No), "122");
    EXPECT_EQ(cell(box, 2, dscol::Name), "追加三");
    EXPECT_EQ(box.Grid().currentRow(), 0); // the data set of the first row keeps the focus
}

} // namespace dltest
