// The master-data lists of the company database: the branch list with and without the operator's
// licences (basic and medical data), the account list's filters, the sub-account and department
// lists, and their small writes.
#include "DataModule_company_fixture.h"

#include "core/uAccClasses.h"

using namespace dmtest;

namespace {

// SetReadType takes a set of row kinds with one bit per mqsl value, so kinds are combined by
// OR-ing shifted bits; passing the bare enum value would select the wrong kinds.
constexpr TMqSitenListSet kSiten = 1u << mqslSiten;
constexpr TMqSitenListSet kAll = (1u << mqslHoujin) | (1u << mqslGroup) | (1u << mqslSiten) | (1u << mqslBumon);

// ItemStrings ends its rows with CRLF, so splitting leaves one empty piece at the end. Only that
// single piece is dropped: an empty row in the middle still shows up and fails the comparison, and
// an empty text gives an empty list.
QStringList lines(const QString& itemStrings) {
    QStringList l = itemStrings.split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}

// Four branches (01 and 03 keep departments) in two groups; operator 10010 is licensed for three
// of them, operator 10020 for all four.
class BranchListTest : public CompanyFixture {
protected:
    void SetUp() override {
        // The base set-up runs first because the rows and the AccInf and SysDef values below are
        // laid over the state it prepares.
        CompanyFixture::SetUp();
        // XSTR packs KEY=value entries separated by CRLF. Branch 01 has COLOR before RENDOCODE, so
        // reading R1 shows that the second entry is found too, while branches 02 to 04 have no
        // entries and exercise the defaults.
        dat({"INSERT INTO SISETUMST(SCODE,SNAME,BUMEX,XSTR) VALUES('','本部',0,'RENDOCODE=R0')",
             "INSERT INTO SISETUMST(SCODE,SNAME,BUMEX,XSTR) VALUES('01','本店',1,'COLOR=255\r\nRENDOCODE=R1')",
             "INSERT INTO SISETUMST(SCODE,SNAME,BUMEX) VALUES('02','大阪\"支店\"',0)",
             "INSERT INTO SISETUMST(SCODE,SNAME,BUMEX) VALUES('03','名古屋支店',1)",
             "INSERT INTO SISETUMST(SCODE,SNAME,BUMEX) VALUES('04','福岡支店',0)",
             "INSERT INTO SISETUGROUP(GCODE,GNAME) VALUES('A','東日本')",
             "INSERT INTO SISETUGROUP(GCODE,GNAME) VALUES('B','西日本')",
             "INSERT INTO SISETUGROUPLIST(GCODE,SCODE) VALUES('A','01')",
             "INSERT INTO SISETUGROUPLIST(GCODE,SCODE) VALUES('A','03')",
             "INSERT INTO SISETUGROUPLIST(GCODE,SCODE) VALUES('B','02')",
             "INSERT INTO SISETUGROUPLIST(GCODE,SCODE) VALUES('B','04')",
             "INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10010,'01')",
             "INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10010,'02')",
             "INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10010,'03')"});
        // Operator 10020 gets every branch, which makes the pair useful: the same load gives a
        // partial result for 10010 and a full one for 10020.
        for (const char* s : {"01", "02", "03", "04"})
            execDat(QStringLiteral("INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10020,'%1')").arg(QLatin1String(s)));
        // DATATYPE 1 is the basic data case; the medical test below switches it to 3 after this
        // set-up.
        AccInf.DATATYPE = 1;
        AccInf.SITEN_KANRI = 1;
        AccInf.BUMON_KANRI = 1;
        AccInf.SHOUGOU = QStringLiteral("株式会社テスト");
        // At level 3 the operator's licences limit the list. Level 9, set later in the first test,
        // lifts that limit.
        SysDef.OPLevel = 3;
    }
};

TEST_F(BranchListTest, OperatorLicensedForThreeOfFourBranches) {
    TSitenList list;
    list.SetReadType(kSiten);
    // Operator -1 means no licence filter, so all four branches load even though 10010 is licensed
    // for three.
    list.Execute(-1);
    EXPECT_EQ(list.ItemCount(), 4);
    // A second Execute on the same object replaces the earlier rows; the four from the load before
    // do not remain.
    list.Execute(10010);
    EXPECT_EQ(list.OPCODE(), 10010);
    EXPECT_EQ(lines(list.ItemStrings()),
              (QStringList{QStringLiteral("01:本店"), QStringLiteral("02:大阪\"支店\""), QStringLiteral("03:名古屋支店")}));
    // Branch rows have kind 2. The lookups below take the same number as their second argument.
    EXPECT_EQ(list.ItemBLType(0), 2);
    EXPECT_EQ(list.ItemBumonKanri(0), 1);
    EXPECT_EQ(list.ItemColor(0), 255);
    EXPECT_EQ(list.ItemColor(1), 0xFFAF80); // no COLOR entry
    EXPECT_EQ(list.ItemRendoCode(0), QStringLiteral("R1"));
    // The result is a row position, not a code: 01, 02, 03 stand at 0, 1, 2. Branch 04 exists in
    // the master but is not licensed, so it is missing from the loaded rows and gives -1.
    EXPECT_EQ(list.GetListIndex(QStringLiteral("03"), 2), 2);
    EXPECT_EQ(list.GetListIndex(QStringLiteral("04"), 2), -1);
    EXPECT_EQ(list.GetSitenName(QStringLiteral("02"), 2), QStringLiteral("大阪\"支店\""));
    EXPECT_EQ(list.GetRendoCode(QStringLiteral("01")), QStringLiteral("R1"));
    // A load must not leave the shared DAT transaction open, since later work uses the same one.
    EXPECT_FALSE(dm->IBTransactionDAT.Active());

    // The rights check compares the two loads.
    EXPECT_FALSE(dm->IsAuthSitenZentai(10010));
    // 10010 sees three of four branches and fails the check; 10020 sees four of four and passes.
    EXPECT_TRUE(dm->IsAuthSitenZentai(10020));

    // Without limits the operator's licences play no part.
    SysDef.OPLevel = 9;
    list.Execute(10010);
    // The list stores the operator it really filtered by, so a caller reading OPCODE after an
    // unlimited load gets -1 and not the 10010 it passed.
    EXPECT_EQ(list.OPCODE(), -1);
    EXPECT_EQ(list.ItemCount(), 4);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

// Rows come in a fixed order: corporation, groups, branches, then the branches that keep
// departments. Without a licence filter they take positions 0, 1 to 2, 3 to 6 and 7 to 8.
TEST_F(BranchListTest, EveryReadTypeWithAndWithoutLicences) {
    TSitenList list;
    list.SetReadType(kAll);
    list.Execute(-1);
    // Branches 01 and 03 appear twice on purpose: once as plain branch rows and once as department
    // rows, because their BUMEX is 1.
    EXPECT_EQ(lines(list.ItemStrings()),
              (QStringList{QStringLiteral("法人全体"), QStringLiteral("(A):東日本"), QStringLiteral("(B):西日本"),
                           QStringLiteral("01:本店"), QStringLiteral("02:大阪\"支店\""), QStringLiteral("03:名古屋支店"),
                           QStringLiteral("04:福岡支店"), QStringLiteral("01:本店"), QStringLiteral("03:名古屋支店")}));
    // The corporation row's code is a single blank, which is also what callers pass to look it up.
    EXPECT_EQ(list.ItemCode(0), QStringLiteral(" "));
    EXPECT_EQ(list.ItemRendoCode(0), QStringLiteral("R0")); // from the corporation's own row
    EXPECT_EQ(list.ItemBLType(1), 1);
    EXPECT_EQ(list.ItemBLType(7), 3);
    // Branch 03 stands at position 5 as a branch and at 8 as a department row; a lookup without a
    // kind gives the first one.
    EXPECT_EQ(list.GetListIndex2(QStringLiteral("03")), 5);

    // Three of four branches: no corporation row, no group holding branch 04.
    list.Execute(10010);
    // Group A holds 01 and 03, both licensed, and stays. Group B holds 02 and 04, and the one
    // unlicensed member is enough to drop the whole group.
    EXPECT_EQ(lines(list.ItemStrings()),
              (QStringList{QStringLiteral("(A):東日本"), QStringLiteral("01:本店"), QStringLiteral("02:大阪\"支店\""),
                           QStringLiteral("03:名古屋支店"), QStringLiteral("01:本店"), QStringLiteral("03:名古屋支店")}));

    // The filter form: quoted columns, double quotes of names turned into single ones.
    list.SetUseFilterCombo(true);
    // The new form shows in the rows built by this load. Operator 10020 has every branch, so the
    // corporation row is back at position 0.
    list.Execute(10020);
    // Each row has three quoted columns separated by tabs. The corporation has its name in the
    // first column and leaves the other two empty.
    EXPECT_EQ(list.Item(0), QStringLiteral("\"法人全体\"\t\"\"\t\"\""));
    EXPECT_EQ(list.Item(1), QStringLiteral("\"(A)\"\t\"A\"\t\"東日本\""));
    // Position 4 is branch 02, after the corporation, two groups and branch 01. Its name contains
    // double quotes, which would end the quoted column early if they were kept.
    EXPECT_EQ(list.Item(4), QStringLiteral("\"02\"\t\"\"\t\"大阪'支店'\""));

    // Only departments kept: lookups expect branch rows with departments whatever kind is asked.
    list.SetReadType(1u << mqslBumon);
    list.Execute(-1);
    // Only the rows for 01 and 03 are loaded, with kind 3. Asking for kind 2 still finds 03 at
    // position 1, and the next line does the same with kind 0.
    EXPECT_EQ(list.GetListIndex(QStringLiteral("03"), 2), 1);
    EXPECT_EQ(list.GetBumonKanri(QStringLiteral("03"), 0), 1);

    // Defaults outside the rows.
    for (Integer i : {-1, list.ItemCount()}) {
        // The two positions tried are the ones just outside the valid range, -1 and ItemCount.
        // Accessors answer with defaults there, so callers may pass a failed lookup's -1 straight
        // on.
        EXPECT_TRUE(list.Item(i).isEmpty());
        EXPECT_EQ(list.ItemBLType(i), -1);
        EXPECT_EQ(list.ItemJigyoType(i), -1);
        EXPECT_EQ(list.ItemBumonKanri(i), -1);
        // The same colour is given for a row without a COLOR entry, so it cannot be used to tell a
        // missing row from a plain one.
        EXPECT_EQ(list.ItemColor(i), 0xFFAF80);
    }
    // An empty set of kinds is valid and loads nothing.
    list.SetReadType(0);
    list.Execute(-1);
    EXPECT_EQ(list.ItemCount(), 0);
}

// With SITEN_KANRI 0 each requested kind yields one row for the whole company, named after SHOUGOU
// and of kind 0, although branch rows and licences exist in the database.
TEST_F(BranchListTest, WithoutBranchManagementTheCorporationStandsForAll) {
    AccInf.SITEN_KANRI = 0;
    AccInf.BUMON_KANRI = 2;
    TSitenList list;
    list.SetReadType((1u << mqslSiten) | (1u << mqslBumon));
    list.Execute(10010);
    // The count is asserted, not merely expected, because the checks below read rows 0 and 1.
    ASSERT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.Item(0), QStringLiteral("株式会社テスト"));
    EXPECT_EQ(list.ItemBLType(0), 0);
    EXPECT_EQ(list.ItemBLType(1), 0);
    EXPECT_EQ(list.ItemBumonKanri(1), 1); // departments of the whole company
    // Both rows stand for the corporation, yet the lookup gives 2 while row 1 itself holds 1: the
    // first match decides.
    EXPECT_EQ(list.GetBumonKanri(QStringLiteral(" "), 2), 2); // the first row, kind 0
    // A code that no row has falls back to the corporation's link code R0 instead of an empty
    // text.
    EXPECT_EQ(list.GetRendoCode(QStringLiteral("99")), QStringLiteral("R0"));

    // No branch rows at all: the licence test finds no branch and offers no corporation row.
    AccInf.SITEN_KANRI = 1;
    // Only the corporation's own row survives this delete.
    execDat(QStringLiteral("DELETE FROM SISETUMST WHERE SCODE<>''"));
    list.SetReadType(1u << mqslHoujin);
    list.Execute(10020);
    // Holding all of zero branches does not count as full rights, so even the operator who had
    // every branch gets no row.
    EXPECT_EQ(list.ItemCount(), 0);
}

TEST_F(BranchListTest, MedicalDataOffersBusinessKindsThenFacilityGroups) {
    // Medical data is chosen by both fields together: ZaimuDataType and DATATYPE.
    AccInf.ZaimuDataType = mqztTessivo;
    AccInf.DATATYPE = 3;
    // QM_JIGYOU decides which business kind rows are offered: 01 and 02 share kind 8, 03 has 4, 04
    // has 1 and the head office 00 has 16.
    dat({"UPDATE SISETUMST SET QM_JIGYOU=8 WHERE SCODE IN ('01','02')",
         "UPDATE SISETUMST SET QM_JIGYOU=4 WHERE SCODE='03'",
         "UPDATE SISETUMST SET QM_JIGYOU=1 WHERE SCODE='04'",
         "INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,XSTR) VALUES('00','法人本部',16,'KIKANCODE=K00')"});
    TSitenList list;
    list.SetReadType((1u << mqslGroup) | (1u << mqslSiten));
    list.Execute(-1);
    // Kinds come first, each once: 8 appears a single time for its two facilities, then 4 and 1.
    // The head office's 16 yields no kind row, though the facility itself is listed at position 5.
    EXPECT_EQ(lines(list.ItemStrings()),
              (QStringList{QStringLiteral("病院・診療所"), QStringLiteral("老人保健施設"), QStringLiteral("その他の事業"),
                           QStringLiteral("(A):東日本"), QStringLiteral("(B):西日本"), QStringLiteral("00:法人本部"),
                           QStringLiteral("01:本店"), QStringLiteral("02:大阪\"支店\""), QStringLiteral("03:名古屋支店"),
                           QStringLiteral("04:福岡支店")}));
    EXPECT_EQ(list.ItemJigyoType(0), 8);
    // A group row has kind 5 in medical data but kind 1 in basic data, so code testing for groups
    // must look at the data type as well.
    EXPECT_EQ(list.ItemBLType(3), 5);
    EXPECT_EQ(list.ItemKikanCode(5), QStringLiteral("K00"));
    EXPECT_EQ(list.GetListIndex_Jigyokbn(4, 1), 1);

    // The facility of kind 1 is not licensed: its kind is not offered; without groups and the
    // head office the facilities alone remain.
    list.SetUseHonbu(false);
    // The false leaves out the groups although the read type still asks for them; the business
    // kinds stay.
    list.Execute(10010, false);
    EXPECT_EQ(lines(list.ItemStrings()),
              (QStringList{QStringLiteral("病院・診療所"), QStringLiteral("老人保健施設"), QStringLiteral("01:本店"),
                           QStringLiteral("02:大阪\"支店\""), QStringLiteral("03:名古屋支店")}));
    list.SetSelectJigyoKbn(8);
    list.Execute(10010, false);
    // Three rows fit the kind row for 8 plus facilities 01 and 02; 03 has kind 4 and drops out.
    EXPECT_EQ(list.ItemCount(), 3);
}

// Accounts 100 (cash, group 01, B), 500 (sales, group 05, P, with sub-accounts and departments),
// 999 (sundry, group 09, P) at branch 01; account 600 (group 06, P) at branch 02 only.
class AccountListTest : public CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        // Each account has an internal KCODE (K500) and a USERCODE (500) that differ, so a method
        // that mixes up the two fails here.
        dat({"INSERT INTO KAMOKUMST(KCODE,USERCODE,KNAME,KKANA,BPFLG,GROUPM0,TAX_LCODE,TAX_RCODE,ZEIRITUKBN,XSTR) "
             "VALUES('K100','100','現金','ｹﾞﾝｷﾝ','B','01',0,0,0,'X100')",
             "INSERT INTO KAMOKUMST(KCODE,USERCODE,KNAME,KKANA,BPFLG,GROUPM0,TAX_LCODE,TAX_RCODE,ZEIRITUKBN,XSTR) "
             "VALUES('K500','500','売上\"高\"','ｳﾘｱｹﾞ','P','05',0,101,3,'X500')",
             "INSERT INTO KAMOKUMST(KCODE,USERCODE,KNAME,BPFLG,GROUPM0) VALUES('K600','600','仕入','P','06')",
             "INSERT INTO KAMOKUMST(KCODE,USERCODE,KNAME,BPFLG,GROUPM0) VALUES('K999','999','諸口','P','09')",
             "INSERT INTO HOJOMST(KCODE,HCODE,HNAME) VALUES('K500',' ','')",
             "INSERT INTO HOJOMST(KCODE,HCODE,HNAME,HKANA,TAX_LCODE,XSTR) VALUES('K500','H1','商品','ｼｮｳﾋﾝ',5,'XH1')",
             "INSERT INTO HOJOMST(KCODE,HCODE,HNAME,HKANA,TAX_LCODE,XSTR) VALUES('K500','H2','製品','ｾｲﾋﾝ',5,'XH2')",
             "INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('01','K100',' ','')",
             "INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('01','K500',' ','')",
             "INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('01','K500','H1','001')",
             "INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('01','K500','H2','001')",
             "INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('02','K500','H1','')",
             "INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('01','K999',' ','')",
             "INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE) VALUES('02','K600',' ','')"});
        // The sundry account is named by its internal code, not by the user code 999.
        AccInf.SHOKUTI = QStringLiteral("K999");
    }
};

