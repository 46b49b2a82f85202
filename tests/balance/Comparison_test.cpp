// The comparison statement of standard data on hand-built rows: the row lookups, the fixed lines
// derived per period slot and for the openings, the budget lines, the past-year and budget readers
// (short earlier years folded), the procedures chosen per scope and layout, and the entry point's
// dispatch to the medical comparison.
#include <gtest/gtest.h>

#include "BalanceTestSupport.h"

using namespace balancetest;

namespace {

// The group code goes into both group fields and doubles as the account code when kcode is empty.
// An account with an empty code therefore cannot be made through this helper alone; the caller has
// to clear KCODE afterwards.
void account(Rows& R, Integer r, const char* group, Integer dac, const QString& kcode = {})
{
    TBALANCE& row = R[r];
    row.KAMOKU.GROUPM1 = row.KAMOKU.GROUPM2 = QString::fromLatin1(group);
    row.KAMOKU.KCODE = kcode.isEmpty() ? QString::fromLatin1(group) : kcode;
    row.KAMOKU.DAC = dac;
}

// A balance in slot k of an account row (balance and movement alike, for the sums).
void balance(Rows& R, Integer r, Integer k, qint64 v)
{
    // Both values are assigned, not added, so a second call for the same slot replaces the first.
    // Nothing is carried into later slots: a test that needs a running balance must set each slot
    // itself.
    R[r].TZANDAKA[k] = v;
    R[r].EZANDAKA[k] = v;
}

class ComparisonLinesTest : public EngineStateTest {};

// A miss is reported in two ways. The row lookups return 0, which is never an account row, while
// the sub-account lookup returns -1 because 0 is a valid element index. A caller that mixes the
// two up would take the first element for a miss.
TEST_F(ComparisonLinesTest, RowLookupsScanTheAccountRowsOnly)
{
    Rows R(60);
    account(R, 51, "1110", 1, QStringLiteral("100"));
    account(R, 52, "1110", 1, QStringLiteral("100"));
    account(R, 53, "4110", 3, QStringLiteral("X"));
    // Cleared by hand because account() would have put the group code in place of an empty one.
    R[53].KAMOKU.KCODE.clear();
    // Rows 51 and 52 share group and code, so this number is what tells them apart: the group
    // lookup below asks for "1110" with 2 and must pass over row 51.
    R[52].WSUBREC = 2;
    R[5].KAMOKU.KCODE = QStringLiteral("200");
    R[51].HOJOUTIWAKE.resize(2);
    R[51].HOJOUTIWAKE[0].HCODE = QStringLiteral("0001");
    R[51].HOJOUTIWAKE[1].HCODE = QStringLiteral("0002");

    EXPECT_EQ(FindAccountRow(R.rows, R.max(), QStringLiteral("100")), 51); // the lower of two
    EXPECT_EQ(FindAccountRow(R.rows, R.max(), QStringLiteral("200")), 0);  // fixed rows never match
    EXPECT_EQ(FindAccountRow(R.rows, R.max(), QString()), 53);             // an empty code too
    // With 50 as the highest row the scan has nothing to visit, although row 51 does hold the
    // code: the limit passed in counts, not the size of the rows.
    EXPECT_EQ(FindAccountRow(R.rows, 50, QStringLiteral("100")), 0);        // no account rows
    EXPECT_EQ(FindGroupRow(R.rows, R.max(), QStringLiteral("1110"), 2), 52);
    EXPECT_EQ(FindGroupRow(R.rows, R.max(), QStringLiteral("1110"), 3), 0);
    EXPECT_EQ(FindGroupRow(R.rows, 50, QStringLiteral("1110"), 0), 0);
    EXPECT_EQ(FindSubAccountIndex(R.rows, R.max(), 51, QStringLiteral("0002")), 1);
    EXPECT_EQ(FindSubAccountIndex(R.rows, R.max(), 51, QStringLiteral("0003")), -1);
    // Row 52 has the same account code as row 51 but no elements, so the search must stay within
    // the given row and not move on to its twin.
    EXPECT_EQ(FindSubAccountIndex(R.rows, R.max(), 52, QStringLiteral("0001")), -1);
}

// A small balance sheet and income statement in one slot: assets 1,000 + 400 - 50 (allowance) +
// 600; liabilities 700 and 500; retained earnings (the balancing "3340" row); sales 2,000, costs.
void smallCompany(Rows& R, Integer k)
{
    // The order of this table fixes the row numbers. "3340" is the eighth entry and so lands on
    // StLineFixedRows + 7, which the derived-lines test checks; an entry put in before it shifts
    // that row.
    const struct {
        const char* group;
        Integer dac;
        qint64 amount;
    } accounts[] = {
        {"1110", 1, 1000}, {"1130", 1, 400}, {"1190", 2, 50}, {"1400", 1, 600},  {"1120", 1, 77},
        {"2110", 3, 700},  {"2900", 3, 500}, {"3340", 3, 1},  {"4110", 3, 2000}, {"4900", 1, 100},
        {"5260", 1, 800},  {"5450", 1, 60},  {"5685", 1, 40}, {"5810", 1, 5},    {"6110", 1, 300},
        {"8300", 1, 150},  {"4200", 0, 999},
    };
    Integer r = StLineFixedRows;
    for (const auto& a : accounts) {
        account(R, r, a.group, a.dac);
        balance(R, r, k, a.amount);
        R[r].TOUKI_KISHU = a.amount;
        // The three years' openings are one, two and three times the amount, so that a formula
        // reading the wrong year shows up. Total assets of 1,950 become 1,950, 3,900 and 5,850.
        for (Integer y = 0; y < 3; ++y)
            R[r].KAISIZAN_A[std::size_t(y)] = a.amount * (y + 1);
        ++r;
    }
    for (Integer line = 1; line <= 46; ++line)
        R[line].KAMOKU.GROUPM2 = QStringLiteral("%1").arg(1000 + line * 10);
    R[11].KAMOKU.GROUPM2 = QStringLiteral("1500"); // total assets relates to itself
    R[28].KAMOKU.GROUPM2 = QStringLiteral("4100");
}

TEST_F(ComparisonLinesTest, DerivedLinesOfASlotBalanceAndGiveTheProfitLines)
{
    // Each data type is tried at the lowest slot, inside the current year and at the last slot, so
    // an index that is off by one at either end of the range would show. The rows are made anew on
    // every pass, which keeps one slot's results out of the next.
    for (Integer dataType : {1, 2}) {
        for (Integer k : {-32, 5, 16}) {
            SCOPED_TRACE(testing::Message() << "DATATYPE " << dataType << " slot " << k);
            AccInf.DATATYPE = dataType;
            Rows R(80);
            smallCompany(R, k);
            // Both start at -1, which is no row, so the checks below prove that the call itself
            // reported the row of "3340" or the balancing line.
            Integer row3340 = -1, balancing = -1;
            CalcStandardDerivedLines(R.rows, R.max(), k, row3340, balancing);
            const auto T = [&](Integer r) { return R[r].TZANDAKA[k]; };

            EXPECT_EQ(T(2), yen(1400));          // "1120" is a bound: its 77 goes nowhere
            EXPECT_EQ(T(3), yen(-50));           // the allowance (DAC 2) lowers its line
            EXPECT_EQ(R[3].KAMOKU.DAC, 2);       // and leaves its kind there
            EXPECT_EQ(T(5), yen(1350));
            EXPECT_EQ(T(11), yen(1950));
            EXPECT_EQ(T(15), yen(700));
            EXPECT_EQ(T(16), yen(500));
            EXPECT_EQ(T(26), yen(1250));
            EXPECT_EQ(T(27), T(11));
            if (dataType == 1) {
                EXPECT_EQ(row3340, StLineFixedRows + 7);
                // 1,950 less 700 and 500 leaves 750, which overwrites the 1 the account was given.
                // The odd starting figure makes it plain that the amount is computed and not read.
                EXPECT_EQ(T(row3340), yen(750)); // total assets less the other right-hand lines
                EXPECT_EQ(T(21), yen(750));
                EXPECT_EQ(T(23), yen(1250));
            } else {
                EXPECT_EQ(balancing, 23);
                EXPECT_EQ(T(23), yen(750)); // the balancing amount replaces the line
                EXPECT_EQ(T(row3340), yen(1)); // the account keeps its own figure
            }
            EXPECT_EQ(T(28), yen(2000));
            EXPECT_EQ(R[28].KAMOKU.DAC, 0); // the DAC 0 account adds nothing but its kind
            EXPECT_EQ(T(34), yen(5)); // "5810" lies in both overlapping ranges: the first wins
            EXPECT_EQ(T(35), yen(105)); // 5450 + row 46 (5685) + 5810
            EXPECT_EQ(T(30), yen(100 + 105 + 800));
            EXPECT_EQ(T(29), yen(105));
            EXPECT_EQ(T(36), yen(995));
            EXPECT_EQ(T(38), yen(695));
            EXPECT_EQ(T(44), yen(695));
            EXPECT_EQ(T(45), yen(545)); // income before taxes less the taxes' own accounts
            EXPECT_EQ(R[45].EZANDAKA[k], yen(545));
        }
    }
}

TEST_F(ComparisonLinesTest, CompositionRatiosAreRoundedAndClamped)
{
    Rows R(70);
    const Integer k = 3;
    // The amounts are measured against the 90,000 of "4110". 30,000 gives 33.3 and 60,000 gives
    // 66.7, rounded to one decimal; 13,500,000 would be 15,000 percent and -1,800,000 would be
    // -2,000 percent, so both run into the limits of 9,999 and -999.
    const struct {
        const char* group;
        qint64 amount;
        double ratio;
    } cases[] = {
        {"4110", 90000, 100.0},
        {"6110", 30000, 33.3},
        {"6120", 60000, 66.7},
        {"6130", 13500000, 9999.0},
        {"6140", -1800000, -999.0},
    };
    Integer r = StLineFixedRows;
    for (const auto& c : cases) {
        // The amount of 90,000 picks out the sales row, the only one here with DAC 3. Another case
        // with the same amount would get that kind too.
        account(R, r, c.group, c.amount == 90000 ? 3 : 1);
        balance(R, r, k, c.amount);
        // A leftover value of 7 in each ratio shows that the call replaces it. The "9100" row
        // below gets the same 7 and has to keep it.
        R[r].KOUSEI[k] = 7;
        ++r;
    }
    account(R, r, "9100", 1);
    balance(R, r, k, 5);
    R[r].KOUSEI[k] = 7;
    Integer a = 0, b = 0;
    CalcStandardDerivedLines(R.rows, R.max(), k, a, b);
    for (Integer i = 0; i < Integer(std::size(cases)); ++i)
        EXPECT_EQ(R[StLineFixedRows + i].KOUSEI[k], Currency::fromDouble(cases[i].ratio))
            << cases[i].group;
    EXPECT_EQ(R[r].KOUSEI[k], yen(7)); // outside the three ranges
    EXPECT_EQ(ClampRatio(Currency::fromDouble(10000.5)), yen(9999));
    EXPECT_EQ(ClampRatio(Currency::fromDouble(-999.1)), yen(-999));

    // A base of 0 leaves the ratios as they were.
    Rows Z(60);
    // There is no "4110" row here, so the base stays 0 and no division can be made. The 12 set
    // beforehand must survive, which means that a caller who wants blank ratios has to clear them
    // first.
    account(Z, 51, "6110", 1);
    balance(Z, 51, k, 10);
    Z[51].KOUSEI[k] = 12;
    CalcStandardDerivedLines(Z.rows, Z.max(), k, a, b);
    EXPECT_EQ(Z[51].KOUSEI[k], yen(12));
}

TEST_F(ComparisonLinesTest, OpeningsFollowTheBalanceSheetFormulas)
{
    Rows R(80);
    // Only slot 16 receives balances, but the openings are filled as well, and those are what this
    // test looks at.
    smallCompany(R, 16);
    Integer row3340 = 0, balancing = 0;
    // The slot pass has to run before the opening pass: it finds the row of "3340" and the
    // balancing line, and the opening pass takes both as arguments. Called with the initial zeros,
    // it would be told of row 0 in place of the account.
    for (Integer k = -32; k <= 16; ++k)
        CalcStandardDerivedLines(R.rows, R.max(), k, row3340, balancing);
    CalcStandardOpeningLines(R.rows, R.max(), row3340, balancing);
    // Every year's opening balances: the right-hand side equals total assets.
    EXPECT_EQ(R[11].TOUKI_KISHU, yen(1950));
    EXPECT_EQ(R[27].TOUKI_KISHU, yen(1950));
    // The opening of "3340" is balanced like a slot: 1,950 less 700 and 500. Its own opening of 1
    // is replaced, and in the same way the earlier years give 750, 1,500 and 2,250.
    EXPECT_EQ(R[row3340].TOUKI_KISHU, yen(750));
    for (std::size_t y = 0; y < 3; ++y) {
        EXPECT_EQ(R[11].KAISIZAN_A[y], yen(1950 * qint64(y + 1)));
        EXPECT_EQ(R[27].KAISIZAN_A[y], R[11].KAISIZAN_A[y]);
        EXPECT_EQ(R[row3340].KAISIZAN_A[y], yen(750 * qint64(y + 1)));
    }
    // Profit lines are not derived for openings: line 45 keeps its accounts' sum.
    EXPECT_EQ(R[45].TOUKI_KISHU, yen(150));
}

TEST_F(ComparisonLinesTest, BudgetLinesOfAPeriod)
{
    Rows R(70);
    const Integer k = 7;
    const struct {
        const char* group;
        Integer dac;
        qint64 budget;
    } accounts[] = {
        {"4110", 3, 1000000}, {"5260", 1, 700000}, {"5270", 4, 100000}, {"5450", 0, 55555},
        {"6110", 1, 250000},  {"1110", 1, 99999},
    };
    Integer r = StLineFixedRows;
    for (const auto& a : accounts) {
        account(R, r, a.group, a.dac);
        R[r].YOSAN[k] = a.budget;
        // PROYOSAN keeps three sets of budgets one after another, 16 places apart, so period k of
        // set s is at 16 * s + k. The sets are two, three and four times the budget, which tells
        // them apart from each other and from YOSAN.
        for (std::size_t s = 0; s < 3; ++s)
            R[r].PROYOSAN[16 * s + k] = a.budget * qint64(s + 2);
        R[r].PROJISSEKI[k] = a.budget / 2;
        ++r;
    }
    CalcStandardBudgetLines(R.rows, R.max(), k);
    EXPECT_EQ(R[28].YOSAN[k], yen(1000000));
    // 700,000 from "5260" less 100,000 from "5270". The 55,555 of the DAC 0 account would stand
    // out in the sum if it were counted.
    EXPECT_EQ(R[30].YOSAN[k], yen(600000)); // DAC 4 lowers, DAC 0 adds nothing
    EXPECT_EQ(R[36].YOSAN[k], yen(400000));
    EXPECT_EQ(R[38].YOSAN[k], yen(150000));
    EXPECT_EQ(R[45].YOSAN[k], yen(150000));
    EXPECT_EQ(R[36].PROYOSAN[16 * 2 + k], yen(1600000));
    EXPECT_EQ(R[38].PROJISSEKI[k], yen(75000));
    EXPECT_EQ(R[1].YOSAN[k], yen(0));       // balance-sheet accounts never reach a budget line
    EXPECT_EQ(R[28].KAMOKU.DAC, 0);         // the lines keep their kind
    EXPECT_EQ(R[38].YOSAN[k + 1], yen(0));  // one period at a time
}

// ---- Readers --------------------------------------------------------------------------------

Record pastRecord(const QString& kcode, const QString& hcode, int nendo, qint64 opening,
                  const QMap<int, qint64>& zan)
{
    Record r;
    r[QStringLiteral("KCODE")] = kcode;
    r[QStringLiteral("HCODE")] = hcode;
    r[QStringLiteral("NENDO")] = nendo;
    r[QStringLiteral("KISHU")] = opening;
    // All sixteen columns are written, with 0 where the test names no amount, because the reader
    // fails on a column that is absent. The number is padded to two digits, as in ZAN01.
    for (int p = 1; p <= 16; ++p)
        r[QStringLiteral("ZAN%1").arg(p, 2, 10, QLatin1Char('0'))] = zan.value(p, 0);
    return r;
}

class ComparisonReadersTest : public EngineStateTest {
protected:
    void SetUp() override
    {
        EngineStateTest::SetUp();
        // Three years of twelve months each, starting in April. A test for a short year only has
        // to move one of these starts; the length of a year follows from the distance to the next
        // start.
        AccInf.SIME = 99;
        AccInf.KISHU = QDateToDateTime(QDate(2024, 4, 1));
        AccInf.zKISHU = QDateToDateTime(QDate(2023, 4, 1));
        AccInf.zzKISHU = QDateToDateTime(QDate(2022, 4, 1));
    }
};

// NENDO counts years back. Year 2 has its opening in slot -32 and its periods in -31 to -16, year
// 1 has periods in -15 to 0, and year 0 starts at slot 1. The openings of the years go to
// KAISIZAN_A under the same number, and each balance is the opening plus the movements up to that
// slot.
TEST_F(ComparisonReadersTest, EarlierYearsFillTheirSlotsAndSubAccounts)
{
    AccInf.KAISINO = 4;
    Rows R(60);
    account(R, 51, "1110", 1, QStringLiteral("A"));
    R[51].HOJOUTIWAKE.resize(2);
    R[51].HOJOUTIWAKE[0].HCODE = QStringLiteral(" ");
    R[51].HOJOUTIWAKE[1].HCODE = QStringLiteral("0001");
    R[51].TOUKI_KISHU = 123; // cleared first: the books begin within the year
    FakeResult result({
        pastRecord(QStringLiteral("A"), QStringLiteral("0001"), 2, 100, {{1, 10}, {16, 5}}),
        pastRecord(QStringLiteral("A"), QStringLiteral(" "), 2, 50, {{2, 1}}),
        pastRecord(QStringLiteral("A"), QStringLiteral("0001"), 1, 115, {{3, 7}}),
        pastRecord(QStringLiteral("A"), QStringLiteral("0001"), 0, 122, {{1, 1}, {4, 2}, {5, 99}}),
        pastRecord(QStringLiteral("A"), QStringLiteral("0009"), 1, 1000, {}), // no element
        pastRecord(QStringLiteral("B"), QStringLiteral(" "), 1, 40, {{1, 4}}),  // no row
        pastRecord(QStringLiteral("A"), QStringLiteral(" "), 7, 999, {}),       // no such year
    });
    ReadComparisonRows(R.rows, R.max(), result, 0);
    EXPECT_TRUE(result.closed());

    const TBALANCE& row = R[51];
    // The openings of both sub-accounts, 100 and 50. From here the balance runs 150 + 10 = 160, +
    // 1 = 161 and, with the 5 of period 16, 166.
    EXPECT_EQ(row.TZANDAKA[-32], yen(150));
    EXPECT_EQ(row.KAISIZAN_A[2], yen(150));
    EXPECT_EQ(row.TZANDAKA[-31], yen(160));
    EXPECT_EQ(row.EZANDAKA[-30], yen(1));
    EXPECT_EQ(row.TZANDAKA[-30], yen(161));
    EXPECT_EQ(row.TZANDAKA[-16], yen(166));
    // 115 from "0001" plus 1,000 from "0009". A sub-account without an element still counts in its
    // account's row, so the row can hold more than the sum of its elements.
    EXPECT_EQ(row.KAISIZAN_A[1], yen(1115));
    EXPECT_EQ(row.TZANDAKA[-15], yen(1115));
    EXPECT_EQ(row.TZANDAKA[-13], yen(1122));
    // Year 0: the four periods (adjustment period included) before the month 4.
    EXPECT_EQ(row.TOUKI_KISHU, yen(122));
    EXPECT_EQ(row.KAISIZAN_A[0], yen(122));
    EXPECT_EQ(row.TZANDAKA[1], yen(123));
    EXPECT_EQ(row.TZANDAKA[4], yen(125));
    // The record has 99 in period 5, past the four periods taken with KAISINO 4, so it must not
    // arrive here.
    EXPECT_EQ(row.EZANDAKA[5], yen(0));

    const THOJOUTIWAKE& e = row.HOJOUTIWAKE[1];
    EXPECT_EQ(e.TZANDAKA[-32], yen(100));
    EXPECT_EQ(e.KAISIZAN_A[2], yen(100));
    // 100 + 10 + 5, which is also the opening the year 1 record brings for this sub-account. Its 7
    // in period 3 then leads to the 122 that opens year 0.
    EXPECT_EQ(e.TZANDAKA[-16], yen(115));
    EXPECT_EQ(e.KAISIZAN_A[1], yen(115));
    EXPECT_EQ(e.TOUKI_KISHU, yen(122));
    EXPECT_EQ(row.HOJOUTIWAKE[0].KAISIZAN_A[2], yen(50));
    EXPECT_EQ(R[0].KAISIZAN_A[1], yen(40)); // unmatched figures collect in row 0
    EXPECT_EQ(R[0].TZANDAKA[-15], yen(44));
}

TEST_F(ComparisonReadersTest, BooksBeginningWithTheYearTakeOnlyTheOpening)
{
    Rows R(60);
    account(R, 51, "1110", 1, QStringLiteral("A"));
    R[51].TOUKI_KISHU = 5;
    FakeResult result({pastRecord(QStringLiteral("A"), QStringLiteral(" "), 0, 70, {{1, 3}})});
    ReadComparisonRows(R.rows, R.max(), result, 0);
    // Here the 70 read is added to the 5 already in the row, whereas the test above, with KAISINO
    // 4, has the old figure cleared first. The movement of 3 in period 1 is left out.
    EXPECT_EQ(R[51].TOUKI_KISHU, yen(75));
    EXPECT_EQ(R[51].KAISIZAN_A[0], yen(70));
    EXPECT_EQ(R[51].TZANDAKA[1], yen(0));
}

TEST_F(ComparisonReadersTest, ShortEarlierYearsFoldIntoTheirLastSlot)
{
    // Two years back ran nine months (2022-07-01 .. 2023-03-31): twelve period slots.
    AccInf.zzKISHU = QDateToDateTime(QDate(2022, 7, 1));
    QMap<int, qint64> zan;
    // Period p moves by p, so the sum tells how far a balance has run: 66 after eleven periods and
    // 78 after twelve.
    for (int p = 1; p <= 12; ++p)
        zan[p] = p;
    Rows R(60);
    account(R, 51, "1110", 1, QStringLiteral("A"));
    FakeResult result({pastRecord(QStringLiteral("A"), QStringLiteral(" "), 2, 1000, zan),
                       pastRecord(QStringLiteral("A"), QStringLiteral(" "), 1, 1078, {{1, 1}})});
    ReadComparisonRows(R.rows, R.max(), result, 0);
    const TBALANCE& row = R[51];
    // Slot -32 + 11. Period 12 would follow in slot -20, but as the last period of the short year
    // it goes to slot -16, where a full year ends. Slots -20 to -17 between them stay at 0,
    // balances included.
    EXPECT_EQ(row.TZANDAKA[-21], yen(1000 + 66)); // period 11
    for (Integer s = -20; s <= -17; ++s)
        EXPECT_EQ(row.TZANDAKA[s], yen(0)) << s;
    EXPECT_EQ(row.TZANDAKA[-16], yen(1078));
    EXPECT_EQ(row.EZANDAKA[-16], yen(12));
    EXPECT_EQ(row.EZANDAKA[0], yen(0)); // the previous year had twelve months

    // Without the earlier starts the year starts are counted back from the current one.
    AccInf.zKISHU = AccInf.zzKISHU = 0;
    Rows S(60);
    account(S, 51, "1110", 1, QStringLiteral("A"));
    FakeResult again({pastRecord(QStringLiteral("A"), QStringLiteral(" "), 2, 1000, zan)});
    ReadComparisonRows(S.rows, S.max(), again, 0);
    // With twelve months assumed for every year nothing is folded: period 12 stays in its own
    // slot, -32 + 12, and slot -16 shows no movement of its own.
    EXPECT_EQ(S[51].TZANDAKA[-20], yen(1078));
    EXPECT_EQ(S[51].EZANDAKA[-16], yen(0));
}

Record budgetRecord(const QString& kcode, const QString& hcode, qint64 base,
                    const QMap<int, std::pair<qint64, int>>& actual)
{
    Record r;
    r[QStringLiteral("KCODE")] = kcode;
    r[QStringLiteral("HCODE")] = hcode;
    r[QStringLiteral("KGROUP")] = QStringLiteral("4100");
    r[QStringLiteral("SUBREC")] = 1;
    for (int k = 1; k <= 16; ++k) {
        const QString kk = QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0'));
        // The budget columns stop at period 15 while the actual amounts and their kinds run to 16.
        // Each set has its own multiple of base plus the period number, so a value read from the
        // wrong column or set is recognisable.
        if (k <= 15) {
            r[QStringLiteral("YOSAN") + kk] = base + k;
            r[QStringLiteral("YOSAN2") + kk] = 2 * base + k;
            r[QStringLiteral("YOSAN3") + kk] = 3 * base + k;
        }
        r[QStringLiteral("JISSEKI") + kk] = actual.value(k).first;
        r[QStringLiteral("JKUBUN") + kk] = actual.value(k).second;
    }
    return r;
}

TEST_F(ComparisonReadersTest, BudgetsAndActualAmounts)
{
    Rows R(60);
    account(R, 51, "4110", 3, QStringLiteral("S"));
    R[51].HOJOUTIWAKE.resize(1);
    R[51].HOJOUTIWAKE[0].HCODE = QStringLiteral("0001");
    FakeResult result({
        // Period 3 holds an amount of its own (kind 1): period 4's stays out of it; period 7's
        // is a computed one (kind 0) and period 8's joins it.
        budgetRecord(QStringLiteral("S"), QStringLiteral("0001"), 100,
                     {{3, {30, 1}}, {4, {4, 0}}, {7, {70, 0}}, {8, {8, 0}}, {16, {16, 0}}}),
        budgetRecord(QStringLiteral("S"), QStringLiteral(" "), 1000, {{3, {300, 0}}, {4, {40, 0}}}),
    });
    ReadBudgetRows(R.rows, R.max(), result, 0);
    const TBALANCE& row = R[51];
    // Both records count in the row: 100 + 1 from the sub-account and 1,000 + 1 from the account's
    // own record. The element further down gets only the first of them, as in 102 for period 2.
    EXPECT_EQ(row.YOSAN[1], yen(1102));
    EXPECT_EQ(row.PROYOSAN[1], yen(1102));
    EXPECT_EQ(row.PROYOSAN[16 + 15], yen(2 * 1100 + 30));
    EXPECT_EQ(row.PROYOSAN[32 + 2], yen(3 * 1100 + 4));
    EXPECT_EQ(row.PROYOSAN[16], yen(0));
    // 30 + 300. The second record's period 3 has kind 0, yet its 40 from period 4 is left out as
    // well, because the row already took kind 1 from the first record. The order of the records
    // therefore matters for this figure.
    EXPECT_EQ(row.PROJISSEKI[3], yen(330));
    EXPECT_EQ(row.PROJISSEKIKBN[3], 1);
    EXPECT_EQ(row.PROJISSEKI[4], yen(0));
    EXPECT_EQ(row.PROJISSEKI[7], yen(78));
    // Period 16 joins period 15 in the same way as period 8 joins 7; nothing else was given for
    // 15.
    EXPECT_EQ(row.PROJISSEKI[15], yen(16));
    const THOJOUTIWAKE& e = row.HOJOUTIWAKE[0];
    EXPECT_EQ(e.YOSAN[2], yen(102));
    EXPECT_EQ(e.PROJISSEKI[3], yen(30));
    EXPECT_EQ(e.PROJISSEKI[7], yen(78));

    // The A4 and A3 layouts read the budgets of a line only.
    Rows L(60);
    account(L, 51, "4100", 3);
    // In the line layouts a record finds its row by KGROUP and SUBREC, here "4100" and 1; its
    // account code is empty.
    L[51].WSUBREC = 1;
    FakeResult lines({budgetRecord({}, {}, 10, {{1, {5, 0}}})});
    ReadBudgetRows(L.rows, L.max(), lines, 1);
    EXPECT_EQ(L[51].YOSAN[1], yen(11));
    EXPECT_EQ(L[51].PROYOSAN[1], yen(0));
    EXPECT_EQ(L[51].PROJISSEKI[1], yen(0));
}

TEST_F(ComparisonReadersTest, AMissingColumnFailsTheReading)
{
    Rows R(60);
    Record r = pastRecord(QStringLiteral("A"), QStringLiteral(" "), 1, 1, {});
    // One column short is enough. The reader must raise an error and not take the missing amount
    // as 0, which would pass unnoticed as a balance without movement.
    r.remove(QStringLiteral("ZAN16"));
    FakeResult result({r});
    EXPECT_THROW(ReadComparisonRows(R.rows, R.max(), result, 0), platform::ibx::EIBError);
}

// ---- Procedures and dispatch -----------------------------------------------------------------

TEST(ComparisonStatements, ProceduresByScopeAndLayout)
{
    // A nullptr stands for a combination without a procedure, where the statement text must come
    // back empty. A blank department such as "  " selects the whole-company procedures, and scopes
    // 1 and 3 use the A4 procedures for layout 2 as well. The texts are compared exactly, down to
    // the trailing space in one of them.
    const struct {
        Integer scope, layout;
        const char* bcode;
        const char* comparison;
        const char* budget;
    } cases[] = {
        {0, 0, "  ", "SP_KANENDO_ZANDAKA( :TAX,'')", "SP_YOSAN( :TAX,'' )"},
        {0, 1, "", "SP_KANENDO_ZANDAKA_A4( :TAX,'')", "SP_YOSAN_A4( '' )"},
        {0, 2, "", "SP_KANENDO_ZANDAKA_A3( :TAX,'')", nullptr},
        {0, 0, " 10 ", "SP_Kanendo_BumonGokei( :TAX, :BCODE)", "SP_Yosan_BumonGokei( :TAX, :BCODE)"},
        {0, 2, "10", nullptr, nullptr},
        {1, 2, "", "SP_KANENDO_GROUPZANDAKA_A4( :TAX, :SCODE)", "SP_YOSAN_GROUP_A4( :SCODE )"},
        {2, 2, "", "SP_KANENDO_ZANDAKA_A3( :TAX, :SCODE)", nullptr},
        {2, 3, "", nullptr, nullptr},
        {3, 2, "10", "SP_KANENDO_BUMON_ZANDAKA_A4( :TAX, :SCODE, :BCODE, :HAIBUN)", "SP_YOSAN_BUMON_A4( :SCODE, :BCODE, :HAIBUN)"},
        {4, 0, "B1", "SP_KANENDO_BUMON_ZANDAKA( :TAX, :SCODE, :BCODE, :HAIBUN)", "SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE, :HAIBUN) "},
        {5, 0, "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scope << "/" << c.layout);
        const TComparisonStatements s = fnComparisonStatements(c.scope, c.layout, QString::fromLatin1(c.bcode));
        const auto expected = [](const char* p) {
            return p ? QStringLiteral("SELECT * FROM ") + QString::fromLatin1(p) : QString();
        };
        EXPECT_EQ(s.Comparison, expected(c.comparison));
        EXPECT_EQ(s.Budget, expected(c.budget));
    }
}

class LoadBalancesTest : public EngineStateTest {
protected:
    void TearDown() override
    {
        // The routine table is global and the test puts in a lambda that refers to its own local
        // variables. Left in place, it would be called by a later test after those variables are
        // gone.
        BalanceEngineRoutines.LoadQmComparison = saved_;
        EngineStateTest::TearDown();
    }
    decltype(BalanceEngineRoutines.LoadQmComparison) saved_ = BalanceEngineRoutines.LoadQmComparison;
};

TEST_F(LoadBalancesTest, MedicalDataGoToTheMedicalComparison)
{
    AccInf.ZaimuDataType = mqztTessivo;
    Rows R(10);
    // With no medical routine set, the entry point must throw and not fall back to the standard
    // comparison.
    BalanceEngineRoutines.LoadQmComparison = {};
    EXPECT_THROW(LoadBalances(R.rows, R.max(), R.keys, R.max(), {}, {}, 0, 0, 0, 0, 0, 0, 0, 0),
                 std::logic_error);

    QList<Integer> got;
    QStringList codes;
    BalanceEngineRoutines.LoadQmComparison =
        [&](std::span<TBALANCE> rows, Integer maxRow, std::span<TQSORT>, Integer maxKey,
            const QString& s, const QString& b, Integer tax, Integer scope, Integer layout,
            Integer haibun, Integer jigyou, Integer yousiki, Integer zenki) {
            // The routine has to work on the caller's own rows; a copy would leave the caller
            // without results.
            EXPECT_EQ(rows.data(), R.rows.data());
            got = {maxRow, maxKey, tax, scope, layout, haibun, jigyou, yousiki, zenki};
            codes = {s, b};
        };
    // The key limit of 8 differs from the row limit of 9 so that a mix-up shows. The 99 has no
    // counterpart among the routine's parameters and must be missing from the list below, with 4,
    // 2 and 0 still in order around it.
    LoadBalances(R.rows, R.max(), R.keys, 8, QStringLiteral("S1"), QStringLiteral("B1"), 1, 3, 2, 1,
                 4, 99, 2, 0);
    EXPECT_EQ(got, (QList<Integer>{9, 8, 1, 3, 2, 1, 4, 2, 0}));
    EXPECT_EQ(codes, (QStringList{QStringLiteral("S1"), QStringLiteral("B1")}));
}

} // namespace
