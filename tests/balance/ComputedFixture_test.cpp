// The journal-summary modes on a small company whose figures are worked out by hand: the code
// filters, the common department's allocation with its rounding, the provisional tax accounts, the
// earlier years, budgets and actual amounts, short earlier years and data beginning within the year.
#include <gtest/gtest.h>

#include <QMap>

#include "CompanyFixture.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"

using namespace balancetest;
using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

void exec(TIBDatabase& db, TIBTransaction& tr, const QString& sql)
{
    TIBSQL q(&db, &tr);
    q.SetSQL(sql);
    q.ExecQuery();
    q.Close();
}

QString row(const char* table, const QString& columns, const QString& values)
{
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QLatin1String(table), columns, values);
}

// A summary row of KAMOKU_SZ with its openings and ratios (period -> percent).
QString summaryRow(const char* scode, const char* kcode, const char* bcode, qint64 komi, qint64 nuki,
                   const QMap<int, double>& ratios = {})
{
    QString columns = QStringLiteral("SCODE,KCODE,HCODE,BCODE,KISHU_KOMI,KISHU_NUKI");
    QString values = QStringLiteral("'%1','%2',' ','%3',%4,%5").arg(scode, kcode, bcode).arg(komi).arg(nuki);
    for (auto it = ratios.begin(); it != ratios.end(); ++it) {
        columns += QStringLiteral(",HAIBUN%1").arg(it.key(), 2, 10, QLatin1Char('0'));
        values += QLatin1Char(',') + QString::number(it.value());
    }
    return row("KAMOKU_SZ", columns, values);
}