TEST_F(AccountListTest, GroupsSidesAndExclusionsFilterTheAccounts) {
    TKamokuList list;
    list.SetSelectGroups({QStringLiteral("01"), QStringLiteral("06")});
    // No branch is given, so accounts used at either branch count: 100 from branch 01 and 600 from
    // branch 02.
    list.Execute(QString());
    EXPECT_EQ(lines(list.ItemStrings()), (QStringList{QStringLiteral("100:現金"), QStringLiteral("600:仕入")}));
    // The group selection stays set between loads; the branch is now added to it, and 600 falls
    // out because only branch 02 uses it.
    list.Execute(QStringLiteral("01"));
    EXPECT_EQ(lines(list.ItemStrings()), (QStringList{QStringLiteral("100:現金")}));
    EXPECT_EQ(list.SCODE(), QStringLiteral("01"));

    // A group text is a value, never part of the statement (pasted, this one would select all).
    list.SetSelectGroups({QStringLiteral("')OR(''='")});
    list.Execute(QString());
    EXPECT_EQ(list.ItemCount(), 0);

    // The income statement side leaves out the sundry account, and keeps doing so.
    list.SetSelectGroups({});
    list.SetSelectBP(QStringLiteral("P"));
    list.Execute(QStringLiteral("01"));
    // Branch 01 has two P accounts, 500 and 999, and the sundry one is left out. Account 500 has
    // three usage rows there but is listed once.
    EXPECT_EQ(lines(list.ItemStrings()), (QStringList{QStringLiteral("500:売上\"高\"")}));
    list.SetSelectBP(QStringLiteral("b")); // not "B": both sides
    list.Execute(QStringLiteral("01"));
    EXPECT_EQ(lines(list.ItemStrings()), (QStringList{QStringLiteral("100:現金"), QStringLiteral("500:売上\"高\"")}));
    list.SetKinsiKamoku({QStringLiteral("K100"), QStringLiteral("K500")});
    list.Execute(QStringLiteral("01"));
    // Exclusions are given as internal codes. The new set replaces the old one, including the
    // sundry account that side P had put there, so 999 comes back.
    EXPECT_EQ(lines(list.ItemStrings()), (QStringList{QStringLiteral("999:諸口")}));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
}

