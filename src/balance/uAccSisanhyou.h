#pragma once
// The standard (non-medical) trial balance: the fixed statement lines laid out from the company's
// layout table, the account rows read from the trial-balance stored procedures, and the total-line
// computation that completes the rows for a range of periods (totals, cost and profit lines with
// their captions, ratios, the opening correction for data whose bookkeeping starts within the
// year).
//
// The loader and the caption reading run on the database access module's company database. The
// steps in between work on rows only and are declared here too, with the small interfaces through
// which the loader hands them what it read.
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "balance/uAccZanCmp1.h"
#include "core/uAccRecord.h"

namespace platform::ibx {
class TIBQuery;
}

// Movements of periods 1..16 of the first row with the group code "3340", kept by every standard
// load (entry 0 stays 0) and cleared by the opening correction of the total-line computation.
extern std::array<Currency, 17> GrpCode3340Movements;

// Fills the rows and keys of standard data from the trial-balance procedures (scope 6 from the
// journal summaries), then sorts the keys. After a database error, which it logs and shows, it
// raises EBalanceError: the rows are then incomplete.
//   ASCode   branch code (the branch-group code for scope 1)
//   ABCode   department code (the department-group code for scope 4)
//   ATax     tax mode, passed as TAX
//   AScope   0 whole company or one department total, 1 branch group, 2 branch, 3 department of a
//            branch, 4 every department of a group, 6 computed, 10/20/30 settlement scopes
//   ALayout  0 normal, 1 A4, 2 A3, 4 settlement (3 reads no rows)
//   AKind    settlement kind; 3 nets the bills in the normal layout
//   AHaibun  department allocation, passed as HAIBUN
//   AZenTax  previous-year tax mode of the settlement layout (ZENTAX 1 when >= 1, else -1)
void LoadStandardTrialBalance(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                              Integer AMaxKey, const QString& ASCode, const QString& ABCode,
                              Integer ATax, Integer AScope, Integer ALayout, Integer AKind,
                              Integer AHaibun, Integer AZenTax);

// Completes the rows for the periods AStartNo..AEndNo (1..16) as the period kind AKikanKbn says;
// ASyuukeiKbn 1 leaves the opening amounts out. The captions of the profit lines are read from the
// company's layout table; a database error there is reported and raises EBalanceError.
void pcBalanceSheet_Calcu(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ASyuukeiKbn,
                          Integer AKikanKbn, Integer AStartNo, Integer AEndNo);

// The caption columns of one layout record.
struct TTotalNameCaption {
    QString PLUSNAME;
    QString MINUSNAME;
    Integer MODIFY = 0; // 1: the caption depends on the sign
};
// The caption record of a group code; none when the layout has no record for it.
using TTotalNameLookup = std::function<std::optional<TTotalNameCaption>(const QString& AKGroup)>;

// As above, with the captions from ACaptions instead of the database.
void pcBalanceSheet_Calcu(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ASyuukeiKbn,
                          Integer AKikanKbn, Integer AStartNo, Integer AEndNo,
                          const TTotalNameLookup& ACaptions);

// The caption for a line: the record's PLUSNAME or MINUSNAME by the sign of AAmount (with the
// suffix "金額" when SysDef.KingakuPlus is 1) when it depends on the sign, its PLUSNAME otherwise,
// ADefault without a record.
QString fnSelectTotalName(const std::optional<TTotalNameCaption>& ARecord,
                          const QString& ADefault, Currency AAmount);
// The same with the record of AGroup read from ACCTOTALNAME; database errors pass through.
void pcGetTotalName(const QString& AGroup, const QString& ADefault, QString& AName,
                    Currency AAmount);

// ---------------------------------------------------------------------------------------------
// Steps of the loader
// ---------------------------------------------------------------------------------------------

// What one load works on.
struct TTrialBalanceLoad {
    std::span<TBALANCE> Rows;
    Integer MaxRow = -1;
    std::span<TQSORT> Keys;
    Integer MaxKey = -1;
    Integer Scope = 0;
    Integer Layout = 0;
    Integer Kind = 0;
};

