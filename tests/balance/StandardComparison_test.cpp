// The standard comparison statement on the standard demo company: the earlier years, the budgets
// and the actual amounts read through the past-year and budget procedures against figures
// recomputed from the journal lines of each year, the balance sheet balancing in every slot, the
// department scopes with and without allocation, the A4 layout, and scope 6 through the engine's
// computed routines.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "CompanyFixture.h"

using namespace balancetest;
using demodata::Account;
using demodata::CompanyData;
using demodata::Journal;
using demodata::Key;

namespace {

using KeyFilter = std::function<bool(const Key&)>;

// One year of an account as the journals give it: the opening and the cumulative balance at the
// end of each period, on the account's own side, over the summary rows the filter accepts.
struct Year {
    qint64 opening = 0;
    std::array<qint64, 17> balance{}; // 1..16
    std::array<qint64, 17> movement{};
};

Year yearOf(const Account& a, const QMap<Key, qint64>& openings,
            const Movements& m, const KeyFilter& accept = {})
{
    Year y;
    for (auto it = openings.begin(); it != openings.end(); ++it)
        if (it.key().kcode == a.kcode && (!accept || accept(it.key())))
            y.opening += it.value();
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (it.key().kcode != a.kcode || (accept && !accept(it.key())))
            continue;
        for (int p = 1; p <= 16; ++p) {
            const auto& [dr, cr] = it.value()[std::size_t(p)];
            y.movement[std::size_t(p)] += a.debitSide() ? dr - cr : cr - dr;
        }
    }
    qint64 v = y.opening;
    for (int p = 1; p <= 16; ++p)
        y.balance[std::size_t(p)] = v += y.movement[std::size_t(p)];
    return y;
}

// The year's result to the end of each period: revenues less expenses.
std::array<qint64, 17> incomeOf(const CompanyData& d, const Movements& m)
{
    std::array<qint64, 17> income{};
    for (const Account& a : d.accounts) {
        if (a.bpflg != QLatin1String("P"))
            continue;
        const Year y = yearOf(a, {}, m);
        for (int p = 1; p <= 16; ++p)
            income[std::size_t(p)] += a.debitSide() ? -y.balance[std::size_t(p)] : y.balance[std::size_t(p)];
    }
    return income;
}

class StandardComparisonTest : public CompanyTest {
protected:
    void open(const CompanyDatabase& company)
    {
        connect(company);
        setFiscalYears(company);
    }
    // Every account the statement shows (not the sundry account).
    static bool shown(const Account& a) { return a.group != QLatin1String("9900"); }
};

