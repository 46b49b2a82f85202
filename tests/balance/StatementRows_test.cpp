// Statement rows, the statement line table, the cash-flow items and the row helpers.
#include <gtest/gtest.h>

#include "BalanceTestSupport.h"
#include "balance/uAccSikinguriCmp.h"
#include "core/uAccServices.h"

using namespace balancetest;

namespace {

// Groups the tests that rewrite the global StatementLineTable, so each one first selects the
// layout it needs.
class StatementLineTableTest : public EngineStateTest {};

TEST_F(StatementLineTableTest, SwitchesBetweenStandardAndMedicalAsAWhole)
{
    InitStatementLines(1);
    const TStatementLineTable& t = StatementLineTable;
    EXPECT_EQ(t.StLine13, 13);
    EXPECT_EQ(t.StLine14, 0); // no reserves under special laws: the line designates row 0
    EXPECT_EQ(t.StLine15, 14);
    EXPECT_EQ(t.StLine23, 21);
    EXPECT_EQ(t.StLine28, 32);
    EXPECT_EQ(t.StLine36, 32);
    EXPECT_EQ(t.StLine44, 48);
    EXPECT_EQ(t.StLine45, 0);
    EXPECT_EQ(t.StLineAppropriation, 19);

    InitStatementLines(0);
    // Comparing the whole table with a default-constructed one catches any medical value left
    // behind by the switch back.
    EXPECT_EQ(StatementLineTable, TStatementLineTable{});
    EXPECT_EQ(StatementLineTable.StLine14, 14);
    EXPECT_EQ(StatementLineTable.StLine45, 45);
    EXPECT_EQ(StatementLineTable.StLineAppropriation, 0);
    InitStatementLines(7); // any value but 1 is the standard layout
    EXPECT_EQ(StatementLineTable, TStatementLineTable{});
}

// The list is global and rebuilt by each call, so the test goes from 39 items to 38 and back to
// prove that items are replaced, not appended.
TEST(SikinguriItems, SwitchBetweenGeneralAndMedicalLists)
{
    InitSikinguriItems(0);
    ASSERT_EQ(SikinguriItems.size(), 39u);
    EXPECT_EQ(SikinguriItems[1], (TSikinguriItem{"11", "現金売上", ""}));
    EXPECT_EQ(SikinguriItems[8], (TSikinguriItem{"18", "その他の収入", "（経常収支）"}));
    EXPECT_EQ(SikinguriItems[35], (TSikinguriItem{"45", "定期性預金預入", ""}));
    EXPECT_EQ(SikinguriItems.back(), (TSikinguriItem{"99", "流動性現預金", ""}));

    InitSikinguriItems(1);
    ASSERT_EQ(SikinguriItems.size(), 38u); // nothing of the general list remains
    EXPECT_EQ(SikinguriItems[1], (TSikinguriItem{"11", "窓口収入", ""}));
    EXPECT_EQ(SikinguriItems[36], (TSikinguriItem{"46", "その他の支出", "（財務収支）"}));
    // Code 45 sits at index 35 in both lists with a different meaning, so a code can be read only
    // together with the list in force.
    EXPECT_EQ(SikinguriItems[35], (TSikinguriItem{"45", "法人税等", ""}));
    EXPECT_TRUE(SikinguriItems[0][2].isEmpty());

    // This also leaves the general list in place for whatever runs later in the process.
    InitSikinguriItems(0);
    EXPECT_EQ(SikinguriItems.size(), 39u);
}

TEST_F(StatementLineTableTest, CoresDataKindReaderPreparesBothTablesThroughTheHook)
{
    // The hook is emptied first, so that finding one afterwards proves the install call set it;
    // the returned previous hook is put back at the end.
    const TStatementTablesFunc previous = SetStatementTablesHook({});
    InstallStatementTablesHook();
    ASSERT_TRUE(StatementTablesHook());
    StatementTablesHook()(1);
    EXPECT_EQ(StatementLineTable.StLine15, 14);
    EXPECT_EQ(SikinguriItems.size(), 38u);
    StatementTablesHook()(0);
    EXPECT_EQ(StatementLineTable, TStatementLineTable{});
    EXPECT_EQ(SikinguriItems.size(), 39u);
    SetStatementTablesHook(previous);
}

TEST(PeriodTables, MapPeriodsAndMonths)
{
    // Sixteen periods map onto twelve months. At a quarter's end the two tables agree: period 4
    // gives month 3, and month 3 gives period 4 rather than 3.
    EXPECT_EQ(KikanToMonth[4], 3);
    EXPECT_EQ(KikanToMonth[16], 12);
    EXPECT_EQ(KikanChoseiFlag[8], 1);
    EXPECT_EQ(KikanChoseiFlag[9], 0);
    EXPECT_EQ(MonthToKikan[3], 4);
    EXPECT_EQ(MonthToKikan[12], 16);
    EXPECT_THROW(KikanToMonth[17], std::out_of_range);
    EXPECT_THROW(MonthToKikan[0], std::out_of_range);
}

TEST(BalanceRows, ClearResetsLoadedFieldsAndKeepsTheOthers)
{
    std::vector<TBALANCE> rows(3);
    std::vector<TQSORT> keys(3);
    TBALANCE& r = rows[1];
    r.KAMOKU.KCODE = QStringLiteral("100");
    r.KAMOKU.DAC = 2;
    r.HOJONUM = 1;
    // The breakdown's length must survive clearing: it is still 1 afterwards.
    r.HOJOUTIWAKE.resize(1);
    r.KAISIZAN = 5;
    r.KKousei = 7;
    // Slots run below zero, so -32 and 19 are set to catch a clearing loop that covers only the
    // middle of the arrays.
    r.KARSUM[-32] = 1;
    r.TZANDAKA[19] = 2;
    r.YOSAN[19] = 3;
    r.WNUM5 = 4;
    r.WMSTREC = 12; // not reset
    r.ZENKI = 9;    // not reset
    r.WFLG = 1;
    r.YKOUSEI[19] = 6;
    r.BUMON.HAIBUNRITU[19] = 50;
    r.KAMOKU.REC = 3;
    r.KAMOKU.KKANA = QStringLiteral("ｹﾞﾝｷﾝ");
    r.KAMOKU.BLDAC = 1;
    r.KAMOKU.HOJOSW = QStringLiteral("1");
    r.KAMOKU.EXT1_KS = 101;
    r.HOJO.TAX_LCODE = 110;
    // Never filled by the loaders: kept.
    r.KAMOKU.CFCODE = 5;
    r.KAMOKU.EXT2_A4 = 201;
    r.ZENKI_KOUSEI = 1;
    r.SAGAKU = 2;
    r.ZENKIHI = 3;
    r.REFER = 4;
    keys[1] = {QStringLiteral("1110"), 2};

    // Both numbers are highest indexes, not counts: 2 covers all three entries, 0 to 2.
    ClearBalanceRows(rows, 2, keys, 2);
    EXPECT_TRUE(r.KAMOKU.KCODE.isEmpty());
    EXPECT_EQ(r.KAMOKU.DAC, 0);
    EXPECT_EQ(r.HOJONUM, 0);
    EXPECT_EQ(r.HOJOUTIWAKE.size(), 1u);
    EXPECT_EQ(r.KAISIZAN, Currency());
    EXPECT_EQ(r.KKousei, Currency());
    EXPECT_EQ(r.KARSUM[-32], Currency());
    EXPECT_EQ(r.TZANDAKA[19], Currency());
    EXPECT_EQ(r.YOSAN[19], Currency());
    EXPECT_EQ(r.WNUM5, Currency());
    EXPECT_EQ(r.WMSTREC, 12);
    EXPECT_EQ(r.ZENKI, Currency(9));
    EXPECT_EQ(r.WFLG, 0);
    EXPECT_EQ(r.YKOUSEI[19], Currency());
    EXPECT_EQ(r.BUMON.HAIBUNRITU[19], Currency());
    EXPECT_EQ(r.KAMOKU.REC, 0);
    EXPECT_TRUE(r.KAMOKU.KKANA.isEmpty());
    EXPECT_EQ(r.KAMOKU.BLDAC, 0);
    EXPECT_TRUE(r.KAMOKU.HOJOSW.isEmpty());
    EXPECT_EQ(r.KAMOKU.EXT1_KS, 0);
    EXPECT_EQ(r.HOJO.TAX_LCODE, 0);
    EXPECT_EQ(r.KAMOKU.CFCODE, 5);
    EXPECT_EQ(r.KAMOKU.EXT2_A4, 201);
    EXPECT_EQ(r.ZENKI_KOUSEI, Currency(1));
    EXPECT_EQ(r.SAGAKU, Currency(2));
    EXPECT_EQ(r.ZENKIHI, Currency(3));
    EXPECT_EQ(r.REFER, 4);
    for (Integer i = 0; i < 3; ++i) {
        // By character code this mark is higher than digits, Latin letters and half-width kana, so
        // a cleared key compares after one such as 1110. Rec returns to the entry's own index,
        // here from 2 to 1.
        EXPECT_EQ(keys[std::size_t(i)].Key, QStringLiteral("ﾟ"));
        EXPECT_EQ(keys[std::size_t(i)].Rec, i);
    }

    std::vector<TQSORT> shortKeys(2);
    // Key bound 1 fits two keys, yet the call must throw, because row 2 would have no key entry.
    EXPECT_THROW(ClearBalanceRows(rows, 2, shortKeys, 1), std::out_of_range);
    EXPECT_THROW(ClearBalanceRows(rows, 3, keys, 3), std::out_of_range);
}

// The ratio is multiplied by 100 before rounding: 0.0005 becomes 0.05 and rounds to 0.1, its
// negative goes to -0.1, and 0.00049 becomes 0.049 and drops to 0.
TEST(RoundPercent, RoundsHalfAwayFromZeroToOneDecimal)
{
    const struct { double ratio; const char* percent; } cases[] = {
        {0.123456, "12.3"}, {0.12355, "12.4"}, {-0.12355, "-12.4"}, {0.0005, "0.1"},
        {0.00049, "0"},     {-0.0005, "-0.1"}, {0.66666, "66.7"},   {1.0, "100"},
    };
    // Expected values are parsed from decimal text, which keeps binary fractions out of that side
    // of the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(RoundPercent(c.ratio), Currency::fromString(QString::fromLatin1(c.percent)))
            << c.ratio;
}

} // namespace
