// The medical engine on the medical demo company: the export road's settlement layout and total
// lines against figures recomputed from the company's journal lines, every layout and scope against
// the medical procedures, a database error inside a procedure, and the tables in use after opening
// the data set.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>

#include "BalanceTestSupport.h"
#include "MedicalCompanySupport.h"
#include "TestSupport.h"
#include "balance/uAccQmSisanhyou.h"
#include "balance/uAccSikinguriCmp.h"
#include "core/DataModule.h"
#include "core/uAccServices.h"
#include "demodata/MedicalCompanyData.h"
#include "schema/SchemaApplier.h"

using namespace balancetest;
using demodata::Journal;
using demodata::Key;
using demodata::MedicalCompanyData;

namespace {

// Figures recomputed from the journal lines alone.
struct Expected {
    const MedicalCompanyData& d;

    // Movement of an account on its own side over the periods from..to, optionally of one facility,
    // department and sub-account.
    qint64 movement(const QString& kcode, int from, int to, const QString& scode = {},
                    const QString& bcode = QStringLiteral("*")) const
    {
        const bool debitSide = d.account(kcode)->debitSide();
        qint64 v = 0;
        for (const Journal& j : d.journals) {
            if (j.mnum < from || j.mnum > to || (!scode.isEmpty() && j.scode != scode))
                continue;
            for (const auto& [s, debit] : {std::pair{j.debit, true}, std::pair{j.credit, false}})
                if (s.kcode == kcode && (bcode == QLatin1String("*") || s.bcode == bcode))
                    v += (debit == debitSide) ? s.amount() : -s.amount();
        }
        return v;
    }
    qint64 opening(const QString& kcode) const
    {
        qint64 v = 0;
        for (auto it = d.yearOpening.begin(); it != d.yearOpening.end(); ++it)
            if (it.key().kcode == kcode)
                v += it.value();
        return v;
    }
    qint64 closing(const QString& kcode) const { return opening(kcode) + movement(kcode, 1, 16); }
    // Revenues less expenses of the periods, the carried-forward profit left aside.
    qint64 result(int from, int to) const
    {
        qint64 v = 0;
        for (const demodata::MedicalAccount& a : d.accounts)
            if (a.bpflg == QLatin1String("P") && a.kcode != d.carriedForward)
                v += a.debitSide() ? -movement(a.kcode, from, to) : movement(a.kcode, from, to);
        return v;
    }
    // A sum over accounts of a group range on a line's side: DAC 1 and 3 add, 2 and 4 subtract.
    qint64 band(const QString& from, const QString& to, int periodFrom = 1, int periodTo = 16,
                bool withOpening = true) const
    {
        qint64 v = 0;
        for (const demodata::MedicalAccount& a : d.accounts) {
            if (a.group <= from || a.group >= to)
                continue;
            const qint64 c = (withOpening ? opening(a.kcode) : 0) + movement(a.kcode, periodFrom, periodTo);
            v += (a.dac == 1 || a.dac == 3) ? c : -c;
        }
        return v;
    }
};

TEST_F(MedicalCompanyTest, OpeningTheDataSetPutsTheMedicalTablesInUse)
{
    InitStatementLines(0);
    InitSikinguriItems(0);
    const TStatementLineTable standard = StatementLineTable;
    open(medicalCompany());
    EXPECT_EQ(AccInf.DATATYPE, 3);
    EXPECT_EQ(AccInf.ZENKIKURIKOSI, medicalCompany().data.carriedForward);
    EXPECT_NE(StatementLineTable, standard);
    EXPECT_EQ(StatementLineTable.StLineAppropriation, 19);
    EXPECT_EQ(StatementLineTable.StLine28, 32);
    EXPECT_EQ(SikinguriItems.size(), 38u);
    EXPECT_EQ(GetMaxBalanceRows(), 700);
}

TEST_F(MedicalCompanyTest, SettlementLayoutOfTheExportRoad)
{
    open(medicalCompany());
    const MedicalCompanyData& d = medicalCompany().data;
    Rows R(GetMaxBalanceRows());
    loadSettlement(R);

    // The whole corporation's names.
    EXPECT_EQ(R[41].KAMOKU.KNAME, "事業費用合計");
    EXPECT_EQ(R[43].KAMOKU.KNAME, "事業外収益");
    EXPECT_EQ(R[46].KAMOKU.KNAME, "特別収益");
    EXPECT_EQ(R[47].KAMOKU.KNAME, "特別費用");
    EXPECT_EQ(R[26].KAMOKU.KNAME, "医業収益合計");
    EXPECT_EQ(R[31].KAMOKU.KNAME, "その他事業収益合計");
    EXPECT_EQ(R[32].KAMOKU.KNAME, "事業収益等合計");
    EXPECT_EQ(R[15].KAMOKU.KNAME, "基金合計");
    EXPECT_EQ(R[23].KAMOKU.KNAME, "純資産の部合計");
    EXPECT_EQ(R[24].KAMOKU.KNAME, "負債純資産の部合計");
    EXPECT_EQ(R[rowOf(R, "3101")].KAMOKU.KNAME, "基金");

    // Keys in their sorted order; hidden: line 1 (statement kind 2), 17, the ancillary division
    // that no facility keeps, and the line of no statement.
    QMap<Integer, QString> keyOfRow;
    QList<Integer> shown;
    Integer last = 0;
    for (Integer i = 0; i <= R.max(); ++i) {
        keyOfRow[R.keys[i].Rec] = R.keys[i].Key;
        if (R.keys[i].Key != HiddenRowKey) {
            shown << R.keys[i].Rec;
            last = i;
        }
    }
    EXPECT_EQ(R.keys[0].Rec, 0);
    for (Integer r : {1, 17, 30, 54})
        EXPECT_EQ(keyOfRow[r], HiddenRowKey) << r;
    EXPECT_EQ(keyOfRow[26], "4180");
    EXPECT_EQ(keyOfRow[28], "4280");
    EXPECT_EQ(keyOfRow[31], "4480");
    EXPECT_EQ(keyOfRow[32], "4490"); // three divisions shown, so their total too
    for (Integer i = 1; i < last; ++i)
        EXPECT_LE(R.keys[i].Key, R.keys[i + 1].Key);

    // Accounts in the order of their settlement group and line, each before the lines it adds to.
    QList<const demodata::MedicalAccount*> accounts;
    for (const demodata::MedicalAccount& a : d.accounts)
        accounts << &a;
    std::sort(accounts.begin(), accounts.end(), [&](auto* a, auto* b) {
        auto subrec = [&](const demodata::MedicalAccount* x) {
            return std::find_if(d.ksLines.begin(), d.ksLines.end(),
                                [&](const demodata::StatementLine& l) { return l.rec == x->ksLine; })->subrec;
        };
        return std::pair(a->group, subrec(a)) < std::pair(b->group, subrec(b));
    });
    QStringList expectedOrder, shownAccounts;
    for (auto* a : accounts)
        expectedOrder << a->kcode;
    for (Integer r : shown)
        if (r >= QmFixedRowCount)
            shownAccounts << R[r].KAMOKU.KCODE;
    EXPECT_EQ(shownAccounts, expectedOrder);
    const Integer cash = rowOf(R, "1101");
    EXPECT_EQ(keyOfRow[cash], "110501");
    EXPECT_EQ(R[cash].WMSTREC, d.account("1101")->ksLine);
    EXPECT_LT(shown.indexOf(rowOf(R, "1701")), shown.indexOf(11));
    EXPECT_LT(shown.indexOf(11), shown.indexOf(rowOf(R, "2101")));
}

TEST_F(MedicalCompanyTest, TotalLinesBalanceAndMatchTheJournals)
{
    open(medicalCompany());
    const MedicalCompanyData& d = medicalCompany().data;
    const Expected e{d};
    Rows R(GetMaxBalanceRows());
    loadSettlement(R);
    // As the export's settlement reader asks: the whole year.
    CalcTotalLines(R.rows, R.max(), 0, 7, 1, 16, 16);

    for (const demodata::MedicalAccount& a : d.accounts) {
        const Integer r = rowOf(R, a.kcode);
        if (r == 0)
            continue;
        // The carried-forward account opens with the profit before the range.
        EXPECT_EQ(R[r].WNUM4, yen(e.closing(a.kcode))) << a.kcode.toStdString();
    }
    const qint64 assets = e.band("1000", "2000");
    const qint64 liabilities = e.band("2000", "3000");
    const qint64 revenue = e.band("4000", "5000");
    const qint64 netIncome = e.result(1, 16);
    const qint64 carried = e.closing(d.carriedForward);
    EXPECT_EQ(R[11].WNUM4, yen(assets));
    EXPECT_EQ(R[14].WNUM4, yen(liabilities));
    EXPECT_EQ(R[32].WNUM4, yen(revenue));
    EXPECT_EQ(R[49].WNUM4, yen(netIncome));
    // The balance sheet balances through its balancing line: the profit carried forward and the
    // year's result.
    EXPECT_EQ(R[19].WNUM4, yen(carried + netIncome));
    EXPECT_EQ(R[24].WNUM4, R[11].WNUM4);
    EXPECT_EQ(R[20].WNUM4, R[49].WNUM4);
    EXPECT_EQ(R[50].WNUM4, R[19].WNUM4);
    EXPECT_EQ(R[19].WNUM3, R[19].WNUM4 - R[19].WNUM1);
    EXPECT_EQ(R[11].WNUM5, yen(100));
    EXPECT_EQ(R[32].WNUM5, yen(100));
    ASSERT_GT(R[42].WNUM4, Currency());
    EXPECT_EQ(R[42].KAMOKU.KNAME, "医業利益"); // division 16 keeps the medical word
    EXPECT_EQ(R[49].KAMOKU.KNAME, "当期純利益");
    EXPECT_EQ(R[19].KAMOKU.KNAME, "当期未処分利益");

    // The year-end adjustment period alone holds only settlement costs: a loss, with its caption.
    CalcTotalLines(R.rows, R.max(), 1, 0, 16, 16, 16);
    EXPECT_EQ(R[42].WNUM4, yen(-e.band("4800", "6780", 16, 16, false)));
    EXPECT_LT(R[42].WNUM4, Currency());
    EXPECT_EQ(R[42].KAMOKU.KNAME, "医業損失");
    EXPECT_EQ(R[49].WNUM4, yen(e.result(16, 16)));
    EXPECT_LT(R[49].WNUM4, Currency());
    EXPECT_EQ(R[49].KAMOKU.KNAME, "当期純損失");

    // Captions of the whole corporation read the business's word; an amount of 0 is a profit;
    // other lines are never looked up.
    QString caption;
    GetQmTotalLineName("6950", "x", caption, yen(-1), 0);
    EXPECT_EQ(caption, "事業損失");
    GetQmTotalLineName("6950", "x", caption, yen(-1), 1);
    EXPECT_EQ(caption, "医業損失");
    GetQmTotalLineName("7300", "x", caption, Currency(), 16);
    EXPECT_EQ(caption, "経常利益");
    GetQmTotalLineName("3470", "x", caption, yen(-1), 0);
    EXPECT_EQ(caption, "x");
    EXPECT_FALSE(dm_->IBTransactionDAT.Active()); // the readings ended what they started
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();
}

TEST_F(MedicalCompanyTest, EveryLayoutAndScopeReadsItsProcedure)
{
    open(medicalCompany());
    const MedicalCompanyData& d = medicalCompany().data;
    const Expected e{d};
    struct Case {
        Integer layout, scope;
        const char* scode;
        const char* bcode;
        Integer jigyou;
    };
    const Case cases[] = {
        {0, 0, "", "", 0},    {0, 0, "", "10", 0},  {0, 1, "", "", 8},     {0, 1, "", "10", 8},
        {0, 1, "03", "", 0},  {0, 2, "03", "", 0},  {0, 3, "01", "10", 0}, {0, 4, "01", "B1", 0},
        {0, 5, "G1", "", 0},  {0, 6, "", "", 0},    {1, 1, "", "", 4},     {1, 1, "", "10", 8},
        {1, 2, "01", "", 0},  {1, 3, "01", "20", 0}, {1, 4, "01", "B1", 0}, {2, 1, "", "", 8},
        {2, 1, "", "30", 4},  {2, 2, "02", "", 0},  {2, 3, "01", "10", 0}, {2, 4, "01", "B1", 0},
        {3, 0, "", "", 0},    {3, 0, "", "10", 0},  {3, 1, "", "", 4},     {3, 2, "01", "", 0},
        {3, 5, "G1", "", 0},  {4, 0, "", "", 0},    {4, 1, "G1", "", 8},   {4, 2, "04", "", 0},
        {4, 5, "G1", "", 0},
    };
    const auto savedComputed = BalanceEngineRoutines.LoadComputedTrialBalance;
    BalanceEngineRoutines.LoadComputedTrialBalance = [](std::span<TBALANCE>, Integer, std::span<TQSORT>,
                                                        const TCalcSisanhyoSettingRec& s, Integer) {
        EXPECT_EQ(s.BalanceType, 6);
        EXPECT_EQ(s.ZenkiZeiAtukai, -1);
        return Integer(0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " scope " << c.scope);
        Rows R(GetMaxBalanceRows());
        EXPECT_NO_THROW(LoadQmTrialBalance(R.rows, R.max(), R.keys, R.max(), c.scode, c.bcode, 0,
                                           c.scope, c.layout, 1, 0, c.jigyou));
    }
    BalanceEngineRoutines.LoadComputedTrialBalance = savedComputed;

    // One facility: only its accounts.
    Rows F(GetMaxBalanceRows());
    LoadQmTrialBalance(F.rows, F.max(), F.keys, F.max(), "03", "", 0, 2, 0, 1, 0, 0);
    EXPECT_NE(FindQmAccountRow(F.rows, F.max(), "4201"), 0);
    EXPECT_EQ(FindQmAccountRow(F.rows, F.max(), "4101"), 0);
    EXPECT_EQ(F[FindQmAccountRow(F.rows, F.max(), "4201")].TZANDAKA[16], yen(e.movement("4201", 1, 16, "03")));

    // The normal layout breaks the bank account down by sub-account.
    Rows W(GetMaxBalanceRows());
    LoadQmTrialBalance(W.rows, W.max(), W.keys, W.max(), "", "", 0, 0, 0, 1, 0, 0);
    const TBALANCE& bank = W[FindQmAccountRow(W.rows, W.max(), "1102")];
    ASSERT_EQ(bank.HOJONUM, 2);
    EXPECT_EQ(bank.HOJOUTIWAKE[0].HCODE, "001");
    EXPECT_EQ(bank.HOJOUTIWAKE[0].TZANDAKA[16] + bank.HOJOUTIWAKE[1].TZANDAKA[16], bank.TZANDAKA[16]);
    EXPECT_EQ(bank.TZANDAKA[16], yen(e.closing("1102")));
    EXPECT_EQ(FindQmSubAccountIndex(W.rows, W.max(), FindQmAccountRow(W.rows, W.max(), "1102"), "002"), 1);

    // A department with allocation takes its share of the common department.
    Rows A(GetMaxBalanceRows());
    LoadQmTrialBalance(A.rows, A.max(), A.keys, A.max(), "01", "10", 0, 3, 0, 1, 1, 0);
    const Integer inpatient = FindQmAccountRow(A.rows, A.max(), "4101");
    ASSERT_NE(inpatient, 0);
    qint64 allocated = 0;
    for (int p = 1; p <= 16; ++p)
        allocated += e.movement("4101", p, p, "01", "10") +
                     e.movement("4101", p, p, "01", "00") * MedicalCompanyData::allocationPercent("01", "10", p) / 100;
    EXPECT_NE(e.movement("4101", 1, 16, "01", "00"), 0);
    EXPECT_EQ(A[inpatient].TZANDAKA[16], yen(allocated));

    QStringList departments;
    GetGroupDepartmentList(departments, "02", "B1");
    EXPECT_EQ(departments, QStringList{"10"});
    EXPECT_EQ(GetFacilityJigyou("03"), 4);
    EXPECT_EQ(GetFacilityJigyou("99"), 0);
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();
}

TEST_F(MedicalCompanyTest, ComputedTrialBalanceMatchesTheProcedures)
{
    open(medicalCompany());
    // The whole corporation: the normal layout from SP_SISANHYO, the settlement layout from
    // SP_SISETUHIKAKU_SISANHYO; scope 6 computes the same rows from the journal summaries.
    for (Integer layout : {0, 3})
        for (Integer tax : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << " tax " << tax);
            Rows P(GetMaxBalanceRows()), C(GetMaxBalanceRows());
            LoadQmTrialBalance(P.rows, P.max(), P.keys, P.max(), "", "", tax, 0, layout, 1, 0, 0);
            LoadQmTrialBalance(C.rows, C.max(), C.keys, C.max(), "", "", tax, 6, layout, 1, 0, 0);
            auto want = accountRows(P, QmFixedRowCount);
            auto got = accountRows(C, QmFixedRowCount);
            ASSERT_GT(want.size(), 10);
            // The procedures' reading names the fund account by the kind of corporation; the
            // computed rows keep the master's name.
            for (auto* m : {&want, &got})
                for (RowFigures& f : *m)
                    if (f.kcode == "3101")
                        f.kname.clear();
            expectSameRows(want, got);
        }
    // One facility and one department with the common department's share, single passes.
    TCalcSisanhyoSettingRec s;
    s.SCODE = "01";
    s.SGROUP = 1;
    s.BCODE = "10";
    s.BGROUP = 1;
    s.BalanceType = 3;
    s.BumonHaifu = 1;
    Rows P(GetMaxBalanceRows()), C(GetMaxBalanceRows());
    LoadQmTrialBalance(P.rows, P.max(), P.keys, P.max(), "01", "10", 0, 3, 0, 1, 1, 0);
    ClearBalanceRows(C.rows, C.max(), C.keys, C.max());
    EXPECT_GT(LoadComputedTrialBalance(C.rows, C.max(), C.keys, C.max(), s), QmFixedRowCount);
    const auto want = accountRows(P, QmFixedRowCount);
    auto got = accountRows(C, QmFixedRowCount);
    // The computed list takes every account of the facility; the department's procedure only
    // those of the department, and the others stay empty.
    for (auto it = got.begin(); it != got.end();) {
        if (want.contains(it.key())) {
            ++it;
            continue;
        }
        EXPECT_EQ(it->opening, Currency()) << it.key().toStdString();
        for (std::size_t p = 1; p <= 16; ++p)
            EXPECT_EQ(it->debit[p] + it->credit[p], Currency()) << it.key().toStdString();
        it = got.erase(it);
    }
    expectSameRows(want, got);
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();
}

