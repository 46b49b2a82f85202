// The total-line computation on hand-built rows: account figures of a period range, the grouping
// into the fixed lines, the balance-sheet totals, cost and profit lines with their captions, the
// ratios and the opening correction for data starting within the year.
#include <gtest/gtest.h>

#include <map>

#include "BalanceTestSupport.h"

using namespace balancetest;

namespace {

struct Account {
    const char* group;
    Integer dac;
    qint64 opening;
    QMap<int, qint64> debit, credit;
};

// An account row as the trial-balance reading leaves it.
void putAccount(Rows& R, Integer r, const Account& a)
{
    TBALANCE& row = R[r];
    row.KAMOKU.GROUPM1 = row.KAMOKU.GROUPM2 = QString::fromLatin1(a.group);
    row.KAMOKU.KCODE = QString::fromLatin1(a.group);
    row.KAMOKU.DAC = a.dac;
    row.KAMOKU.BPFLG = row.KAMOKU.GROUPM2 < QLatin1String("4000") ? QStringLiteral("B") : QStringLiteral("P");
    row.KAISIZAN = a.opening;
    const bool debit = a.dac == 1 || a.dac == 4;
    row.TZANDAKA[0] = row.EZANDAKA[0] = row.KAISIZAN;
    for (int p = 1; p <= 16; ++p) {
        row.KARSUM[p] = a.debit.value(p, 0);
        row.KASSUM[p] = a.credit.value(p, 0);
        row.EZANDAKA[p] = debit ? row.KARSUM[p] - row.KASSUM[p] : row.KASSUM[p] - row.KARSUM[p];
        row.TZANDAKA[p] = row.TZANDAKA[p - 1] + row.EZANDAKA[p];
    }
    R.keys[std::size_t(r)] = {row.KAMOKU.GROUPM2, r};
}

// A year of a small company, double entry: opening balance sheet 1,950, sales 2,000 in cash, costs
// paid in cash. Net profit 550; retained earnings 750 at the opening.
const std::vector<Account>& yearAccounts()
{
    static const std::vector<Account> accounts{
        {"1110", 1, 1000, {{1, 2000}}, {{3, 800}, {4, 300}, {5, 100}, {6, 100}, {16, 150}}},
        {"1130", 1, 400, {}, {}},
        {"1190", 2, 50, {}, {}},  // allowance: credit balance deducted from its line
        {"1400", 1, 600, {}, {}},
        {"2110", 3, 700, {}, {}},
        {"2900", 3, 500, {}, {}},
        {"3340", 3, 750, {}, {}}, // retained earnings: computed as the balancing figure
        {"4110", 3, 0, {}, {{1, 2000}}},
        {"4900", 1, 0, {{5, 100}}, {}},
        {"5260", 1, 0, {{3, 800}}, {}},
        {"5450", 1, 0, {{6, 60}}, {}},
        {"5685", 1, 0, {{6, 40}}, {}},
        {"6110", 1, 0, {{4, 300}}, {}},
        {"8300", 1, 0, {{16, 150}}, {}},
    };
    return accounts;
}

Rows yearRows()
{
    Rows R;
    Integer r = StLineFixedRows;
    for (const Account& a : yearAccounts())
        putAccount(R, r++, a);
    return R;
}

Integer rowOf(const Rows& R, const char* group)
{
    for (Integer r = StLineFixedRows; r <= R.max(); ++r)
        if (R.rows[std::size_t(r)].KAMOKU.GROUPM2 == QLatin1String(group))
            return r;
    return -1;
}

const TTotalNameLookup noCaptions = [](const QString&) { return std::optional<TTotalNameCaption>(); };

class TotalLinesTest : public EngineStateTest {};

TEST_F(TotalLinesTest, WholeYearBalancesWithTheProfitCarriedIntoRetainedEarnings)
{
    for (Integer dataType : {1, 2}) {
        SCOPED_TRACE(dataType);
        AccInf.DATATYPE = dataType;
        Rows R = yearRows();
        pcBalanceSheet_Calcu(R.rows, R.max(), 0, 7, 1, 16, noCaptions);
        const TStatementLineTable& t = StatementLineTable;

        EXPECT_EQ(R[rowOf(R, "1110")].WNUM4, yen(1550));
        EXPECT_EQ(R[rowOf(R, "1110")].WNUM2, yen(2000));
        EXPECT_EQ(R[rowOf(R, "1110")].WNUM3, yen(1450));
        EXPECT_EQ(R[t.StLine01].WNUM4, yen(1550));
        EXPECT_EQ(R[t.StLine02].WNUM4, yen(1950)); // includes StLine01
        EXPECT_EQ(R[t.StLine03].WNUM4, yen(-50));  // the allowance lowers its line
        EXPECT_EQ(R[t.StLine03].KAMOKU.DAC, 2);
        EXPECT_EQ(R[t.StLine05].WNUM4, yen(1900));
        EXPECT_EQ(R[t.StLine09].WNUM4, yen(600));
        EXPECT_EQ(R[t.StLine11].WNUM4, yen(2500));
        EXPECT_EQ(R[t.StLine11].WNUM1, yen(1950));
        EXPECT_EQ(R[t.StLine15].WNUM4, yen(700));
        // The balance sheet balances, opening and closing, for every data type.
        EXPECT_EQ(R[t.StLine27].WNUM4, R[t.StLine11].WNUM4);
        EXPECT_EQ(R[t.StLine27].WNUM1, R[t.StLine11].WNUM1);
        EXPECT_EQ(R[t.StLine27].ZENKI, R[t.StLine11].ZENKI);

        // Cost and profit lines.
        EXPECT_EQ(R[t.StLine28].WNUM4, yen(2000));
        EXPECT_EQ(R[t.StLine31].WNUM4, yen(60));
        EXPECT_EQ(R[46].WNUM4, yen(40));
        EXPECT_EQ(R[47].WNUM4, yen(100));
        EXPECT_EQ(R[t.StLine35].WNUM4, yen(100));
        EXPECT_EQ(R[t.StLine30].WNUM4, yen(1000)); // its own 800, StLine29's 100, the 100 made
        EXPECT_EQ(R[t.StLine29].WNUM4, yen(100));  // now a copy of StLine35
        EXPECT_EQ(R[t.StLine36].WNUM4, yen(1000));
        EXPECT_EQ(R[t.StLine38].WNUM4, yen(700));
        EXPECT_EQ(R[t.StLine41].WNUM4, yen(700));
        EXPECT_EQ(R[t.StLine44].WNUM4, yen(700));
        const TBALANCE& net = R[t.StLine45];
        EXPECT_EQ(net.WNUM4, yen(550));
        EXPECT_EQ(net.WNUM2, Currency());
        EXPECT_EQ(net.WNUM3, net.WNUM4 - net.WNUM1);

        const TBALANCE& retained = R[rowOf(R, "3340")];
        if (dataType == 1) {
            // The year's profit carried in: opening 750 + 550.
            EXPECT_EQ(retained.WNUM1, yen(750));
            EXPECT_EQ(retained.WNUM4, yen(1300));
            EXPECT_EQ(retained.WNUM3, yen(550));
            EXPECT_EQ(R[t.StLine21].WNUM4, yen(1300));
            EXPECT_EQ(R[t.StLine22].WNUM4, yen(1300));
            EXPECT_EQ(R[t.StLine23].WNUM4, yen(1800));
            EXPECT_EQ(R[t.StLine26].WNUM4, yen(1800));
        } else {
            EXPECT_EQ(retained.WNUM4, Currency());
            EXPECT_EQ(R[t.StLine23].WNUM4, yen(1300));
            EXPECT_EQ(R[t.StLine23].WNUM2, Currency());
            EXPECT_EQ(R[t.StLine26].WNUM4, yen(1800));
        }

        // Ratios: assets of total assets, liabilities of the total of the other side, income
        // statement rows of sales; the bases themselves 100.
        EXPECT_EQ(R[rowOf(R, "1110")].WNUM5, Currency::fromString("62"));
        EXPECT_EQ(R[rowOf(R, "2110")].WNUM5, Currency::fromString("28"));
        EXPECT_EQ(R[rowOf(R, "6110")].WNUM5, Currency::fromString("15"));
        EXPECT_EQ(R[t.StLine11].WNUM5, yen(100));
        EXPECT_EQ(R[t.StLine28].WNUM5, yen(100));
    }
}

TEST_F(TotalLinesTest, RetainedEarningsRowIsTheLastOfItsGroupOrRowZero)
{
    Rows R;
    putAccount(R, 51, {"1110", 1, 1000, {}, {}});
    putAccount(R, 52, {"2110", 3, 600, {}, {}});
    putAccount(R, 53, {"2900", 3, 300, {}, {}});
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 0, 1, 16, noCaptions);
    EXPECT_EQ(R[0].WNUM4, yen(100));
    EXPECT_EQ(R[StatementLineTable.StLine21].WNUM4, yen(100));
    EXPECT_EQ(R[StatementLineTable.StLine23].WNUM4, yen(400));
    EXPECT_EQ(R[StatementLineTable.StLine27].WNUM4, yen(1000));

