// The trial balance computed from the journal summaries (scope 6) against the trial-balance
// procedures on the standard company, layout by layout and selection by selection, with and
// without the common department's allocation; its earlier years against the settlement procedure's
// previous year.
#include <gtest/gtest.h>

#include <QMap>

#include "CompanyFixture.h"

using namespace balancetest;

namespace {

// A facility and a department, each one code or none.
TCalcSisanhyoSettingRec setting(const QString& scode, const QString& bcode, Integer tax, Integer layout,
                                Integer haibun = 0, Integer balanceType = 6)
{
    return computedSetting(scode, scode.isEmpty() ? 0 : 1, bcode, bcode.isEmpty() ? 0 : 1, tax, haibun,
                           balanceType, layout);
}

class ComputedTrialBalanceTest : public CompanyTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        connect(standardCompany(GetParam()));
        setFiscalYears(standardCompany(GetParam()));
        AccInf.TAXDEFUH_A = {1, 1, 1};
    }

    // The procedures' road of the loader.
    QMap<QString, RowFigures> procedure(const QString& scode, const QString& bcode, Integer tax, Integer scope,
                                     Integer layout, Integer haibun = 0)
    {
        Rows R(GetMaxBalanceRows());
        LoadStandardTrialBalance(R.rows, R.max(), R.keys, R.max(), scode, bcode, tax, scope, layout, 1, haibun, -1);
        return accountRows(R);
    }
    // The computed road, straight from the engine.
    QMap<QString, RowFigures> computed(const TCalcSisanhyoSettingRec& s, Rows& R)
    {
        const Integer last = LoadComputedTrialBalance(R.rows, R.max(), R.keys, R.max(), s);
        EXPECT_GE(last, StLineFixedRows);
        EXPECT_EQ(R.keys[std::size_t(last)].Rec, last);
        EXPECT_EQ(R.keys[std::size_t(last) + 1].Key, HiddenRowKey); // nothing after the last row
        return accountRows(R);
    }
    QMap<QString, RowFigures> computed(const TCalcSisanhyoSettingRec& s)
    {
        Rows R(GetMaxBalanceRows());
        return computed(s, R);
    }
};

TEST_P(ComputedTrialBalanceTest, WholeCompanyThroughTheLoaderMatchesTheProcedures)
{
    for (Integer layout : {0, 1, 2})
        for (Integer tax : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << " tax " << tax);
            const auto want = procedure({}, {}, tax, 0, layout);
            Rows R(GetMaxBalanceRows());
            LoadStandardTrialBalance(R.rows, R.max(), R.keys, R.max(), {}, {}, tax, 6, layout, 1, 0, -1);
            // Sorted as the procedures' rows are.
            for (Integer i = 1; i <= R.max(); ++i)
                if (R.keys[std::size_t(i)].Key != HiddenRowKey) {
                    EXPECT_LE(R.keys[std::size_t(i - 1)].Key, R.keys[std::size_t(i)].Key);
                }
            ASSERT_GT(want.size(), 20);
            expectSameRows(want, accountRows(R));
        }
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active());
}

TEST_P(ComputedTrialBalanceTest, BranchesAndDepartmentsMatchTheProcedures)
{
    struct Case {
        const char* scode;
        const char* bcode;
        Integer scope, haibun;
    };
    const Case cases[] = {
        {"02", "", 2, 0},   {"01", "10", 3, 0}, {"01", "10", 3, 1},
        {"01", "00", 3, 1}, {"02", "10", 3, 1}, {"01", "20", 3, 1},
    };
    for (const Case& c : cases)
        for (Integer layout : {0, 1})
            for (Integer tax : {0, 1}) {
                SCOPED_TRACE(testing::Message() << c.scode << "/" << c.bcode << " allocation " << c.haibun
                                                << " layout " << layout << " tax " << tax);
                // Not scope 6, so a single pass with the allocation of the selection itself.
                expectSameRows(procedure(c.scode, c.bcode, tax, c.scope, layout, c.haibun),
                               computed(setting(c.scode, c.bcode, tax, layout, c.haibun, c.scope)));
            }
}

TEST_P(ComputedTrialBalanceTest, SettlementLayoutMatchesTheSettlementProcedure)
{
    for (Integer tax : {0, 1}) {
        SCOPED_TRACE(tax);
        const auto want = procedure({}, {}, tax, 0, 4);
        auto got = computed(setting({}, {}, tax, 4));
        // The procedure's rows of data starting within the year show the earlier periods' own
        // movements; compare the year's closing there.
        if (AccInf.KAISINO > 1) {
            for (auto it = got.begin(); it != got.end(); ++it)
                for (std::size_t p = 1; p <= 16; ++p)
                    it.value().balance[p] = p == 16 ? it.value().balance[p] : want.value(it.key()).balance[p];
        }
        expectSameRows(want, got);
    }
}