TEST_F(StandardComparisonTest, EarlierYearsAndBudgetsAgreeWithTheJournalsAndBalanceInEveryYear)
{
    const CompanyDatabase& company = standardCompany(1);
    const CompanyData& d = company.data;
    open(company);
    const TStatementLineTable& t = StatementLineTable;
    for (int tax : {0, 1}) {
        SCOPED_TRACE(tax);
        Arrays A;
        LoadBalances(A.rows, A.max(), A.keys, A.max(), {}, {}, tax, 0, 0, 0, 0, 2, 0, 0);

        const Movements earlier = journalMovements(d, d.earlierJournals, tax);
        const Movements previous = journalMovements(d, d.previousJournals, tax);
        const Movements current = journalMovements(d, d.journals, tax);
        const Movements previousNuki = journalMovements(d, d.previousJournals, 1);
        const Movements currentNuki = journalMovements(d, d.journals, 1, false);
        Integer checked = 0;
        for (const Account& a : d.accounts) {
            // The retained earnings become the balancing figure: checked below.
            if (!shown(a) || a.kcode == d.retainedEarnings)
                continue;
            SCOPED_TRACE(a.usercode.toStdString());
            const TBALANCE* row = A.account(a.kcode);
            ASSERT_NE(row, nullptr);
            const Year y2 = yearOf(a, d.earlierOpening, earlier);
            const Year y1 = yearOf(a, d.previousOpening, previous);
            EXPECT_EQ(row->KAISIZAN_A[2], yen(y2.opening));
            EXPECT_EQ(row->TZANDAKA[-32], yen(y2.opening));
            EXPECT_EQ(row->KAISIZAN_A[1], yen(y1.opening));
            for (int p = 1; p <= 16; ++p) {
                EXPECT_EQ(row->TZANDAKA[p - 32], yen(y2.balance[std::size_t(p)])) << p;
                EXPECT_EQ(row->EZANDAKA[p - 32], yen(y2.movement[std::size_t(p)])) << p;
                EXPECT_EQ(row->TZANDAKA[p - 16], yen(y1.balance[std::size_t(p)])) << p;
            }
            // The current year: the trial balance, its opening kept (the books begin with it).
            EXPECT_EQ(row->KAISIZAN_A[0], yen(yearOf(a, d.yearOpening, {}).opening));
            EXPECT_EQ(row->TZANDAKA[16], yen(yearOf(a, d.yearOpening, current).balance[16]));

            if (a.bpflg != QLatin1String("P"))
                continue;
            // Budgets from last year's movements; actual amounts held by the head office in the
            // first quarter, computed elsewhere; an adjustment period joins the month before it
            // unless that month holds amounts of its own.
            std::array<qint64, 17> yosan{}, yosan2{}, jisseki{};
            std::array<int, 17> kubun{};
            for (const Key& k : d.keys) {
                if (k.kcode != a.kcode)
                    continue;
                for (int p = 1; p <= 16; ++p) {
                    const auto own = [&](const Movements& m) {
                        const auto [dr, cr] = m.value(k)[std::size_t(p)];
                        return a.debitSide() ? dr - cr : cr - dr;
                    };
                    const demodata::Budget b = demodata::budgetOf(k, p, own(previousNuki), own(currentNuki));
                    yosan[std::size_t(p)] += b.byosan;
                    yosan2[std::size_t(p)] += b.byosan2;
                    jisseki[std::size_t(p)] += b.jissekiKbn == 1 ? b.jisseki : own(current);
                    kubun[std::size_t(p)] += b.jissekiKbn;
                }
            }
            for (int p = 1; p <= 15; ++p) {
                EXPECT_EQ(row->YOSAN[std::size_t(p)], yen(yosan[std::size_t(p)])) << p;
                EXPECT_EQ(row->PROYOSAN[16 + std::size_t(p)], yen(yosan2[std::size_t(p)])) << p;
            }
            EXPECT_EQ(row->PROJISSEKI[1], yen(jisseki[1]));
            EXPECT_EQ(row->PROJISSEKI[3], yen(jisseki[3]));
            EXPECT_GT(row->PROJISSEKIKBN[3], 0);
            EXPECT_EQ(row->PROJISSEKI[4], yen(0));
            EXPECT_EQ(row->PROJISSEKI[7], yen(jisseki[7] + jisseki[8]));
            EXPECT_EQ(row->PROJISSEKI[15], yen(jisseki[15] + jisseki[16]));
            EXPECT_EQ(row->PROJISSEKIKBN[7], 0);
            ++checked;
        }
        EXPECT_GT(checked, 10);

        // The balance sheet balances in every slot of the three years: the balancing retained
        // earnings are their own balance plus the year's result so far, as the journals give them.
        const Account& retained = *d.account(d.retainedEarnings);
        const TBALANCE& r3340 = *A.account(d.retainedEarnings);
        const struct {
            Integer first;
            const QMap<Key, qint64>* opening;
            const Movements* moved;
        } years[] = {{-31, &d.earlierOpening, &earlier}, {-15, &d.previousOpening, &previous},
                     {1, &d.yearOpening, &current}};
        for (const auto& y : years) {
            const Year re = yearOf(retained, *y.opening, *y.moved);
            const std::array<qint64, 17> income = incomeOf(d, *y.moved);
            for (int p = 1; p <= 16; ++p) {
                const Integer s = y.first + p - 1;
                EXPECT_EQ(r3340.TZANDAKA[s], yen(re.balance[std::size_t(p)] + income[std::size_t(p)])) << s;
                EXPECT_EQ(A.rows[t.StLine45].TZANDAKA[s], yen(income[std::size_t(p)])) << s;
                EXPECT_EQ(A.rows[t.StLine27].TZANDAKA[s], A.rows[t.StLine11].TZANDAKA[s]) << s;
                EXPECT_NE(A.rows[t.StLine11].TZANDAKA[s], Currency()) << s;
            }
        }
        for (std::size_t y = 0; y < 3; ++y) {
            EXPECT_EQ(A.rows[t.StLine27].KAISIZAN_A[y], A.rows[t.StLine11].KAISIZAN_A[y]);
            EXPECT_EQ(r3340.KAISIZAN_A[y],
                      yen(yearOf(retained, *years[2 - y].opening, {}).opening));
        }
        // Budget lines: sales less cost of sales.
        EXPECT_EQ(A.rows[t.StLine36].YOSAN[5], A.rows[t.StLine28].YOSAN[5] - A.rows[t.StLine30].YOSAN[5]);
        EXPECT_NE(A.rows[t.StLine28].YOSAN[5], Currency());
        // Nothing fell outside the statement's rows.
        EXPECT_EQ(A.rows[0].TZANDAKA[-31], Currency());
        EXPECT_EQ(A.rows[0].TZANDAKA[-15], Currency());
        EXPECT_EQ(A.rows[0].YOSAN[1], Currency());
    }
}

