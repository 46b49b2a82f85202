// The trial balance computed from the journal summaries (scope 6) against the trial-balance
// procedures on the standard company, layout by layout and selection by selection, with and
// without the common department's allocation; its earlier years against the settlement procedure's
// previous year.
#include <gtest/gtest.h>

#include <QMap>

#include "CompanyFixture.h"

using namespace balancetest;

namespace {

// What a loaded row shows, compared between the two roads.
struct Figures {
    QString kcode, usercode, kname;
    Integer dac = 0;
    Currency opening;
    std::array<Currency, 17> debit{}, credit{}, balance{};
    QMap<QString, Figures> elements; // by sub-account code

    void add(const Figures& o)
    {
        opening += o.opening;
        for (std::size_t p = 1; p <= 16; ++p) {
            debit[p] += o.debit[p];
            credit[p] += o.credit[p];
        }
        for (auto it = o.elements.begin(); it != o.elements.end(); ++it)
            elements[it.key()].add(it.value());
    }
};

template <class R>
Figures figuresOf(const R& r)
{
    Figures f;
    f.opening = r.KAISIZAN;
    for (Integer p = 1; p <= 16; ++p) {
        f.debit[std::size_t(p)] = r.KARSUM[p];
        f.credit[std::size_t(p)] = r.KASSUM[p];
        f.balance[std::size_t(p)] = r.TZANDAKA[p];
    }
    return f;
}

// The account rows of a load by their key (hidden rows and the fixed lines left out).
QMap<QString, Figures> accountRows(const Rows& R)
{
    QMap<QString, Figures> m;
    for (const TQSORT& k : R.keys) {
        if (k.Rec < StLineFixedRows || k.Key == HiddenRowKey)
            continue;
        const TBALANCE& r = R.rows[std::size_t(k.Rec)];
        Figures f = figuresOf(r);
        f.kcode = r.KAMOKU.KCODE;
        f.usercode = r.KAMOKU.USERCODE;
        f.kname = r.KAMOKU.KNAME;
        f.dac = r.KAMOKU.DAC;
        EXPECT_EQ(r.HOJONUM, Integer(r.HOJOUTIWAKE.size())) << k.Key.toStdString();
        for (const THOJOUTIWAKE& e : r.HOJOUTIWAKE) {
            Figures g = figuresOf(e);
            g.kname = e.HNAME;
            f.elements.insert(e.HCODE, g);
        }
        EXPECT_FALSE(m.contains(k.Key)) << k.Key.toStdString();
        m.insert(k.Key, f);
    }
    return m;
}

// Compares what both roads show; with ASumsOnly the balances, codes and sides are left aside (the
// procedures' rows were added up from several loads).
void expectSameRows(const QMap<QString, Figures>& want, const QMap<QString, Figures>& got, bool ASumsOnly = false)
{
    EXPECT_EQ(got.keys(), want.keys());
    for (auto it = want.begin(); it != want.end(); ++it) {
        if (!got.contains(it.key()))
            continue;
        const Figures& w = it.value();
        const Figures& g = got[it.key()];
        const std::string what = it.key().toStdString() + " " + w.kname.toStdString();
        if (!ASumsOnly) {
            EXPECT_EQ(g.kcode, w.kcode) << what;
            EXPECT_EQ(g.usercode, w.usercode) << what;
            EXPECT_EQ(g.kname, w.kname) << what;
            EXPECT_EQ(g.dac, w.dac) << what;
        }
        EXPECT_EQ(g.opening, w.opening) << what;
        for (std::size_t p = 1; p <= 16; ++p) {
            EXPECT_EQ(g.debit[p], w.debit[p]) << what << " debit " << p;
            EXPECT_EQ(g.credit[p], w.credit[p]) << what << " credit " << p;
            if (!ASumsOnly)
                EXPECT_EQ(g.balance[p], w.balance[p]) << what << " balance " << p;
        }
        // Elements: every code of either side, an absent one counting as nothing.
        QStringList codes = w.elements.keys() + g.elements.keys();
        codes.removeDuplicates();
        for (const QString& h : codes) {
            const Figures we = w.elements.value(h), ge = g.elements.value(h);
            if (!ASumsOnly) {
                EXPECT_EQ(g.elements.contains(h), w.elements.contains(h)) << what << " element " << h.toStdString();
                EXPECT_EQ(ge.kname, we.kname) << what << " element " << h.toStdString();
            }
            EXPECT_EQ(ge.opening, we.opening) << what << " element " << h.toStdString();
            for (std::size_t p = 1; p <= 16; ++p) {
                EXPECT_EQ(ge.debit[p], we.debit[p]) << what << " element " << h.toStdString() << " debit " << p;
                EXPECT_EQ(ge.credit[p], we.credit[p]) << what << " element " << h.toStdString() << " credit " << p;
            }
        }
    }
}

TCalcSisanhyoSettingRec setting(const QString& scode, const QString& bcode, Integer tax, Integer layout,
                                Integer haibun = 0, Integer balanceType = 6)
{
    TCalcSisanhyoSettingRec s;
    s.SCODE = scode;
    s.SGROUP = scode.isEmpty() ? 0 : 1;
    s.BCODE = bcode;
    s.BGROUP = bcode.isEmpty() ? 0 : 1;
    s.BalanceType = balanceType;
    s.ZeiKbn = tax;
    s.BumonHaifu = haibun;
    s.LayoutKbn = layout;
    s.ZenkiZeiAtukai = -1;
    return s;
}

class ComputedTrialBalanceTest : public CompanyTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        connect(standardCompany(GetParam()));
        AccInf.SIME = 99;
        const QDate start = standardCompany(GetParam()).data.options.fiscalStart;
        AccInf.KISHU_A = {QDateToDateTime(start), QDateToDateTime(start.addYears(-1)),
                          QDateToDateTime(start.addYears(-2))};
        AccInf.TAXDEFUH_A = {1, 1, 1};
    }

    // The procedures' road of the loader.
    QMap<QString, Figures> procedure(const QString& scode, const QString& bcode, Integer tax, Integer scope,
                                     Integer layout, Integer haibun = 0)
    {
        Rows R(GetMaxBalanceRows());
        LoadStandardTrialBalance(R.rows, R.max(), R.keys, R.max(), scode, bcode, tax, scope, layout, 1, haibun, -1);
        return accountRows(R);
    }
    // The computed road, straight from the engine.
    QMap<QString, Figures> computed(const TCalcSisanhyoSettingRec& s, Rows& R)
    {
        const Integer last = LoadComputedTrialBalance(R.rows, R.max(), R.keys, R.max(), s);
        EXPECT_GE(last, StLineFixedRows);
        EXPECT_EQ(R.keys[std::size_t(last)].Rec, last);
        EXPECT_EQ(R.keys[std::size_t(last) + 1].Key, HiddenRowKey); // nothing after the last row
        return accountRows(R);
    }
    QMap<QString, Figures> computed(const TCalcSisanhyoSettingRec& s)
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
                if (R.keys[std::size_t(i)].Key != HiddenRowKey)
                    EXPECT_LE(R.keys[std::size_t(i - 1)].Key, R.keys[std::size_t(i)].Key);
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
            QMap<QString, Figures> want;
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
                    want.insert(it.key(), Figures{});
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
            if (AccInf.KAISINO > 1)
                EXPECT_EQ(c.TOUKI_KISHU, KKousei(p)) << c.KAMOKU.KNAME.toStdString();
            ++compared;
        }
        EXPECT_GT(compared, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(StartMonths, ComputedTrialBalanceTest, testing::Values(1, 4));

} // namespace
