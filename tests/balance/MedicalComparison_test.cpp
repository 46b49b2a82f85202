// The medical comparison: the budget lines on a small fixture, the two readers on results held in
// memory (sub-accounts, the year's first months, short earlier years, the kinds of actual amounts),
// and the loader on the medical demo company against figures recomputed from its journal lines of
// three years, in every layout, for a department group, with department allocation and for the
// scope the engine computes itself.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>

#include "BalanceTestSupport.h"
#include "MedicalCompanySupport.h"
#include "balance/uAccQmSisanhyou.h"
#include "core/uAccDateCmp.h"
#include "demodata/MedicalCompanyData.h"

using namespace balancetest;
using demodata::Journal;
using demodata::Key;
using demodata::MedicalCompanyData;

namespace {

// ---- Fixtures in memory ------------------------------------------------------------------------

// The fixed lines of the demo layout (rows 1..53 coded with their groups), account rows from 61.
struct LineRows : Rows {
    // Only the group codes are copied from the demo lines, and with journals set to 0 the data are
    // made for their layout alone. The 80 rows hold 53 coded lines and leave room for a few
    // account rows, so the expected figures come from the amounts a test enters.
    LineRows() : Rows(80)
    {
        demodata::MedicalOptions none;
        none.journals = 0;
        for (const demodata::MedicalTotalLine& t : demodata::makeMedicalCompanyData(none).totalLines)
            if (t.row <= 53)
                rows[std::size_t(t.row)].KAMOKU.GROUPM1 = t.kgroup;
    }
    // Writes both group fields with the same code and leaves the other members of the row as they
    // were. The row is fetched with at(), so an index past the 80 rows throws instead of writing
    // outside them. The reference stays usable for as long as the rows are not resized.
    TBALANCE& account(Integer i, const QString& kcode, const QString& group, Integer dac)
    {
        TBALANCE& r = rows.at(std::size_t(i));
        r.KAMOKU.KCODE = kcode;
        r.KAMOKU.GROUPM1 = r.KAMOKU.GROUPM2 = group;
        r.KAMOKU.DAC = dac;
        return r;
    }
};

// The budget, the three budget sets and the actual amount of period k, as CalcQmBudgetLines
// derives them.
Currency& figure(TBALANCE& r, int f, std::size_t k)
{
    // PROYOSAN keeps its three sets 16 elements apart: for period 5 they lie at 5, 21 and 37. An f
    // above 3 falls through to the actual amount, so callers count f from 0 to 4.
    switch (f) {
    case 0: return r.YOSAN[k];
    case 1: return r.PROYOSAN[k];
    case 2: return r.PROYOSAN[16 + k];
    case 3: return r.PROYOSAN[32 + k];
    default: return r.PROJISSEKI[k];
    }
}

// Figure f holds the base amount times f + 1, so a figure read from the wrong array or set shows
// up as a wrong multiple. Only period 5 is filled and derived.
TEST(MedicalBudgetLines, ClassifiesAccountsAndDerivesEveryFigure)
{
    LineRows R;
    const std::size_t k = 5;
    struct Acc { const char* kcode; const char* group; Integer dac; qint64 amount; };
    // A deducted revenue (DAC 2) lowers its line; an account coded as a line belongs to none.
    const Acc accounts[] = {{"4101", "4110", 3, 1000}, {"4102", "4120", 2, 100}, {"4103", "4150", 3, 7777},
                            {"5101", "5110", 1, 300},  {"9201", "9210", 1, 50}};
    Integer i = QmFixedRowCount;
    for (const Acc& a : accounts) {
        TBALANCE& r = R.account(i++, a.kcode, a.group, a.dac);
        for (int f = 0; f < 5; ++f)
            figure(r, f, k) = yen(a.amount * (f + 1));
    }
    CalcQmBudgetLines(R.rows, R.max(), Integer(k));

    const std::pair<Integer, qint64> expected[] = {{25, 900}, {26, 900}, {32, 900}, {33, 300}, {41, 300},
                                                   {42, 600}, {45, 600}, {48, 600}, {49, 550}, {53, 550}};
    for (int f = 0; f < 5; ++f)
        for (const auto& [row, amount] : expected)
            EXPECT_EQ(figure(R[row], f, k), yen(amount * (f + 1))) << "figure " << f << " row " << row;
    EXPECT_EQ(R[25].KAMOKU.DAC, 2);
    // The call touches only the period it is given, so the next period and element 16 are still 0.
    EXPECT_EQ(R[25].YOSAN[k + 1], yen(0));
    EXPECT_EQ(R[25].YOSAN[16], yen(0));

    // Nothing is cleared: a second call adds the accounts again.
    CalcQmBudgetLines(R.rows, R.max(), Integer(k));
    EXPECT_EQ(R[25].YOSAN[k], yen(1800));
    // The actual amount is figure 4, five times the base: 300 * 5 = 1500 for one call and 3000
    // after two.
    EXPECT_EQ(R[33].PROJISSEKI[k], yen(3000));

    // Budget periods run from 1 to 15, and the two calls try the values just outside that range.
    EXPECT_THROW(CalcQmBudgetLines(R.rows, R.max(), 0), std::out_of_range);
    EXPECT_THROW(CalcQmBudgetLines(R.rows, R.max(), 16), std::out_of_range);
}

// A record of a past-year result: every ZANnn 0 unless given.
Record pastYear(const QString& kcode, const QString& hcode, int nendo, qint64 kishu,
                const QMap<int, qint64>& zan = {})
{
    // NENDO counts years back: 0 is the current year, 1 the previous one and 2 the one before.
    // KISHU is the opening balance of that year.
    Record r{{"KCODE", kcode}, {"HCODE", hcode}, {"NENDO", nendo}, {"KISHU", kishu}};
    // The column number is padded to two digits, so period 1 becomes ZAN01. A period missing from
    // the map yields 0, which gives the reader all 16 columns in each record.
    for (int p = 1; p <= 16; ++p)
        r.insert(QStringLiteral("ZAN%1").arg(p, 2, 10, QLatin1Char('0')), zan.value(p));
    return r;
}

// Runs the readers without a database: set-up fixes the start dates in the shared AccInf and two
// account rows, and each test feeds records through read(). A test that needs another start month
// or shorter years changes AccInf before it reads.
class MedicalComparisonReaders : public EngineStateTest {
protected:
    void SetUp() override
    {
        EngineStateTest::SetUp();
        // The three years start twelve months apart, so the earlier ones are full years and
        // nothing is folded unless a test moves a start date.
        AccInf.KISHU = QDateToDateTime(QDate(2024, 4, 1));
        AccInf.zKISHU = QDateToDateTime(QDate(2023, 4, 1));
        AccInf.zzKISHU = QDateToDateTime(QDate(2022, 4, 1));
        AccInf.SIME = 99;
        AccInf.KAISINO = 1;
        // Row 61 has two sub-accounts, and HOJONUM has to agree with the size of HOJOUTIWAKE. Row
        // 62 is the carried-forward profit and has none.
        TBALANCE& bank = R.account(61, "1102", "1106", 1);
        bank.HOJONUM = 2;
        bank.HOJOUTIWAKE.resize(2);
        bank.HOJOUTIWAKE[0].HCODE = "001";
        bank.HOJOUTIWAKE[1].HCODE = "002";
        R.account(62, "9301", "9310", 3);
    }
    void read(std::vector<Record> records, Integer layout = 0)
    {
        FakeResult result(std::move(records));
        ReadQmComparisonRows(result, R.rows, R.max(), layout, 0);
        // The reader has to close the result it is given. When it throws, this check is not
        // reached.
        EXPECT_TRUE(result.closed());
    }
    LineRows R;
};

// Period p of year n back lands in slot p - 16 * n: the previous year fills -15 to 0 and the year
// before it -31 to -16, with that year's opening in -32. Several records for one account add up in
// its row.
TEST_F(MedicalComparisonReaders, EarlierYearsGoToTheirSlotsRowsAndSubAccounts)
{
    read({pastYear("1102", "001", 1, 100, {{1, 10}, {2, 5}}), pastYear("1102", "001", 1, 40, {{1, 1}}),
          pastYear("9301", " ", 1, 100, {{1, 10}}), pastYear("9999", " ", 2, 7, {{3, 2}}),
          pastYear("1102", "002", 0, 30, {{1, 99}})});
    const TBALANCE& bank = R[61];
    // The two records of sub-account 001 give 100 + 40 of opening and 10 + 1 of movement, hence
    // 151. The next period adds 5, and the resulting 156 stands unchanged up to the closing slot
    // 0.
    EXPECT_EQ(bank.TZANDAKA[-15], yen(151));
    EXPECT_EQ(bank.EZANDAKA[-15], yen(11));
    EXPECT_EQ(bank.EZANDAKA[-14], yen(5));
    EXPECT_EQ(bank.TZANDAKA[-14], yen(156));
    EXPECT_EQ(bank.TZANDAKA[0], yen(156));
    EXPECT_EQ(bank.KAISIZAN_A[1], yen(140));
    // The element keeps the last record's opening but adds the movements.
    EXPECT_EQ(bank.HOJOUTIWAKE[0].KAISIZAN_A[1], yen(40));
    EXPECT_EQ(bank.HOJOUTIWAKE[0].TZANDAKA[-15], yen(151));
    EXPECT_EQ(bank.HOJOUTIWAKE[0].EZANDAKA[-15], yen(11));
    // Data that begin with the year: the current year's record only opens the year.
    EXPECT_EQ(bank.TOUKI_KISHU, yen(30));
    EXPECT_EQ(bank.KAISIZAN_A[0], yen(30));
    EXPECT_EQ(bank.HOJOUTIWAKE[1].TOUKI_KISHU, yen(30));
    // The record for the current year carries 99 in ZAN01, which must not show as a movement
    // because the data already start with the first month.
    EXPECT_EQ(bank.EZANDAKA[1], yen(0));
    // The carried-forward profit shows its opening as the first period's movement.
    EXPECT_EQ(R[62].EZANDAKA[-15], yen(110));
    EXPECT_EQ(R[62].TZANDAKA[-15], yen(110));
    // No row of its own: row 0 collects it.
    EXPECT_EQ(R[0].TZANDAKA[-32], yen(7));
    EXPECT_EQ(R[0].KAISIZAN_A[2], yen(7));
    // Slot -29 is period 3 of the second year back: opening 7 plus movement 2.
    EXPECT_EQ(R[0].TZANDAKA[-29], yen(9));

    // NENDO 3 lies beyond the two earlier years that have slots, so the reader refuses the record.
    EXPECT_THROW(read({pastYear("1102", " ", 3, 1)}), std::out_of_range);
}

// When the data begin in the fourth month, the first three months and the adjustment period 4 come
// from the current year's record. Period 5 is left to the current figures, so its 50 must not
// arrive.
TEST_F(MedicalComparisonReaders, DataBeginningInTheFourthMonthTakeThreeMonthsAndTheAdjustment)
{
    AccInf.KAISINO = 4;
    // Both rows start with a leftover opening. Row 61 must show 100 and not 1099, and row 62,
    // which has no record here, must go back to 0.
    R[61].TOUKI_KISHU = yen(999);
    R[62].TOUKI_KISHU = yen(5);
    read({pastYear("1102", "001", 0, 100, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 50}})});
    const TBALANCE& bank = R[61];
    EXPECT_EQ(bank.TOUKI_KISHU, yen(100));
    EXPECT_EQ(R[62].TOUKI_KISHU, yen(0));
    EXPECT_EQ(bank.TZANDAKA[1], yen(101));
    // The opening of 100 plus 1 + 2 + 3 + 4 gives 110 after the adjustment period.
    EXPECT_EQ(bank.TZANDAKA[4], yen(110));
    EXPECT_EQ(bank.EZANDAKA[4], yen(4));
    EXPECT_EQ(bank.EZANDAKA[5], yen(0));
}