TEST_F(StandardComparisonTest, BooksBeginningWithinTheYearTakeTheirEarlierPeriodsFromThePastYear)
{
    const CompanyDatabase& company = standardCompany(4);
    const CompanyData& d = company.data;
    open(company);
    Arrays A;
    LoadStandardComparison(A.rows, A.max(), A.keys, A.max(), {}, {}, 1, 0, 0, 0, 2);
    const Movements before = journalMovements(d, d.journalsBeforeStart, 1);
    const Movements current = journalMovements(d, d.journals, 1);
    for (const Account& a : d.accounts) {
        if (!shown(a) || a.kcode == d.retainedEarnings)
            continue;
        SCOPED_TRACE(a.usercode.toStdString());
        const TBALANCE* row = A.account(a.kcode);
        ASSERT_NE(row, nullptr);
        const Year y0 = yearOf(a, d.yearOpening, before);
        EXPECT_EQ(row->TOUKI_KISHU, yen(y0.opening));
        EXPECT_EQ(row->KAISIZAN_A[0], yen(y0.opening));
        for (int p = 1; p <= 4; ++p)
            EXPECT_EQ(row->TZANDAKA[p], yen(y0.balance[std::size_t(p)])) << p;
        // From the start of the books on, the trial balance runs on from there.
        Movements all = before;
        for (auto it = current.begin(); it != current.end(); ++it)
            for (int p = 1; p <= 16; ++p) {
                all[it.key()][std::size_t(p)].first += it.value()[std::size_t(p)].first;
                all[it.key()][std::size_t(p)].second += it.value()[std::size_t(p)].second;
            }
        EXPECT_EQ(row->TZANDAKA[16], yen(yearOf(a, d.yearOpening, all).balance[16]));
    }
}