// Branch 01 keeps departments 00 (common), 10 and 20 (group B1); branch 02 none. K1 travel
// expenses (income statement), K2 cash, K3 provisional tax received, K9 the sundry account.
const QStringList& fixtureStatements()
{
    static const QStringList sql = [] {
        QStringList s;
        const QString km = "KCODE,USERCODE,KNAME,DAC,BLDAC,USE,GROUPM1,GROUPM2,GROUPR1,GROUPR2,BPFLG,EXT1_KS";
        s << row("SISETUMST", "SCODE,SNAME,QM_JIGYOU,BUMEX", "'01','本店',1,1")
          << row("SISETUMST", "SCODE,SNAME,QM_JIGYOU,BUMEX", "'02','支店',4,0")
          << row("SISETUMST", "SCODE,SNAME,QM_JIGYOU,BUMEX", "'03','診療所',4,0")
          << row("SISETUGROUPLIST", "GCODE,SCODE", "'G1','01'") << row("SISETUGROUPLIST", "GCODE,SCODE", "'G1','02'")
          << row("BUMONMST", "BCODE,BNAME", "'','なし'") << row("BUMONMST", "BCODE,BNAME", "'00','共通'")
          << row("BUMONMST", "BCODE,BNAME", "'10','営業'") << row("BUMONMST", "BCODE,BNAME", "'20','管理'")
          << row("GROUPLIST", "GCODE,BCODE", "'B1','10'") << row("GROUPLIST", "GCODE,BCODE", "'B1','20'")
          << row("KAMOKUMST", km, "'K1','611','旅費',1,1,1,'6100','6100','6100','6100','P',10")
          << row("KAMOKUMST", km, "'K2','111','現金',1,1,1,'1110','1110','1110','1110','B',20")
          << row("KAMOKUMST", km, "'K3','215','仮受消費税',3,3,1,'2150','2150','2150','2150','B',30")
          << row("KAMOKUMST", km, "'K5','531','仕入高',1,1,1,'5300','5310','5300','5310','P',0")
          << row("KAMOKUMST", km, "'K9','999','諸口',1,1,1,'9900','9900','9900','9900','B',0")
          << row("EXTERKS", "REC,KGROUP,SUBREC,KNAME1", "10,'6100',1,'旅費'")
          << row("EXTERKS", "REC,KGROUP,SUBREC,KNAME1", "20,'1110',1,'現金'")
          << row("EXTERKS", "REC,KGROUP,SUBREC,KNAME1", "30,'2150',1,'仮受消費税'");
        for (const char* k : {"K1", "K2", "K3", "K5", "K9"})
            s << row("HOJOMST", "KCODE,HCODE,HNAME", QStringLiteral("'%1',' ','%1'").arg(k));
        s << summaryRow("01", "K1", "10", 0, 0, {{1, 33}, {2, 29}, {4, 33}, {9, 50}})
          << summaryRow("01", "K1", "00", 1000, 900, {{1, 40}, {9, 25}})
          << summaryRow("01", "K1", "20", 0, 0, {{1, 60}, {2, 71}, {9, 50}})
          << summaryRow("01", "K2", "", 5000, 5000) << summaryRow("02", "K2", "", 700, 700)
          << summaryRow("01", "K3", "10", 0, 0, {{1, 50}}) << summaryRow("01", "K3", "00", 0, 0)
          << summaryRow("03", "K5", "", 0, 0) << summaryRow("01", "K9", "", 1, 1);
        const QString ms = "SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAR_TAX,KAS_NUK,BYOSAN,BYOSAN2,BYOSAN3,"
                           "RW_JISSEKI,RW_JISSEKI_KBN";
        s << row("KAMOKU_MS", ms, "'01','K1',' ','10',1,1000,100,0,0,0,0,0,0")
          << row("KAMOKU_MS", ms, "'01','K1',' ','00',1,1001,0,0,0,0,0,0,0")
          << row("KAMOKU_MS", ms, "'01','K1',' ','00',2,300,0,0,0,0,0,0,0")
          << row("KAMOKU_MS", ms, "'01','K1',' ','00',9,777.7,0,10,0,0,0,0,0")
          << row("KAMOKU_MS", ms, "'01','K1',' ','10',3,0,0,0,500,600,700,999,1")
          << row("KAMOKU_MS", ms, "'01','K1',' ','10',4,30,0,0,50,0,0,888,0")
          << row("KAMOKU_MS", ms, "'01','K1',' ','10',16,0,0,0,16,0,0,0,0")
          << row("KAMOKU_MS", ms, "'01','K2',' ','',1,40,0,0,123,0,0,0,0")
          << row("KAMOKU_MS", ms, "'01','K9',' ','',1,5,0,0,0,0,0,0,0");
        const QString tax = "SCODE,BCODE,KKUBUN,MNUM,KAR,KAS";
        s << row("KAMOKU_TAX", tax, "'01','10',1,1,0,80") << row("KAMOKU_TAX", tax, "'01','00',1,1,0,100")
          << row("KAMOKU_TAX", tax, "'01','10',2,1,7,0");
        const QString kako = "NENDO,SCODE,KCODE,HCODE,BCODE,KISHU,KOMIZAN_1,KOMIZAN_2,KOMIZAN_4,KOMIZAN_16,"
                             "NUKIZAN_1,HAIBUN_1,HAIBUN_2";
        s << row("KAKOZAN", kako, "1,'01','K1',' ','10',0,100,0,40,7,90,50,50")
          << row("KAKOZAN", kako, "1,'01','K1',' ','00',0,41,0,0,0,41,0,0")
          << row("KAKOZAN", kako, "2,'01','K1',' ','10',0,0,20,0,0,0,0,0")
          << row("KAKOZAN", kako, "1,'01','K2',' ','',3000,500,0,0,-200,500,0,0")
          << row("KAKOZAN", kako, "2,'01','K2',' ','',2500,0,0,0,0,0,0,0")
          << row("KAKOZAN", kako, "0,'01','K2',' ','',4000,100,50,0,0,100,0,0")
          << row("KAKOZAN", kako, "1,'01','K9',' ','',9,9,9,9,9,9,0,0");
        return s;
    }();
    return sql;
}

const CompanyDatabase& fixtureCompany()
{
    static const CompanyDatabase company = [] {
        CompanyDatabase c;
        c.name = emptyCompanyCopy(QStringLiteral("computed-fixture.fdb"));
        TIBDatabase db;
        db.DatabaseName = c.name;
        db.Params = connectionParams();
        db.Open();
        TIBTransaction tr(&db);
        tr.StartTransaction();
        for (const QString& sql : fixtureStatements())
            exec(db, tr, sql);
        tr.Commit();
        db.Close();
        return c;
    }();
    return company;
}

