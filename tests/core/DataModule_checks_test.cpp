// Journal, closing and code checks: the audit lock, journals of a kind, other operators' jobs,
// rewriting daily-report link keys, code and title helpers, the operator check and the database
// server's clock.
#include "DataModule_company_fixture.h"

using namespace dmtest;

namespace {

class ChecksTest : public CompanyFixture {};
// The audit lock test sets globals and runs no SQL of its own, so it uses DataModuleFixture and
// not the company fixture.
class AuditLockTest : public DataModuleFixture {};

// A date is locked up to and including the fix date. The second argument is 1 for a settlement
// entry, which is treated differently only on the fix date itself.
TEST_F(AuditLockTest, DatesInsideTheAuditedPeriodAreLocked) {
    AccInf.KANSA_FIXDATE = EncodeDate(2024, 9, 30);
    AccInf.KANSA_DATE = EncodeDate(2024, 10, 15);
    AccInf.KANSA_LOCK = 1;
    // 1 October lies before the audit date of 15 October but after the fix date, so it shows which
    // of the two dates sets the limit.
    const TDateTime before = EncodeDate(2024, 9, 29), fix = EncodeDate(2024, 9, 30), after = EncodeDate(2024, 10, 1);
    EXPECT_TRUE(dm->IsKansaZumiHizuke(before, 0));
    EXPECT_TRUE(dm->IsKansaZumiHizuke(before, 1));
    EXPECT_TRUE(dm->IsKansaZumiHizuke(fix, 0));
    EXPECT_FALSE(dm->IsKansaZumiHizuke(fix, 1)); // a settlement entry on the fix date is allowed
    // A TDateTime counts days, with the time as the fraction: fix + 0.5 is noon on 30 September
    // and must still count as that day.
    EXPECT_TRUE(dm->IsKansaZumiHizuke(fix + 0.5, 0));
    EXPECT_FALSE(dm->IsKansaZumiHizuke(after, 0));
    AccInf.KANSA_FIXKessanSiwake = true; // the fix date's settlement entries are locked too
    EXPECT_TRUE(dm->IsKansaZumiHizuke(fix, 1));
    EXPECT_FALSE(dm->IsKansaZumiHizuke(after, 1));

    // Level 9 and OPAccount each lift the lock. The level goes back to 1 before OPAccount is set,
    // so that each exemption is tested alone.
    SysDef.OPLevel = 9;
    EXPECT_FALSE(dm->IsKansaZumiHizuke(before, 0));
    ProductKind = 3; // the cash book locks for everyone
    EXPECT_TRUE(dm->IsKansaZumiHizuke(before, 0));
    ProductKind = 0;
    SysDef.OPLevel = 1;
    SysDef.OPAccount = true;
    EXPECT_FALSE(dm->IsKansaZumiHizuke(before, 0));
    SysDef.OPAccount = false;

    // A zero date is never locked, and the lock needs both KANSA_LOCK and KANSA_DATE; each is
    // cleared in turn with the other one set.
    EXPECT_FALSE(dm->IsKansaZumiHizuke(0, 0));
    AccInf.KANSA_LOCK = 0;
    EXPECT_FALSE(dm->IsKansaZumiHizuke(before, 0));
    AccInf.KANSA_LOCK = 1;
    AccInf.KANSA_DATE = 0;
    EXPECT_FALSE(dm->IsKansaZumiHizuke(before, 0));
}

TEST_F(ChecksTest, JournalsOfAKindAndOtherOperatorsJobs) {
    // REC, SWKREC, DELFLG, TAISHAKU, MNUM, LINKKUB
    dat({"INSERT INTO SIWAKE(REC,SWKREC,DELFLG,TAISHAKU,MNUM,LINKKUB) VALUES(1,1,0,1,15,9)",
         "INSERT INTO SIWAKE(REC,SWKREC,DELFLG,TAISHAKU,MNUM,LINKKUB) VALUES(2,1,0,2,15,9)",
         "INSERT INTO SIWAKE(REC,SWKREC,DELFLG,TAISHAKU,MNUM,LINKKUB) VALUES(3,2,1,1,16,9)",
         "INSERT INTO KAKOSIWAKE1(REC,SWKREC,DELFLG,TAISHAKU,MNUM,LINKKUB) VALUES(1,1,0,1,16,9)"});
    // The first argument picks the period, 0 for MNUM 15 and 1 for MNUM 16. The second picks the
    // journals: 0 reads SIWAKE and 1 reads KAKOSIWAKE1, where the period-16 row is not deleted.
    // With 2 and 3 there is nothing to find.
    EXPECT_TRUE(dm->IsKimatuZeinukiSeiseiZumi(0, 0));
    EXPECT_FALSE(dm->IsKimatuZeinukiSeiseiZumi(1, 0)); // the period-16 row is deleted
    EXPECT_TRUE(dm->IsKimatuZeinukiSeiseiZumi(1, 1));
    EXPECT_FALSE(dm->IsKimatuZeinukiSeiseiZumi(0, 2));
    EXPECT_FALSE(dm->IsKimatuZeinukiSeiseiZumi(0, 3));
    // The last two arguments are the pairs checked above. A leading 0 becomes 1 for (1, 1), where
    // a journal was found, and stays 0 for (1, 0), where none was; a leading 2 comes back
    // unchanged. GetOutputZeikbn keeps 0 even for (1, 1).
    EXPECT_EQ(dm->GetOutputZeikbn_TaxSinkokusyo(2, 0, 2), 2);
    EXPECT_EQ(dm->GetOutputZeikbn_TaxSinkokusyo(0, 1, 1), 1);
    EXPECT_EQ(dm->GetOutputZeikbn_TaxSinkokusyo(0, 1, 0), 0);
    EXPECT_EQ(dm->GetSyuukeiZeikbn(3, 1, 1), 3);
    EXPECT_EQ(dm->GetOutputZeikbn(0, 1, 1), 0);

    // The rows so far all have LINKKUB 9 and do not count; the row added next has 13.
    EXPECT_FALSE(dm->IsFurikaeSiwake());
    dat({"INSERT INTO SIWAKE(REC,SWKREC,DELFLG,TAISHAKU,MNUM,LINKKUB) VALUES(4,3,0,1,1,13)"});
    EXPECT_TRUE(dm->IsFurikaeSiwake());
    EXPECT_FALSE(dm->IsSyouninZumiSiwake("(MNUM=1)")); // no approvals are kept
    // A condition that names an unknown column also gives false, without an exception or, as the
    // end of the test shows, a message box.
    EXPECT_FALSE(dm->IsSyouninZumiSiwake("(NO_SUCH_COLUMN=1)"));

    AccInf.SHOKUTI = QStringLiteral("999");
    // Naming the account in SHOKUTI is not enough: its KAMOKUMST row must exist and carry the mark
    // in HOJOSW.
    EXPECT_FALSE(dm->IsSyokuchiHojoAri());
    dat({"INSERT INTO KAMOKUMST(KCODE,HOJOSW) VALUES('999','○')"});
    EXPECT_TRUE(dm->IsSyokuchiHojoAri());

    dat({"INSERT INTO OPINF(OPCODE,JOBNAME) VALUES(10010,'翌年度更新')",
         "INSERT INTO OPINF(OPCODE,JOBNAME) VALUES(10020,'仕訳入力')"});
    AppType = mqatCS;
    EXPECT_TRUE(dm->IsOpenLimitDialog_ConnectData(1)); // only this operator runs the job
    // Operator 10020 entering journals did not block the dialog, but 10030 adjusting carried-over
    // balances does. The block applies to argument 1 in client/server use; stand-alone, the same
    // rows are no obstacle.
    dat({"INSERT INTO OPINF(OPCODE,JOBNAME) VALUES(10030,'繰越残高調整')"});
    EXPECT_FALSE(dm->IsOpenLimitDialog_ConnectData(1));
    EXPECT_TRUE(dm->IsOpenLimitDialog_ConnectData(0));
    AppType = mqatSA;
    EXPECT_TRUE(dm->IsOpenLimitDialog_ConnectData(1));

    // The result is false although the table ends up empty, so it must not be read as a failure.
    // The rows of all three operators go.
    EXPECT_FALSE(dm->DeleteOpInf());
    EXPECT_EQ(datValue("SELECT COUNT(*) FROM OPINF").toInt(), 0);
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

// The journals are traps for a match that is too wide: 011 starts with the old code, 01;A01;01
// repeats it in a later field, the fourth has LINKKUB 9, and 0A would match 0_ if the underscore
// acted as a LIKE wildcard.
TEST_F(ChecksTest, DailyReportLinkKeysChangeWholeFieldsOnly) {
    // SWKREC, LINKKUB, LINKKEY; each journal has a debit and a credit row.
    const char* journals[][3] = {{"1", "7", "01;20240401;"}, {"2", "7", "011;20240402;"},
                                 {"3", "7", "01;A01;01"},    {"4", "9", "01;20240403;"},
                                 {"5", "7", "0_;x;"},        {"6", "7", "0A;x;"}};
    int rec = 0;
    // Journal n gets REC 2n-1 for its debit and 2n for its credit, so the third one has rows 5 and
    // 6. The keys helper relies on this order when it steps by two.
    for (const auto& j : journals)
        for (int side = 1; side <= 2; ++side)
            execDat(QStringLiteral("INSERT INTO SIWAKE(REC,SWKREC,TAISHAKU,LINKKUB,LINKKEY) VALUES(%1,%2,%3,%4,'%5')")
                        .arg(++rec)
                        .arg(QLatin1String(j[0]))
                        .arg(side)
                        .arg(QLatin1String(j[1]), QLatin1String(j[2])));
    // One "debit|credit" entry for each journal, so a change that reached only one side would
    // show.
    auto keys = [&] {
        QStringList out;
        for (int r = 1; r <= rec; r += 2)
            out << datValue(QStringLiteral("SELECT LINKKEY FROM SIWAKE WHERE REC=%1").arg(r)).toString() + '|' +
                       datValue(QStringLiteral("SELECT LINKKEY FROM SIWAKE WHERE REC=%1").arg(r + 1)).toString();
        return out;
    };
    const QStringList before = keys();
    EXPECT_TRUE(dm->UpdateSiwakeNippouLinkKey(" 01 ", "01"));
    EXPECT_EQ(keys(), before);

    // Only the first field is the code: 01;A01;01 becomes 02;A01;01 and its last field stays.
    EXPECT_TRUE(dm->UpdateSiwakeNippouLinkKey("01", "02"));
    EXPECT_EQ(keys(), (QStringList{"02;20240401;|02;20240401;", "011;20240402;|011;20240402;",
                                   "02;A01;01|02;A01;01", "01;20240403;|01;20240403;", "0_;x;|0_;x;",
                                   "0A;x;|0A;x;"}));
    // A wildcard in the old code matches only itself.
    EXPECT_TRUE(dm->UpdateSiwakeNippouLinkKey("0_", "09"));
    EXPECT_EQ(keys().mid(4), (QStringList{"09;x;|09;x;", "0A;x;|0A;x;"}));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());

    // A failure rolls back what the call began.
    execAlone(dm->IBDatabaseDAT, QStringLiteral("DROP VIEW SIWAKE2"));
    // The call depends on the view SIWAKE2 and answers false without it instead of throwing.
    // Journal 1 still has 02 on both sides, so no part of the change to 03 was kept.
    EXPECT_FALSE(dm->UpdateSiwakeNippouLinkKey("02", "03"));
    EXPECT_EQ(keys().first(), QStringLiteral("02;20240401;|02;20240401;"));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
}

class CodeHelpersTest : public DataModuleFixture {};

TEST_F(CodeHelpersTest, CodesTitlesAndNames) {
    // The code must be two half-width digits from 80 up. It is checked as text: 080 has the right
    // numeric value and still fails, as does the full-width ８０.
    for (const char* code : {"80", "85", "99"}) EXPECT_TRUE(TDM::IsGenkaKeisanBCODE(code)) << code;
    for (const char* code : {"8", "080", "79", "", "８０", "9A"}) EXPECT_FALSE(TDM::IsGenkaKeisanBCODE(code)) << code;

    EXPECT_TRUE(dm->HarvoltDefaultHCode().isEmpty());
    EXPECT_TRUE(dm->HarvoltDefaultBCode().isEmpty());
    // The default codes exist only for this edition. The first is all nines, as long as
    // HCodeLenMode asks: four digits before the change, three after it.
    OemEdition = 2;
    EXPECT_EQ(dm->HarvoltDefaultHCode(), QStringLiteral("9999"));
    AccInf.HCodeLenMode = mqkcLen3;
    EXPECT_EQ(dm->HarvoltDefaultHCode(), QStringLiteral("999"));
    EXPECT_EQ(dm->HarvoltDefaultBCode(), QStringLiteral("00"));

    EXPECT_EQ(dm->GetKamokuUseKbnHyoukimei(1), QStringLiteral("○"));
    EXPECT_TRUE(dm->GetKamokuUseKbnHyoukimei(0).isEmpty());
    AccInf.ZaimuDataType = mqztTessivo;
    // Each bit is one mark, the highest first: 8, 4, 2 and 1 stand for 病, 老, 訪 and 他. So 10 = 8 +
    // 2 sets the first and third, and a clear bit prints a dash to keep the width.
    EXPECT_EQ(dm->GetKamokuUseKbnHyoukimei(15), QStringLiteral("病老訪他"));
    EXPECT_EQ(dm->GetKamokuUseKbnHyoukimei(10), QStringLiteral("病－訪－"));
    EXPECT_EQ(dm->GetKamokuUseKbnHyoukimei(0), QStringLiteral("－－－－"));

    EXPECT_FALSE(dm->IsJimushoNamePrintItem(1));
    SysDef.JimushoPrint = 1;
    // Items count from 1 and run on over two masks. Item n up to 8 is bit n-1 of the first, so
    // bits 0 and 7 are items 1 and 8; from 9 on it is bit n-9 of the second, so its bit 1 is item
    // 10.
    SysDef.JimushoPrintItem = 0b10000001;
    SysDef.JimushoPrintItem02 = 0b10;
    EXPECT_TRUE(dm->IsJimushoNamePrintItem(1));
    EXPECT_FALSE(dm->IsJimushoNamePrintItem(2));
    EXPECT_TRUE(dm->IsJimushoNamePrintItem(8));
    EXPECT_FALSE(dm->IsJimushoNamePrintItem(9));
    EXPECT_TRUE(dm->IsJimushoNamePrintItem(10));
    EXPECT_FALSE(dm->IsJimushoNamePrintItem(0));

    AccInf.KobetuGenkaAlias = QStringLiteral("工事番号");
    SysDef.SyohyoKirikae = 1;
    EXPECT_EQ(dm->GetShouhyouTitle(0), QStringLiteral("仕訳番号"));
    EXPECT_EQ(dm->GetShouhyouTitle(1), QStringLiteral("証憑"));
    // The alias set above takes effect only with this switch: title 1 was 証憑 before it and is 工事
    // after it. Title 7 stays 証憑 even then.
    AccInf.KobetuGenka_Use = 1;
    EXPECT_EQ(dm->GetShouhyouTitle(3), QStringLiteral("工事番号"));
    EXPECT_EQ(dm->GetShouhyouTitle(1), QStringLiteral("工事"));
    SysDef.SyohyoKirikae = 0;
    EXPECT_EQ(dm->GetShouhyouTitle(2), QStringLiteral("工　事"));
    EXPECT_EQ(dm->GetShouhyouTitle(7), QStringLiteral("証憑"));
    SysDef.SyohyoKirikae = 3;
    // A setting outside the title table throws instead of giving a default title, so it has to be
    // in range before this call.
    EXPECT_THROW(dm->GetShouhyouTitle(0), std::out_of_range);

    EXPECT_EQ(TDM::GetIryoHojin_JigyoKbn(QStringLiteral("診療所")), 8);
    EXPECT_EQ(TDM::GetIryoHojin_JigyoKbn(QStringLiteral("訪問看護")), 2);
    // Names are compared exactly; one trailing blank is enough to give -1, the answer for an
    // unknown name.
    EXPECT_EQ(TDM::GetIryoHojin_JigyoKbn(QStringLiteral("老健 ")), -1);
}

TEST_F(ChecksTest, OperatorCheckComparesEveryPassword) {
    def({"INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,JIMUSHO) VALUES(1,10,'山田',5,'1234',1)",
         "INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,JIMUSHO) VALUES(1,11,'鈴木',2,'',0)",
         "INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,JIMUSHO) VALUES(0,12,'共通',3,'7',0)"});
    // The typed code joins group and operator as group * 10000 + code: 10010 is group 1, operator
    // 10. The stored password is text and the typed one a number.
    EXPECT_TRUE(dm->IsOpCode(10010, 1234));
    EXPECT_EQ(SysDef.OPCODE2, 10);
    EXPECT_EQ(SysDef.OPLevel, 5);
    EXPECT_TRUE(SysDef.OPAccount);
    EXPECT_EQ(SysDef.OPNAME, QStringLiteral("山田"));

    // A typed 0 is compared like any other password.
    EXPECT_FALSE(dm->IsOpCode(10010, 0));
    // A refused check also clears what the last accepted one left in SysDef, so no level or
    // account right outlives it.
    EXPECT_EQ(SysDef.OPLevel, 0);
    EXPECT_FALSE(SysDef.OPAccount);
    EXPECT_TRUE(SysDef.OPNAME.isEmpty());
    EXPECT_FALSE(dm->IsOpCode(10010, 4321));
    EXPECT_TRUE(dm->IsOpCode(10011, 0)); // an operator without a password
    // A typed 0 fits an empty password, but there is no operator 13, and a missing row must not
    // pass as one without a password.
    EXPECT_FALSE(dm->IsOpCode(10013, 0));

    // Group 0: the operator code is the key itself.
    EXPECT_TRUE(dm->IsOpCode(12, 7));
    EXPECT_EQ(SysDef.OPLevel, 3);
    EXPECT_FALSE(dm->IsOpCode(0, 0));
    EXPECT_FALSE(dm->IBTransactionDEF.Active());
}

TEST_F(ChecksTest, ServerClockInClientServerUse) {
    const QDateTime pinned(QDate(2030, 1, 2), QTime(3, 4, 5));
    // The pinned time lies far from the real one, which tells the two clocks apart. The lambda
    // holds a reference to a local variable, so the clock must be reset before the test returns.
    SetClock([&] { return pinned; });
    const TDateTime local = QDateTimeToDateTime(pinned);
    EXPECT_EQ(dm->GetDBServerNow(), local); // stand-alone: the local clock
    AppType = mqatCS;
    // The server's time is read through a row of ACCDEF1; with the table empty the call falls back
    // to the local clock.
    EXPECT_EQ(dm->GetDBServerNow(), local); // no definition row
    dat({"INSERT INTO ACCDEF1(REC) VALUES(1)"});
    const TDateTime server = dm->GetDBServerNow();
    EXPECT_NE(server, local);
    // A TDateTime is in days, so 1.0 / 24 allows one hour of difference.
    EXPECT_NEAR(server, QDateTimeToDateTime(QDateTime::currentDateTime()), 1.0 / 24);
    EXPECT_FALSE(dm->IBTransactionDAT.Active());

    // An error passes on, and the transaction the call began does not stay open.
    dm->IBDatabaseDAT.Close();
    // Opening as this user succeeds, so the error comes from the query itself, after the call has
    // begun its transaction.
    dm->IBDatabaseDAT.Params = {QStringLiteral("user_name=NOBODY"), QStringLiteral("lc_ctype=UTF8")};
    dm->IBDatabaseDAT.Open();
    EXPECT_THROW(dm->GetDBServerNow(), EIBError);
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    SetClock({});
}

} // namespace