TEST_F(AccountListTest, TopItemExtraFieldsAndLookups) {
    TKamokuList list;
    list.SetTopItem(QStringLiteral("選択なし"));
    list.SetExFieldSansyoFlg(true);
    list.SetUseFilterCombo(true);
    list.Execute(QStringLiteral("01"));
    // The top item takes position 0 and moves the accounts 100, 500 and 999 to 1, 2 and 3.
    ASSERT_EQ(list.ItemCount(), 4);
    EXPECT_EQ(list.Item(0), QStringLiteral("\"選択なし\"\t\"\"\t\"\""));
    // The top item has no tax codes of its own and reports 910, the same default as a position
    // outside the rows.
    EXPECT_EQ(list.ItemLTCODE(0), 910);
    EXPECT_EQ(list.Item(2), QStringLiteral("\"500\"\t\"ｳﾘｱｹﾞ\"\t\"売上'高'\""));
    EXPECT_EQ(list.ItemRTCODE(2), 101);
    EXPECT_EQ(list.ItemZeirituKbn(2), 3);
    // Extra fields must follow the shift made by the top item: X100 belongs to row 1, not row 0.
    EXPECT_EQ(list.ItemExField(1), QStringLiteral("X100"));
    EXPECT_EQ(list.ItemExField(2), QStringLiteral("X500"));
    EXPECT_EQ(list.GetListIndex2(QString()), 0);
    EXPECT_EQ(list.UC_KCODEtoKCODE(QStringLiteral("500")), QStringLiteral("K500"));
    EXPECT_EQ(list.KCODEtoUC_KCODE(QStringLiteral("K999")), QStringLiteral("999"));
    // K600 exists in the master but not in the rows loaded for branch 01, and the conversion
    // answers from those rows.
    EXPECT_TRUE(list.KCODEtoUC_KCODE(QStringLiteral("K600")).isEmpty());
    EXPECT_EQ(list.ItemLTCODE(99), 910);

    // The value 3 stands for an account with both sub-accounts and departments. An account with
    // neither gives 0, and so does an unknown code, so 0 does not prove that the account exists.
    EXPECT_EQ(list.IsHojoBumon(QStringLiteral("500")), 3);
    EXPECT_EQ(list.IsHojoBumon(QStringLiteral("100")), 0);
    EXPECT_EQ(list.IsHojoBumon(QStringLiteral("777")), 0);

    // The account is named by its user code here, yet the row written is K100; the update also
    // closes its own transaction.
    list.UpdateExField(QStringLiteral("100"), QStringLiteral("新しい値"));
    EXPECT_EQ(datValue(QStringLiteral("SELECT XSTR FROM KAMOKUMST WHERE KCODE='K100'")).toString(), QStringLiteral("新しい値"));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
}