TEST_F(StandardComparisonTest, DepartmentScopesAndAllocation)
{
    const CompanyDatabase& company = standardCompany(1);
    const CompanyData& d = company.data;
    open(company);
    const QString head = QStringLiteral("01");
    const Movements previous = journalMovements(d, d.previousJournals, 0);

    // The department group B1 (10 and 20) of the head office: both departments add into the rows.
    Arrays G;
    LoadStandardComparison(G.rows, G.max(), G.keys, G.max(), head, QStringLiteral("B1"), 0, 4, 0, 0, 2);
    // Department 10 of the head office with its share of the common department "00".
    Arrays H;
    LoadStandardComparison(H.rows, H.max(), H.keys, H.max(), head, QStringLiteral("10"), 0, 3, 0, 1, 2);
    Integer checked = 0;
    for (const Account& a : d.accounts) {
        if (a.bpflg != QLatin1String("P") || !shown(a))
            continue;
        SCOPED_TRACE(a.usercode.toStdString());
        const Year group = yearOf(a, {}, previous, [&](const Key& k) {
            return k.scode == head && (k.bcode == QLatin1String("10") || k.bcode == QLatin1String("20"));
        });
        const TBALANCE* g = G.account(a.kcode);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->TZANDAKA[0], yen(group.balance[16])); // the previous year ends in slot 0

        // Each sub-account's share is truncated on its own, period by period.
        std::array<qint64, 17> allocated{};
        for (const QString& h : QStringList{QStringLiteral(" ")} + a.subAccounts) {
            const auto part = [&](const char* bcode) {
                return yearOf(a, {}, previous, [&](const Key& k) {
                    return k.scode == head && k.hcode == h && k.bcode == QLatin1String(bcode);
                });
            };
            const Year own = part("10"), common = part("00");
            for (int p = 1; p <= 16; ++p)
                allocated[std::size_t(p)] += own.movement[std::size_t(p)] +
                    common.movement[std::size_t(p)] * CompanyData::allocationPercent(head, QStringLiteral("10"), p) / 100;
        }
        const TBALANCE* r = H.account(a.kcode);
        ASSERT_NE(r, nullptr);
        for (int p = 1; p <= 16; ++p)
            EXPECT_EQ(r->EZANDAKA[p - 16], yen(allocated[std::size_t(p)])) << p;
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

TEST_F(StandardComparisonTest, A4LinesOfABranch)
{
    const CompanyDatabase& company = standardCompany(1);
    const CompanyData& d = company.data;
    open(company);
    const QString branch = QStringLiteral("02");
    Arrays A;
    LoadStandardComparison(A.rows, A.max(), A.keys, A.max(), branch, {}, 1, 2, 1, 0, 2);
    const Movements previous = journalMovements(d, d.previousJournals, 1);
    const auto ofBranch = [&](const Key& k) { return k.scode == branch; };
    Integer lines = 0;
    for (Integer r = StLineFixedRows; r <= A.max(); ++r) {
        const TBALANCE& row = A.rows[std::size_t(r)];
        if (row.KAMOKU.GROUPM2.isEmpty() || row.KAMOKU.GROUPM2 == GrpCode3340)
            continue; // the retained earnings' line becomes the balancing figure
        // A line sums its accounts' own figures, as its trial-balance row does.
        qint64 opening = 0, closing = 0;
        for (const Account& a : d.accounts) {
            if (a.a4Line != row.WMSTREC || !shown(a))
                continue;
            const Year y = yearOf(a, d.previousOpening, previous, ofBranch);
            opening += y.opening;
            closing += y.balance[16];
        }
        EXPECT_EQ(row.KAISIZAN_A[1], yen(opening)) << row.KAMOKU.GROUPM2.toStdString();
        EXPECT_EQ(row.TZANDAKA[0], yen(closing)) << row.KAMOKU.GROUPM2.toStdString();
        ++lines;
    }
    EXPECT_GT(lines, 10);
    EXPECT_EQ(A.rows[0].TZANDAKA[-15], Currency());
}


class ComputedComparisonTest : public StandardComparisonTest {
protected:
    void TearDown() override
    {
        BalanceEngineRoutines.LoadComputedTrialBalance = savedComputed_;
        BalanceEngineRoutines.LoadPastBalancesAndBudgets = savedPast_;
        StandardComparisonTest::TearDown();
    }
    decltype(BalanceEngineRoutines.LoadComputedTrialBalance) savedComputed_ =
        BalanceEngineRoutines.LoadComputedTrialBalance;
    decltype(BalanceEngineRoutines.LoadPastBalancesAndBudgets) savedPast_ =
        BalanceEngineRoutines.LoadPastBalancesAndBudgets;
};

TEST_F(ComputedComparisonTest, ScopeSixGoesThroughTheComputedRoutines)
{
    const CompanyDatabase& company = standardCompany(1);
    open(company);
    Arrays A;
    BalanceEngineRoutines.LoadComputedTrialBalance = {};
    BalanceEngineRoutines.LoadPastBalancesAndBudgets = {};
    EXPECT_THROW(LoadBalances(A.rows, A.max(), A.keys, A.max(), {}, QStringLiteral("10"), 0, 6, 0,
                              1, 0, 1, 0, 0),
                 std::logic_error);

    BalanceEngineRoutines.LoadComputedTrialBalance =
        [](std::span<TBALANCE> rows, Integer, std::span<TQSORT>, const TCalcSisanhyoSettingRec&,
           Integer) {
            TBALANCE& sales = rows[51];
            sales.KAMOKU.GROUPM2 = QStringLiteral("4110");
            sales.KAMOKU.KCODE = QStringLiteral("S");
            sales.KAMOKU.DAC = 3;
            return Integer(51);
        };
    std::optional<TCalcSisanhyoSettingRec> seen;
    BalanceEngineRoutines.LoadPastBalancesAndBudgets =
        [&](std::span<TBALANCE> rows, Integer, std::span<TQSORT>, Integer, TCalcSisanhyoSettingRec s) {
            seen = s;
            rows[51].TZANDAKA[-20] = 500;
            rows[51].YOSAN[2] = 70;
        };
    LoadBalances(A.rows, A.max(), A.keys, A.max(), {}, QStringLiteral("10"), 0, 6, 2, 1, 0, 1, 0, 0);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->SCODE, QString());
    EXPECT_EQ(seen->BCODE, QStringLiteral("10"));
    EXPECT_EQ(seen->BalanceType, 6);
    EXPECT_EQ(seen->ZeiKbn, 1); // mode 1: the previous year's treatment, tax-excluded here
    EXPECT_EQ(seen->BumonHaifu, 1);
    EXPECT_EQ(seen->LayoutKbn, 2);
    EXPECT_EQ(seen->YousikiKbn, 2);
    EXPECT_EQ(seen->ZenkiZeiAtukai, -1);
    EXPECT_EQ(seen->JigyoKbn, 0);
    // Any treatment recorded for the previous year but 1 reads tax-included figures.
    const auto setTreatment = [&](Integer v) {
        platform::ibx::TIBTransaction tr(&dm_->IBDatabaseDAT);
        tr.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &tr);
        q.SetSQL(QStringLiteral("UPDATE ACCDEF1 SET KURIKOSI1=:V WHERE REC=1"));
        q.ParamByName(QStringLiteral("V")).setInteger(v);
        q.ExecQuery();
        tr.Commit();
    };
    setTreatment(5);
    Arrays B;
    try {
        LoadBalances(B.rows, B.max(), B.keys, B.max(), {}, {}, 1, 6, 0, 0, 0, 1, 0, 0);
    } catch (...) {
        setTreatment(company.data.options.previousYearTaxTreatment);
        throw;
    }
    setTreatment(company.data.options.previousYearTaxTreatment);
    EXPECT_EQ(seen->ZeiKbn, 0);

    // The lines are derived from what the routine added.
    EXPECT_EQ(A.rows[StatementLineTable.StLine28].TZANDAKA[-20], yen(500));
    EXPECT_EQ(A.rows[StatementLineTable.StLine45].TZANDAKA[-20], yen(500));
    EXPECT_EQ(A.rows[StatementLineTable.StLine36].YOSAN[2], yen(70));
}

} // namespace
