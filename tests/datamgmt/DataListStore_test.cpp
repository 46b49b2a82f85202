// The data-list store on fresh definition databases (embedded engine): the row records and the
// working-folder rule, the listing, single rows, local folders, child rows and the server rows of
// the stand-alone list, and the statements on each definition-database version.
#include <functional>
#include <utility>

#include "DataListStoreFixture.h"

using namespace dltest;

namespace {

// The store keeps dates as TDateTime, where 0 stands for no date.
TDateTime date(int y, int m, int d) { return QDateToDateTime(QDate(y, m, d)); }

// Opens the definition database with no schema symbols, so both optional columns, CLOUD and
// READ_ONLY, exist. The version cases derive from DataListStoreFixture instead, because they
// choose the schema variant themselves.
class DataListStoreTest : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
    }
};

TEST_F(DataListStoreTest, StatusNamesAndTheWorkingFolderRule) {
    const QStringList names = {"－", "－", "使用中", "データロック中", "保存中", "復元中",
                               "コピー中", "貼り付け中", "削除中", "新規作成中", "破損"};
    // Status 0 and 1 share the same dash, and a number outside 0 to 10 gives the text for an
    // unknown status rather than an empty one.
    for (int s = 0; s <= 10; ++s) EXPECT_EQ(GetDataStatusName(s), names.at(s)) << s;
    EXPECT_EQ(GetDataStatusName(-1), "状態不明");
    EXPECT_EQ(GetDataStatusName(11), "状態不明");
    // Pins the code point of the full-width dash, since several dashes look alike in an editor.
    EXPECT_EQ(GetDataStatusName(0).at(0).unicode(), 0xFF0D);

    auto ctl = controller();
    // A shared row (netDrive 1) works in the local data folder under its area number, padded to
    // four digits: area 12 gives "0012", while 12345 is kept whole. A child of kind 10 adds its
    // three-digit row folder, so row 3 gives "0012/003". A local row uses its own data folder
    // without the trailing slash, and an empty data folder gives an empty working folder.
    struct Case {
        Integer rec, netDrive;
        Byte kind;
        Integer rowNo;
        QString dataPath, localPath;
    } cases[] = {
        {12, 1, 0, 0, "S:/share/A", area(12)},
        {12, 1, 2, 0, "S:/share/A/", area(12)},
        {12, 1, 10, 3, "S:/share/A/003", area(12) + "/003"},
        {3, 0, 0, 0, SysDef.IBPATHDEF + "/0003/", SysDef.IBPATHDEF + "/0003"},
        {12, 1, 0, 0, "", ""},
        {12345, 1, 0, 0, "S:/share/B", SysDef.IBPATHDEF + "/12345"},
    };
    for (const Case& c : cases) {
        TDataListRec r;
        r.Rec = c.rec;
        r.NetDrive = c.netDrive;
        r.GassanDataKbn = c.kind;
        r.RowNo = c.rowNo;
        r.DataPath = c.dataPath;
        // The information record is left at its defaults, so the working folder can come only from
        // the place fields set above.
        ctl->DataInfoRecToDataListRec(TDataInfomationRec{}, r);
        EXPECT_EQ(r.LocalPath, c.localPath) << c.dataPath.toStdString();
    }

    TDataListRec empty;
    ctl->InitDataListRecord(empty, SysDef.IBPATHDEF + "/0009/");
    EXPECT_EQ(empty.Group, kGroup);
    EXPECT_EQ(empty.Nendo, 1);
    EXPECT_EQ(empty.LocalPath, SysDef.IBPATHDEF + "/0009");
}

TEST_F(DataListStoreTest, InformationRecordFillsARowKeepingItsPlace) {
    auto ctl = controller();
    TDataInfomationRec info;
    info.Status = mqdsLock;
    // An operator code is the group times 10000 plus the operator's number within the group.
    // 100000025 therefore belongs to group 10000, and the row's lock keeps just the 25.
    info.OpCode = kGroup * 10000 + 25;
    info.KyoyuStatus = mqksExec;
    // The code of the current operator, ending in 10. The row does not take over that number:
    // KyoyuLock comes out as the plain flag 1.
    info.KyoyuOpCode = SysDef.OPCODE;
    info.Shougou = "北商事";
    info.DataListName = kAkiRyouiki;
    info.Kishu = "2024/04/01";
    // Text that cannot be read as a date must end as 0 without failing the whole conversion.
    info.Kimatu = "not a date";
    info.CloudShare = mqcsUse;
    TDataListRec r;
    r.Rec = 7;
    r.RowNo = 2;
    r.NetDrive = 1;
    r.DataPath = "S:/share/A/002";
    // The information record does not supply this value, so the conversion has to leave it as it
    // was.
    r.TempKey = 44;
    ctl->DataInfoRecToDataListRec(info, r);
    EXPECT_EQ(r.DataLock, 25);
    EXPECT_EQ(r.KyoyuLock, 1);
    EXPECT_EQ(r.GassanDataKbn, 10);
    EXPECT_EQ(r.Kishu, date(2024, 4, 1));
    EXPECT_EQ(r.Kimatu, 0);
    EXPECT_EQ(r.DataListName, "北商事"); // an area name of a shared row gives way to the trade name
    EXPECT_EQ(r.TempKey, 44);
    EXPECT_EQ(r.CloudShare, mqcsUse);
    EXPECT_EQ(r.LocalPath, area(7) + "/002");

    r.NetDrive = 0; // a local row keeps an area name
    ctl->DataInfoRecToDataListRec(info, r);
    EXPECT_EQ(r.DataListName, kAkiRyouiki);
}