// One record of the layout table ACCTOTALNAME.
struct TTotalNameLayout {
    Integer ARRAYNUM = 0;
    QString KGROUP;
    QString PLUSNAME;
    Integer KESSAN_USE = 0;
    QString KESSAN_TEXT;
    Integer KESKUBUN = 0;
};

// Lays out the fixed lines from the layout records (in KGROUP order). With ADepartmentScope the
// BUMON setting of the company, asked through AReadBumon, hides the balance-sheet block and the
// lines from extraordinary gains to net profit when departments are kept.
void pcLayoutStatementLines(const TTrialBalanceLoad& ALoad,
                            const std::vector<TTotalNameLayout>& ARecords, bool ADepartmentScope,
                            const std::function<Integer()>& AReadBumon);

// The statement that reads the rows of a scope and layout, and how its rows are read.
struct TTrialBalanceStatement {
    QString SQL;
    bool Settlement = false;    // the settlement layout's columns and bill netting
    bool Kind3 = false;         // bill netting in the normal layout
    bool PerDepartment = false; // runs once per department of the group (BCODE bound each time)
};
// None when the scope and layout read no rows (layout 3, scopes 5, 7 and above outside the
// settlement layout, and scope 6, which is computed from the journal summaries).
std::optional<TTrialBalanceStatement> fnTrialBalanceStatement(Integer AScope, Integer ALayout,
                                                              Integer AKind,
                                                              const QString& ABCode);

// The result set of a trial-balance procedure, record by record. A column the reading needs and
// the result lacks raises EIBError.
class TTrialBalanceResult {
public:
    virtual ~TTrialBalanceResult() = default;
    virtual void Open() = 0; // positioned on the first record
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual QString Text(const QString& AField) const = 0;
    virtual Integer Int(const QString& AField) const = 0;
    virtual Currency Amount(const QString& AField) const = 0;
    virtual void Close() = 0;
};

// The settings of a computation from the journal summaries for the whole company narrowed to the
// department (or department group) ABCode, as the loaders of scope 6 hand them on.
TCalcSisanhyoSettingRec fnComputedSettings(const QString& ABCode, Integer ABalanceType,
                                           Integer AZeiKbn, Integer ABumonHaifu,
                                           Integer ALayoutKbn, Integer AYousikiKbn,
                                           Integer AZenkiZeiAtukai);

// A result read through a query of the company database (prepared on opening when not yet).
class TQueryTrialBalanceResult final : public TTrialBalanceResult {
public:
    explicit TQueryTrialBalanceResult(platform::ibx::TIBQuery& AQuery) : q_(AQuery) {}
    void Open() override;
    bool Eof() const override;
    void Next() override;
    QString Text(const QString& AField) const override;
    Integer Int(const QString& AField) const override;
    Currency Amount(const QString& AField) const override;
    void Close() override;

private:
    platform::ibx::TIBQuery& q_;
};

// Binds the value to the query's parameter of that name when its statement has one.
void pcBindIfPresent(platform::ibx::TIBQuery& AQuery, const char* AName, const QString& AValue);
void pcBindIfPresent(platform::ibx::TIBQuery& AQuery, const char* AName, Integer AValue);

// The settlement line (EXT1_KS) of an account in use; none when there is no such account.
using TBillLineLookup = std::function<std::optional<Integer>(const QString& AKCode)>;

// Turns the result into account rows from row 51 on, adding to what the rows hold; nets the bills
// against the notes receivable when asked and set up. Returns the index of the last row written
// (50 for an empty result).
Integer ReadTrialBalanceRows(const TTrialBalanceLoad& ALoad, TTrialBalanceResult& AResult,
                             bool ASettlement, bool AKind3, const TBillLineLookup& ABillLine);

// The keys and captions of the fixed lines for the settlement scopes 10, 20 and 30.
void pcSettlementScopeLines(const TTrialBalanceLoad& ALoad);
// Keeps the movements of the first "3340" row in GrpCode3340Movements (corporation data only).
void pcKeepGrpCode3340Movements(std::span<const TBALANCE> ARows, Integer AMaxRow);