TEST_F(AccountListTest, SubAccountsOfOneAccount) {
    THojoList list;
    // The first argument is the branch and the second the account's user code.
    list.Execute(QString(), QStringLiteral("500"));
    // H1 is used at two branches with the same figures: listed once; the blank code never.
    EXPECT_EQ(lines(list.ItemStrings()), (QStringList{QStringLiteral("H1:商品"), QStringLiteral("H2:製品")}));
    // Branch 02 uses only H1 of account 500, so H2 disappears.
    list.Execute(QStringLiteral("02"), QStringLiteral("500"));
    EXPECT_EQ(lines(list.ItemStrings()), (QStringList{QStringLiteral("H1:商品")}));
    EXPECT_EQ(list.USERCODE(), QStringLiteral("500"));

    list.SetTopItem(QStringLiteral("選択なし"));
    list.SetExFieldSansyoFlg(true);
    list.Execute(QString(), QStringLiteral("500"));
    ASSERT_EQ(list.ItemCount(), 3);
    EXPECT_EQ(list.GetListIndex(QString()), 0);
    EXPECT_EQ(list.ItemExField(1), QStringLiteral("XH1"));
    EXPECT_EQ(list.ItemExField(2), QStringLiteral("XH2"));
    EXPECT_EQ(list.ItemLTCODE(1), 5);
    EXPECT_EQ(list.ItemRTCODE(0), 910);

    list.Execute(QString(), QStringLiteral("100"));
    // Account 100 has no sub-accounts; the top item is added all the same.
    EXPECT_EQ(list.ItemCount(), 1); // only the top record

    // Unlike Execute, the update takes the internal code K500. It does not depend on the loaded
    // rows either: the last load was for account 100.
    list.UpdateExField(QStringLiteral("K500"), QStringLiteral("H2"), QStringLiteral("変更"));
    EXPECT_EQ(datValue(QStringLiteral("SELECT XSTR FROM HOJOMST WHERE KCODE='K500' AND HCODE='H2'")).toString(),
              QStringLiteral("変更"));
}