// Five areas; 2 and 4 hold no data set. The named ones differ in every sorted column.
class DataListStoreListingTest : public DataListStoreTest {
protected:
    void SetUp() override {
        DataListStoreTest::SetUp();
        const QString d = SysDef.IBPATHDEF;
        addArea(1, d + "/c", "C社", {{"NENDO", 10}, {"KISHU", QDate(2024, 4, 1)}, {"DATACODE", "003"},
                                     {"VER_MAJOR", 17}, {"KYOYULOCK", 1}});
        // Areas 2 and 4 have neither name, trade name nor dates, which makes them the empty areas
        // of the sort and type cases. Their folders are in the reverse order of their numbers, so
        // sorting by folder can be told from sorting by number.
        addArea(2, d + "/e2", "");
        addArea(3, d + "/a", "A社", {{"NENDO", 12}, {"KISHU", QDate(2023, 1, 1)}, {"DATACODE", "001"},
                                     {"VER_MAJOR", 16}, {"GASSAN", 1}});
        addArea(4, d + "/d4", "");
        addArea(5, d + "/b", "B社", {{"NENDO", 11}, {"KISHU", QDate(2025, 1, 1)}, {"DATACODE", "002"},
                                     {"VER_MAJOR", 17}, {"VER_MINOR1", 1}});
        // Row 2 of area 1 is inserted before row 1, so children in the right order later show that
        // they were sorted. Area 9 has no row in DATALIST and leaves its child without a parent.
        for (const auto& [rec, row, path] : {std::tuple{1, 2, "/c/002"}, std::tuple{1, 1, "/c/001"},
                                             std::tuple{3, 1, "/a/001"}, std::tuple{9, 1, "/x/001"}})
            addRow("CHILD_DATALIST", {{"REC", rec}, {"ROWNO", row}, {"GROUPID", kGroup},
                                      {"PASNAME", d + path}, {"ENTTEXT", QString("子%1").arg(row)}});
        // Another group's area is never listed.
        addRow("DATALIST", {{"REC", 1}, {"GROUPID", 20000}, {"PASNAME", "/other"}, {"ENTTEXT", "他"}});
    }
};

TEST_F(DataListStoreListingTest, EverySortFieldInBothDirectionsPutsTheEmptyAreasLast) {
    // The areas with data and the empty ones are sorted as two blocks, and descending order
    // reverses each block without swapping them: by name 3, 5, 1 then 2, 4 becomes 1, 5, 3 then 4,
    // 2. Sorting by number is the exception and mixes both. Sorting by folder also orders the
    // empty block by folder, so "/d4" (area 4) comes before "/e2" (area 2).
    struct Case {
        TMqSortField field;
        QList<Integer> asc, desc;
    } cases[] = {
        {mqsfRec, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}},
        {mqsfName, {3, 5, 1, 2, 4}, {1, 5, 3, 4, 2}},
        {mqsfNendo, {1, 5, 3, 2, 4}, {3, 5, 1, 4, 2}},
        {mqsfKikan, {3, 1, 5, 2, 4}, {5, 1, 3, 4, 2}},
        {mqsfPath, {3, 5, 1, 4, 2}, {1, 5, 3, 2, 4}},
        {mqsfDataVer, {3, 1, 5, 2, 4}, {5, 1, 3, 4, 2}},
        {mqsfDataCode, {3, 5, 1, 2, 4}, {1, 5, 3, 4, 2}},
    };
    auto ctl = controller();
    for (const Case& c : cases) {
        ctl->Execute(0, c.field, mqstAsc, QString());
        EXPECT_EQ(recs(*ctl), c.asc) << int(c.field);
        ctl->Execute(0, c.field, mqstDesc, QString());
        EXPECT_EQ(recs(*ctl), c.desc) << int(c.field);
        EXPECT_EQ(ctl->ItemCount(), 5);
    }
    // The caller's own order text may be in any letter case. The years 12, 11 and 10 give areas 3,
    // 5 and 1; areas 2 and 4 tie and fall back to their numbers.
    ctl->Execute(0, mqsfCustom, mqstAsc, "order by nendo desc, REC");
    EXPECT_EQ(recs(*ctl), (QList<Integer>{3, 5, 1, 2, 4}));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();

    // Rows as the list reads them.
    ctl->Execute(0, mqsfRec, mqstAsc, QString());
    const TDataSentakuRec first = ctl->GetItem(0);
    EXPECT_EQ(first.Data.Kikan, fnKikanText(date(2024, 4, 1), 0));
    EXPECT_EQ(first.Data.NetDrive, 0);
    EXPECT_EQ(first.Data.LocalPath, SysDef.IBPATHDEF + "/c");
    EXPECT_EQ(first.Data.Group, kGroup);
    // An index outside the list, on either side, yields a blank record with number 0 instead of an
    // error.
    EXPECT_EQ(ctl->GetItem(5).Data.Rec, 0);
    EXPECT_EQ(ctl->GetItem(-1).Data.Rec, 0);
}

TEST_F(DataListStoreListingTest, OrderTextOtherThanTheListsColumnsIsRefused) {
    auto ctl = controller();
    // The four texts stand for a second statement, a subquery, a real column that may not be
    // sorted by, and text that does not begin with ORDER BY.
    for (const QString& text : {QString("ORDER BY REC; DELETE FROM DATALIST"), QString("ORDER BY (SELECT 1)"),
                                QString("ORDER BY OPCODE"), QString("REC DESC")}) {
        // Cleared for each text, so that the count of one below is the report of this text alone.
        messages.boxes.clear();
        ctl->Execute(0, mqsfCustom, mqstAsc, text);
        EXPECT_EQ(ctl->ItemCount(), 0) << text.toStdString();
        ASSERT_EQ(messages.boxes.size(), 1) << text.toStdString();
        EXPECT_TRUE(messages.lastText().contains("データリストの取得に失敗しました。"));
    }
    // Five areas of the group and one of the other group: the DELETE in the first text did not
    // run.
    EXPECT_EQ(one("SELECT COUNT(*) FROM DATALIST"), "6");
}