    Rows T;
    putAccount(T, 51, {"1110", 1, 1000, {}, {}});
    putAccount(T, 52, {"3340", 3, 70, {{2, 5}}, {}});
    putAccount(T, 53, {"3340", 3, 30, {}, {}});
    pcBalanceSheet_Calcu(T.rows, T.max(), 0, 0, 1, 16, noCaptions);
    EXPECT_EQ(T[52].WNUM4, Currency());
    EXPECT_EQ(T[52].WNUM2, yen(5)); // its movements stay
    EXPECT_EQ(T[53].WNUM4, yen(1000));
    EXPECT_EQ(T[0].WNUM4, Currency());
}

TEST_F(TotalLinesTest, PeriodKindsChooseTheRangeOpeningAndPreviousYear)
{
    Rows R;
    putAccount(R, 51, {"1110", 1, 1000, {{1, 10}, {9, 100}, {12, 20}}, {{10, 5}}});
    putAccount(R, 52, {"6110", 1, 7, {{8, 40}, {9, 30}, {11, 3}}, {}});
    for (Integer p = -15; p <= 0; ++p) {
        R[51].TZANDAKA[p] = 900 + p;
        R[52].EZANDAKA[p] = 1;
        R[52].TZANDAKA[p] = 16 + p;
    }
    // Kind 3: periods 9 to 12 whatever the given range.
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 3, 1, 2, noCaptions);
    EXPECT_EQ(R[51].WNUM1, yen(1010));
    EXPECT_EQ(R[51].WNUM2, yen(120));
    EXPECT_EQ(R[51].WNUM4, yen(1125));
    EXPECT_EQ(R[51].ZENKI, yen(900 - 4)); // previous year's balance at period 12
    EXPECT_EQ(R[52].WNUM1, Currency());   // income statement: no opening
    EXPECT_EQ(R[52].WNUM4, yen(33));
    EXPECT_EQ(R[52].ZENKI, yen(4));       // previous year's movements of periods 9 to 12

    // Aggregation kind 1: the movement of the range alone.
    pcBalanceSheet_Calcu(R.rows, R.max(), 1, 0, 9, 12, noCaptions);
    EXPECT_EQ(R[51].WNUM1, Currency());
    EXPECT_EQ(R[51].WNUM4, yen(115));
    EXPECT_EQ(R[52].ZENKI, yen(12)); // cumulative at period 12

    // Kind 7 keeps the opening of income-statement accounts unless the data start before StartNo.
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 7, 1, 16, noCaptions);
    EXPECT_EQ(R[52].WNUM1, yen(7));
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 7, 2, 16, noCaptions);
    EXPECT_EQ(R[52].WNUM1, Currency());
    EXPECT_EQ(R[51].WNUM1, yen(1010));

    // A start below 1 with kind 0 is shown and the computation goes on.
    MessageRecorder messages;
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 0, 0, 16, noCaptions);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("期間番号は「1～16」です。 [0-16]")));
    EXPECT_EQ(R[51].WNUM4, yen(1125));

    // A period beyond the arrays ends the computation.
    EXPECT_THROW(pcBalanceSheet_Calcu(R.rows, R.max(), 0, 0, 1, 20, noCaptions), std::out_of_range);
}

