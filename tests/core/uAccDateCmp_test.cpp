/*
 * Checks the date arithmetic behind the fiscal periods. A year has 16 periods: twelve for the
 * months and one adjustment period after each quarter, numbered 4, 8, 12 and 16. Dates are first
 * moved to the cutoff date of their month, with closing day 99 for the month end, and the months
 * between cutoffs lead to the period number. The later tests build their dates with fnIncMonth and
 * CutoffDateOfMonth, so an error in those two shows up there as well.
 */
#include "core/uAccDateCmp.h"

#include <gtest/gtest.h>

namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

TEST(FiscalPeriods, MonthIndexesAndSlots)
{
    // The missing 4, 8 and 12 are the adjustment periods.
    const int periods[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(PeriodOfMonth(i), periods[i]);
        // Takes months from 1 and gives an index from 0: month 4 has period 5 and index 4.
        EXPECT_EQ(PeriodIndexOfMonthNo(i + 1), periods[i] - 1);
    }
    EXPECT_EQ(PeriodOfMonth(-1), -1);
    EXPECT_EQ(PeriodOfMonth(12), -1);
    // An invalid month gives 0 here, which is also the index of month 1, while PeriodOfMonth gives
    // -1.
    EXPECT_EQ(PeriodIndexOfMonthNo(0), 0);
    EXPECT_EQ(PeriodIndexOfMonthNo(13), 0);
}

TEST(FiscalPeriods, IncMonthClampsTheDay)
{
    EXPECT_EQ(fnIncMonth(1, D(2024, 1, 31)), D(2024, 2, 29));
    EXPECT_EQ(fnIncMonth(1, D(2023, 1, 31)), D(2023, 2, 28));
    EXPECT_EQ(fnIncMonth(-1, D(2024, 3, 31)), D(2024, 2, 29));
    EXPECT_EQ(fnIncMonth(-3, D(2024, 2, 15)), D(2023, 11, 15));
    EXPECT_EQ(fnIncMonth(11, D(2024, 1, 31)), D(2024, 12, 31));
    // The time of day is dropped: noon on the 31st gives midnight a year earlier.
    EXPECT_EQ(fnIncMonth(-12, D(2024, 12, 31) + 0.5), D(2023, 12, 31));
    EXPECT_THROW(fnIncMonth(std::numeric_limits<Integer>::max(), D(2024, 1, 1)),
                 std::overflow_error);
    EXPECT_EQ(fnIncDay(3, D(2024, 2, 27)), D(2024, 3, 1));
    EXPECT_EQ(fnDayOf(D(2024, 2, 29)), 29);
    EXPECT_TRUE(fnIsLeapYearSafe(2000));
    EXPECT_FALSE(fnIsLeapYearSafe(1900));
    EXPECT_FALSE(fnIsLeapYearSafe(-4));
}

TEST(FiscalPeriods, CutoffDates)
{
    // The 25th is past closing day 20, so it belongs to the month that closes on 20 April; the
    // 20th itself still belongs to March.
    EXPECT_EQ(CutoffDateOfMonth(0, 20, D(2024, 3, 25)), D(2024, 4, 20));
    EXPECT_EQ(CutoffDateOfMonth(0, 20, D(2024, 3, 20)), D(2024, 3, 20));
    EXPECT_EQ(CutoffDateOfMonth(2, 99, D(2024, 4, 1)), D(2024, 6, 30));
    EXPECT_EQ(CutoffDateOfMonth(0, 99, D(2024, 2, 10)), D(2024, 2, 29));
    // The 31st is past the 28th, which leads to 28 April, and one month back is 28 March.
    EXPECT_EQ(CutoffDateOfMonth(-1, 28, D(2024, 3, 31)), D(2024, 3, 28));
    // For a closing day other than 1 to 28 or 99 the date comes back unchanged, with its time, and
    // the month offset is ignored.
    for (const int closing : {0, 29, 100, -1}) {
        SCOPED_TRACE(closing);
        EXPECT_EQ(CutoffDateOfMonth(3, closing, D(2024, 3, 25) + 0.25), D(2024, 3, 25) + 0.25);
    }
    // Counts from cutoff to cutoff: 30 April 2024 to 31 March 2025 is 11 months. With closing day
    // 20, 1 and 21 April are one month apart.
    EXPECT_EQ(fnGetMonthCount(99, D(2024, 4, 1), D(2025, 3, 31)), 11);
    EXPECT_EQ(fnGetMonthCount(20, D(2024, 4, 1), D(2024, 4, 21)), 1);
    EXPECT_EQ(fnGetMonthCount(20, D(2024, 4, 21), D(2024, 4, 1)), -1);
}