// ---------------------------------------------------------------------------------------------
// Trial balance, earlier years and budgets computed from the journal summaries (scope 6)
// ---------------------------------------------------------------------------------------------
//
// Both modes read KAMOKU_SZ, KAMOKU_MS, KAMOKU_TAX and KAKOZAN on the snapshot transaction
// (started and committed by each pass when it is not active) for the facility and department
// selection of the settings. Nothing is caught: a database error, a period outside 1..16 or more
// rows than the arrays hold ends the computation and reaches the caller, the rows keeping what was
// written before. The first account row is row 51, or row 61 for medical-corporation data
// (AccInf.DATATYPE 3).

namespace platform::ibx {
class TIBSQL;
}

// The condition on the facility code (AWhich "SCODE") or the department code ("BCODE") for the
// settings, as text with the codes quoted: "(SCODE=' 01')", "(SCODE IN ('01','02'))"; empty for no
// condition (blank single code, group without members) and for any other AWhich. A group's members
// are read on AWork. The queries of the two modes do not paste this text: they bind the same codes
// as parameters.
QString BuildCodeFilter(const QString& AWhich, const TCalcSisanhyoSettingRec& ASetting,
                        platform::ibx::TIBSQL& AWork);

// The trial balance of scope 6: the building pass, then, with department allocation (BumonHaifu
// 1) and BalanceType 6, the allocation passes over every facility with departments (BUMEX 1) and
// every department of the group BCODE. Rows and keys are filled from the first account row on;
// returns the last row the building pass created (the first account row - 1 when none).
Integer LoadComputedTrialBalance(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                                 Integer AMaxKey, const TCalcSisanhyoSettingRec& ASetting);
// One pass: a building pass creates rows, an accumulation pass only adds into rows a building pass
// created. Returns the row it created, used or matched last.
Integer ComputeTrialBalancePass(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                                Integer AMaxKey, const TCalcSisanhyoSettingRec& ASetting,
                                bool ABuilding);

// Adds to rows filled by the scope-6 trial balance the earlier years of KAKOZAN (previous year,
// the year before, and the current year's periods before the books begin), and for
// income-statement accounts the budgets and actual amounts of KAMOKU_MS; folds short earlier years
// into their last period slot. Allocation passes as for the trial balance.
void LoadPastBalancesAndBudgets(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                                Integer AMaxKey, TCalcSisanhyoSettingRec ASetting);
// One pass over the accounts; creates no rows and does not touch the keys.
void ReadPastBalancesAndBudgetsPass(std::span<TBALANCE> ARows, Integer AMaxRow,
                                    std::span<TQSORT> AKeys, Integer AMaxKey,
                                    const TCalcSisanhyoSettingRec& ASetting);

// ---------------------------------------------------------------------------------------------
// Comparison statements: earlier years and budgets (uAccSisanhyou_compare.cpp)
// ---------------------------------------------------------------------------------------------

// A range of account-group codes (both bounds excluded) and the fixed line it belongs to.
struct TGroupRange {
    const char* lower;
    const char* upper;
    Word TStatementLineTable::*line; // null: the fixed row below
    Integer fixedRow = 0;
};
// The fixed line of the first range that holds the group code; -1 when none does.
Integer fnLineOfGroup(std::span<const TGroupRange> ARanges, const QString& AGroup);

// The first account row (from row 51 up to AMaxRow) with the account code, the first with the
// group code and record number; 0 when none: unmatched figures are added into row 0.
Integer FindAccountRow(std::span<TBALANCE> ARows, Integer AMaxRow, const QString& AKCode);
Integer FindGroupRow(std::span<TBALANCE> ARows, Integer AMaxRow, const QString& AGroup,
                     Integer ASubRec);
// The first sub-account element of the row with the code; -1 when none.
Integer FindSubAccountIndex(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ARow,
                            const QString& AHCode);