TEST_F(TotalLinesTest, SubAccountsTakeTheirShareOfTheAccount)
{
    Rows R;
    putAccount(R, 51, {"1110", 1, 1000, {}, {}});
    putAccount(R, 52, {"1120", 1, 0, {}, {}});
    TBALANCE& a = R[51];
    a.HOJONUM = 3;
    a.HOJOUTIWAKE.resize(3);
    a.HOJOUTIWAKE[0].KAISIZAN = 333;
    a.HOJOUTIWAKE[1].KAISIZAN = Currency::fromString("123456");
    a.HOJOUTIWAKE[2].KAISIZAN = -20000;
    a.HOJOUTIWAKE[2].KASSUM[3] = 5;
    R[52].HOJONUM = 1;
    R[52].HOJOUTIWAKE.resize(1);
    R[52].HOJOUTIWAKE[0].KAISIZAN = 50;
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 0, 1, 16, noCaptions);
    EXPECT_EQ(a.HOJOUTIWAKE[0].WNUM5, Currency::fromString("33.3"));
    EXPECT_EQ(a.HOJOUTIWAKE[1].WNUM5, yen(9999));
    EXPECT_EQ(a.HOJOUTIWAKE[2].WNUM5, yen(-999));
    EXPECT_EQ(a.HOJOUTIWAKE[2].WNUM4, yen(-20005)); // signed by the account's side
    EXPECT_EQ(R[52].HOJOUTIWAKE[0].WNUM5, Currency()); // account closing at 0

    R[52].HOJONUM = 2; // more than the breakdown holds
    EXPECT_THROW(pcBalanceSheet_Calcu(R.rows, R.max(), 0, 0, 1, 16, noCaptions), std::out_of_range);
}