// Each quarter is three months and an adjustment period, so six months end at period 8 and nine at
// period 12. The slots from that last period up to the one before the closing slot are emptied,
// and the closing slot takes the balance together with the movement since the last slot kept.
TEST_F(MedicalComparisonReaders, ShortEarlierYearsFoldIntoTheirLastSlot)
{
    AccInf.zKISHU = QDateToDateTime(QDate(2023, 10, 1));  // six months: e = 8
    AccInf.zzKISHU = QDateToDateTime(QDate(2023, 1, 1));  // nine months: e = 12
    QMap<int, qint64> ones;
    for (int p = 1; p <= 16; ++p)
        ones[p] = 1;
    read({pastYear("1102", "001", 1, 100, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}),
          pastYear("1102", "001", 2, 50, ones)});
    const TBALANCE& bank = R[61];
    for (Integer p = -8; p <= -1; ++p)
        EXPECT_EQ(bank.TZANDAKA[p], yen(0)) << p;
    // The opening of 100 plus 1 to 8 makes 136, and period 7 stands at 128, which leaves 8 as the
    // closing movement.
    EXPECT_EQ(bank.TZANDAKA[0], yen(136));
    EXPECT_EQ(bank.EZANDAKA[0], yen(8));  // from the balance of period 7 (128)
    for (Integer p = -20; p <= -17; ++p)
        EXPECT_EQ(bank.EZANDAKA[p], yen(0)) << p;
    // This record has amounts in all 16 periods, also after the end of its nine months. The
    // closing balance is 50 + 16 = 66, so the movement of 5 covers periods 12 to 16 and not period
    // 12 alone.
    EXPECT_EQ(bank.TZANDAKA[-16], yen(66));
    EXPECT_EQ(bank.EZANDAKA[-16], yen(5));  // from the balance of period 11 (61)
    // The elements are not folded.
    EXPECT_EQ(bank.HOJOUTIWAKE[0].TZANDAKA[-1], yen(136));
}

