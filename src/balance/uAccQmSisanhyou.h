#pragma once
// The medical-corporation trial balance: the fixed statement lines of the medical layout read from
// the company's total-line table for one business division, the account rows read from the
// medical trial-balance procedures (facility comparison, facility, division, department and their
// groups), the total and profit lines of a period range, the derived lines of one period slot, and
// the small lookups around them.
//
// Medical data keep their fixed lines in rows 0..60; account rows start at row 61. Rows and keys are
// taken with their highest index as the callers hold them; an index beyond the highest index or the
// array raises std::out_of_range.
#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

#include "core/uAccRecord.h"

class TTrialBalanceResult;
namespace platform::ibx {
class TIBQuery;
}

// Rows 0..60 are the fixed lines of the medical layout.
inline constexpr Integer QmFixedRowCount = 61;

// Business-division bits of facilities and of the total-line table; 0 and 255 stand for the whole
// corporation.
inline constexpr Integer QmJigyouAll = 0;
inline constexpr Integer QmJigyouAllBits = 255;

// ---------------------------------------------------------------------------------------------
// Loader
// ---------------------------------------------------------------------------------------------

// Fills the rows and keys of medical data for one layout and scope, then sorts the keys 1..last.
//   ASCODE       facility code (scopes 2, 3, 4; layout 4 also scope 1), facility-group code (5)
//   ABCODE       department code (scopes 0, 1, 3) or department-group code (scope 4)
//   AZeiKbn      tax mode, bound as TAX
//   ABalanceType 0 whole corporation (or one department over it), 1 business division, 2 facility,
//                3 department of a facility, 4 department group of a facility, 5 facility group,
//                6 computed from the journal summaries
//   ALayoutKbn   0 normal, 1 A4, 2 A3, 3 settlement, 4 settlement with the derived lines of every
//                period
//   AYousikiKbn  statement kind, ABumonHaifu department allocation, AJigyoKbn division bits
// A database error is logged and shown, and then raises EBalanceError: the rows are incomplete.
// More accounts than the rows hold raise std::length_error before any account row is written.
void LoadQmTrialBalance(std::span<TBALANCE> ARows, Integer ARowsHigh, std::span<TQSORT> ASort,
                        Integer ASortHigh, const QString& ASCODE, const QString& ABCODE,
                        Integer AZeiKbn, Integer ABalanceType, Integer ALayoutKbn,
                        Integer AYousikiKbn, Integer ABumonHaifu, Integer AJigyoKbn);

// ---------------------------------------------------------------------------------------------
// Steps of the loader
// ---------------------------------------------------------------------------------------------

// What one load works on. The profile questions of the company (foundation, social or specified
// medical corporation; fund capital) are asked at most once per load.
struct TQmTrialBalanceLoad {
    std::span<TBALANCE> Rows;
    Integer RowsHigh = -1;
    std::span<TQSORT> Sort;
    Integer SortHigh = -1;
    Integer LayoutKbn = 0;
    Integer JigyoKbn = 0;
    // The loader's query on the snapshot transaction (layout table and facility counts).
    platform::ibx::TIBQuery* Query = nullptr;
    std::function<bool()> ZaidanSyakaiTokutei;
    std::function<bool()> KikinAri;
};

// One record of the total-line table ACCTOTALNAME as the layout reads it.
struct TQmTotalNameLayout {
    Integer ARRAYNUM = 0;
    QString KGROUP;
    QString PLUSNAME;
    Integer KESKUBUN = 0;
};

// The layout records of one division (JigyoType 1, 2, 4, 8; any other value the whole
// corporation's bit-16 lines) in KGROUP order, read on the load's query.
std::vector<TQmTotalNameLayout> ReadQmLayoutRecords(const TQmTrialBalanceLoad& ALoad,
                                                   Integer AJigyoType);
// Lays out the fixed rows 0..60 from the records: group codes, names with the division renames,
// balance-sheet or profit-and-loss flag and keys of the lines of the statement kind; a line number
// outside the rows or keys raises std::out_of_range.
void LayoutQmStatementLines(const TQmTrialBalanceLoad& ALoad,
                            const std::vector<TQmTotalNameLayout>& ARecords, Integer AJigyoType,
                            Integer AYousikiKbn, bool AHideLines46to53);
