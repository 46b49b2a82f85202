/*
 * Checks the data-list controller in client/server mode by the rows it leaves behind: how a new
 * area gets its number, when an update is skipped, which areas can be deleted or renumbered. Each
 * case starts on a fresh definition database, seeds rows directly with addArea and addRow, calls
 * the controller, and mostly reads the tables back with plain SQL, so a wrong write is not hidden
 * by the controller's own reading. SetDataPlaceRec decides which table is worked on: place 0 is
 * DATALIST, the other places used here are DATALIST_EX.
 */
#pragma once
// The client/server cases of the data-list store, built twice: against the embedded engine and
// (DataListStore_server_test.cpp) against the private server.
#include "DataListStoreFixture.h"

namespace dltest {

class DataListStoreClientServer : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        // controller() sets a type of its own and defaults to mqatSA, so the cases still pass
        // mqatCS themselves.
        AppType = mqatCS;
        openDefinition();
    }
};

TEST_F(DataListStoreClientServer, InsertTakesTheNextNumberOfTheGroupAndPlace) {
    addArea(7, "/srv/DATA/0007", "七");
    // Number 40 belongs to another group. If the group were not part of the search for the highest
    // number, the insert below would get 41 instead of 7 + 1 = 8.
    addRow("DATALIST", {{"REC", 40}, {"GROUPID", 20000}, {"PASNAME", "/srv/other"}});
    addRow("DATALIST_EX", {{"DATAPLACEREC", 3}, {"REC", 12}, {"GROUPID", kGroup}, {"PASNAME", "/srv/DATA03/0012"}});
    auto ctl = controller(mqatCS);
    TDataListRec r;
    ctl->InitDataListRecord(r, "/srv/DATA/0121");
    r.DataListName = "新規";
    ASSERT_TRUE(ctl->InsertDataListRecord(r, true));
    EXPECT_EQ(r.Rec, 8);
    ctl->SetDataPlaceRec(3);
    EXPECT_EQ(ctl->DataListTableName(), "DATALIST_EX");
    ctl->InitDataListRecord(r, "/srv/DATA03/0013");
    ASSERT_TRUE(ctl->InsertDataListRecord(r, true));
    EXPECT_EQ(r.Rec, 13);
    EXPECT_EQ(rows("SELECT DATAPLACEREC,REC FROM DATALIST_EX ORDER BY REC"), (QStringList{"3|12", "3|13"}));
    ctl->Execute(0, mqsfRec, mqstAsc, QString());
    EXPECT_EQ(recs(*ctl), (QList<Integer>{12, 13}));
    ctl->SetDataPlaceRec(0);
    ctl->Execute(0, mqsfRec, mqstAsc, QString());
    EXPECT_EQ(recs(*ctl), (QList<Integer>{7, 8}));
    TDataListRec blank;
    ctl->InitDataListRecord(blank, " ");
    EXPECT_FALSE(ctl->InsertDataListRecord(blank, true));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreClientServer, AnAreaThatMovedToAnotherFolderIsNotWritten) {
    addArea(130, "/srv/DATA/other", "他の領域");
    auto ctl = controller(mqatCS);
    TDataListRec r;
    ctl->InitDataListRecord(r, "/srv/DATA/mine");
    r.Rec = 130;
    r.DataListName = "上書き";
    // True means that no error occurred, not that a row was written. Number 130 exists, but its
    // folder is another one, so the old name must still be there.
    EXPECT_TRUE(ctl->UpdateDataListRecord(r, 0, true));
    EXPECT_EQ(one("SELECT ENTTEXT FROM DATALIST WHERE REC=130"), "他の領域");
    r.DataPath = "/SRV/DATA/OTHER"; // the folder is compared ignoring case
    EXPECT_TRUE(ctl->UpdateDataListRecord(r, 0, true));
    EXPECT_EQ(one("SELECT ENTTEXT FROM DATALIST WHERE REC=130"), "上書き");
    r.Rec = 131; // no row at all
    EXPECT_TRUE(ctl->UpdateDataListRecord(r, 0, true));
    EXPECT_EQ(one("SELECT COUNT(*) FROM DATALIST"), "1");
}

