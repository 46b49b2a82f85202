#pragma once
// Fiscal periods. A fiscal year has 16 period slots: 1-3, 5-7, 9-11 and 13-15 are the twelve
// months, 4, 8, 12 and 16 the adjustment periods after each quarter. A closing day (締日) is 1..28,
// or 99 for the month end; any other value means no closing-day adjustment.
#include "core/uAccRecord.h"

// Month index 0..11 of the fiscal year -> period number; -1 otherwise.
Integer PeriodOfMonth(Integer MonthIndex);
// Month number 1..12 -> zero-based slot index; 0 otherwise.
Integer PeriodIndexOfMonthNo(Integer MonthNo);

bool fnIsLeapYearSafe(Integer Year);
TDateTime fnIncDay(Integer Days, TDateTime Date);
Integer fnDayOf(TDateTime Date);
// Months later (earlier when negative), the day clamped to the target month. The time of day is
// dropped. Raises std::overflow_error when the month arithmetic overflows.
TDateTime fnIncMonth(Integer Months, TDateTime Date);

// The closing date of the period that contains Date, moved by Offset months.
TDateTime CutoffDateOfMonth(Integer Offset, Integer ClosingDay, TDateTime Date);
// Whole months from the closing date of FromDate to that of ToDate.
Integer fnGetMonthCount(Integer ClosingDay, TDateTime FromDate, TDateTime ToDate);
// Period number 1..16 of Date in the fiscal year StartDate..EndDate, or -1. With AdjustFlag 1 a
// quarter-end month gives its adjustment period, and EndDate itself gives 16.
Integer fnGetKikanNo(Integer ClosingDay, Integer AdjustFlag, TDateTime StartDate,
                     TDateTime EndDate, TDateTime Date);
// Period number of the last period of the range StartDate..EndDate, or -1.
Integer fnGetEndKikanNo(Integer ClosingDay, TDateTime StartDate, TDateTime EndDate);