Record budget(const QString& kcode, const QString& hcode, const QMap<QString, qint64>& values)
{
    // The budget columns stop at period 15, while the actual amounts and their kinds go to 16. The
    // set number stands before the period, so YOSAN201 is set 2 of period 1. A value not given is
    // 0.
    Record r{{"KCODE", kcode}, {"HCODE", hcode}};
    for (int k = 1; k <= 16; ++k) {
        const QString n = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
        if (k <= 15)
            for (const QString& c : {"YOSAN" + n, "YOSAN2" + n, "YOSAN3" + n})
                r.insert(c, values.value(c));
        r.insert("JISSEKI" + n, values.value("JISSEKI" + n));
        r.insert("JKUBUN" + n, values.value("JKUBUN" + n));
    }
    return r;
}

// Two records of the same sub-account show which fields add up and which are replaced: the row's
// budget becomes 10 + 1 = 11, while YOSAN of the element keeps only the 1 of the last record.
// PROYOSAN adds up in both places.
TEST_F(MedicalComparisonReaders, BudgetsAndActualAmountsWithTheirKinds)
{
    FakeResult result({budget("1102", "001", {{"YOSAN01", 10}, {"YOSAN201", 20}, {"YOSAN301", 30},
                                               {"JISSEKI03", 5}, {"JISSEKI04", 7}, {"JKUBUN04", 1},
                                               {"JISSEKI07", 3}, {"JKUBUN07", 1}, {"JISSEKI08", 4}}),
                       budget("1102", "001", {{"YOSAN01", 1}, {"JISSEKI04", 100}})});
    ReadQmBudgetRows(result, R.rows, R.max(), 0, 0);
    const TBALANCE& bank = R[61];
    EXPECT_EQ(bank.YOSAN[1], yen(11));
    EXPECT_EQ(bank.HOJOUTIWAKE[0].YOSAN[1], yen(1));
    EXPECT_EQ(bank.PROYOSAN[1], yen(11));
    EXPECT_EQ(bank.PROYOSAN[17], yen(20));
    EXPECT_EQ(bank.PROYOSAN[33], yen(30));
    EXPECT_EQ(bank.HOJOUTIWAKE[0].PROYOSAN[1], yen(11));
    // An adjustment period joins the month before only while that month holds no kind yet.
    EXPECT_EQ(bank.PROJISSEKI[3], yen(12));
    // The first record joins its period 4 to month 3, 5 + 7 = 12, and brings kind 1 along. The 100
    // in period 4 of the second record then finds a kind in place and is left out.
    EXPECT_EQ(bank.PROJISSEKIKBN[3], 1);
    // Month 7 already has kind 1 from its own column, so the 4 of adjustment period 8 does not
    // join the 3.
    EXPECT_EQ(bank.PROJISSEKI[7], yen(3));
    EXPECT_EQ(bank.HOJOUTIWAKE[0].PROJISSEKI[3], yen(12));
    EXPECT_TRUE(result.closed());

    // Other layouts: group rows, budgets only.
    TBALANCE& line = R.account(63, "", "5210", 1);
    // The record of this layout has no account code. KGROUP and SUBREC are what it offers to find
    // the row, so the row must carry the same two values.
    line.WSUBREC = 2;
    Record a4{{"KGROUP", "5210"}, {"SUBREC", 2}};
    for (int k = 1; k <= 15; ++k)
        a4.insert(QStringLiteral("YOSAN%1").arg(k, 2, 10, QLatin1Char('0')), k);
    FakeResult lines({a4});
    ReadQmBudgetRows(lines, R.rows, R.max(), 1, 0);
    EXPECT_EQ(line.YOSAN[15], yen(15));
    // Only YOSAN is filled in this layout. The record has no columns for the other sets or the
    // actual amounts, and their fields stay 0.
    EXPECT_EQ(line.PROYOSAN[15], yen(0));
    EXPECT_EQ(line.PROJISSEKI[1], yen(0));
}