// Both steps: ReadQmLayoutRecords then LayoutQmStatementLines.
void BuildQmLayout(const TQmTrialBalanceLoad& ALoad, Integer AJigyoType, Integer AYousikiKbn,
                   bool AHideLines46to53);

// Turns the result into account rows from row 61 on, adding to what the rows hold, with their
// sub-account breakdown in the normal layout. Returns the index of the last row written (60 for an
// empty result). The whole result is read first: when its accounts do not fit below the highest
// row index and key index, std::length_error is raised and no row is touched.
Integer ReadQmAccountRows(const TQmTrialBalanceLoad& ALoad, TTrialBalanceResult& AResult);

// AKey when at least one facility of the division bit exists (in the facility group AGroupCode),
// else the hidden key.
QString DivisionKeyIfFacilities(const TQmTrialBalanceLoad& ALoad, Integer ABits, const QString& AKey);
QString GroupDivisionKeyIfFacilities(const TQmTrialBalanceLoad& ALoad, Integer ABits,
                                     const QString& AGroupCode, const QString& AKey);
// The key of sort entry 32 (the divisions' total): shown only when two or more of the division
// lines 26, 28, 30 and 31 are shown.
QString DivisionTotalKey(const TQmTrialBalanceLoad& ALoad);

// ---------------------------------------------------------------------------------------------
// Group, facility and department helpers
// ---------------------------------------------------------------------------------------------

// The two readings run on the snapshot transaction, starting and ending it only when it is not
// active (as inside a load). Database errors reach the caller.
// The departments of group AGCODE that belong to facility ASCODE, in the database's order.
void GetGroupDepartmentList(QStringList& AList, const QString& ASCODE, const QString& AGCODE);
// The division bits of facility ASCODE; 0 when there is no such facility.
Integer GetFacilityJigyou(const QString& ASCODE);
// First account row (61..ARowsHigh) with the account code; 0 when there is none (row 0 then
// collects what has no row of its own).
Integer FindQmAccountRow(std::span<const TBALANCE> ARows, Integer ARowsHigh, const QString& AKCODE);
// First account row with the group code (GROUPR2 for JigyoKbn 2 and 4, else GROUPM2) and the record
// number WSUBREC; 0 when there is none.
Integer FindQmGroupRow(std::span<const TBALANCE> ARows, Integer ARowsHigh, const QString& AGroup,
                       Integer ARec, Integer AJigyoKbn);
// Index of the sub-account element with the code in row ARow; -1 when there is none.
Integer FindQmSubAccountIndex(std::span<const TBALANCE> ARows, Integer ARowsHigh, Integer ARow,
                              const QString& AHCODE);
// The caption of the total line AKGROUP: for the seven lines whose caption follows the sign, the
// table's PLUSNAME (amount >= 0) or MINUSNAME, with "医業" read as "事業" for the whole corporation;
// else ADefault. A database error is logged and shown; the caption then stays ADefault.
void GetQmTotalLineName(const QString& AKGROUP, const QString& ADefault, QString& ACaption,
                        Currency AAmount, Integer AJigyoKbn);

// ---------------------------------------------------------------------------------------------
// Total lines
// ---------------------------------------------------------------------------------------------

// The figures of the periods AStartPeriod..AEndPeriod (APeriodSelector 1..6 fixes the range, 0 and
// 7 keep it; 7 is the settlement's): range amounts of every account and sub-account, previous-year
// figures, the fixed lines summed by group band, the total and profit lines, sign-dependent
// captions and composition ratios. AOpeningMode 1 leaves the openings out.
void CalcQmTotalLines(std::span<TBALANCE> ARows, Integer ARowsHigh, Integer AOpeningMode,
                      Integer APeriodSelector, Integer AStartPeriod, Integer AEndPeriod,
                      Integer AJigyoKbn);
