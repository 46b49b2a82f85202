// The entry points choose the variant by the data kind and hand the medical variant its arguments.
#include <gtest/gtest.h>

#include "BalanceTestSupport.h"

using namespace balancetest;

namespace {

class EntryPointsTest : public EngineStateTest {
protected:
    void SetUp() override
    {
        EngineStateTest::SetUp();
        saved_ = BalanceEngineRoutines;
    }
    void TearDown() override
    {
        BalanceEngineRoutines = saved_;
        EngineStateTest::TearDown();
    }

private:
    TBalanceEngineRoutines saved_;
};

TEST_F(EntryPointsTest, MedicalDataGoToTheMedicalVariant)
{
    AccInf.ZaimuDataType = mqztTessivo;
    EXPECT_EQ(GetMaxBalanceRows(), 700);
    // The medical unit's routines are in place from the start.
    EXPECT_TRUE(BalanceEngineRoutines.LoadMedicalTrialBalance);
    EXPECT_TRUE(BalanceEngineRoutines.CalcMedicalTotalLines);
    Rows R(700);

    QStringList calls;
    BalanceEngineRoutines.LoadMedicalTrialBalance =
        [&](std::span<TBALANCE> rows, Integer maxRow, std::span<TQSORT>, Integer maxKey,
            const QString& s, const QString& b, Integer tax, Integer scope, Integer layout,
            Integer kind, Integer haibun, Integer jigyou) {
            calls << QStringLiteral("load %1 %2 [%3][%4] %5 %6 %7 %8 %9 %10")
                         .arg(rows.size()).arg(maxRow).arg(s, b).arg(tax).arg(scope).arg(layout)
                         .arg(kind).arg(haibun).arg(jigyou) +
                         QStringLiteral(" %1").arg(maxKey);
        };
    BalanceEngineRoutines.CalcMedicalTotalLines = [&](std::span<TBALANCE>, Integer maxRow, Integer a,
                                                      Integer k, Integer s, Integer e, Integer j) {
        calls << QStringLiteral("calc %1 %2 %3 %4 %5 %6").arg(maxRow).arg(a).arg(k).arg(s).arg(e).arg(j);
    };

    LoadKessanTrialBalance(R.rows, R.max(), R.keys, R.max(), 1, 2, 16, 5);
    LoadTrialBalance(R.rows, R.max(), R.keys, R.max(), "S1", "B1", 1, 3, 1, 2, 1, 4, 9);
    CalcTotalLines(R.rows, R.max(), 0, 7, 1, 16, 16);
    EXPECT_EQ(calls, (QStringList{"load 700 699 [][] 2 0 3 1 0 16 699",
                                  "load 700 699 [S1][B1] 1 3 1 2 1 4 699",
                                  "calc 699 0 7 1 16 16"}));

    // A routine that is not there fails loudly instead of leaving the rows empty.
    BalanceEngineRoutines.LoadMedicalTrialBalance = nullptr;
    EXPECT_THROW(LoadKessanTrialBalance(R.rows, R.max(), R.keys, R.max(), 1, 2, 16, 0), std::logic_error);
}

TEST_F(EntryPointsTest, StandardDataTakeTheStandardRowCountAndScope)
{
    AccInf.ZaimuDataType = mqztBasic;
    EXPECT_EQ(GetMaxBalanceRows(), 500);
    Rows R;
    // The scope selector is multiplied with an overflow check.
    EXPECT_THROW(LoadKessanTrialBalance(R.rows, R.max(), R.keys, R.max(), 300000000, 1, 0, 0),
                 std::overflow_error);
}

} // namespace