// ---- The demo company ----------------------------------------------------------------------------

using Periods = std::array<qint64, 17>;

// Movement of each summary key and period on the account's own side.
QMap<Key, Periods> keyMovements(const MedicalCompanyData& d, const QList<Journal>& journals)
{
    // Each journal is counted twice, once for its debit and once for its credit account. An entry
    // on the account's own side adds and one on the other side subtracts: 100 of expense paid in
    // cash gives +100 for the expense and -100 for cash. Index p is period p, and a new key starts
    // with zeros.
    QMap<Key, Periods> out;
    for (const Journal& j : journals)
        for (const auto& [s, debit] : {std::pair{j.debit, true}, std::pair{j.credit, false}}) {
            const bool debitSide = d.account(s.kcode)->debitSide();
            Periods& p = out[{j.scode, s.kcode, s.hcode, s.bcode}];
            p[std::size_t(j.mnum)] += (debit == debitSide) ? s.amount() : -s.amount();
        }
    return out;
}

using KeyFilter = std::function<bool(const Key&)>;

qint64 sumPeriod(const QMap<Key, Periods>& m, const KeyFilter& f, int p, qint64 (*plan)(qint64) = nullptr)
{
    // The plan is applied to each key before adding, since it drops fractions. Two keys of 5 under
    // plan2 give 5 + 5 = 10, whereas the plan of their sum would give 11.
    qint64 v = 0;
    for (auto it = m.begin(); it != m.end(); ++it)
        if (f(it.key()))
            v += plan ? plan(it.value()[std::size_t(p)]) : it.value()[std::size_t(p)];
    return v;
}

