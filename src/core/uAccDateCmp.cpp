/*
 * Converts between dates, fiscal months and the 16 period slots. Dates are first moved to the
 * closing date of their period; month counts are differences between those closing months, and the
 * period functions insert the adjustment slots into the count. The functions keep no state, and
 * out-of-range input mostly yields a fixed fallback value.
 */
#include "core/uAccDateCmp.h"

#include <cmath>
#include <limits>

namespace {

// Days up to 28 exist in each month, so a closing date can be encoded without clamping.
bool validClosingDay(Integer day) { return (day >= 1 && day <= 28) || day == 99; }

void yearMonthOf(TDateTime date, int& y, int& m)
{
    Word yy, mm, dd;
    DecodeDate(date, yy, mm, dd);
    y = yy;
    m = mm;
}

} // namespace

Integer PeriodOfMonth(Integer MonthIndex)
{
    if (MonthIndex < 0 || MonthIndex > 11)
        return -1;
    // One slot is skipped per completed quarter: index 5 gives 5 + 1 + 1 = 7.
    return MonthIndex + MonthIndex / 3 + 1;
}

Integer PeriodIndexOfMonthNo(Integer MonthNo)
{
    if (MonthNo < 1 || MonthNo > 12)
        return 0;
    return MonthNo - 1 + (MonthNo - 1) / 3;
}

bool fnIsLeapYearSafe(Integer Year)
{
    // Checked before the call so that the year fits the 16-bit Word used for years.
    if (Year < 0 || Year > 0xFFFF)
        return false;
    return IsLeapYear(Year);
}

TDateTime fnIncDay(Integer Days, TDateTime Date) { return Date + Days; }

Integer fnDayOf(TDateTime Date) { return DayOf(Date); }

TDateTime fnIncMonth(Integer Months, TDateTime Date)
{
    Word y, m, d;
    DecodeDate(Date, y, m, d);
    // Computed in 64 bits so the sum cannot wrap before the range check.
    std::int64_t t = std::int64_t(y) * 12 + Months + m;
    if (t > std::numeric_limits<Integer>::max() || t < std::numeric_limits<Integer>::min())
        throw std::overflow_error("month arithmetic overflow");
    std::int64_t month = t % 12;
    std::int64_t year = t / 12;
    if (month < 0) { // floor division for dates moved before year 0
        month += 12;
        year -= 1;
    }
    // December leaves remainder 0: 2023 * 12 + 12 = 24288 divides to 2024, hence the step back.
    if (month == 0) {
        month = 12;
        year -= 1;
    }
    const int maxDay = DaysInAMonth(int(year), int(month));
    const int day = std::min<int>(d, maxDay);
    return EncodeDate(int(year), int(month), day);
}

TDateTime CutoffDateOfMonth(Integer Offset, Integer ClosingDay, TDateTime Date)
{
    if (!validClosingDay(ClosingDay))
        return Date;
    // Past the closing day the date belongs to the next month's period: with closing day 20, 25
    // January closes on 20 February. 99 is above any day and does not shift.
    if (ClosingDay < DayOf(Date))
        ++Offset;
    int y = 0, m = 0;
    yearMonthOf(fnIncMonth(Offset, Date), y, m);
    const int day = ClosingDay == 99 ? DaysInAMonth(y, m) : ClosingDay;
    return EncodeDate(y, m, day);
}

Integer fnGetMonthCount(Integer ClosingDay, TDateTime FromDate, TDateTime ToDate)
{
    int y1, m1, y2, m2;
    yearMonthOf(CutoffDateOfMonth(0, ClosingDay, FromDate), y1, m1);
    yearMonthOf(CutoffDateOfMonth(0, ClosingDay, ToDate), y2, m2);
    return (y2 - y1) * 12 + (m2 - m1);
}

Integer fnGetKikanNo(Integer ClosingDay, Integer AdjustFlag, TDateTime StartDate,
                     TDateTime EndDate, TDateTime Date)
{
    // The smaller count keeps a date after EndDate in the last month.
    const Integer g = std::min(fnGetMonthCount(ClosingDay, StartDate, EndDate),
                               fnGetMonthCount(ClosingDay, StartDate, Date));
    Integer flag = AdjustFlag == 1 ? 1 : 0;
    if (flag == 1) {
        if (std::trunc(Date) == std::trunc(EndDate))
            return 16;
        // Only the last month of a quarter has an adjustment slot: g = 5 gives 5 + 1 + 2 = 8.
        if (g != 2 && g != 5 && g != 8 && g != 11)
            flag = 0;
    }
    if (g >= 0 && g <= 2)
        return g + flag + 1;
    if (g >= 3 && g <= 5)
        return g + flag + 2;
    if (g >= 6 && g <= 8)
        return g + flag + 3;
    if (g >= 9 && g <= 11)
        return g + flag + 4;
    return -1;
}

Integer fnGetEndKikanNo(Integer ClosingDay, TDateTime StartDate, TDateTime EndDate)
{
    const Integer e = fnGetMonthCount(ClosingDay, StartDate, EndDate);
    if (e >= 0 && e <= 2)
        return e + 1;
    if (e >= 3 && e <= 6)
        return e + 2;
    if (e >= 7 && e <= 9)
        return e + 3;
    if (e >= 10 && e <= 12)
        return e + 4;
    return -1;
}