// A percentage limited to -999.0 .. 9999.0.
Currency ClampRatio(Currency AValue);
// Adds (DAC 1, 3) or subtracts (DAC 2, 4) the account row's balance, movement and openings of
// slot AK into the line row, which takes the account's DAC.
void AddAccountToLine(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ALine, Integer AAccount,
                      Integer AK);
// The fixed lines of slot AK (-32..16) from the account rows, then the composition ratios of
// the slot. Leaves the balancing rows of the balance sheet in ARow3340 (the "3340" row of
// corporation data) and ABalancingRow (the row of line 23 of the other kinds).
void CalcStandardDerivedLines(std::span<TBALANCE> ARows, Integer AMaxRow, Integer AK,
                              Integer& ARow3340, Integer& ABalancingRow);
// The balance-sheet lines of the openings (TOUKI_KISHU and KAISIZAN_A[0..2]), with the balancing
// rows the last CalcStandardDerivedLines left.
void CalcStandardOpeningLines(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ARow3340,
                              Integer ABalancingRow);

// Budget period AK (1..15): the income-statement lines of YOSAN, the three PROYOSAN sets and
// PROJISSEKI from the account rows. Adds: one call per period.
void AddAccountBudgetToLine(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ALine,
                            Integer AAccount, Integer AK);
void CalcStandardBudgetLines(std::span<TBALANCE> ARows, Integer AMaxRow, Integer AK);

// Adds an earlier-year result (per account or line and year NENDO: KISHU, ZAN01..ZAN16) into the
// period slots of the rows and their sub-accounts, then folds the earlier years that were shorter
// than twelve months. ALayout 0 matches by KCODE and HCODE, the others by KGROUP and SUBREC.
void ReadComparisonRows(std::span<TBALANCE> ARows, Integer AMaxRow, TTrialBalanceResult& AResult,
                        Integer ALayout);
// Adds one earlier-year record of the past-year procedures (year ANendo, its opening AKishu and
// movements AZan[1..16]) to a row and its sub-account element (or none): the opening and the
// period slots of the year; the element takes the openings as they stand and adds the movements.
// With ACarriedForward the row's first period also moves by the opening (the medical carried-forward
// profit). False, and nothing changed, for a year other than 0, 1 and 2.
bool AddEarlierYearRecord(TBALANCE& ARow, THOJOUTIWAKE* AElement, Integer ANendo, Currency AKishu,
                          const std::array<Currency, 17>& AZan, bool ACarriedForward);
// Folds, in every row, the earlier years shorter than sixteen periods as the past-year readings
// leave them; an earlier year without a recorded start is taken as twelve months long.
void FoldShortEarlierYears(std::span<TBALANCE> ARows, Integer AMaxRow);
// Adds a budget result (YOSANnn; in layout 0 also YOSAN2nn, YOSAN3nn, JISSEKInn, JKUBUNnn) into
// the budget fields of the rows and their sub-accounts.
void ReadBudgetRows(std::span<TBALANCE> ARows, Integer AMaxRow, TTrialBalanceResult& AResult,
                    Integer ALayout);

// The earlier-year and budget procedures of a scope and layout (SQL with the parameters TAX,
// SCODE, BCODE, HAIBUN); an empty text where none is read.
struct TComparisonStatements {
    QString Comparison;
    QString Budget;
};
TComparisonStatements fnComparisonStatements(Integer AScope, Integer ALayout,
                                             const QString& ABCode);

// The multi-year comparison and budget statement of standard data: the trial balance of the
// scope, the two earlier years and the current year's periods before the start of the books, the
// budgets and actual amounts, then every derived line, ratio and opening. AYousikiMode 1 loads the
// trial balance with settlement kind 3 and reads the procedures in the tax treatment recorded for
// the previous year (ACCDEF1.KURIKOSI1: 1 tax-excluded, else tax-included). Database errors reach
// the caller.
void LoadStandardComparison(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                            Integer AMaxKey, const QString& ASCode, const QString& ABCode,
                            Integer AZeiKbn, Integer ABalanceType, Integer ALayoutKbn,
                            Integer ABumonHaifu, Integer AYousikiMode);