qint64 sumOpening(const QMap<Key, qint64>& m, const KeyFilter& f)
{
    qint64 v = 0;
    for (auto it = m.begin(); it != m.end(); ++it)
        if (f(it.key()))
            v += it.value();
    return v;
}

// The code is captured by value, so the filter may outlive the string it was made from.
KeyFilter account(const QString& kcode) { return [kcode](const Key& k) { return k.kcode == kcode; }; }

// Compares the loader's rows with sums taken directly from the demo journals, so the expected
// values do not pass through the database procedures.
class MedicalComparisonTest : public MedicalCompanyTest {
protected:
    void load(Rows& R, const QString& scode, const QString& bcode, Integer scope, Integer layout,
              Integer haibun = 0, Integer jigyou = 0)
    {
        LoadQmComparison(R.rows, R.max(), R.keys, R.max(), scode, bcode, 0, scope, layout, haibun, jigyou,
                         2, 0);
        // The loader must leave no transaction open. If it throws, this line is skipped, and a
        // test that expects an error has to make the check itself.
        EXPECT_FALSE(dm_->IBTransactionDATSS.Active());
    }
    // The balancing lines of the balance sheet in every slot and opening.
    static void expectBalanced(Rows& R)
    {
        // Slots -32 to 16 span both earlier years and the current one, so a derived line missing
        // in a single period is enough to fail.
        for (Integer p = -32; p <= 16; ++p)
            EXPECT_EQ(R[24].TZANDAKA[p], R[11].TZANDAKA[p]) << "slot " << p;
        EXPECT_EQ(R[24].TOUKI_KISHU, R[11].TOUKI_KISHU);
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_EQ(R[24].KAISIZAN_A[j], R[11].KAISIZAN_A[j]) << "opening " << j;
    }
    // Earlier-year slots and openings of an account's row against the journals of those years.
    void expectEarlierYears(Rows& R, Integer row, const QString& kcode, const KeyFilter& f)
    {
        const MedicalCompanyData& d = medicalCompany().data;
        const auto prev = keyMovements(d, d.previousJournals);
        const auto second = keyMovements(d, d.secondPreviousJournals);
        // Narrows the caller's filter to one account. It refers to the parameters, so it must not
        // be kept beyond this method.
        const KeyFilter both = [&](const Key& k) { return k.kcode == kcode && f(k); };
        const qint64 prevOpening = sumOpening(d.previousOpening, both);
        const qint64 secondOpening = sumOpening(d.secondPreviousOpening, both);
        const bool carried = kcode == d.carriedForward;
        EXPECT_EQ(R[row].KAISIZAN_A[1], yen(prevOpening)) << kcode.toStdString();
        EXPECT_EQ(R[row].KAISIZAN_A[2], yen(secondOpening)) << kcode.toStdString();
        // Only the second year back has a slot for its opening. Slot -16 is that year's period 16,
        // so the previous year's opening is found in KAISIZAN_A[1] alone.
        EXPECT_EQ(R[row].TZANDAKA[-32], yen(secondOpening)) << kcode.toStdString();
        qint64 prevBalance = prevOpening, secondBalance = secondOpening;
        for (int p = 1; p <= 16; ++p) {
            const qint64 m1 = sumPeriod(prev, both, p), m2 = sumPeriod(second, both, p);
            prevBalance += m1;
            secondBalance += m2;
            // The carried-forward account shows its opening inside the first movement. The running
            // balance already starts from that opening, so it is not added there a second time.
            EXPECT_EQ(R[row].EZANDAKA[p - 16], yen(m1 + (p == 1 && carried ? prevOpening : 0)))
                << kcode.toStdString() << " period " << p;
            EXPECT_EQ(R[row].TZANDAKA[p - 16], yen(prevBalance)) << kcode.toStdString() << " period " << p;
            EXPECT_EQ(R[row].EZANDAKA[p - 32], yen(m2 + (p == 1 && carried ? secondOpening : 0)))
                << kcode.toStdString() << " period " << p;
            EXPECT_EQ(R[row].TZANDAKA[p - 32], yen(secondBalance)) << kcode.toStdString() << " period " << p;
        }
    }
};

// The demo's second budget set is 110 percent of the first, cut to whole yen by the integer
// division: 105 gives 115.
qint64 plan2(qint64 v) { return v * 11 / 10; }
// The third set is 90 percent, cut in the same way: 105 gives 94.
qint64 plan3(qint64 v) { return v * 9 / 10; }