class ComputedFixtureTest : public CompanyTest {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        connect(fixtureCompany());
        AccInf.KARIUKEZ = QStringLiteral("K3");
        AccInf.KARIHARAIZ = QStringLiteral("K4");
        AccInf.SIME = 99;
        setPreviousYearStart(QDate(2023, 4, 1));
    }
    void setPreviousYearStart(const QDate& previous)
    {
        AccInf.KISHU_A = {QDateToDateTime(QDate(2024, 4, 1)), QDateToDateTime(previous),
                          QDateToDateTime(QDate(2022, 4, 1))};
    }
    // The row of an account; -1 when there is none.
    static Integer rowOf(Rows& R, const char* kcode)
    {
        for (Integer r = StLineFixedRows; r <= R.max(); ++r)
            if (R[r].KAMOKU.KCODE == QLatin1String(kcode))
                return r;
        return -1;
    }
    Rows load(const TCalcSisanhyoSettingRec& s)
    {
        Rows R;
        LoadComputedTrialBalance(R.rows, R.max(), R.keys, R.max(), s);
        return R;
    }
};

TEST_F(ComputedFixtureTest, CodeFiltersGiveTheirTextAndTheirMembers)
{
    std::unique_ptr<TIBSQL> work = CreateAccSQL(QStringLiteral("ACCDAT"), true);
    ASSERT_TRUE(work);
    dm_->IBTransactionDATSS.StartTransaction();
    struct Case {
        const char* which;
        const char* code;
        Integer group;
        Integer dataType, balanceType, jigyo;
        const char* want;
    };
    const Case cases[] = {
        {"SCODE", "", 0, 1, 6, 0, ""},                         // no group: every facility
        {"SCODE", "   ", 1, 1, 6, 0, ""},                      // blanks only
        {"SCODE", " 01", 1, 1, 6, 0, "(SCODE=' 01')"},         // the blank kept
        {"SCODE", "G1", 0, 1, 6, 0, "(SCODE IN ('01','02'))"}, // members in the query's order
        {"SCODE", "G9", 0, 1, 6, 0, ""},                       // a group without members
        {"SCODE", "G1", 0, 3, 1, 4, "(SCODE IN ('02','03'))"}, // the facilities of division 4
        {"SCODE", "G1", 0, 3, 1, 3, "(SCODE IN ('01','02'))"}, // no division 3: the group
        {"SCODE", "G1", 0, 1, 1, 4, "(SCODE IN ('01','02'))"}, // divisions only for medical data
        {"BCODE", "B1", 0, 3, 1, 4, "(BCODE IN ('10','20'))"}, // no division for departments
        {"BCODE", "10", 1, 1, 6, 0, "(BCODE='10')"},
        {"KCODE", "10", 1, 1, 6, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << " '" << c.code << "' " << c.group << " " << c.jigyo);
        AccInf.DATATYPE = c.dataType;
        TCalcSisanhyoSettingRec s;
        (QLatin1String(c.which) == QLatin1String("BCODE") ? s.BCODE : s.SCODE) = QString::fromUtf8(c.code);
        (QLatin1String(c.which) == QLatin1String("BCODE") ? s.BGROUP : s.SGROUP) = c.group;
        s.BalanceType = c.balanceType;
        s.JigyoKbn = c.jigyo;
        EXPECT_EQ(BuildCodeFilter(QString::fromUtf8(c.which), s, *work), QString::fromUtf8(c.want));
    }
    dm_->IBTransactionDATSS.Commit();
}