// Departments 00 (common), 001, 002, 085 (cost) with groups G1 (001, 002) and ^W (work group);
// branch 01 keeps departments 001 and 085, branch 02 keeps none.
class DepartmentListTest : public CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        // The department with the blank code must never show up in a list. SISETUBUM ties
        // departments to branches, and BUMEX says whether a branch keeps departments at all.
        dat({"INSERT INTO SISETUMST(SCODE,SNAME,BUMEX) VALUES('01','本店',1)",
             "INSERT INTO SISETUMST(SCODE,SNAME,BUMEX) VALUES('02','支店',0)",
             "INSERT INTO BUMONMST(BCODE,BNAME,XSTR) VALUES(' ','',NULL)",
             "INSERT INTO BUMONMST(BCODE,BNAME,XSTR) VALUES('00','共通','X00')",
             "INSERT INTO BUMONMST(BCODE,BNAME,XSTR) VALUES('001','営業部','X001')",
             "INSERT INTO BUMONMST(BCODE,BNAME,XSTR) VALUES('002','総務\"部\"','X002')",
             "INSERT INTO BUMONMST(BCODE,BNAME,XSTR) VALUES('85','製造部','X85')",
             "INSERT INTO GROUPMST(GCODE,GNAME) VALUES('G1','本社部門')",
             "INSERT INTO GROUPMST(GCODE,GNAME) VALUES('^W','作業')",
             "INSERT INTO GROUPLIST(GCODE,BCODE) VALUES('G1','001')",
             "INSERT INTO GROUPLIST(GCODE,BCODE) VALUES('G1','002')",
             "INSERT INTO SISETUBUM(SCODE,BCODE) VALUES('01','001')",
             "INSERT INTO SISETUBUM(SCODE,BCODE) VALUES('01','85')"});
    }
};