// Every month of the fiscal year beginning 2024-04-01: without the adjustment flag the months give
// their own periods; with it a quarter-end month gives the adjustment period that follows it.
const int kPlain[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
// Differs from kPlain at the quarter ends: 3, 7, 11 and 15 become 4, 8, 12 and 16.
const int kAdjusted[12] = {1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16};

TEST(FiscalPeriods, EveryMonthWithMonthEndClosing)
{
    const TDateTime start = D(2024, 4, 1), end = D(2025, 3, 31);
    for (int k = 0; k < 12; ++k) {
        const TDateTime first = fnIncMonth(k, start);
        const TDateTime mid = first + 14;
        const TDateTime last = CutoffDateOfMonth(0, 99, first);
        SCOPED_TRACE(FormatDateTime(QStringLiteral("yyyy/mm/dd"), first).toStdString());
        // The first, the fifteenth and the last day must agree, so that neither edge of a month
        // slips into its neighbour.
        for (const TDateTime day : {first, mid, last}) {
            EXPECT_EQ(fnGetKikanNo(99, 0, start, end, day), kPlain[k]);
            // The year end itself is the year-end adjustment period.
            EXPECT_EQ(fnGetKikanNo(99, 1, start, end, day),
                      day == end ? 16 : kAdjusted[k]);
        }
    }
    // A date before the fiscal year gives -1 with either flag.
    EXPECT_EQ(fnGetKikanNo(99, 0, start, end, D(2024, 3, 15)), -1);
    EXPECT_EQ(fnGetKikanNo(99, 1, start, end, D(2024, 3, 31)), -1);
    EXPECT_EQ(fnGetKikanNo(99, 0, start, end, D(2025, 4, 10)), 15); // after the end: last month
    EXPECT_EQ(fnGetKikanNo(99, 1, start, end, D(2025, 4, 10)), 16);
    EXPECT_EQ(fnGetKikanNo(99, 2, start, end, D(2024, 6, 15)), 3);  // other flags count as 0
    // Half a day past midnight on the last day is still within the year.
    EXPECT_EQ(fnGetKikanNo(99, 1, start, end, D(2025, 3, 31) + 0.5), 16);
}

TEST(FiscalPeriods, EveryMonthWithClosingDayTwenty)
{
    // Periods run from the 21st to the 20th; the first one ends on 2024-04-20.
    const TDateTime start = D(2024, 4, 1), end = D(2025, 3, 20);
    for (int k = 0; k < 12; ++k) {
        const TDateTime month = fnIncMonth(k, start);
        const TDateTime closing = month + 19;  // the 20th
        const TDateTime opening = fnIncMonth(-1, closing) + 1; // the 21st of the month before
        SCOPED_TRACE(FormatDateTime(QStringLiteral("yyyy/mm/dd"), closing).toStdString());
        EXPECT_EQ(fnGetKikanNo(20, 0, start, end, closing), kPlain[k]);
        EXPECT_EQ(fnGetKikanNo(20, 1, start, end, closing), closing == end ? 16 : kAdjusted[k]);
        // The first month is skipped because its opening day, 21 March, lies before the start
        // date.
        if (k > 0) {
            EXPECT_EQ(fnGetKikanNo(20, 0, start, end, opening), kPlain[k]);
            // The day after the closing day is in the next period, but after the last month there
            // is none, so it stays in 15.
            EXPECT_EQ(fnGetKikanNo(20, 0, start, end, closing + 1),
                      k == 11 ? kPlain[11] : kPlain[k + 1]);
        }
    }
    EXPECT_EQ(fnGetKikanNo(20, 0, start, end, D(2024, 3, 20)), -1);
    // The start date itself lies in the first period.
    EXPECT_EQ(fnGetKikanNo(20, 0, start, end, start), 1);
}

TEST(FiscalPeriods, EndPeriodOfARange)
{
    const TDateTime start = D(2024, 4, 1);
    // These are the months' own periods except for October, which gives 8 and not 9, and January,
    // which gives 12 and not 13. The thirteenth cutoff gives 16, so kPlain cannot be used here.
    const int expected[13] = {1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16};
    for (int e = 0; e <= 12; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(fnGetEndKikanNo(99, start, CutoffDateOfMonth(e, 99, start)), expected[e]);
    }
    EXPECT_EQ(fnGetEndKikanNo(99, start, D(2024, 10, 31)), 8);
    // The fourteenth cutoff is outside the table and gives -1, as does an end before the start.
    EXPECT_EQ(fnGetEndKikanNo(99, start, D(2025, 5, 31)), -1);
    EXPECT_EQ(fnGetEndKikanNo(99, start, D(2024, 3, 31)), -1);
}

} // namespace