// As above with the captions from ACaptions (group code, default caption, amount, division).
using TQmCaptionLookup =
    std::function<QString(const QString& AKGROUP, const QString& ADefault, Currency AAmount,
                          Integer AJigyoKbn)>;
void CalcQmTotalLines(std::span<TBALANCE> ARows, Integer ARowsHigh, Integer AOpeningMode,
                      Integer APeriodSelector, Integer AStartPeriod, Integer AEndPeriod,
                      Integer AJigyoKbn, const TQmCaptionLookup& ACaptions);

// The fixed rows' balance and movement of period slot AP (-32..19) from the accounts, the total and
// profit formulas, and every row's composition ratio for that slot.
void CalcQmDerivedLines(std::span<TBALANCE> ARows, Integer ARowsHigh, Integer AP,
                        Integer AJigyoKbn);
// The ratio itself within -999.0..9999.0, 0 outside.
Currency ClampQmRatio(Currency AValue);

// One figure of the fixed rows (a period slot, an opening, a budget of one period), by row number.
using TQmFigure = std::function<Currency&(Integer ARow)>;
// The balance-sheet totals: rows 2, 5, 9, 11, 14, the balancing row 19, 21, 23 and 24, in this order.
void ApplyQmBalanceSheetFormulas(const TQmFigure& AFigure);
// The income-statement totals and profits: rows 26, 28, 30, 32, 41, 42, 45, 48, 49, 50 and 53, in
// this order (row 49 holds its own accounts before it becomes the result).
void ApplyQmIncomeStatementFormulas(const TQmFigure& AFigure);

// ---------------------------------------------------------------------------------------------
// Comparison: earlier years, budgets and actual amounts
// ---------------------------------------------------------------------------------------------

// Adds the account rows' budgets, the three budget sets and the actual amounts of budget period AK
// (1..15) into the fixed income-statement lines and derives their totals. It clears nothing: call
// it once per period on lines whose budget fields start at 0. AK outside 1..15 raises
// std::out_of_range.
void CalcQmBudgetLines(std::span<TBALANCE> ARows, Integer ARowsHigh, Integer AK);

// Opens a past-year result (KCODE/HCODE or KGROUP/SUBREC, NENDO, KISHU, ZAN01..ZAN16), adds every
// record into the period slots and openings of its row (row 0 when it has none) and of its
// sub-account element, closes it, then folds the slots of earlier years shorter than twelve
// months. A NENDO outside 0..2 raises std::out_of_range.
void ReadQmComparisonRows(TTrialBalanceResult& AResult, std::span<TBALANCE> ARows, Integer ARowsHigh,
                          Integer ALayoutKbn, Integer AJigyoKbn);
// Opens a budget result (YOSAN01..15; in the normal layout also YOSAN201..215, YOSAN301..315,
// JISSEKI01..16 and JKUBUN01..16) and adds every record into the budget fields of its row.
void ReadQmBudgetRows(TTrialBalanceResult& AResult, std::span<TBALANCE> ARows, Integer ARowsHigh,
                      Integer ALayoutKbn, Integer AJigyoKbn);

// The comparison of medical-corporation data: the current year (LoadQmTrialBalance), the two
// earlier years, the budgets and the actual amounts of one layout and scope, then the fixed rows of
// every period slot, of the openings and of every budget period.
//   AZenkiZeiAtukai 1: the earlier years and budgets use the company's carried-forward tax mode
//                   (ACCDEF1.KURIKOSI1) instead of AZeiKbn.
// Scope 6 hands the earlier years and budgets to BalanceEngineRoutines.LoadPastBalancesAndBudgets.
// Database errors reach the caller; the rows then hold what was filled before.
void LoadQmComparison(std::span<TBALANCE> ARows, Integer ARowsHigh, std::span<TQSORT> ASort,
                      Integer ASortHigh, const QString& ASCODE, const QString& ABCODE,
                      Integer AZeiKbn, Integer ABalanceType, Integer ALayoutKbn,
                      Integer ABumonHaifu, Integer AJigyoKbn, Integer AYousikiKbn,
                      Integer AZenkiZeiAtukai);