TEST_F(DepartmentListTest, LoadsFilterByBranchAndExcludedCodes) {
    TBumonList list;
    list.Execute(QStringLiteral("02")); // the branch keeps no departments
    EXPECT_EQ(list.ItemCount(), 0);
    list.SetTopItem(QStringLiteral("全部門"));
    list.Execute(QStringLiteral("99")); // nor does a branch the master lacks
    // The top item is not added either: a branch without departments gives a truly empty list.
    EXPECT_EQ(list.ItemCount(), 0);

    list.Execute(QStringLiteral("01"));
    // Execute uses the branch only to decide whether departments are listed at all. Branch 01 is
    // tied to 001 and 85, but 00 and 002 are listed as well.
    EXPECT_EQ(lines(list.ItemStrings()),
              (QStringList{QStringLiteral("全部門"), QStringLiteral("00:共通"), QStringLiteral("001:営業部"),
                           QStringLiteral("002:総務\"部\""), QStringLiteral("85:製造部")}));
    // The code is trimmed before it is compared, so the padded text still finds position 2. An
    // empty code finds the top item.
    EXPECT_EQ(list.GetListIndex(QStringLiteral(" 001 "), 1), 2);
    EXPECT_EQ(list.GetListIndex(QString(), 1), 0);

    list.SetGroupAdd(true);
    list.SetRemoveCommon(true);
    list.SetRemoveGenka(true); // basic data: has no effect
    // The setter checks the data type when it is called, so the flag has to be set again after
    // switching to medical data.
    EXPECT_FALSE(list.RemoveGenka());
    // This lifts the branch test: branch 02 keeps no departments and gave nothing above, but now
    // the departments are listed.
    list.SetZentai(true);
    list.SetExFieldSansyoFlg(true);
    list.Execute(QStringLiteral("02"));
    // Groups stand between the top item and the departments. Work group ^W is left out, 00 goes as
    // the common department, and 85 stays because the cost exclusion did not take effect.
    EXPECT_EQ(lines(list.ItemStrings()),
              (QStringList{QStringLiteral("全部門"), QStringLiteral("(G1):本社部門"), QStringLiteral("001:営業部"),
                           QStringLiteral("002:総務\"部\""), QStringLiteral("85:製造部")}));
    EXPECT_EQ(list.ItemType(1), 0);
    // The group code is no department code: the walk runs to the end, no department gets its text.
    EXPECT_TRUE(list.ItemExField(2).isEmpty());

    AccInf.ZaimuDataType = mqztTessivo;
    list.SetRemoveGenka(true);
    list.SetGroupAdd(false);
    list.SetUseFilterCombo(true);
    // Execute2 narrows the list to the branch's own departments, 001 and 85. The cost exclusion,
    // now in force, removes 85 and leaves 001 alone.
    list.Execute2(QStringLiteral("01"));
    EXPECT_EQ(lines(list.ItemStrings()),
              (QStringList{QStringLiteral("\"全部門\"\t\"\"\t\"\""), QStringLiteral("\"001\"\t\"\"\t\"営業部\"")}));
    // With the groups off the extra fields line up again, even though 00 and its X00 are skipped
    // before 001.
    EXPECT_EQ(list.ItemExField(1), QStringLiteral("X001"));
    EXPECT_EQ(list.ItemType(5), -1);
}