TEST_F(TotalLinesTest, RatiosAreLimitedAndNeedABase)
{
    Rows R = yearRows();
    putAccount(R, 70, {"8400", 1, 0, {{1, 240000}}, {}}); // 120 times sales
    putAccount(R, 71, {"8350", 1, 0, {}, {{1, 30000}}});  // -15 times sales
    putAccount(R, 72, {"1900", 1, 5, {}, {}});
    putAccount(R, 73, {"3900", 3, 5, {}, {}});
    R[73].WNUM5 = 7; // reset by the computation, not by the ratio step
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 0, 1, 16, noCaptions);
    EXPECT_EQ(R[70].WNUM5, yen(9999));
    EXPECT_EQ(R[71].WNUM5, yen(-999));
    EXPECT_EQ(R[72].WNUM5, Currency());
    EXPECT_EQ(R[73].WNUM5, Currency());

    // Without sales the income-statement rows keep 0.
    Rows N;
    putAccount(N, 51, {"6110", 1, 0, {{1, 10}}, {}});
    pcBalanceSheet_Calcu(N.rows, N.max(), 0, 0, 1, 16, noCaptions);
    EXPECT_EQ(N[51].WNUM5, Currency());
}

TEST_F(TotalLinesTest, ProfitCaptionsSwitchBySign)
{
    const TTotalNameCaption gross{QStringLiteral("売上総利益"), QStringLiteral("売上総損失"), 1};
    const TTotalNameCaption fixed{QStringLiteral("経常利益"), QStringLiteral("経常損失"), 0};
    const struct { TTotalNameCaption rec; Integer kingakuPlus; qint64 amount; const char* caption; } cases[] = {
        {gross, 0, 10, "売上総利益"},    {gross, 0, 0, "売上総利益"},
        {gross, 0, -1, "売上総損失"},    {gross, 1, -1, "売上総損失金額"},
        {gross, 1, 5, "売上総利益金額"}, {fixed, 1, -5, "経常利益"},
    };
    for (const auto& c : cases) {
        SysDef.KingakuPlus = c.kingakuPlus;
        EXPECT_EQ(fnSelectTotalName(c.rec, QStringLiteral("既定"), yen(c.amount)),
                  QString::fromUtf8(c.caption));
    }
    EXPECT_EQ(fnSelectTotalName(std::nullopt, QStringLiteral("既定"), yen(-1)), QStringLiteral("既定"));

    // Through the computation: each profit line asks by its group code with its closing amount.
    SysDef.KingakuPlus = 1;
    Rows R = yearRows();
    putAccount(R, 70, {"6120", 1, 0, {{1, 900}}, {}}); // operating loss of 200
    const TStatementLineTable& t = StatementLineTable;
    const std::map<Integer, QString> groups{{t.StLine36, "5890"}, {t.StLine38, "6190"},
                                            {t.StLine41, "7290"}, {t.StLine44, "8285"},
                                            {t.StLine45, "8390"}};
    for (const auto& [line, group] : groups) {
        R[line].KAMOKU.GROUPM2 = group;
        R[line].KAMOKU.KNAME = QStringLiteral("既定");
    }
    QStringList asked;
    const std::map<QString, TTotalNameCaption> layout{
        {"5890", gross},
        {"6190", {QStringLiteral("営業利益"), QStringLiteral("営業損失"), 1}},
        {"7290", fixed},
        {"8390", {QStringLiteral("当期純利益"), QStringLiteral("当期純損失"), 1}}};
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 0, 1, 16, [&](const QString& g) {
        asked << g;
        const auto it = layout.find(g);
        return it == layout.end() ? std::nullopt : std::optional<TTotalNameCaption>(it->second);
    });
    EXPECT_EQ(asked, (QStringList{"5890", "6190", "7290", "8285", "8390"}));
    EXPECT_EQ(R[t.StLine36].KAMOKU.KNAME, QStringLiteral("売上総利益金額"));
    EXPECT_EQ(R[t.StLine38].KAMOKU.KNAME, QStringLiteral("営業損失金額"));
    EXPECT_EQ(R[t.StLine41].KAMOKU.KNAME, QStringLiteral("経常利益"));
    EXPECT_EQ(R[t.StLine44].KAMOKU.KNAME, QStringLiteral("既定"));
    EXPECT_EQ(R[t.StLine45].KAMOKU.KNAME, QStringLiteral("当期純損失金額"));
}

