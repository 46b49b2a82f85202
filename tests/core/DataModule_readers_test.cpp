// Journal and balance readers on a small company: journal counts (with the cash book's own
// count), entries and balances by code and business division, past balances by the data's
// first month, the master snapshot and the owner's capital.
#include "DataModule_company_fixture.h"

using namespace dmtest;

namespace {

// The rows are chosen so that each reader has a matching row and a near miss, such as another
// branch, period or account. Many expected numbers depend on several tables at once, so a changed
// row can affect several tests.
class ReadersTest : public CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        // SIWAKECOUNT is a stored counter and deliberately differs from the journal rows below:
        // branch 01 says 5 but has only three rows whose DELFLG is not 1. A count taken from the
        // wrong source therefore shows.
        dat({"INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,BUMEX,SIWAKECOUNT) VALUES('','会社',0,0,0)",
             "INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,BUMEX,SIWAKECOUNT) VALUES('01','病院',8,1,5)",
             "INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,BUMEX,SIWAKECOUNT) VALUES('02','老健',4,0,3)"});
        // REC, SWKREC, DELFLG, TAISHAKU, MNUM, SCODE, KCODE, HCODE, BCODE, R_KCODE
        const char* rows[] = {
            "1,1,0,1,1,'01','100',' ','01','400'",  "2,1,0,2,1,'01','400',' ','01','100'",
            "3,2,1,1,2,'01','100',' ','01','400'",  "4,2,1,2,2,'01','400',' ','01','100'",
            "5,3,2,1,5,'01','500','01','','100'",   "6,4,1,1,5,'02','100',' ','','400'",
            "7,5,0,1,20,'02','600',' ','',''",      "8,6,0,1,3,'02','100',' ','','100'",
            "9,6,0,2,3,'02','100',' ','','100'",    "10,7,0,1,3,'02','100',' ','','100'",
            "11,7,0,2,3,'02','100',' ','','100'"};
        // Each string is a complete value list in the column order given above, so it goes into
        // the statement as it stands.
        for (const char* r : rows)
            execDat(QStringLiteral("INSERT INTO SIWAKE(REC,SWKREC,DELFLG,TAISHAKU,MNUM,SCODE,KCODE,HCODE,BCODE,"
                                   "R_KCODE) VALUES(%1)").arg(QLatin1String(r)));
        dat({"INSERT INTO KAKOSIWAKE1(REC,SWKREC,MNUM,SCODE,KCODE) VALUES(1,1,1,'01','100')",
             "INSERT INTO KAKOSIWAKE1(REC,SWKREC,MNUM,SCODE,KCODE) VALUES(2,1,1,'02','100')",
             // Movements: debit and credit cancel in a sum, not in a sum of absolute amounts.
             "INSERT INTO KAMOKU_MS(SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAS_NUK) VALUES('01','100',' ','01',1,100,-100)",
             "INSERT INTO KAMOKU_MS(SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAS_NUK) VALUES('02','200',' ','',17,0,50)",
             "INSERT INTO KAMOKU_MS(SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAS_NUK) VALUES('02','300',' ','',21,70,0)",
             "INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE,KAKOZAN,KISHU_KOMI,KISHU_NUKI) VALUES('01','380',' ','',500,0,0)",
             "INSERT INTO KAMOKU_SZ(SCODE,KCODE,HCODE,BCODE,KAKOZAN,KISHU_KOMI,KISHU_NUKI) VALUES('02','100','01','',0,-30,20)",
             "INSERT INTO KS_SISAN(REC,SCODE,KCODE) VALUES(1,'0''1','700')",
             "INSERT INTO KS_SISAN(REC,SCODE,KCODE) VALUES(2,'01','710')"});
        // Tests that need data other than a corporation's set DATATYPE to 2 themselves. GENKIN
        // names the cash account the cash book counts, and ZENKIKURIKOSI the account the past
        // balances treat specially.
        AccInf.DATATYPE = 1;
        AccInf.GENKIN = QStringLiteral("100");
        AccInf.ZENKIKURIKOSI = QStringLiteral("380");
    }
};