TEST_F(MedicalComparisonTest, NormalLayoutOfTheWholeCorporation)
{
    open(medicalCompany());
    const MedicalCompanyData& d = medicalCompany().data;
    Rows R(GetMaxBalanceRows());
    load(R, "", "", 0, 0);

    const KeyFilter all = [](const Key&) { return true; };
    // FindQmAccountRow returns 0 for an account that has no row in this layout, and such accounts
    // are passed over.
    for (const demodata::MedicalAccount& a : d.accounts)
        if (const Integer r = FindQmAccountRow(R.rows, R.max(), a.kcode); r != 0)
            expectEarlierYears(R, r, a.kcode, all);

    // Budgets and actual amounts of an expense account, the adjustment periods joined to the month
    // before them.
    const auto prev = keyMovements(d, d.previousJournals);
    const auto current = keyMovements(d, d.journals);
    const TBALANCE& salaries = R[rowOf(R, d.salaries)];
    // The demo budgets equal the previous year's movement of the same period, so they can be
    // checked against its journals. The second and third sets lie 16 and 32 elements further on.
    for (int k = 1; k <= 15; ++k) {
        EXPECT_EQ(salaries.YOSAN[std::size_t(k)], yen(sumPeriod(prev, account(d.salaries), k))) << k;
        EXPECT_EQ(salaries.PROYOSAN[std::size_t(16 + k)], yen(sumPeriod(prev, account(d.salaries), k, plan2))) << k;
        EXPECT_EQ(salaries.PROYOSAN[std::size_t(32 + k)], yen(sumPeriod(prev, account(d.salaries), k, plan3))) << k;
    }
    const TBALANCE& depreciation = R[rowOf(R, QStringLiteral("5701"))];
    EXPECT_EQ(depreciation.PROJISSEKI[3],
              yen(sumPeriod(current, account("5701"), 3) + sumPeriod(current, account("5701"), 4)));
    // Guards the comparison above: without an amount in these periods it would hold as 0 = 0.
    EXPECT_NE(depreciation.PROJISSEKI[3], yen(0));
    EXPECT_EQ(depreciation.PROJISSEKIKBN[3], 0);
    // The balance sheet has no budgets.
    EXPECT_EQ(R[rowOf(R, d.cashAccount)].YOSAN[1], yen(0));

    // The medical revenue total over its three accounts: budgets and the previous year's closing.
    const KeyFilter revenue = [](const Key& k) {
        return k.kcode == "4101" || k.kcode == "4102" || k.kcode == "4161";
    };
    // Sums the movements of the 16 periods without an opening, because a revenue account starts
    // each year at zero.
    qint64 prevRevenue = 0;
    for (int p = 1; p <= 16; ++p)
        prevRevenue += sumPeriod(prev, revenue, p);
    EXPECT_EQ(R[26].TZANDAKA[0], yen(prevRevenue));
    for (int k = 1; k <= 15; ++k)
        EXPECT_EQ(R[26].YOSAN[std::size_t(k)], yen(sumPeriod(prev, revenue, k))) << k;
    EXPECT_EQ(R[53].YOSAN[5], R[50].YOSAN[5] + R[51].YOSAN[5] - R[52].YOSAN[5]);
    expectBalanced(R);
}

TEST_F(MedicalComparisonTest, DepartmentsOfAFacility)
{
    open(medicalCompany());
    const MedicalCompanyData& d = medicalCompany().data;
    const auto prev = keyMovements(d, d.previousJournals);
    const QString revenue = QStringLiteral("4101");

    // A department group: both departments of the facility add into the same rows.
    {
        Rows R(GetMaxBalanceRows());
        load(R, "01", "B1", 4, 0);
        // Code B1 stands for departments 10 and 20 here. The common department 00 is not part of
        // the group, and its amounts must stay out.
        expectEarlierYears(R, rowOf(R, revenue), revenue,
                           [](const Key& k) { return k.scode == "01" && (k.bcode == "10" || k.bcode == "20"); });
        EXPECT_EQ(R[rowOf(R, revenue)].YOSAN[2],
                  yen(sumPeriod(prev, [&](const Key& k) {
                      return k.kcode == revenue && k.scode == "01" && (k.bcode == "10" || k.bcode == "20");
                  }, 2)));
        expectBalanced(R);
    }
    // One department with its share of the common department, truncated to whole yen; budgets are
    // not allocated.
    {
        Rows R(GetMaxBalanceRows());
        load(R, "01", "10", 3, 0, 1);
        const TBALANCE& row = R[rowOf(R, revenue)];
        for (int p = 1; p <= 16; ++p) {
            const qint64 own = sumPeriod(prev, [&](const Key& k) {
                return k.kcode == revenue && k.scode == "01" && k.bcode == "10";
            }, p);
            const qint64 common = sumPeriod(prev, [&](const Key& k) {
                return k.kcode == revenue && k.scode == "01" && k.bcode == "00";
            }, p);
            // The percentage depends on the period, so the share is worked out period by period.
            // The multiplication comes first, so that only the final result is cut: 101 at 33
            // percent gives 33.
            const qint64 share = common * MedicalCompanyData::allocationPercent("01", "10", p) / 100;
            EXPECT_EQ(row.EZANDAKA[p - 16], yen(own + share)) << "period " << p;
        }
        EXPECT_EQ(row.YOSAN[1], yen(sumPeriod(prev, [&](const Key& k) {
                      return k.kcode == revenue && k.scode == "01" && k.bcode == "10";
                  }, 1)));
        expectBalanced(R);
    }
}