TEST_P(ComputedTrialBalanceTest, AllocationPassesAddUpEveryFacilityAndDepartmentOfTheGroup)
{
    // Both branches keep departments; the group B1 holds 10 and 20.
    for (Integer layout : {0, 2})
        for (Integer tax : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "layout " << layout << " tax " << tax);
            QMap<QString, RowFigures> want;
            for (const char* scode : {"01", "02"})
                for (const char* bcode : {"10", "20"}) {
                    const auto part = procedure(scode, bcode, tax, 3, layout, 1);
                    for (auto it = part.begin(); it != part.end(); ++it)
                        want[it.key()].add(it.value());
                }
            TCalcSisanhyoSettingRec s = setting({}, QStringLiteral("B1"), tax, layout, 1);
            s.BGROUP = 0;
            Rows R(GetMaxBalanceRows());
            auto got = computed(s, R);
            // The building pass saw every account; those of no department of the group stay 0.
            for (auto it = got.begin(); it != got.end(); ++it)
                if (!want.contains(it.key()))
                    want.insert(it.key(), RowFigures{});
            expectSameRows(want, got, true);
            // And the balances follow the sums again.
            for (const TQSORT& k : R.keys)
                if (k.Rec >= StLineFixedRows && k.Key != HiddenRowKey) {
                    const TBALANCE& r = R.rows[std::size_t(k.Rec)];
                    const bool debit = r.KAMOKU.DAC == 1 || r.KAMOKU.DAC == 4;
                    Currency b = r.KAISIZAN;
                    for (Integer p = 1; p <= 16; ++p)
                        b += debit ? r.KARSUM[p] - r.KASSUM[p] : r.KASSUM[p] - r.KARSUM[p];
                    EXPECT_EQ(r.TZANDAKA[16], b) << k.Key.toStdString();
                }
        }
}

TEST_P(ComputedTrialBalanceTest, EarlierPeriodsMatchTheSettlementProcedureOfScope30)
{
    for (Integer tax : {0, 1}) {
        SCOPED_TRACE(tax);
        Rows P(GetMaxBalanceRows());
        LoadStandardTrialBalance(P.rows, P.max(), P.keys, P.max(), {}, {}, tax, 30, 4, 1, 0, -1);
        Rows C(GetMaxBalanceRows());
        const TCalcSisanhyoSettingRec s = setting({}, {}, tax, 4);
        LoadComputedTrialBalance(C.rows, C.max(), C.keys, C.max(), s);
        LoadPastBalancesAndBudgets(C.rows, C.max(), C.keys, C.max(), s);
        // The same lines, by their settlement line.
        QMap<Integer, const TBALANCE*> procedureLines;
        for (Integer r = StLineFixedRows; r <= P.max(); ++r)
            if (!P[r].KAMOKU.GROUPM1.isEmpty())
                procedureLines[P[r].WMSTREC] = &P.rows[std::size_t(r)];
        int compared = 0;
        for (Integer r = StLineFixedRows; r <= C.max(); ++r) {
            const TBALANCE& c = C[r];
            if (c.KAMOKU.GROUPM1.isEmpty())
                continue;
            ASSERT_TRUE(procedureLines.contains(c.WMSTREC)) << c.KAMOKU.KNAME.toStdString();
            const TBALANCE& p = *procedureLines[c.WMSTREC];
            // The previous year, and the current year with the periods before the books begin.
            for (Integer i = -15; i <= 16; ++i) {
                EXPECT_EQ(c.EZANDAKA[i], p.EZANDAKA[i]) << c.KAMOKU.KNAME.toStdString() << " slot " << i;
                EXPECT_EQ(c.TZANDAKA[i], p.TZANDAKA[i]) << c.KAMOKU.KNAME.toStdString() << " slot " << i;
            }
            if (AccInf.KAISINO > 1) {
                EXPECT_EQ(c.TOUKI_KISHU, p.KKousei) << c.KAMOKU.KNAME.toStdString();
            }
            ++compared;
        }
        EXPECT_GT(compared, 20);
    }
}

TEST_P(ComputedTrialBalanceTest, AFailedPassEndsOnlyTheSnapshotItStarted)
{
    // Room for the fixed lines but not for the accounts: the pass fails part way through its list.
    Rows R(StLineFixedRows + 1);
    const TCalcSisanhyoSettingRec s = setting({}, {}, 0, 0);
    EXPECT_THROW(LoadComputedTrialBalance(R.rows, R.max(), R.keys, R.max(), s), std::out_of_range);
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active()) << "the pass's own snapshot is not left open";

    dm_->IBTransactionDATSS.StartTransaction();
    EXPECT_THROW(LoadComputedTrialBalance(R.rows, R.max(), R.keys, R.max(), s), std::out_of_range);
    EXPECT_TRUE(dm_->IBTransactionDATSS.Active()) << "a caller's snapshot stays the caller's to end";
    dm_->IBTransactionDATSS.Rollback();
}

INSTANTIATE_TEST_SUITE_P(StartMonths, ComputedTrialBalanceTest, testing::Values(1, 4));

} // namespace