TEST_F(DataListStoreListingTest, FiltersSelectTypesAndChildren) {
    auto ctl = controller();
    ctl->Execute(0, mqsfRec, mqstAsc, QString());
    // Children go to the first listed data set of their number, in folder order.
    ASSERT_EQ(ctl->GetItem(0).ChildDataCnt, 2);
    EXPECT_EQ(ctl->GetItem(0).ChildData.at(0).RowNo, 1);
    EXPECT_EQ(ctl->GetItem(0).ChildData.at(1).DataPath, SysDef.IBPATHDEF + "/c/002");
    EXPECT_EQ(ctl->GetItem(2).ChildDataCnt, 1);
    EXPECT_EQ(ctl->ItemChildList().size(), 4); // the child of area 9 has no listed parent
    EXPECT_EQ(ctl->GetGassanChildCount(1), 2);

    // Filters stay on the controller until they are changed, so each one is reset before the next
    // is tried. Otherwise the year 11 and the trade name of area 3 would together match no area.
    ctl->SetSelectNendo(11);
    ctl->Execute(0, mqsfName, mqstAsc, QString());
    EXPECT_EQ(recs(*ctl), QList<Integer>{5});
    EXPECT_EQ(ctl->ItemChildList().size(), 4); // children are never filtered
    EXPECT_EQ(ctl->GetItem(0).ChildDataCnt, 0);
    ctl->SetSelectNendo(0);
    // The filter compares the trade name, which addArea builds from the area name and a suffix;
    // "A社" alone is only the area name.
    ctl->SetSelectShogo("A社株式会社");
    ctl->Execute(0, mqsfRec, mqstAsc, QString());
    EXPECT_EQ(recs(*ctl), QList<Integer>{3});
    ctl->SetSelectShogo(QString());

    // Area 1 is the one seeded with KYOYULOCK 1. With 1 as the first argument the stand-alone list
    // drops it, while the client/server list below still returns all five.
    ctl->Execute(1, mqsfRec, mqstAsc, QString()); // the stand-alone list leaves out working copies
    EXPECT_EQ(recs(*ctl), (QList<Integer>{2, 3, 4, 5}));
    auto cs = controller(mqatCS);
    cs->Execute(1, mqsfRec, mqstAsc, QString());
    EXPECT_EQ(recs(*cs), (QList<Integer>{1, 2, 3, 4, 5}));

    // The first argument is 0 again, so area 1 is back and only the type decides: 1, 3 and 5 hold
    // data, 2 and 4 do not.
    ctl->SetSelectType(mqstData);
    ctl->Execute(0, mqsfRec, mqstDesc, QString());
    EXPECT_EQ(recs(*ctl), (QList<Integer>{5, 3, 1}));
    ctl->SetSelectType(mqstNonData);
    ctl->Execute(0, mqsfRec, mqstAsc, QString());
    EXPECT_EQ(recs(*ctl), (QList<Integer>{2, 4}));

    // In the mode for shared lists Execute lists nothing and reports nothing, although the table
    // has rows.
    ctl->SetDataListMode(mqdlKyoyuList);
    ctl->Execute(0, mqsfRec, mqstAsc, QString());
    EXPECT_EQ(ctl->ItemCount(), 0);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreTest, ReadingByNumberAndByFolder) {
    // Areas 5 and 6 point to the same share folder, so the share alone cannot tell them apart.
    // Only the number in the working folder can.
    addArea(5, "S:/share/A", "共有", {{"NETDRIVE", 1}});
    addArea(6, "S:/share/A", "共有", {{"NETDRIVE", 1}, {"DATACODE", "six"}});
    addArea(7, SysDef.IBPATHDEF + "/0007", "七", {{"YOBI1", "r1"}});
    auto ctl = controller();

    TDataListRec r;
    ctl->InitDataListRecord(r, QString());
    r.Rec = 7;
    // The read fills the caller's record in place. A value the row does not supply has to survive
    // it.
    r.TempWords = "kept";
    ctl->GetDataListRecord(mqrkRec, r, true);
    EXPECT_EQ(r.DataListName, "七");
    EXPECT_EQ(r.Yobi1, "r1");
    EXPECT_EQ(r.TempWords, "kept");

    // Two areas on one share: the working folder of the second finds the second.
    ctl->InitDataListRecord(r, QString());
    r.DataPath = area(6);
    ctl->GetDataListRecord(mqrkPath, r, true);
    EXPECT_EQ(r.Rec, 6);
    EXPECT_EQ(r.DataCode, "six");
    EXPECT_EQ(r.DataPath, "S:/share/A");
    EXPECT_EQ(r.LocalPath, area(6));

    // A folder no row holds and whose name is no number: nothing read.
    ctl->InitDataListRecord(r, QString());
    // A number set beforehand shows the difference between the next two reads: a folder that is
    // not found leaves the record alone, whereas a blank folder resets number and folder.
    r.Rec = 3;
    r.DataPath = SysDef.IBPATHDEF + "/free";
    ctl->GetDataListRecord(mqrkPath, r, true);
    EXPECT_EQ(r.Rec, 3);
    EXPECT_EQ(r.DataPath, SysDef.IBPATHDEF + "/free");

    r.DataPath = "  ";
    r.Rec = 3;
    ctl->GetDataListRecord(mqrkPath, r, true);
    EXPECT_EQ(r.Rec, 0);
    EXPECT_TRUE(r.DataPath.isEmpty());

    // Stand-alone keeps its fixed areas: nothing is inserted.
    ctl->InitDataListRecord(r, SysDef.IBPATHDEF + "/new");
    r.Rec = 55;
    // True here means there was nothing to do. The number 55 is not replaced, and the three rows
    // seeded above remain the only ones.
    EXPECT_TRUE(ctl->InsertDataListRecord(r, true));
    EXPECT_EQ(r.Rec, 55);
    EXPECT_EQ(one("SELECT COUNT(*) FROM DATALIST"), "3");
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreTest, UpdateWritesTheGroupsRowAndEmptiedAreasLoseTheirChildren) {
    addArea(5, area(5), "五", {{"GASSAN", 1}, {"KISHU", QDate(2024, 4, 1)}});
    // The same number in another group. An update that searched by number alone would change this
    // row as well.
    addRow("DATALIST", {{"REC", 5}, {"GROUPID", 20000}, {"PASNAME", "/other/0005"}, {"ENTTEXT", "他"}});
    addRow("CHILD_DATALIST", {{"REC", 5}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", area(5) + "/001"}});
    auto ctl = controller();
    TDataListRec r;
    ctl->InitDataListRecord(r, QString());
    r.Rec = 5;
    // The update writes the whole record back, so the row is read first and only then changed.
    // Saving a freshly initialised record would overwrite the other columns.
    ctl->GetDataListRecord(mqrkRec, r, true);
    r.DataListName = "五改";
    r.CloudShare = mqcsUse;
    r.ReadOnly = 1;
    ASSERT_TRUE(ctl->UpdateDataListRecord(r, 0, true));
    EXPECT_EQ(rows("SELECT GROUPID,ENTTEXT,CLOUD,READ_ONLY FROM DATALIST WHERE REC=5 ORDER BY GROUPID"),
              (QStringList{"10000|五改|1|1", "20000|他|0|0"}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM CHILD_DATALIST"), "1");

    // Without trade name and dates the area counts as empty, and the same update call then also
    // removes its child rows. The first update, with both still filled, kept them.
    r.Shougou.clear();
    r.Kishu = 0;
    r.Kimatu = 0;
    ASSERT_TRUE(ctl->UpdateDataListRecord(r, 0, true));
    EXPECT_EQ(one("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");

    TDataListRec bad = r;
    bad.Rec = 0;
    EXPECT_FALSE(ctl->UpdateDataListRecord(bad, 0, true));
    bad = r;
    // A full-width space counts as blank, so the folder is refused just as number 0 is. Both
    // refusals return false without a message.
    bad.DataPath = "　";
    EXPECT_FALSE(ctl->UpdateDataListRecord(bad, 0, true));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreTest, AFailedWriteRollsBackOnlyItsOwnTransaction) {
    addArea(5, area(5), "五");
    auto ctl = controller();
    TDataListRec r;
    ctl->InitDataListRecord(r, QString());
    r.Rec = 5;
    ctl->GetDataListRecord(mqrkRec, r, true);
    TDataListRec tooLong = r;
    // Too long for the name column, which makes the database itself refuse the statement after the
    // store has accepted the record.
    tooLong.DataListName = QString(300, QLatin1Char('x'));

    // Inside a caller's transaction: the caller's work stays and its transaction stays open.
    TIBTransaction& t = dm->IBTransactionDEF;
    t.StartTransaction();
    {
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL("UPDATE DATALIST SET YOBI3='caller' WHERE REC=5");
        q.ExecQuery();
    }
    // With the trap on, the error becomes one message and a false result. The failed statement is
    // undone, but the transaction is not, so the commit below still saves the caller's YOBI3.
    EXPECT_FALSE(ctl->UpdateDataListRecord(tooLong, 0, true));
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_TRUE(messages.lastText().contains("データリストの更新に失敗しました。"));
    ASSERT_TRUE(t.Active());
    t.Commit();
    EXPECT_EQ(one("SELECT YOBI3 || '|' || ENTTEXT FROM DATALIST WHERE REC=5"), "caller|五");

    // Its own transaction: rolled back and ended; without the trap the error goes to the caller.
    EXPECT_THROW(ctl->UpdateDataListRecord(tooLong, 0, false), platform::ibx::EIBError);
    EXPECT_FALSE(t.Active());

    // A successful write commits a caller's earlier work and keeps the transaction open.
    t.StartTransaction();
    {
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL("UPDATE DATALIST SET YOBI2='earlier' WHERE REC=5");
        q.ExecQuery();
    }
    r.DataListName = "五改";
    // The record was read before the caller's statement changed YOBI2. As the update writes every
    // field, the old value would otherwise replace "earlier".
    r.Yobi2 = "earlier";
    ASSERT_TRUE(ctl->UpdateDataListRecord(r, 0, true));
    EXPECT_TRUE(t.Active());
    // The rollback finds nothing left to undo: both values survive it, which proves that the write
    // committed them while keeping the transaction open.
    t.Rollback();
    EXPECT_EQ(one("SELECT YOBI2 || '|' || ENTTEXT FROM DATALIST WHERE REC=5"), "earlier|五改");
}

// A read that fails ends the transaction it started with a rollback (a commit after an error would
// keep whatever the transaction held), and leaves a caller's transaction open and untouched.
TEST_F(DataListStoreTest, AFailedReadRollsBackOnlyWhatItStarted) {
    addArea(5, area(5), "五");
    {
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        // Keeps the text of the DDL statements from being searched for :NAME parameters.
        q.ParamCheck = false;
        q.SetSQL("CREATE SEQUENCE TEST_ROLLBACKS");
        q.ExecQuery();
        // The trigger refers to the sequence, so the sequence is committed before the trigger is
        // created.
        t.Commit();
        t.StartTransaction();
        // Sequence values are not undone by a rollback, so the trigger can count the very
        // rollbacks that would erase a row written to a table.
        q.SetSQL("CREATE TRIGGER TEST_ROLLBACK_COUNT ON TRANSACTION ROLLBACK AS "
                 "DECLARE N BIGINT; BEGIN N = GEN_ID(TEST_ROLLBACKS, 1); END");
        q.ExecQuery();
        t.Commit();
    }
    // A step of 0 reads the sequence without advancing it. The helper ends its own transaction
    // with a commit, so asking for the count does not change it.
    auto rollbacks = [&] { return one("SELECT GEN_ID(TEST_ROLLBACKS, 0) FROM RDB$DATABASE").toInt(); };
    auto ctl = controller();
    // Longer than the folder column: the database refuses the parameter.
    const QString tooLong(1200, QLatin1Char('x'));
    // Each read reports its failure as a "not found" result rather than an exception. The result
    // of IsExistDataPath is left unchecked, since only its effect on the transaction matters here.
    const std::pair<const char*, std::function<void()>> reads[] = {
        {"GetRecNo", [&] { EXPECT_EQ(ctl->GetRecNo(tooLong), 0); }},
        {"IsExistDataPath", [&] { ctl->IsExistDataPath(tooLong); }},
        {"GetSharePathToLocalPath", [&] { EXPECT_TRUE(ctl->GetSharePathToLocalPath(tooLong, 1).isEmpty()); }},
    };
    TIBTransaction& t = dm->IBTransactionDEF;
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name);
        const int before = rollbacks();
        read();
        EXPECT_FALSE(t.Active());
        // Exactly one more: the read started the transaction itself and ended it with a rollback,
        // not a commit.
        EXPECT_EQ(rollbacks(), before + 1);

        t.StartTransaction();
        {
            TIBSQL q(&dm->IBDatabaseDEF, &t);
            q.SetSQL("UPDATE DATALIST SET YOBI3='caller' WHERE REC=5");
            q.ExecQuery();
        }
        // Now the caller's transaction is already active. The read must neither roll it back nor
        // commit it, so the only further rollback is the test's own, and the total is before + 2.
        read();
        ASSERT_TRUE(t.Active());
        t.Rollback();
        EXPECT_EQ(rollbacks(), before + 2) << "only the caller's own rollback";
        // Empty because the caller's change went with its rollback. A commit inside the failed
        // read would have left "caller" here.
        EXPECT_EQ(one("SELECT COALESCE(YOBI3, '') FROM DATALIST WHERE REC=5"), "");
    }
}

TEST_F(DataListStoreTest, LocalFoldersAndTheirShareFolders) {
    auto ctl = controller();
    Integer rec = -1;
    // The table is still empty, so the number comes from the path alone: the folder directly below
    // one named DATA or cb_data. A child folder gives its parent's number, 3 for "0003/002", and
    // any other parent folder gives 0.
    ctl->LocalPathToDataListRecNo("/x/DATA/0012", rec);
    EXPECT_EQ(rec, 12);
    ctl->LocalPathToDataListRecNo("/x/cb_data/0003/002", rec);
    EXPECT_EQ(rec, 3);
    ctl->LocalPathToDataListRecNo("/x/other/0003", rec);
    EXPECT_EQ(rec, 0);
    ctl->LocalPathToDataListRecNo(" ", rec);
    EXPECT_EQ(rec, 0);

    addArea(7, "S:/share/A", "共有", {{"NETDRIVE", 1}, {"KYOYULOCK", 1}});
    addArea(8, area(8), "八");
    QString share;
    Integer net = -1, lock = -1;
    ASSERT_TRUE(ctl->ConvLocalPathToSharePath(area(7), share, net, lock));
    EXPECT_EQ(share, "S:/share/A");
    EXPECT_EQ(net, 1);
    EXPECT_EQ(lock, 1);
    // No child row exists yet. The share of area 7 is found first and the remaining "/003" is
    // appended to it.
    ASSERT_TRUE(ctl->ConvLocalPathToSharePath(area(7) + "/003", share, net, lock));
    EXPECT_EQ(share, "S:/share/A/003");
    ASSERT_TRUE(ctl->ConvLocalPathToSharePath(area(8), share, net, lock));
    EXPECT_EQ(share, area(8));
    EXPECT_EQ(net, 0);
    EXPECT_EQ(lock, 0);
    // A folder on a network drive is the share itself.
    ASSERT_TRUE(ctl->ConvLocalPathToSharePath("S:/DATA/0007", share, net, lock));
    EXPECT_EQ(share, "S:/DATA/0007");
    EXPECT_EQ(net, 0);
    EXPECT_FALSE(ctl->ConvLocalPathToSharePath("", share, net, lock));

    // A child working folder whose share row has another folder name keeps the given folder.
    addRow("CHILD_DATALIST", {{"REC", 7}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", "S:/share/A/001"},
                              {"NETDRIVE", 1}, {"GASSAN", 10}});
    TDataListRec child;
    ctl->InitDataListRecord(child, QString());
    // Kind 10 makes the lookup search the child rows instead of the areas.
    child.GassanDataKbn = 10;
    ASSERT_TRUE(ctl->GetLocalPathToData(area(7) + "/002", child));
    EXPECT_EQ(child.DataPath, area(7) + "/002");
    ASSERT_TRUE(ctl->GetLocalPathToData(area(7) + "/001", child));
    EXPECT_EQ(child.DataPath, "S:/share/A/001");

    TDataSentakuRec set;
    ASSERT_TRUE(ctl->GetLocalPathToDataListRec(area(7), set));
    EXPECT_EQ(set.Data.Rec, 7);
    EXPECT_EQ(set.Data.DataPath, "S:/share/A");
    // The reverse direction, from share folder to working folder. The second argument is the kind:
    // 0 looks among the areas, 10 among the children, and an unknown share gives an empty text.
    EXPECT_EQ(ctl->GetSharePathToLocalPath("S:/share/A", 0), area(7));
    EXPECT_EQ(ctl->GetSharePathToLocalPath("S:/share/A/001", 10), area(7) + "/001");
    EXPECT_EQ(ctl->GetSharePathToLocalPath("S:/share/none", 0), QString());
    EXPECT_FALSE(ctl->GetLocalPathToDataListRec(SysDef.IBPATHDEF + "/free", set));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreTest, ChildRowsAreWrittenOnceAndDeletedByTheirParentsFolder) {
    // The parent of area 5 shares "S:/share/a%b"; "S:/share/axb" is another data set whose
    // children a pasted pattern would also match.
    addRow("SERVERDATALIST", {{"GROUPID", kGroup}, {"DRIVELETTER", "S"}, {"REC", 1}, {"PASNAME", "S:/share/a%b"}});
    // Read as a LIKE pattern, the % in "a%b" would also match "axb". "a%bc" begins with the same
    // characters as the parent folder, so it catches a comparison that forgets the slash after the
    // folder name.
    for (const auto& [rec, rowNo, path] : {std::tuple{1, 1, "S:/share/a%b/001"}, std::tuple{2, 1, "S:/share/axb/001"},
                                           std::tuple{3, 1, "S:/share/a%bc/001"}})
        addRow("CHILD_SERVERDATALIST", {{"GROUPID", kGroup}, {"DRIVELETTER", "S"}, {"REC", rec},
                                        {"ROWNO", rowNo}, {"PASNAME", path}});
    auto ctl = controller();
    TDataListRec child;
    ctl->InitDataListRecord(child, "S:/share/a%b/002");
    child.Rec = 5;
    child.RowNo = 3;
    child.GassanDataKbn = 10;
    child.NetDrive = 1;
    child.DataListName = "子三";
    child.DataLock = 4;
    ASSERT_TRUE(ctl->UpdateDataListChildRecord(child, 0, true));
    // The second write of the same child must update the row and not add another, so one row with
    // the later name is expected in each table.
    child.DataListName = "子三改";
    ASSERT_TRUE(ctl->UpdateDataListChildRecord(child, 0, true));
    EXPECT_EQ(rows("SELECT REC,ROWNO,ENTTEXT,DATALOCK FROM CHILD_DATALIST"), QStringList{"5|3|子三改|4"});
    // Its server row is inserted under the parent's server number and always takes the names.
    EXPECT_EQ(one("SELECT REC || '|' || ROWNO || '|' || ENTTEXT FROM CHILD_SERVERDATALIST WHERE PASNAME='S:/share/a%b/002'"),
              "1|3|子三改");

    TDataSentakuRec parent;
    parent.Data.Rec = 5;
    parent.Data.GassanDataKbn = 1;
    ctl->GetDataListChildRecord(parent, true);
    ASSERT_EQ(parent.ChildDataCnt, 1);
    EXPECT_EQ(parent.ChildData.at(0).DataPath, "S:/share/a%b/002");
    // A data set that is not a consolidated parent has no children, so the read empties the list
    // filled a moment ago instead of leaving old entries.
    parent.Data.GassanDataKbn = 0;
    ctl->GetDataListChildRecord(parent, true);
    EXPECT_EQ(parent.ChildDataCnt, 0);
    EXPECT_TRUE(parent.ChildData.isEmpty());

    TDataListRec parentRow;
    ctl->InitDataListRecord(parentRow, "S:/share/a%b");
    parentRow.Rec = 5;
    parentRow.GassanDataKbn = 1;
    parentRow.NetDrive = 1;
    // The local child rows go by the parent's area and the server rows by its folder. Only
    // "S:/share/a%b/002" lies below that folder.
    ASSERT_TRUE(ctl->DeleteDataListChildRecord(parentRow, true));
    EXPECT_EQ(one("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");
    EXPECT_EQ(rows("SELECT PASNAME FROM CHILD_SERVERDATALIST ORDER BY PASNAME"),
              (QStringList{"S:/share/a%bc/001", "S:/share/axb/001"}));

    // Client/server lists keep no child rows of their own.
    auto cs = controller(mqatCS);
    EXPECT_TRUE(cs->UpdateDataListChildRecord(child, 0, true));
    EXPECT_TRUE(cs->DeleteDataListChildRecord(parentRow, true));
    parent.Data.GassanDataKbn = 1;
    // An impossible count as a marker: the client/server read has to return without touching the
    // record, so the 9 must still be there.
    parent.ChildDataCnt = 9;
    cs->GetDataListChildRecord(parent, true);
    EXPECT_EQ(parent.ChildDataCnt, 9);
    EXPECT_EQ(one("SELECT COUNT(*) FROM CHILD_DATALIST"), "0");
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreTest, ServerRowsFollowTheirFolders) {
    const QString drive = tmp.file("drive-z");
    QDir().mkpath(drive + "/share/sv0003");
    // Maps the letter Z to a temporary folder, so that "Z:/share/sv0003" really exists on disk.
    // The store writes a server row only for a folder it can find.
    settingsRoot.write("drives.ini", "[Drives]\r\nZ=" + drive.toUtf8() + "\r\n");
    addRow("SERVERDATALIST", {{"GROUPID", kGroup}, {"DRIVELETTER", "Z"}, {"REC", 4}, {"PASNAME", "Z:/share/sv0001"}});
    addArea(9, "Z:/share/sv0003", "共有", {{"NETDRIVE", 1}});
    auto ctl = controller();

    TDataListRec r;
    ctl->InitDataListRecord(r, "Z:/share/sv0003");
    r.NetDrive = 1;
    r.DataListName = "共有三";
    r.Shougou = "三商事";
    r.Kishu = date(2024, 4, 1);
    r.DataLock = 7;
    ASSERT_TRUE(ctl->UpdateServerDataListRecord(r, 0, true));
    // The highest server number on the drive is 4, so the new row gets 5, and the number is handed
    // back in the record.
    EXPECT_EQ(r.Rec, 5);
    EXPECT_EQ(one("SELECT REC || '|' || ENTTEXT || '|' || SHOUGOU || '|' || DRIVELETTER FROM SERVERDATALIST "
                  "WHERE PASNAME='Z:/share/sv0003'"),
              "5|共有三|三商事|Z");
    // Area 9 points to the same share folder, and its lock in the local list follows the server
    // row.
    EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=9"), "7");

    // Registered twice: both rows go and the folder comes back under a new number.
    addRow("SERVERDATALIST", {{"GROUPID", kGroup}, {"DRIVELETTER", "Z"}, {"REC", 8}, {"PASNAME", "Z:/share/sv0003"}});
    // With the rows 5 and 8 gone, 4 is again the highest number and the folder comes back as 5.
    ASSERT_TRUE(ctl->UpdateServerDataListRecord(r, 0, true));
    EXPECT_EQ(rows("SELECT REC FROM SERVERDATALIST WHERE PASNAME='Z:/share/sv0003'"), QStringList{"5"});

    // A folder without a data set keeps no row, unless it is named as an empty area.
    r.Kishu = 0;
    ASSERT_TRUE(ctl->UpdateServerDataListRecord(r, 1, true));
    EXPECT_EQ(one("SELECT COUNT(*) FROM SERVERDATALIST WHERE PASNAME='Z:/share/sv0003'"), "0");
    r.DataListName = kAkiRyouiki;
    ASSERT_TRUE(ctl->UpdateServerDataListRecord(r, 1, true));
    EXPECT_EQ(one("SELECT ENTTEXT FROM SERVERDATALIST WHERE PASNAME='Z:/share/sv0003'"), kAkiRyouiki);

    // A missing folder gets no row but still hands on the lock.
    TDataListRec gone = r;
    gone.DataPath = "Z:/share/sv0009";
    gone.DataLock = 3;
    addArea(10, "Z:/share/sv0009", "消えた", {{"NETDRIVE", 1}});
    ASSERT_TRUE(ctl->UpdateServerDataListRecord(gone, 1, true));
    EXPECT_EQ(one("SELECT COUNT(*) FROM SERVERDATALIST WHERE PASNAME='Z:/share/sv0009'"), "0");
    EXPECT_EQ(one("SELECT DATALOCK FROM DATALIST WHERE REC=10"), "3");

    // A child whose parent has no server row gets none.
    TDataListRec orphan = gone;
    orphan.DataPath = "Z:/share/sv0009/001";
    orphan.GassanDataKbn = 10;
    orphan.RowNo = 1;
    // True although nothing is written: "sv0009" has no server row whose number the child could
    // use.
    EXPECT_TRUE(ctl->UpdateServerDataListRecord(orphan, 1, true));
    EXPECT_EQ(one("SELECT COUNT(*) FROM CHILD_SERVERDATALIST"), "0");

    // Deleting server child rows.
    TDataListRec local;
    ctl->InitDataListRecord(local, "Z:/share/sv0003");
    // Without NetDrive the record is not a shared one, so there is nothing to delete and the call
    // succeeds. A shared record with a blank folder is refused.
    EXPECT_TRUE(ctl->DeleteServerDataListChildRecord(local, true));
    local.NetDrive = 1;
    local.DataPath = " ";
    EXPECT_FALSE(ctl->DeleteServerDataListChildRecord(local, true));

    // The next server folder by the highest registered one; a wildcard in the share matches itself.
    addRow("SERVERDATALIST", {{"GROUPID", kGroup}, {"DRIVELETTER", "Z"}, {"REC", 6}, {"PASNAME", "Z:/share/sv0012"}});
    // Has a higher number but lies in another share. If it were counted for "Z:/share", the next
    // name would be "sv0100" and not "sv0013".
    addRow("SERVERDATALIST", {{"GROUPID", kGroup}, {"DRIVELETTER", "Z"}, {"REC", 7}, {"PASNAME", "Z:/shareX/sv0099"}});
    EXPECT_EQ(ctl->GetServerMaxDirName("Z:/share", 1), "sv0013");
    // As a pattern, "_" would match the "a" of "share" and give "sv0013". Taken literally the
    // share has no rows, so numbering starts at "sv0001", as it does for the unknown drive Y.
    EXPECT_EQ(ctl->GetServerMaxDirName("Z:/sh_re", 1), "sv0001");
    EXPECT_EQ(ctl->GetServerMaxDirName("Y:/share", 1), "sv0001");
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreTest, FolderListsAndChildrenInMemory) {
    const QString share = tmp.file("share");
    // Both backup folders must be left out, however their names are capitalised. The nested
    // "sv0002/001" must show up only as a child of "sv0002".
    for (const char* name : {"sv0001", "vemmerzaimu_backup", "QuorvixZaimu_Backup", "sv0002/001"})
        QDir().mkpath(share + "/" + name);
    auto ctl = controller();
    QStringList list;
    ctl->DirKyoyuDataList(share, list);
    // Sorted here so that the check does not depend on the order in which the folders are
    // returned.
    list.sort();
    EXPECT_EQ(list, (QStringList{"sv0001", "sv0002"}));
    TDataSentakuRec set;
    set.Data.DataPath = share + "/sv0002";
    // Child folders come back as full paths, unlike the bare names of the share listing, and
    // replace what the list held before.
    ctl->DirChildDataList(&set, list);
    EXPECT_EQ(list, QStringList{share + "/sv0002/001"});

    for (const char* name : {"A", "B", "C"}) {
        TDataListRec c;
        c.DataListName = name;
        set.ChildData.append(c);
    }
    set.ChildDataCnt = 3;
    ctl->SetChildData_DisplayDataListName(&set);
    EXPECT_EQ(set.ChildData.at(2).Display_DataListName, "03 C");
    // Deleting lowers the count but does not rebuild the display names: B moves to the first place
    // and still shows "02 B". A caller who wants new numbers has to call
    // SetChildData_DisplayDataListName again.
    ctl->DeleteChildData(&set, 0);
    ASSERT_EQ(set.ChildDataCnt, 2);
    EXPECT_EQ(set.ChildData.at(0).Display_DataListName, "02 B");

    // Stand-alone has no data places, so the 5 is ignored and the table stays DATALIST.
    ctl->SetDataPlaceRec(5);
    EXPECT_EQ(ctl->DataPlaceRec(), 0);
    EXPECT_EQ(ctl->DataListTableName(), "DATALIST");
    EXPECT_EQ(ctl->GetRecMax(1), 1);
    ctl->SetDataListMode(mqdlKyoyuList);
    // The same call gave 1 on the empty local table; in the mode for shared lists it gives 0, and
    // IsExistDataPath answers true even for a folder that no row holds.
    EXPECT_EQ(ctl->GetRecMax(1), 0);
    EXPECT_TRUE(ctl->IsExistDataPath("/nowhere"));
}

// Every statement on each definition-database version: 11.0.0 has neither optional column, 11.0.1
// only CLOUD. A statement naming a missing column would fail and report.
class DataListStoreVersionTest : public DataListStoreFixture,
                                 public ::testing::WithParamInterface<std::tuple<const char*, bool, bool>> {};

TEST_P(DataListStoreVersionTest, StatementsNameOnlyTheColumnsTheVersionHas) {
    // The parameters are the schema symbol of the version and whether it has the columns CLOUD and
    // READ_ONLY.
    const auto& [symbol, cloud, readOnly] = GetParam();
    // An empty symbol selects the full schema. It must become an empty set, not a set holding an
    // empty name.
    openDefinition(QString(symbol).isEmpty() ? schema::Symbols{} : schema::Symbols{symbol});
    addRow("DATALIST", {{"REC", 5}, {"GROUPID", kGroup}, {"PASNAME", area(5)}, {"ENTTEXT", "五"},
                        {"SHOUGOU", "五商事"}, {"GASSAN", 1}});
    const QString drive = tmp.file("drive-s");
    QDir().mkpath(drive + "/share/sv0001");
    settingsRoot.write("drives.ini", "[Drives]\r\nS=" + drive.toUtf8() + "\r\n");
    auto ctl = controller();
    EXPECT_EQ(ctl->HasCloudColumn(), cloud);
    EXPECT_EQ(ctl->HasReadOnlyColumn(), readOnly);

    ctl->Execute(0, mqsfName, mqstAsc, QString());
    ASSERT_EQ(ctl->ItemCount(), 1);
    EXPECT_EQ(ctl->GetItem(0).Data.CloudShare, mqcsUnUse);
    EXPECT_EQ(ctl->GetItem(0).Data.ReadOnly, 0);
    TDataListRec r = ctl->GetItem(0).Data;
    r.CloudShare = mqcsUse;
    r.ReadOnly = 1;
    // Turned into a shared row in a folder that exists on the mapped drive, so that the update
    // also runs the statements for the server tables.
    r.NetDrive = 1;
    r.DataPath = "S:/share/sv0001";
    r.Kishu = date(2024, 4, 1);
    EXPECT_TRUE(ctl->UpdateDataListRecord(r, 1, true));
    ctl->GetDataListRecord(mqrkRec, r, true);
    // The record went in with both values set. Where the column is missing, the read has to put
    // the default back rather than leave the caller's value standing.
    EXPECT_EQ(r.CloudShare, cloud ? mqcsUse : mqcsUnUse);
    EXPECT_EQ(r.ReadOnly, readOnly ? 1 : 0);
    TDataListRec child = r;
    child.RowNo = 1;
    child.GassanDataKbn = 10;
    child.DataPath = "S:/share/sv0001/001";
    EXPECT_TRUE(ctl->UpdateDataListChildRecord(child, 1, true));
    // Called twice on purpose: the first call inserts the child row, the second updates it, so
    // both statements run on each version.
    EXPECT_TRUE(ctl->UpdateDataListChildRecord(child, 1, true));
    TDataSentakuRec set;
    set.Data = r;
    set.Data.GassanDataKbn = 1;
    ctl->GetDataListChildRecord(set, true);
    EXPECT_EQ(set.ChildDataCnt, 1);

    auto server = controller();
    server->SetDataListMode(mqdlKyoyuList);
    server->ServerExecute(mqrmDataBase, "S:/share", mqsfName, mqstAsc, QString());
    // Nothing was put into the server tables directly. The area and its child are there because
    // the updates above wrote them.
    EXPECT_EQ(server->ItemCount(), 1);
    EXPECT_EQ(server->ItemChildList().size(), 1);

    auto cs = controller(mqatCS);
    TDataListRec extra;
    cs->InitDataListRecord(extra, SysDef.IBPATHDEF + "/0121");
    EXPECT_TRUE(cs->InsertDataListRecord(extra, true));
    // The number follows the highest one in the table, 5 + 1, and not the "0121" in the folder
    // name.
    EXPECT_EQ(extra.Rec, 6);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(DataListStore, DataListStoreVersionTest,
                         ::testing::Values(std::tuple{"", true, true}, std::tuple{"DEF_V11_0_1", true, false},
                                           std::tuple{"DEF_V11_0_0", false, false}));

} // namespace