TEST_F(ComputedFixtureTest, CodesNeverChangeTheStatements)
{
    // A code that would widen a pasted condition to every facility ((SCODE='x' OR ''='')) selects
    // none: it is bound as a value.
    const QString code = QStringLiteral("x' OR ''='");
    std::unique_ptr<TIBSQL> work = CreateAccSQL(QStringLiteral("ACCDAT"), true);
    dm_->IBTransactionDATSS.StartTransaction();
    const QString filter = BuildCodeFilter("SCODE", computedSetting(code, 1, {}, 0), *work);
    EXPECT_EQ(filter, QStringLiteral("(SCODE='x'' OR ''''=''')"));
    dm_->IBTransactionDATSS.Commit();
    // Run as a condition, the text is one literal: it matches the code itself and nothing else.
    dm_->IBTransactionDATSS.StartTransaction();
    work->SetSQL(QStringLiteral("SELECT COUNT(*) FROM (SELECT CAST('01' AS VARCHAR(20)) AS SCODE FROM RDB$DATABASE "
                                "UNION ALL SELECT CAST(:C AS VARCHAR(20)) FROM RDB$DATABASE) WHERE ") + filter);
    work->ParamByName("C").setString(code);
    work->ExecQuery();
    EXPECT_EQ(work->Fields(0).AsInteger(), 1);
    work->Close();
    dm_->IBTransactionDATSS.Commit();
    Rows R;
    EXPECT_EQ(LoadComputedTrialBalance(R.rows, R.max(), R.keys, R.max(), computedSetting(code, 1, {}, 0)),
              StLineFixedRows - 1);
    EXPECT_EQ(R.keys[std::size_t(StLineFixedRows)].Key, HiddenRowKey);
    // As the member of a group it stays a code too.
    Rows G;
    LoadComputedTrialBalance(G.rows, G.max(), G.keys, G.max(), computedSetting({}, 0, code, 0));
    EXPECT_EQ(G[rowOf(G, "K1")].KARSUM[1], yen(2101)); // a group without members: every department
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active());
}

TEST_F(ComputedFixtureTest, WholeCompanyRowsKeysAndTheProvisionalTaxAccount)
{
    for (Integer tax : {0, 1}) {
        SCOPED_TRACE(tax);
        Rows R = load(computedSetting({}, 0, {}, 0, tax));
        // In group order; the sundry account has no row.
        EXPECT_EQ(R[51].KAMOKU.KCODE, "K2");
        EXPECT_EQ(R[52].KAMOKU.KCODE, "K3");
        EXPECT_EQ(R[53].KAMOKU.KCODE, "K5");
        EXPECT_EQ(R[54].KAMOKU.KCODE, "K1");
        EXPECT_EQ(rowOf(R, "K9"), -1);
        EXPECT_EQ(R.keys[51].Key, "1110111 "); // the user code padded to four
        EXPECT_EQ(R.keys[53].Key, "5881531 "); // group 5300 sorts with the cost of sales
        EXPECT_EQ(R.keys[54].Key, "6100611 ");
        EXPECT_EQ(R.keys[54].Rec, 54);
        const TBALANCE& k1 = R[54];
        EXPECT_EQ(k1.KARSUM[1], yen(tax == 0 ? 2101 : 2001));
        EXPECT_EQ(k1.KAISIZAN, yen(tax == 0 ? 1000 : 900));
        EXPECT_EQ(k1.TOUKI_KISHU, k1.KAISIZAN);
        EXPECT_EQ(k1.KAISIZAN_A[0], k1.KAISIZAN);
        EXPECT_EQ(k1.TZANDAKA[16], k1.KAISIZAN + yen(tax == 0 ? 2101 : 2001) + yen(300 + 30) + Currency::fromString("767.7"));
        EXPECT_EQ(R[51].KAISIZAN, yen(5700));
        // Tax-excluded figures put the sales tax on the provisional tax received account.
        EXPECT_EQ(R[52].KASSUM[1], yen(tax == 0 ? 0 : 180));
        EXPECT_EQ(R[52].TZANDAKA[1], yen(tax == 0 ? 0 : 180));
    }
}