TEST_F(DepartmentListTest, WorkGroupsAndExtraFieldUpdates) {
    TBumonList list;
    // G1 already exists with members 001 and 002. The call replaces it: 002 goes, 85 comes in, and
    // the blank line in the member text is skipped.
    EXPECT_TRUE(list.InsertTempBumonGroup(QStringLiteral("G1"), QStringLiteral("001\r\n \r\n85\r\n")));
    EXPECT_EQ(list.GetBumonKosei(QStringLiteral("G1")).split(QLatin1Char('\r'), Qt::SkipEmptyParts).size(), 2);
    // The group's former name is overwritten with the fixed name for work groups.
    EXPECT_EQ(datValue(QStringLiteral("SELECT GNAME FROM GROUPMST WHERE GCODE='G1'")).toString(), QStringLiteral("部門比較ワーク"));
    EXPECT_TRUE(list.DeleteTempBumonGroup(QStringLiteral("G1")));
    // The members go with the group.
    EXPECT_EQ(datValue(QStringLiteral("SELECT COUNT(*) FROM GROUPLIST WHERE GCODE='G1'")).toInt(), 0);
    EXPECT_TRUE(list.GetBumonKosei(QStringLiteral("G1")).isEmpty());
    // A member text of blanks alone is no failure: the group row is written without members.
    EXPECT_TRUE(list.InsertTempBumonGroup(QStringLiteral("G2"), QStringLiteral(" \n")));
    EXPECT_EQ(datValue(QStringLiteral("SELECT COUNT(*) FROM GROUPMST WHERE GCODE='G2'")).toInt(), 1);
    EXPECT_FALSE(dm->IBTransactionDAT.Active());

    // A failing update ends the transaction it started and passes the failure on.
    execAlone(dm->IBDatabaseDAT, QStringLiteral("CREATE EXCEPTION TEST_REFUSED 'refused'"));
    // The trigger names the exception, so the exception has to be created first. It refuses one
    // value only, which lets the same method fail and then succeed.
    execAlone(dm->IBDatabaseDAT, QStringLiteral(
        "CREATE TRIGGER BUMONMST_NOXSTR FOR BUMONMST BEFORE UPDATE AS BEGIN "
        "IF (NEW.XSTR = 'bad') THEN EXCEPTION TEST_REFUSED; END"));
    EXPECT_ANY_THROW(list.UpdateExField(QStringLiteral("001"), QStringLiteral("bad")));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    // A good update straight after the failed one shows that the list and the transaction are
    // still usable.
    list.UpdateExField(QStringLiteral("001"), QStringLiteral("good"));
    EXPECT_EQ(datValue(QStringLiteral("SELECT XSTR FROM BUMONMST WHERE BCODE='001'")).toString(), QStringLiteral("good"));
}