TEST_F(MedicalComparisonTest, LineLayoutsReadTheirProcedures)
{
    open(medicalCompany());
    const MedicalCompanyData& d = medicalCompany().data;
    const auto prev = keyMovements(d, d.previousJournals);
    // The previous year's medical revenue of the facilities selected.
    auto prevRevenue = [&](const QStringList& facilities) {
        // An empty facility list stands for the whole corporation.
        const KeyFilter revenue = [&](const Key& k) {
            return (k.kcode == "4101" || k.kcode == "4102" || k.kcode == "4161") &&
                   (facilities.isEmpty() || facilities.contains(k.scode));
        };
        qint64 v = 0;
        for (int p = 1; p <= 16; ++p)
            v += sumPeriod(prev, revenue, p);
        return v;
    };

    struct Case { Integer layout, scope; const char* scode; Integer jigyou; QStringList facilities; bool budgets; };
    // Each case pairs a layout with a scope it can serve. Value 8 in jigyou selects facilities 01
    // and 02. Layout 2 is the one that brings no budgets, and its total must therefore be exactly
    // 0.
    const Case cases[] = {{3, 0, "", 0, {}, true},
                          {4, 1, "", 8, {"01", "02"}, true},
                          {2, 2, "01", 0, {"01"}, false},
                          {1, 2, "01", 0, {"01"}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " scope " << c.scope);
        Rows R(GetMaxBalanceRows());
        load(R, c.scode, "", c.scope, c.layout, 0, c.jigyou);
        expectBalanced(R);
        EXPECT_EQ(R[26].TZANDAKA[0], yen(prevRevenue(c.facilities)));
        EXPECT_NE(R[26].TZANDAKA[0], yen(0));
        // Adds absolute amounts over the rows and periods, so that positive and negative budgets
        // cannot cancel out and look like none.
        Currency budgets;
        for (const TBALANCE& row : R.rows)
            for (const Currency& v : row.YOSAN)
                budgets += v < Currency() ? -v : v;
        EXPECT_EQ(budgets != Currency(), c.budgets);
    }
}

// Only the start date changes, not the stored amounts, so the fold at period 8 has to be done by
// the loader. The test goes through the whole table because derived lines must obey the same rule
// as accounts.
TEST_F(MedicalComparisonTest, AShortPreviousYearFoldsInEveryRow)
{
    open(medicalCompany());
    // The previous year taken as the six months before this one.
    AccInf.zKISHU = fnIncMonth(-6, AccInf.KISHU);
    Rows R(GetMaxBalanceRows());
    load(R, "", "", 0, 0);
    for (Integer r = 0; r < Integer(R.rows.size()); ++r) {
        for (Integer p = -8; p <= -1; ++p)
            ASSERT_EQ(R[r].TZANDAKA[p], yen(0)) << "row " << r << " slot " << p;
        // Slot -9 is period 7, the last one kept. The closing movement must equal the closing
        // balance less the balance there.
        ASSERT_EQ(R[r].EZANDAKA[0], R[r].TZANDAKA[0] - R[r].TZANDAKA[-9]) << "row " << r;
    }
    // Shows that the fold worked on real amounts, as rows of zeros would meet the conditions above
    // as well.
    EXPECT_NE(R[rowOf(R, medicalCompany().data.salaries)].EZANDAKA[0], yen(0));
    expectBalanced(R);
}