TEST_F(DataListStoreClientServer, OnlyExtraAreasAreDeletedAndRenumbered) {
    const QString folder = "/srv/DATA/shared";
    addArea(5, folder, "固定");
    addArea(121, folder, "追加");
    EXPECT_EQ(one("SELECT COUNT(*) FROM DATALIST"), "2");
    auto ctl = controller(mqatCS);
    TDataListRec r;
    ctl->InitDataListRecord(r, folder);
    // The record carries number 5, yet the row that goes is 121, which shares the folder. Numbers
    // up to DataListMax (120) are fixed areas and stay.
    r.Rec = 5;
    ASSERT_TRUE(ctl->DeleteDataListRecord(r, true));
    EXPECT_EQ(rows("SELECT REC FROM DATALIST"), QStringList{"5"});

    // The gaps are closed in number order from 121 on: 121 stays, 123 becomes 122 and 126 becomes
    // 123.
    for (const Integer rec : {121, 123, 126}) addArea(rec, QString("/srv/DATA/%1").arg(rec), "追加");
    addRow("DATALIST", {{"REC", 125}, {"GROUPID", 20000}, {"PASNAME", "/srv/other/125"}});
    addRow("DATALIST_EX", {{"DATAPLACEREC", 2}, {"REC", 124}, {"GROUPID", kGroup}, {"PASNAME", "/srv/x"}});
    ctl->RestoreDataRecNo();
    EXPECT_EQ(rows("SELECT REC || ':' || PASNAME FROM DATALIST WHERE GROUPID=10000 AND REC>120 ORDER BY REC"),
              (QStringList{"121:/srv/DATA/121", "122:/srv/DATA/123", "123:/srv/DATA/126"}));
    // Another group's extra area and another data place keep their numbers.
    EXPECT_EQ(one("SELECT REC FROM DATALIST WHERE GROUPID=20000"), "125");
    EXPECT_EQ(one("SELECT REC FROM DATALIST_EX"), "124");
    ctl->SetDataPlaceRec(2);
    ctl->RestoreDataRecNo();
    EXPECT_EQ(one("SELECT REC FROM DATALIST_EX"), "121");

    auto sa = controller(mqatSA);
    addArea(140, "/srv/DATA/140", "追加");
    // In client/server mode 140 would move down to 124, the next number after 123; stand-alone
    // leaves it.
    sa->RestoreDataRecNo();
    EXPECT_EQ(one("SELECT COUNT(*) FROM DATALIST WHERE REC=140"), "1");
}

TEST_F(DataListStoreClientServer, ANewDataPlaceListsItsAreas) {
    addRow("OPERATOR", {{"GROUPID", kGroup}, {"OPCODE", 10}, {"OPNAME", "担当"}});
    {
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL("SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT)");
        q.ParamByName("REC").setInteger(4);
        q.ParamByName("PATH").setString("/srv/DATA04");
        q.ParamByName("MAXCNT").setInteger(120);
        int n = 0;
        // A selectable procedure does its work while its rows are fetched, so the loop reads to
        // the end before the commit.
        for (q.ExecQuery(); !q.Eof(); q.Next()) ++n;
        q.Close();
        t.Commit();
        EXPECT_EQ(n, 120);
    }
    auto ctl = controller(mqatCS);
    ctl->SetDataPlaceRec(4);
    ctl->Execute(0, mqsfName, mqstAsc, QString());
    ASSERT_EQ(ctl->ItemCount(), 120);
    EXPECT_EQ(ctl->GetItem(0).Data.DataPath, "/srv/DATA04/0001");
    EXPECT_EQ(ctl->GetItem(119).Data.Rec, 120);
    EXPECT_EQ(ctl->GetRecMax(1), 121);
    EXPECT_TRUE(ctl->IsExistDataPath("/SRV/data04/0007"));
    EXPECT_TRUE(ctl->IsDataListNameMitouroku());
    EXPECT_EQ(ctl->GetRecNo("/srv/DATA04/0007"), 7);
}

} // namespace dltest