TEST_F(ReadersTest, JournalCounts) {
    // The stored counters add up to 0 + 5 + 3 = 8.
    EXPECT_EQ(dm->GetYukouSiwakeCount(""), 8);
    EXPECT_EQ(dm->GetYukouSiwakeCount("  "), 8); // a blank branch means every branch
    EXPECT_EQ(dm->GetYukouSiwakeCount("01"), 5);
    // Deleted rows are counted in the journal itself: records 3, 4 and 6 have DELFLG 1, and the
    // first two belong to branch 01. Record 5 with DELFLG 2 is not among them.
    EXPECT_EQ(dm->GetUpDelSiwakeCount(""), 3);
    EXPECT_EQ(dm->GetUpDelSiwakeCount("01"), 2);
    // The start values of -9 show that both output arguments are really written.
    Integer valid = -9, other = -9;
    // The result is the sum of the two outputs, 5 from the counter and 2 deleted rows.
    EXPECT_EQ(dm->GetSiwakeCount("01", valid, other), 7);
    EXPECT_EQ(valid, 5);
    EXPECT_EQ(other, 2);
    EXPECT_EQ(dm->GetSiwakeCount(""), 11);
    // Year 0 is the current one: counter 3 plus one deleted row gives 4, although branch 02 has
    // six journal rows.
    EXPECT_EQ(dm->GetSiwakeCount(0, "02"), 4);
    EXPECT_EQ(dm->GetSiwakeCount(1, ""), 2);
    // The quote is part of the code searched for, so no branch matches and the statement stays
    // valid.
    EXPECT_EQ(dm->GetSiwakeCount(1, "0'2"), 0);
    EXPECT_EQ(dm->GetSiwakeCount(3, ""), 0);

    // The cash book counts journals of its cash account; one with cash on both sides, stored
    // as two rows, counts once.
    ProductKind = 3;
    // Five undeleted rows have account 100: records 1 and 8 to 11. Records 8 to 11 have cash on
    // both sides and form two journals, so 5 - 4 / 2 = 3.
    EXPECT_EQ(dm->GetYukouSiwakeCount(""), 5 - 4 / 2);
    EXPECT_EQ(dm->GetYukouSiwakeCount("02"), 4 - 4 / 2);
    EXPECT_EQ(dm->GetYukouSiwakeCount(" "), 0); // here a blank code is still a branch filter
    ProductKind = 4;
    // A product with no count of its own answers -1, which callers must tell apart from an empty
    // journal's 0.
    EXPECT_EQ(dm->GetYukouSiwakeCount(""), -1);
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(ReadersTest, EntriesAndBalancesByCode) {
    EXPECT_TRUE(dm->GetTounendoSiwakeEntry("01", "100", " ", "01"));
    // Account 100 has no journal row with sub-code 01; only account 500 has that sub-code. All the
    // given codes must match within one row.
    EXPECT_FALSE(dm->GetTounendoSiwakeEntry("01", "100", "01", ""));
    EXPECT_FALSE(dm->GetSiwakeEntry(0, "", "600", "", "")); // period 20 is no entry period
    EXPECT_TRUE(dm->GetSiwakeEntry(1, "02", "100", "", ""));
    EXPECT_FALSE(dm->GetSiwakeEntry(2, "", "", "", ""));
    // Year 2 is valid and merely empty, but a year beyond it throws instead of answering false.
    EXPECT_THROW(dm->GetSiwakeEntry(3, "", "", "", ""), std::out_of_range);
    EXPECT_FALSE(dm->GetSiwakeEntry(0, "' OR 1=1--", "", "", ""));

    EXPECT_TRUE(dm->GetTounendoZanEntry("01", "100", "", ""));
    // The movement in period 17 counts, while account 300 has only one in period 21, which lies
    // outside the range.
    EXPECT_TRUE(dm->GetTounendoZanEntry("", "200", "", ""));
    EXPECT_FALSE(dm->GetTounendoZanEntry("", "300", "", ""));

    // Corporation data leaves the brought-forward profit account out unless it is asked for.
    EXPECT_FALSE(dm->GetKanendoZanEntry("", "", "", ""));
    // Account 380 holds the only past balance, so the unfiltered question above is false and
    // naming the account makes it true.
    EXPECT_TRUE(dm->GetKanendoZanEntry("", "380", "", ""));
    AccInf.DATATYPE = 2;
    EXPECT_TRUE(dm->GetKanendoZanEntry("", "", "", ""));
    // This row opens with -30 and 20. Branch 01 has a row too, but its opening amounts are both
    // zero, so it does not count as an entry.
    EXPECT_TRUE(dm->GetKaisiZanEntry("02", "100", "01", ""));
    EXPECT_FALSE(dm->GetKaisiZanEntry("01", "", "", ""));

    EXPECT_TRUE(dm->GetGenkaSyokyakuEntry("0'1", "700"));
    EXPECT_FALSE(dm->GetGenkaSyokyakuEntry("01", "700"));
    EXPECT_TRUE(dm->GetGenkaSyokyakuEntry("", "710"));
    EXPECT_TRUE(dm->GetGenkaSyokyakuEntry("", ""));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
}

TEST_F(ReadersTest, EntriesByBusinessDivision) {
    // The division is matched through QM_JIGYOU of the branch: 8 selects branch 01 and 4 selects
    // branch 02.
    EXPECT_TRUE(dm->GetJigyobetuTounendoSiwakeEntry(8, "100", "", ""));
    EXPECT_FALSE(dm->GetJigyobetuTounendoSiwakeEntry(8, "600", "", ""));
    EXPECT_TRUE(dm->GetJigyobetuTounendoSiwakeEntry(4, "100", "", ""));
    EXPECT_FALSE(dm->GetJigyobetuTounendoSiwakeEntry(2, "100", "", ""));
    EXPECT_TRUE(dm->GetJigyobetuTounendoSiwakeEntry(3, "100", "", "")); // not a division: all
    // Branch 02 has journal rows for account 100 but movements only for 200 and 300, so the two
    // readers differ for the same arguments.
    EXPECT_FALSE(dm->GetJigyobetuTounendoZanEntry(4, "100", "", ""));
    EXPECT_TRUE(dm->GetJigyobetuTounendoZanEntry(8, "100", "", ""));
    EXPECT_FALSE(dm->GetJigyobetuKanendoZanEntry(8, "", "", ""));
    EXPECT_TRUE(dm->GetJigyobetuKanendoZanEntry(8, "380", "", ""));
    EXPECT_TRUE(dm->GetJigyobetuKaisiZanEntry(4, "100", "", ""));
    EXPECT_FALSE(dm->GetJigyobetuKaisiZanEntry(8, "100", "", ""));
    EXPECT_TRUE(dm->GetJigyobetuGenkaSyokyakuEntry(8, "710"));
    EXPECT_FALSE(dm->GetJigyobetuGenkaSyokyakuEntry(4, ""));
    // Account 700 belongs to branch 0'1, which has no row in SISETUMST. It is found only because
    // division 0 sets no branch condition at all.
    EXPECT_TRUE(dm->GetJigyobetuGenkaSyokyakuEntry(0, "700"));
}

TEST_F(ReadersTest, PastBalancesBeforeTheFirstMonth) {
    // Period i holds i tax-included and 10 x i tax-excluded; the row without a department is
    // left out of the branch's department balance.
    QStringList cols, values;
    // Period i adds i + 10 x i = 11 x i to the sum, so each total identifies how many columns were
    // read.
    for (int i = 1; i <= 16; ++i) {
        cols << QStringLiteral("KOMIZAN_%1").arg(i) << QStringLiteral("NUKIZAN_%1").arg(i);
        values << QString::number(i) << QString::number(10 * i);
    }
    // The keys vary one thing at a time: the second has no department, and the third has another
    // year and account.
    for (const char* key : {"0,'01','100',' ','01'", "0,'01','100',' ',''", "1,'01','200',' ','01'"})
        execDat(QStringLiteral("INSERT INTO KAKOZAN(NENDO,SCODE,KCODE,HCODE,BCODE,%1) VALUES(%2,%3)")
                    .arg(cols.join(','), QLatin1String(key), values.join(',')));
    struct Case {
        int kaisiNo;
        int sum; // 11 x (1 + ... + n) for the first n period columns
    };
    // The number of columns runs ahead of the month. Month 4 reads four, 11 x 10 = 110; month 7
    // reads eight, 11 x 36 = 396; month 13 reads all sixteen, 11 x 136 = 1496. Month 1 has nothing
    // before it.
    const Case cases[] = {{1, 0}, {2, 11}, {4, 110}, {5, 165}, {7, 396}, {13, 1496}};
    for (const Case& c : cases) {
        AccInf.KAISINO = c.kaisiNo;
        EXPECT_EQ(dm->fnKanendZan("01"), Currency(c.sum)) << c.kaisiNo;
        EXPECT_EQ(dm->fnSisetuKmk_KanendZan("01", "100"), c.sum != 0) << c.kaisiNo;
    }
    AccInf.KAISINO = 4;
    EXPECT_FALSE(dm->fnSisetuKmk_KanendZan("01", "200")); // another year
    EXPECT_EQ(dm->fnKanendZan("02"), Currency());
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(ReadersTest, DepartmentsOfTheOperatorsBranch) {
    // The setup gives branch 01 a BUMEX of 1 and branch 02 a BUMEX of 0. The method takes the
    // branch from SysDef, not from an argument.
    SysDef.OPSCODE = QStringLiteral("01");
    EXPECT_TRUE(dm->fnBumonTest());
    SysDef.OPSCODE = QStringLiteral("02");
    EXPECT_FALSE(dm->fnBumonTest());
}

TEST_F(ReadersTest, MasterSnapshotAndItsComparison) {
    dat({"INSERT INTO KAMOKUMST(KCODE,RTIME) VALUES('100','2024-05-01 10:00:00')",
         "INSERT INTO KAMOKUMST(KCODE,RTIME) VALUES('200','2024-06-01 09:30:00')",
         "INSERT INTO HOJOMST(KCODE,HCODE,RTIME) VALUES('100','01','2024-04-02 08:00:00')"});
    TSavedMasterInfoRec a;
    EXPECT_EQ(dm->GetNowMasterInfo(a), 0);
    EXPECT_EQ(a.NowSiwakeCnt, 11);
    EXPECT_EQ(a.NowYukouSiwakeCnt, 8);
    EXPECT_EQ(a.NowUpDelSiwakeCnt, 3);
    EXPECT_EQ(a.NowUseKamokuCnt, 2);
    // The opening amounts -30 and 20 are added as absolute values, giving 50. A plain sum would be
    // -10 and could hide changes that cancel.
    EXPECT_EQ(a.NowKaisizanSum, Currency(50));
    // The snapshot keeps the latest change time of the table, here that of account 200.
    EXPECT_EQ(a.FinalKamokuDate, EncodeDate(2024, 6, 1) + EncodeTime(9, 30, 0, 0));
    EXPECT_EQ(a.FinalHojoDate, EncodeDate(2024, 4, 2) + EncodeTime(8, 0, 0, 0));

    TSavedMasterInfoRec b = a;
    EXPECT_EQ(TDM::MasterInfoHikaku(a, b), 0);
    b.NowUpDelSiwakeCnt += 1;
    EXPECT_EQ(TDM::MasterInfoHikaku(a, b), 1);
    b.FinalHojoDate += 1;
    // A difference in the dates outranks one in the counts: both are present here and the answer
    // is 2, not 1.
    EXPECT_EQ(TDM::MasterInfoHikaku(a, b), 2);
    b = a;
    b.FinalHojoDate += 1;
    EXPECT_EQ(TDM::MasterInfoHikaku(a, b), 2);
}

TEST_F(ReadersTest, OwnersCapitalAtTheOpening) {
    dat({"INSERT INTO KAKOZAN(NENDO,SCODE,KCODE,HCODE,BCODE,KISHU) VALUES(1,'01','310',' ','01',1000)",
         "INSERT INTO KAKOZAN(NENDO,SCODE,KCODE,HCODE,BCODE,KISHU) VALUES(1,'02','310',' ','',500)",
         "INSERT INTO KAKOZAN(NENDO,SCODE,KCODE,HCODE,BCODE,KISHU) VALUES(0,'02','310',' ','',7)"});
    AccInf.MOTOIREKIN = QStringLiteral("310");
    EXPECT_EQ(dm->GetMotoirekinKaisizan(1, "", ""), Currency()); // corporation data has none
    AccInf.DATATYPE = 2;
    // Without a branch the amounts of the year are added up, 1000 + 500. The 7 belongs to year 0
    // and stays out.
    EXPECT_EQ(dm->GetMotoirekinKaisizan(1, "", ""), Currency(1500));
    // A blank department sets no condition, since the row found has department 01.
    EXPECT_EQ(dm->GetMotoirekinKaisizan(1, "01", " "), Currency(1000));
    EXPECT_EQ(dm->GetMotoirekinKaisizan(1, "01", "02"), Currency());
    EXPECT_EQ(dm->GetMotoirekinKaisizan(0, "02", ""), Currency(7));
    EXPECT_EQ(dm->GetMotoirekinKaisizan(1, "01') OR ('", ""), Currency());
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
}

TEST_F(ReadersTest, ErrorsOfTheReportingReadersPassOn) {
    execAlone(dm->IBDatabaseDAT, QStringLiteral("DROP TABLE KS_SISAN"));
    EXPECT_FALSE(dm->GetGenkaSyokyakuEntry("01", "")); // swallowed
    EXPECT_TRUE(messages.boxes.isEmpty());
    // The view goes first because Firebird refuses to drop a table that a view still depends on.
    execAlone(dm->IBDatabaseDAT, QStringLiteral("DROP VIEW KAKOSIWAKE2_VIEW"));
    execAlone(dm->IBDatabaseDAT, QStringLiteral("DROP TABLE KAKOSIWAKE2"));
    EXPECT_EQ(dm->GetSiwakeCount(2, ""), 0); // swallowed
    // The same missing table gives 0 from the count but an exception from the entry reader. Its
    // own transaction must still be closed afterwards.
    EXPECT_THROW(dm->GetSiwakeEntry(2, "", "", "", ""), EIBError);
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    // A caller that holds the transaction gets the error without a report of the reader's own.
    dm->IBTransactionDAT.StartTransaction();
    EXPECT_THROW(dm->GetSiwakeEntry(2, "", "", "", ""), EIBError);
    // The reader did not start this transaction, so it must leave it open even on an error; ending
    // it is up to the caller.
    EXPECT_TRUE(dm->IBTransactionDAT.Active());
    dm->IBTransactionDAT.Rollback();
}

} // namespace