TEST_F(MedicalComparisonTest, ABudgetErrorLeavesTheEarlierYearsAndNoDerivedLines)
{
    // A company of its own whose budgets overflow the budget procedure's sums.
    testsupport::TempDir dir;
    // The altered budget would spoil the shared demo company for other tests, so this one builds a
    // small database in its own directory.
    demodata::MedicalOptions options;
    options.journals = 20;
    const MedicalDatabase broken = makeDatabase(dir.file(QStringLiteral("broken")), options);
    alterDatabase(broken, {"UPDATE KAMOKU_MS SET BYOSAN=900000000000000 WHERE KCODE='5201' AND MNUM=1"});
    open(broken);
    Rows R(GetMaxBalanceRows());
    EXPECT_THROW(load(R, "", "", 0, 0), platform::ibx::EIBError);
    // The transaction has to be ended on the error path too. The check in load() is not reached
    // here.
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active());
    const Integer salaries = rowOf(R, broken.data.salaries);
    EXPECT_NE(R[salaries].TZANDAKA[0], yen(0));
    EXPECT_EQ(R[34].TZANDAKA[0], yen(0));
}

TEST_F(MedicalComparisonTest, ComputedScopeHandsTheEarlierYearsToTheEngine)
{
    open(medicalCompany());
    const TBalanceEngineRoutines saved = BalanceEngineRoutines;
    // The routines are global and the replacements below refer to local variables. The destructor
    // puts the saved ones back however the test ends, including a failed ASSERT that returns
    // early.
    struct Restore {
        const TBalanceEngineRoutines& saved;
        ~Restore() { BalanceEngineRoutines = saved; }
    } restore{saved};
    ASSERT_TRUE(BalanceEngineRoutines.LoadQmComparison);
    std::vector<TCalcSisanhyoSettingRec> current, past;
    // One cash account row, as the engine would build it.
    BalanceEngineRoutines.LoadComputedTrialBalance = [&](std::span<TBALANCE> rows, Integer high,
                                                         std::span<TQSORT>, const TCalcSisanhyoSettingRec& s,
                                                         Integer) {
        current.push_back(s);
        TKMKREC& k = BalanceRowAt(rows, high, QmFixedRowCount).KAMOKU;
        k.KCODE = "1101";
        k.GROUPM1 = k.GROUPM2 = "1105";
        k.DAC = 1;
        // The return value is the last row filled. One less than this, as in the second stub,
        // means that there are no account rows.
        return QmFixedRowCount;
    };
    BalanceEngineRoutines.LoadPastBalancesAndBudgets = [&](std::span<TBALANCE> rows, Integer high,
                                                           std::span<TQSORT>, Integer,
                                                           TCalcSisanhyoSettingRec s) {
        past.push_back(s);
        // Writes to the first period of the previous year, a slot that the stub for the current
        // year leaves alone.
        BalanceRowAt(rows, high, QmFixedRowCount).TZANDAKA[-15] = yen(5);
    };
    Rows R(GetMaxBalanceRows());
    // The earlier years take the carried-forward tax mode (0 in the demo), the current year the given one.
    BalanceEngineRoutines.LoadQmComparison(R.rows, R.max(), R.keys, R.max(), "", "10", 1, 6, 0, 1, 0, 2, 1);
    // The same rows are loaded a second time, with other layout and tax arguments and without
    // allocation.
    LoadQmComparison(R.rows, R.max(), R.keys, R.max(), "", "10", 1, 6, 3, 0, 0, 1, 7);

    ASSERT_EQ(past.size(), 2u);
    ASSERT_EQ(current.size(), 2u);
    EXPECT_EQ(current[0].ZeiKbn, 1);
    EXPECT_EQ(past[0].ZeiKbn, 0);
    EXPECT_EQ(past[0].BCODE, "10");
    EXPECT_EQ(past[0].BalanceType, 6);
    EXPECT_EQ(past[0].BumonHaifu, 1);
    EXPECT_EQ(past[0].YousikiKbn, 2);
    // A last argument of 1 selects the carried-forward tax mode, and the engine receives -1 in its
    // place. The second call passes 7, which arrives unchanged together with the given mode.
    EXPECT_EQ(past[0].ZenkiZeiAtukai, -1);
    EXPECT_EQ(past[1].ZeiKbn, 1);
    EXPECT_EQ(past[1].LayoutKbn, 3);
    EXPECT_EQ(past[1].YousikiKbn, 1);
    EXPECT_EQ(past[1].ZenkiZeiAtukai, 7);
    // What the engine filled is derived like the rest.
    EXPECT_EQ(R[2].TZANDAKA[-15], yen(5));
    expectBalanced(R);
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active());

    BalanceEngineRoutines.LoadComputedTrialBalance = [](std::span<TBALANCE>, Integer, std::span<TQSORT>,
                                                        const TCalcSisanhyoSettingRec&, Integer) {
        return QmFixedRowCount - 1;
    };
    // Without the routine for the earlier years the computed scope cannot be finished. The loader
    // must report this as an error and still end its transaction.
    BalanceEngineRoutines.LoadPastBalancesAndBudgets = nullptr;
    EXPECT_THROW(LoadQmComparison(R.rows, R.max(), R.keys, R.max(), "", "", 0, 6, 0, 0, 0, 2, 0),
                 std::logic_error);
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active());
}

} // namespace