TEST_F(MedicalCompanyTest, DatabaseErrorInsideTheProcedureReachesTheCallerAfterTheLayout)
{
    // A company of its own whose summaries overflow the procedure's sums.
    testsupport::TempDir dir;
    demodata::MedicalOptions options;
    options.journals = 0;
    const MedicalDatabase broken = makeDatabase(dir.file(QStringLiteral("broken")), options);
    alterDatabase(broken, {"UPDATE KAMOKU_MS SET KAR_NUK=600000000000000 WHERE KCODE='1101' AND MNUM=1",
                           "INSERT INTO KAMOKU_MS (SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK) "
                           "VALUES ('01','1101',' ','',1,600000000000000)"});
    open(broken);
    Rows R(GetMaxBalanceRows());
    EXPECT_THROW(loadSettlement(R), EBalanceError);

    // The fixed lines were laid out before the procedure ran.
    EXPECT_EQ(R[11].KAMOKU.KNAME, "資産合計");
    EXPECT_EQ(R[41].KAMOKU.KNAME, "事業費用合計");
    EXPECT_EQ(R.keys[26].Key, "4180");
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active());
    QFile log(QDir(SysDef.LOG).filePath("FB_ERROR.LOG"));
    ASSERT_TRUE(log.exists());
    ASSERT_EQ(messages_->texts.size(), 1);
    EXPECT_TRUE(messages_->texts[0].contains("試算表読込")) << messages_->texts[0].toStdString();
}

} // namespace
