// The data-selection dialog's row operations: the consolidation settings written after a paste or
// restore, children carried over and removed, the lock column, the reload that finds a data set
// again and the take-out's connection switch.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "DataListStoreFixture.h"
#include "core/uAccFunction2.h"
#include "datamgmt/z5DataSentaku.h"
#include "platform/ini/IniFile.h"

using namespace dltest;

namespace {

// Runs the selection dialog's row operations against real databases and folders, then compares the
// grid, the records in memory, the tables and the disk. Tests fill the definition database first
// and prepare the dialog afterwards, since the dialog's rows come from there. A parent's children
// take grid rows of their own but sit inside its DataList entry, so grid rows and DataList indexes
// drift apart after the first parent.
class RowOperationsTest : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
    }
    // The consolidation settings of a company database, "kind|count", empty when none is written.
    QString gassanSettings(const QString& dir) {
        // Uses a connection of its own, so the read neither needs nor disturbs the one the dialog
        // works with.
        platform::ibx::TIBDatabase db;
        db.DatabaseName = testsupport::databaseName(dir + QStringLiteral("/vmacc2.fdb"));
        db.Params = credentials();
        db.Open();
        const QString kind = scalar(db, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ区分'")).toString();
        const QString count = scalar(db, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ数'")).toString();
        // Clears both settings once they are read. The table of cases writes to the same databases
        // again and again, and a leftover would pass for a new value.
        exec(db, QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE STARTING WITH '合算データ'"));
        db.Close();
        // Empty only when both values are missing; a kind of 2 with a count of 1 gives "2|1".
        return kind.isEmpty() && count.isEmpty() ? QString() : kind + QLatin1Char('|') + count;
    }
};

TEST_F(RowOperationsTest, ConsolidationSettingsFollowTheSourceAndTargetKinds) {
    const QString parent = makeCompany(QStringLiteral("DATA/0001"));
    const QString child = makeCompany(QStringLiteral("DATA/0001/001"));
    const QString single = makeCompany(QStringLiteral("DATA/0002"));
    addArea(1, parent, QStringLiteral("本支店"), {{"GASSAN", 2}});
    addRow("CHILD_DATALIST", {{"REC", 1}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", child}, {"ENTTEXT", "支店"}});
    addArea(2, single, QStringLiteral("単体"));
    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    ASSERT_EQ(box.Grid().rowCount(), 3); // parent, its child, the single data set
    const int parentRow = 0, childRow = 1, singleRow = 2;
    const QString dirs[] = {parent, child, single};

    // Each case names the kind of the copied source, the row it lands on and the settings expected
    // there. Kind 1 onto the parent gives "2|1", in line with the parent's GASSAN of 2 and its one
    // child; any kind but 10 onto the child gives "10|0", while 10 onto the child writes nothing.
    const struct {
        Byte source;
        int row;
        const char* written;
    } cases[] = {
        {1, parentRow, "2|1"}, {1, singleRow, ""}, {2, childRow, "10|0"},
        {10, parentRow, "0|0"}, {10, singleRow, "0|0"}, {0, childRow, "10|0"}, {0, singleRow, ""}, {10, childRow, ""},
    };
    for (const auto& c : cases) {
        TDataListRec source;
        source.GassanDataKbn = c.source;
        // The update takes only the target row, so the source has to be set before it.
        box.SetCopyData(source);
        box.GassanSettingsUpdate(c.row);
        EXPECT_EQ(gassanSettings(dirs[c.row]), QString::fromUtf8(c.written)) << int(c.source) << " onto row " << c.row;
    }
    // The updates must not leave the data module's own data connection open.
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
}

TEST_F(RowOperationsTest, ChildrenTravelToAPastedParentAndLeaveOthers) {
    const QString a = folder(QStringLiteral("DATA/0001")), b = folder(QStringLiteral("DATA/0002")), c = folder(QStringLiteral("DATA/0003"));
    addArea(1, a, QStringLiteral("親"), {{"GASSAN", 1}});
    addRow("CHILD_DATALIST", {{"REC", 1}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", a + "/001"}, {"ENTTEXT", "子"}});
    addArea(2, b, QStringLiteral("貼付先"), {{"GASSAN", 1}});
    addArea(3, c, QStringLiteral("単体"));
    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    // Parent, its child, then areas 2 and 3. Grid row 2 is therefore DataList()[1] and grid row 3
    // is DataList()[2].
    ASSERT_EQ(box.Grid().rowCount(), 4);
    TDataListRec source = box.DataList()[0].Data;
    source.TempKey = 0;
    box.SetCopyData(source);
    box.ChildDataListCopy(2); // the row of area 2
    ASSERT_EQ(box.DataList()[1].ChildData.size(), 1);
    // The child keeps its last folder, 001, and takes the new parent's path and number, both in
    // memory and in the table.
    EXPECT_EQ(box.DataList()[1].ChildData[0].DataPath, b + "/001");
    EXPECT_EQ(box.DataList()[1].ChildData[0].Rec, 2);
    EXPECT_EQ(rows("SELECT REC,PASNAME FROM CHILD_DATALIST WHERE REC=2"), QStringList{QStringLiteral("2|") + b + "/001"});

    // A target that is not consolidated loses whatever children it had in memory.
    box.DataList()[2].ChildData << TDataListRec{};
    // Set together with the list, so that the check below sees both of them reset.
    box.DataList()[2].ChildDataCnt = 1;
    box.ChildDataListCopy(3);
    EXPECT_TRUE(box.DataList()[2].ChildData.isEmpty());
    EXPECT_EQ(box.DataList()[2].ChildDataCnt, 0);
}

TEST_F(RowOperationsTest, RemovingTheChildrenOfASharedTakenParentClearsShareAndWorkingFolder) {
    const QString driveRoot = folder(QStringLiteral("Shares/S"));
    // Maps the letter S to a folder of the test, so "S:/vemmerzaimu2/sv0001" in the tables is the
    // folder share on disk.
    settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
    const QString share = driveRoot + QStringLiteral("/vemmerzaimu2/sv0001");
    // Each child gets a folder on the share and one in the working area of data set 5, because the
    // removal has to clear both places.
    for (const QString& d : {share + "/001", share + "/002", area(5) + "/001", area(5) + "/002"}) QDir().mkpath(d);
    addArea(5, QStringLiteral("S:/vemmerzaimu2/sv0001"), QStringLiteral("共有親"), {{"GASSAN", 1}, {"NETDRIVE", 1}, {"KYOYULOCK", 1}});
    for (int i = 1; i <= 2; ++i)
        addRow("CHILD_DATALIST", {{"REC", 5}, {"ROWNO", i}, {"GROUPID", kGroup},
                                  {"PASNAME", QStringLiteral("S:/vemmerzaimu2/sv0001/%1").arg(i, 3, 10, QLatin1Char('0'))}});
    addArea(6, area(6), QStringLiteral("後"));
    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    // The parent, two children and area 6.
    ASSERT_EQ(box.Grid().rowCount(), 4);
    box.ChildDataRemove(0, 1);
    EXPECT_EQ(box.Grid().rowCount(), 2);
    // With both children gone, area 6 moves up from row 3 to row 1.
    EXPECT_EQ(box.Grid().text(1, dscol::Rec), "6");
    EXPECT_TRUE(box.DataList()[0].ChildData.isEmpty());
    EXPECT_EQ(one("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");
    EXPECT_TRUE(QDir(share).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // The parent's working folder is left empty as well.
    EXPECT_TRUE(QDir(area(5)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(QFileInfo(share).isDir()) << "the data set's own folder stays";
}

TEST_F(RowOperationsTest, LockColumnsAndRelocation) {
    for (Integer rec : {1, 2, 3}) addArea(rec, area(rec), QStringLiteral("社%1").arg(rec));
    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    TDataListGrid& g = box.Grid();
    g.setCurrentCell(1, dscol::No);
    // Grid row 1 holds REC 2, the row read back from the table below.
    box.SetDataLockUser(1, 1, 0);
    EXPECT_EQ(g.text(1, dscol::Lock), "1");
    EXPECT_EQ(g.text(1, dscol::DataLockUser), "10") << "code 0 takes the operator's own";
    EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=2"), "10");
    // With the lock taken off, the code 7 is not kept: column and table both go to 0.
    box.SetDataLockUser(1, 0, 7);
    EXPECT_EQ(g.text(1, dscol::DataLockUser), "0");
    EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=2"), "0");

    TDataListRec r;
    r.Rec = 3;
    // Only the case differs from the stored path, so the row must still be found.
    r.DataPath = area(3).toLower(); // compared in upper case
    box.DataListRelocate(0, r);
    EXPECT_EQ(g.currentRow(), 2);
    EXPECT_EQ(g.currentColumn(), int(dscol::Code));
    // The row has gone: the first row with the top at 0, else the last.
    execDef(QStringLiteral("DELETE FROM DATALIST WHERE REC=3"));
    box.DataListRelocate(0, r);
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.currentRow(), 0);
    // Two rows are left, so the last one is row 1.
    box.DataListRelocate(1, r);
    EXPECT_EQ(g.currentRow(), 1);
    r.Rec = 2;
    r.DataPath.clear(); // no folder: the number alone finds it
    box.DataListRelocate(-3, r);
    EXPECT_EQ(g.currentRow(), 1);
}

TEST_F(RowOperationsTest, TheTakeOutSwitchPutsEverySavedValueBack) {
    // These values differ from what the switch to "local" sets, so a value that was not put back
    // shows up at the end.
    AppType = mqatCS;
    SysDef.SERVERNAME = QStringLiteral("dataserver");
    SysDef.IBPATHDEF = QStringLiteral("/srv/def");
    SysDef.IBPATHDAT = QStringLiteral("/srv/def/0004");
    SysDef.DataSeigenNasi = 0;
    SysDef.SystemDBVerMajor = 12;
    SysDef.SystemDBVerMinor = 3;
    SysDef.SystemDBVerRev = 4;
    TDataSentakuBox box;
    // "backup" comes first, as "server" can only restore what was saved before "local" overwrote
    // it.
    box.SwitchConnectionSettings(QStringLiteral("backup"));
    box.SwitchConnectionSettings(QStringLiteral("local"));
    EXPECT_EQ(AppType, mqatSA);
    EXPECT_EQ(SysDef.SERVERNAME, QString());
    EXPECT_EQ(SysDef.IBPATHDEF, fnExcludeBackslash(fnGetAppDataFolder(1)) + QLatin1Char('/') + HomeDir + QStringLiteral("/data"));
    EXPECT_EQ(SysDef.DataSeigenNasi, 1);
    // The take-out works on the local definition database and fails half way.
    SysDef.IBPATHDAT = QStringLiteral("/local/0001");
    // Changes made after the switch must be undone too: 12 becomes 11 and 4 becomes 0, and the
    // last check wants 12.3.4 again.
    SysDef.SystemDBVerMajor = 11;
    SysDef.SystemDBVerRev = 0;
    try {
        throw std::runtime_error("take-out failed");
    } catch (const std::exception&) {
        // The way back is called from the handler, as it would be after a take-out that failed.
        box.SwitchConnectionSettings(QStringLiteral("server"));
    }
    EXPECT_EQ(AppType, mqatCS);
    EXPECT_EQ(SysDef.SERVERNAME, QStringLiteral("dataserver"));
    EXPECT_EQ(SysDef.IBPATHDEF, QStringLiteral("/srv/def"));
    EXPECT_EQ(SysDef.IBPATHDAT, QStringLiteral("/srv/def/0004"));
    EXPECT_EQ(SysDef.DataSeigenNasi, 0);
    EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(SysDef.SystemDBVerMajor).arg(SysDef.SystemDBVerMinor).arg(SysDef.SystemDBVerRev),
              QStringLiteral("12.3.4"));
}

} // namespace