TEST_F(ComputedFixtureTest, CommonDepartmentIsAllocatedByTheRatiosAndCutToWholeUnits)
{
    struct Case {
        const char* bcode;
        Integer tax, kaisino;
        qint64 debit1, debit2, debit4, debit9, credit9, opening, taxCredit1;
    };
    const Case cases[] = {
        // 1100 + 1001 x 0.33 (330.33); 300 x 0.29 (86.999.. as a double) is 87; 777.7 x 0.5 = 388.85.
        {"10", 0, 1, 1430, 87, 30, 388, 5, 0, 0},
        // The common department's own figures times its own ratios; a ratio of 0 leaves nothing.
        {"00", 0, 1, 400, 0, 0, 194, 2, 1000, 0},
        // Tax-excluded: the own tax and the common department's share of it (100 x 0.5).
        {"10", 1, 1, 1330, 87, 30, 388, 5, 0, 130},
        // Books beginning in month 4: the common department's opening by the ratio of period 4
        // (1000 x 0.33); the common department's own opening by its ratio of period 4 (0).
        {"10", 0, 4, 1430, 87, 30, 388, 5, 330, 0},
        {"00", 1, 4, 400, 0, 0, 194, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bcode << " tax " << c.tax << " start " << c.kaisino);
        AccInf.KAISINO = c.kaisino;
        // Not scope 6: one pass for facility 01 and the department itself.
        Rows R = load(computedSetting("01", 1, c.bcode, 1, c.tax, 1, 3));
        const TBALANCE& k1 = R[rowOf(R, "K1")];
        EXPECT_EQ(k1.KARSUM[1], yen(c.debit1));
        EXPECT_EQ(k1.KARSUM[2], yen(c.debit2));
        EXPECT_EQ(k1.KARSUM[4], yen(c.debit4));
        EXPECT_EQ(k1.KARSUM[9], yen(c.debit9));
        EXPECT_EQ(k1.KASSUM[9], yen(c.credit9));
        EXPECT_EQ(k1.KAISIZAN, yen(c.opening));
        EXPECT_EQ(k1.TZANDAKA[16], yen(c.opening + c.debit1 + c.debit2 + c.debit4 + c.debit9 - c.credit9));
        const Integer k3 = rowOf(R, "K3");
        ASSERT_NE(k3, -1);
        EXPECT_EQ(R[k3].KASSUM[1], yen(c.taxCredit1));
    }
}

TEST_F(ComputedFixtureTest, AllocationPassesAddEveryDepartmentOfTheGroupOnce)
{
    // Facility 01 (the only one with departments) x departments 10 and 20: 1430 + (600 from 1001 x
    // 0.6); 87 + 213 (300 x 0.71); 388 twice; 5 twice. The first pass's figures are gone.
    Rows R = load(computedSetting({}, 0, "B1", 0, 0, 1, 6));
    const TBALANCE& k1 = R[rowOf(R, "K1")];
    EXPECT_EQ(k1.KARSUM[1], yen(2030));
    EXPECT_EQ(k1.KARSUM[2], yen(300));
    EXPECT_EQ(k1.KARSUM[9], yen(776));
    EXPECT_EQ(k1.KASSUM[9], yen(10));
    EXPECT_EQ(k1.TZANDAKA[16], yen(2030 + 300 + 30 + 776 - 10));
    // Cash belongs to no department of the group: its row stays, cleared.
    const TBALANCE& k2 = R[rowOf(R, "K2")];
    EXPECT_EQ(k2.KAISIZAN, Currency());
    EXPECT_EQ(k2.KARSUM[1], Currency());
    EXPECT_EQ(k2.TZANDAKA[16], Currency());

    // A group without members runs no pass after clearing; another scope runs only the first pass.
    Rows E = load(computedSetting({}, 0, "B9", 0, 0, 1, 6));
    EXPECT_EQ(E[rowOf(E, "K1")].KARSUM[1], Currency());
    EXPECT_EQ(E[rowOf(E, "K2")].KAISIZAN, Currency());
    Rows O = load(computedSetting({}, 0, "B9", 0, 0, 1, 3));
    EXPECT_EQ(O[rowOf(O, "K2")].KAISIZAN, yen(5700));
}