// A work group whose member cannot be written is not kept half-made: in a transaction of its own
// nothing of it stays; in the caller's transaction the caller keeps the transaction and decides.
TEST_F(DepartmentListTest, AFailedWorkGroupKeepsNothing) {
    execAlone(dm->IBDatabaseDAT, QStringLiteral("CREATE EXCEPTION TEST_REFUSED 'refused'"));
    execAlone(dm->IBDatabaseDAT, QStringLiteral(
        "CREATE TRIGGER GROUPLIST_NO85 FOR GROUPLIST BEFORE INSERT AS BEGIN "
        "IF (NEW.BCODE = '85') THEN EXCEPTION TEST_REFUSED; END"));
    // The order matters: 001 is written before 85 is refused, so there is something to undo when
    // the failure comes.
    const QString members = QStringLiteral("001\r\n85\r\n");
    // Counts group row and member rows together, so 0 means that neither part was left behind.
    auto kept = [&] {
        return datValue(QStringLiteral("SELECT COUNT(*) FROM GROUPMST WHERE GCODE='G3'")).toInt() +
               datValue(QStringLiteral("SELECT COUNT(*) FROM GROUPLIST WHERE GCODE='G3'")).toInt();
    };
    TBumonList list;
    // The failure is reported as false and not thrown, unlike in UpdateExField; callers have to
    // check the result.
    EXPECT_FALSE(list.InsertTempBumonGroup(QStringLiteral("G3"), members));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_EQ(kept(), 0);

    dm->IBTransactionDAT.StartTransaction();
    EXPECT_FALSE(list.InsertTempBumonGroup(QStringLiteral("G3"), members));
    // The call must not end a transaction it did not start. This is asserted because the rollback
    // below needs it to be active.
    ASSERT_TRUE(dm->IBTransactionDAT.Active());
    dm->IBTransactionDAT.Rollback();
    EXPECT_EQ(kept(), 0);
}

TEST_F(DepartmentListTest, RowKindOfABranchAndDepartmentChoice) {
    EXPECT_EQ(TBumonList::BumonTypeChosei(0), 0);
    // Any value other than 0 is meant to count as 1; 7 stands in for those here.
    EXPECT_EQ(TBumonList::BumonTypeChosei(7), 1);
    TBumonList list;
    // A single blank stands for no branch or no department chosen.
    const QString none = QStringLiteral(" ");
    const QString b = QStringLiteral("001");
    const QString s = QStringLiteral("01");
    struct Case {
        Integer dataType, sitenKanri;
        QString scode, bcode;
        Integer bumonType, expected;
    };
    // The list's own branch is blank (no load yet).
    for (const Case& c : {Case{3, 1, s, b, 0, 1}, Case{1, 0, none, b, 0, 4}, Case{1, 0, none, b, 1, 3},
                          Case{1, 0, none, none, 1, 2}, Case{1, 1, s, b, 5, 3}, Case{1, 1, none, b, 0, 6},
                          Case{1, 1, none, b, 1, 0}, Case{1, 1, none, none, 1, 2}}) {
        // In basic data without branch management, department 001 gives 4 for type 0 and 3 for
        // type 1, and no department gives 2. With branch management and no branch chosen, the same
        // department gives 6 and 0 instead.
        AccInf.DATATYPE = c.dataType;
        AccInf.SITEN_KANRI = c.sitenKanri;
        // The starting kind is 1 for medical data and 2 for basic data; in the medical case it
        // comes back unchanged.
        const Integer blType = c.dataType == 3 ? 1 : 2;
        EXPECT_EQ(list.BLTypeChosei(blType, c.scode, c.bcode, c.bumonType), c.expected)
            << c.dataType << "/" << c.sitenKanri << "/" << c.scode.toStdString() << "/" << c.bcode.toStdString();
    }
    // After a load for a branch the blank-branch rule no longer applies.
    AccInf.DATATYPE = 1;
    // This load gives the list its own branch 01. The same arguments that gave 6 before now leave
    // the starting kind 2.
    list.Execute(s);
    EXPECT_EQ(list.BLTypeChosei(2, none, b, 0), 2);

    AccInf.BUMON_KANRI = 1;
    EXPECT_TRUE(TBumonList::IsBumonListSakusei(2));
    // Argument 1 is refused in basic data but accepted in medical data, while 2 is accepted in
    // basic data.
    EXPECT_FALSE(TBumonList::IsBumonListSakusei(1));
    AccInf.ZaimuDataType = mqztTessivo;
    EXPECT_TRUE(TBumonList::IsBumonListSakusei(1));
    AccInf.BUMON_KANRI = 0;
    // Without department management the answer is no, even in medical data.
    EXPECT_FALSE(TBumonList::IsBumonListSakusei(0));
}

} // namespace