TEST_F(TotalLinesTest, OpeningCorrectionForDataStartingWithinTheYear)
{
    AccInf.KAISINO = 4;
    Rows R = yearRows();
    // Balances at the start of bookkeeping (month 4).
    const std::map<QString, qint64> atStart{{"1110", 1200}, {"1130", 300}, {"1190", 40},
                                            {"1400", 600}, {"2110", 650}, {"2900", 500}};
    for (const auto& [group, amount] : atStart)
        R[rowOf(R, group.toLatin1().constData())].KKousei = amount;
    GrpCode3340Movements[5] = 9;

    Rows uncorrected = yearRows();
    pcBalanceSheet_Calcu(uncorrected.rows, uncorrected.max(), 0, 0, 1, 16, noCaptions);
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 7, 1, 16, noCaptions);
    const TStatementLineTable& t = StatementLineTable;
    EXPECT_EQ(R[rowOf(R, "1110")].WNUM1, yen(1200));
    EXPECT_EQ(R[t.StLine11].WNUM1, yen(1200 + 300 - 40 + 600));
    EXPECT_EQ(R[t.StLine15].WNUM1, yen(650));
    EXPECT_EQ(R[t.StLine16].WNUM1, yen(500));
    const Integer retained = rowOf(R, "3340");
    EXPECT_EQ(R[retained].WNUM1, yen(2060 - 650 - 500));
    EXPECT_EQ(R[t.StLine21].WNUM1, yen(910));
    EXPECT_EQ(R[t.StLine23].WNUM1, yen(1410));
    EXPECT_EQ(R[t.StLine26].WNUM1, yen(1410));
    EXPECT_EQ(R[t.StLine27].WNUM1, Currency()); // cleared and not summed again
    EXPECT_EQ(R[t.StLine45].WNUM3, R[retained].WNUM4 - R[retained].WNUM1);
    EXPECT_EQ(GrpCode3340Movements[5], Currency());
    // Closing amounts, lines not cleared and previous-year figures keep their values.
    EXPECT_EQ(R[t.StLine11].WNUM4, uncorrected[t.StLine11].WNUM4);
    EXPECT_EQ(R[t.StLine05].WNUM1, uncorrected[t.StLine05].WNUM1);
    EXPECT_EQ(R[t.StLine27].WNUM4, R[t.StLine11].WNUM4);

    // Other period kinds leave the opening as computed.
    Rows K = yearRows();
    K[rowOf(K, "1110")].KKousei = 1200;
    pcBalanceSheet_Calcu(K.rows, K.max(), 0, 0, 1, 16, noCaptions);
    EXPECT_EQ(K[rowOf(K, "1110")].WNUM1, yen(1000));
}

TEST_F(TotalLinesTest, OwnersCapitalAbsorbsTheOpeningOfDataType2)
{
    AccInf.DATATYPE = 2;
    AccInf.KAISINO = 4;
    Rows R;
    auto owner = [&](Integer r, const char* g1, const char* g2, Integer dac, Integer subrec, qint64 atStart) {
        putAccount(R, r, {g2, dac, 0, {}, {}});
        R[r].KAMOKU.GROUPM1 = QString::fromLatin1(g1);
        R[r].WSUBREC = subrec;
        R[r].KKousei = atStart;
    };
    owner(51, "1100", "1110", 1, 24, 50);   // drawings
    owner(52, "1100", "1120", 1, 1, 1350);  // cash
    owner(53, "2100", "2110", 3, 1, 300);   // payables
    owner(54, "2100", "3190", 3, 22, 30);   // contributions
    owner(55, "2100", "3200", 3, 23, 1000); // capital
    pcBalanceSheet_Calcu(R.rows, R.max(), 0, 7, 1, 16, noCaptions);
    EXPECT_EQ(R[55].WNUM1, yen(2080));
    EXPECT_EQ(R[51].WNUM1, Currency());
    EXPECT_EQ(R[54].WNUM1, Currency());
}

} // namespace