TEST_F(ComputedFixtureTest, SettlementLayoutGathersTheAccountsOfALine)
{
    Rows R = load(computedSetting({}, 0, {}, 0, 0, 0, 6, 4));
    // One row per settlement line, keyed by group and sub record, the account's codes kept.
    ASSERT_EQ(R[51].KAMOKU.KNAME, "現金");
    EXPECT_EQ(R[51].KAMOKU.KCODE, "K2");
    EXPECT_EQ(R[51].WMSTREC, 20);
    EXPECT_EQ(R.keys[51].Key, "111001");
    EXPECT_EQ(R[53].KAMOKU.KCODE, "K1");
    EXPECT_EQ(R.keys[53].Key, "610001");
    EXPECT_EQ(R[53].KARSUM[1], yen(2101));
    EXPECT_EQ(R[54].KAMOKU.KCODE, QString()); // the sundry account has no line
}

TEST_F(ComputedFixtureTest, EarlierYearsBudgetsAndActualAmounts)
{
    const TCalcSisanhyoSettingRec s = computedSetting({}, 0, {}, 0);
    Rows R = load(s);
    LoadPastBalancesAndBudgets(R.rows, R.max(), R.keys, R.max(), s);
    const TBALANCE& k1 = R[rowOf(R, "K1")];
    // The previous year in slots -15..0 and the year before in -31..-16.
    EXPECT_EQ(k1.EZANDAKA[-15], yen(141));
    EXPECT_EQ(k1.EZANDAKA[-12], yen(40));
    EXPECT_EQ(k1.EZANDAKA[0], yen(7));
    EXPECT_EQ(k1.TZANDAKA[0], yen(188));
    EXPECT_EQ(k1.EZANDAKA[-30], yen(20));
    EXPECT_EQ(k1.TZANDAKA[-16], yen(20));
    // Budgets of every period; the three series up to period 15; the actual amount of period 4
    // with period 3's: the held 999 (kind 1) and the movement 30 (kind 0).
    EXPECT_EQ(k1.YOSAN[3], yen(500));
    EXPECT_EQ(k1.YOSAN[4], yen(50));
    EXPECT_EQ(k1.YOSAN[16], yen(16));
    EXPECT_EQ(k1.PROYOSAN[3], yen(500));
    EXPECT_EQ(k1.PROYOSAN[16 + 3], yen(600));
    EXPECT_EQ(k1.PROYOSAN[32 + 3], yen(700));
    EXPECT_EQ(k1.PROYOSAN[15], Currency());
    EXPECT_EQ(k1.PROJISSEKI[3], yen(1029));
    EXPECT_EQ(k1.PROJISSEKIKBN[3], 1);
    EXPECT_EQ(k1.PROJISSEKI[1], yen(2101));
    EXPECT_EQ(k1.PROJISSEKI[15], Currency());
    // A balance-sheet account: earlier years, no budget.
    const TBALANCE& k2 = R[rowOf(R, "K2")];
    EXPECT_EQ(k2.KAISIZAN_A[1], yen(3000));
    EXPECT_EQ(k2.KAISIZAN_A[2], yen(2500));
    EXPECT_EQ(k2.TZANDAKA[-32], yen(2500));
    EXPECT_EQ(k2.TZANDAKA[-15], yen(3500));
    EXPECT_EQ(k2.TZANDAKA[0], yen(3300));
    EXPECT_EQ(k2.YOSAN[1], Currency());
    // Books beginning with the year take no periods from the current year's earlier figures,
    // only their opening.
    EXPECT_EQ(k2.KAISIZAN_A[0], yen(5700 + 4000));
    EXPECT_EQ(k2.EZANDAKA[1], yen(40));
    EXPECT_EQ(k2.TZANDAKA[16], yen(5740));
}

TEST_F(ComputedFixtureTest, BooksBeginningWithinTheYearAndShortEarlierYears)
{
    AccInf.KAISINO = 4;
    setPreviousYearStart(QDate(2023, 7, 1)); // a previous year of nine months: 12 periods
    const TCalcSisanhyoSettingRec s = computedSetting("01", 1, {}, 0);
    Rows R = load(s);
    LoadPastBalancesAndBudgets(R.rows, R.max(), R.keys, R.max(), s);
    const TBALANCE& k2 = R[rowOf(R, "K2")];
    // The four periods before the books begin (months 1 to 3 and their adjustment).
    EXPECT_EQ(k2.TOUKI_KISHU, yen(4000));
    EXPECT_EQ(k2.KAISIZAN_A[0], yen(4000));
    EXPECT_EQ(k2.EZANDAKA[1], yen(100));
    EXPECT_EQ(k2.TZANDAKA[1], yen(4100));
    EXPECT_EQ(k2.TZANDAKA[4], yen(4150));
    EXPECT_EQ(k2.EZANDAKA[5], Currency());
    EXPECT_EQ(k2.TZANDAKA[16], yen(5040));
    // Periods 12 to 15 of the short previous year are empty, and its last slot moves from period
    // 11 to the closing.
    for (Integer p = -4; p <= -1; ++p) {
        EXPECT_EQ(k2.EZANDAKA[p], Currency()) << p;
        EXPECT_EQ(k2.TZANDAKA[p], Currency()) << p;
    }
    EXPECT_EQ(k2.TZANDAKA[0], yen(3300));
    EXPECT_EQ(k2.EZANDAKA[0], yen(3300 - 3500));
}

TEST_F(ComputedFixtureTest, EarlierYearsInTheSettlementLayoutAndWithAllocation)
{
    // The previous year's own tax treatment (tax-included) whatever the current mode.
    AccInf.TAXDEFUH_A = {1, 0, 0};
    TCalcSisanhyoSettingRec s = computedSetting({}, 0, {}, 0, 1, 0, 6, 4);
    s.ZenkiZeiAtukai = 0;
    Rows R = load(s);
    LoadPastBalancesAndBudgets(R.rows, R.max(), R.keys, R.max(), s);
    EXPECT_EQ(R[53].EZANDAKA[-15], yen(141));
    EXPECT_EQ(R[53].YOSAN[3], yen(500));
    EXPECT_EQ(R[53].PROYOSAN[3], Currency()); // the series only in the normal layout
    EXPECT_EQ(R[53].PROJISSEKI[3], Currency());
    s.ZenkiZeiAtukai = -1;
    Rows N = load(s);
    LoadPastBalancesAndBudgets(N.rows, N.max(), N.keys, N.max(), s);
    EXPECT_EQ(N[53].EZANDAKA[-15], yen(131));

    // Allocation over departments 10 and 20 of facility 01: department 10 keeps its own 100 and
    // takes 41 x 0.5 of the common department; department 20 has no earlier figures. The budgets
    // are not allocated.
    const TCalcSisanhyoSettingRec a = computedSetting({}, 0, "B1", 0, 0, 1, 6);
    Rows A = load(a);
    LoadPastBalancesAndBudgets(A.rows, A.max(), A.keys, A.max(), a);
    const TBALANCE& k1 = A[rowOf(A, "K1")];
    EXPECT_EQ(k1.EZANDAKA[-15], yen(120));
    EXPECT_EQ(k1.EZANDAKA[0], yen(7));
    EXPECT_EQ(k1.YOSAN[3], yen(500));
    EXPECT_EQ(k1.PROJISSEKI[3], yen(1029));
    EXPECT_EQ(A[rowOf(A, "K2")].KAISIZAN_A[1], Currency());
}

TEST_F(ComputedFixtureTest, MoreAccountsThanRowsEndTheComputationThroughTheLoader)
{
    // Rows 0..52 hold the first two accounts only; the third ends the load, which rolls back its
    // transaction and passes the error on, the rows keeping what was written.
    Rows R(53);
    EXPECT_THROW(LoadStandardTrialBalance(R.rows, R.max(), R.keys, R.max(), {}, {}, 0, 6, 0, 1, 0, -1),
                 std::out_of_range);
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active());
    EXPECT_EQ(R[51].KAMOKU.KCODE, "K2");
    EXPECT_EQ(R[52].KAMOKU.KCODE, "K3");
}

} // namespace
