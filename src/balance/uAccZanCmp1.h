#pragma once
// The one door of the balance engine: the statement rows and the statement line table, the entry
// points that choose the standard or the medical-corporation variant by the open data set's kind,
// and the balance of a single account read straight from the accounting tables.
//
// Rows are arrays of TBALANCE and keys parallel arrays of TQSORT (core/uAccRecord.h). Every routine
// takes an array together with its highest index, as the callers hold them; an index beyond either
// the highest index or the array itself raises std::out_of_range.
#include <QString>

#include <functional>
#include <span>
#include <stdexcept>

#include "core/uAccRecord.h"

#include <memory>

namespace platform::ibx {
class EIBError;
class TIBQuery;
class TIBSQL;
class TIBTransaction;
}

// ---------------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------------

// A database error inside the engine, already logged and shown to the operator where it happened.
// It reaches the caller so that incomplete rows or a failed balance are never used as figures.
class EBalanceError : public std::runtime_error {
public:
    EBalanceError(const QString& AStep, const QString& AMessage, int AIBErrorCode = 0, int ASQLCode = 0);
    QString Step() const { return FStep; }
    QString Message() const { return FMessage; }
    // The engine's codes of the database error (0 when there was none).
    int IBErrorCode() const { return FIBErrorCode; }
    int SQLCode() const { return FSQLCode; }

private:
    QString FStep;
    QString FMessage;
    int FIBErrorCode = 0;
    int FSQLCode = 0;
};

// ---------------------------------------------------------------------------------------------
// Reading in a caller's transaction
// ---------------------------------------------------------------------------------------------

// While it lives, the engine's routines on this thread that take no transaction read in
// ATransaction (active) instead of the company-data transactions, and neither start, commit nor
// roll it back: every figure of one run (an export of a year) comes from one state of the data.
class TBalanceReadingScope {
public:
    explicit TBalanceReadingScope(platform::ibx::TIBTransaction& ATransaction);
    ~TBalanceReadingScope();
    TBalanceReadingScope(const TBalanceReadingScope&) = delete;
    TBalanceReadingScope& operator=(const TBalanceReadingScope&) = delete;

private:
    platform::ibx::TIBTransaction* FSaved;
};
// The transaction of this thread's innermost TBalanceReadingScope; null when there is none.
platform::ibx::TIBTransaction* BalanceReadingTransaction();
// The transaction an engine routine reads in: the reading scope's, else ACompany (a company-data
// transaction of the database module).
platform::ibx::TIBTransaction& BalanceTransaction(platform::ibx::TIBTransaction& ACompany);
// A query or statement on the company database as CreateAccQuery and CreateAccSQL give it (the
// snapshot or the main company-data transaction), bound to the reading scope's transaction when
// one is set; null when the database access module is not there.
std::unique_ptr<platform::ibx::TIBQuery> CreateBalanceQuery(bool ASnapshot);
std::unique_ptr<platform::ibx::TIBSQL> CreateBalanceSQL(bool ASnapshot);

// Rolls the transaction back when it is active and not a reading scope's (the caller's to end); an
// error of the rollback itself is dropped, the caller reports its own.
void RollbackQuietly(platform::ibx::TIBTransaction& ATransaction);
// Ends a reading that failed, called from within its catch handler: rolls the transaction back and,
// for a database error, reports it (pcReportReadingError) and raises EBalanceError with the step's
// title; any other error goes on as it is.
[[noreturn]] void pcFailReading(platform::ibx::TIBTransaction& ATransaction, const QString& ATitle);
// Reports a database error of a reading step: the engine's through its error log, the client's
// own as a message "title,message".
void pcReportReadingError(const platform::ibx::EIBError& AError, const QString& ATitle);

// ---------------------------------------------------------------------------------------------
// Statement rows and the statement line table
// ---------------------------------------------------------------------------------------------

// Rows 0..50 hold the fixed statement lines of the standard layout; account rows start here.
inline constexpr Integer StLineFixedRows = 51;

// The key of a row that stays out of the statement: it sorts after every code.
inline const QString HiddenRowKey = QStringLiteral("ﾟ");

// Period of the year (1..16) to month (1..12); an adjustment period maps to the month before it.
extern const TRangeArray<Integer, 1, 16> KikanToMonth;
// 1 for the adjustment periods 4, 8, 12 and 16.
extern const TRangeArray<Integer, 1, 16> KikanChoseiFlag;
// Month (1..12) to the last period belonging to it (3, 6, 9, 12: the adjustment period after).
extern const TRangeArray<Integer, 1, 12> MonthToKikan;

// Row numbers of the fixed statement lines for the layout of the open data set (0: the layout has
// no such line). Starts with the standard layout; InitStatementLines sets it as a whole.
struct TStatementLineTable {
    Word StLine01 = 1, StLine02 = 2, StLine03 = 3, StLine04 = 4, StLine05 = 5, StLine06 = 6,
         StLine07 = 7, StLine08 = 8, StLine09 = 9, StLine10 = 10, StLine11 = 11, StLine12 = 12,
         StLine13 = 13, StLine14 = 14, StLine15 = 15, StLine16 = 16, StLine17 = 17,
         StLine18 = 18, StLine19 = 19, StLine20 = 20, StLine21 = 21, StLine22 = 22,
         StLine23 = 23, StLine24 = 24, StLine25 = 25, StLine26 = 26, StLine27 = 27,
         StLine28 = 28, StLine29 = 29, StLine30 = 30, StLine31 = 31, StLine32 = 32,
         StLine33 = 33, StLine34 = 34, StLine35 = 35, StLine36 = 36, StLine37 = 37,
         StLine38 = 38, StLine39 = 39, StLine40 = 40, StLine41 = 41, StLine42 = 42,
         StLine43 = 43, StLine44 = 44, StLine45 = 45;
    // The medical layout's line whose closing amount the appropriation statement uses.
    Word StLineAppropriation = 0;

    friend bool operator==(const TStatementLineTable&, const TStatementLineTable&) = default;
};
extern TStatementLineTable StatementLineTable;

// Account-group codes (compared as texts; below "4000" the balance sheet).
inline const QString GrpCode3340 = QStringLiteral("3340");
inline const QString GrpCode4100 = QStringLiteral("4100");
inline const QString GrpCode5510 = QStringLiteral("5510");
inline const QString GrpCode5580 = QStringLiteral("5580");
inline const QString GrpCode5680 = QStringLiteral("5680");
inline const QString GrpCode5688 = QStringLiteral("5688");
inline const QString GrpCode5780 = QStringLiteral("5780");
inline const QString GrpCode5790 = QStringLiteral("5790");
inline const QString GrpCode5880 = QStringLiteral("5880");

// Sets every line for the medical layout (1) or the standard layout (any other value). The
// data-kind reader calls it, with InitSikinguriItems, each time a company data set is opened.
void InitStatementLines(Byte ALayout);

// Installs, for the program's start-up, the preparation of the statement line table and the
// cash-flow item table (InitStatementLines, then InitSikinguriItems, with the same layout) as the
// hook through which core's data-kind reader prepares them whenever a company data set is opened.
void InstallStatementTablesHook();

// Resets the fields that the loaders fill; the others keep their values.
void InitBalanceRow(TBALANCE& ARow);
// InitBalanceRow on rows 0..AMaxRow; key i becomes the hidden key with Rec i.
void ClearBalanceRows(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                      Integer AMaxKey);
// The ratio as a percentage with one decimal, rounded half away from zero (0.12355 -> 12.4).
Currency RoundPercent(double ARatio);

// DAC 1 and 4 keep debit minus credit, every other side credit minus debit.
inline bool IsDebitSide(Integer ADac) { return ADac == 1 || ADac == 4; }

// Entry 0 of the movements and balances holds the opening; periods 1..16 the movement on the
// account's side and the running balance. For a row and for a sub-account element alike.
template <class R>
void RecomputeBalances(R& ARow, Integer ADac)
{
    const bool debit = IsDebitSide(ADac);
    ARow.EZANDAKA[0] = ARow.TZANDAKA[0] = ARow.KAISIZAN;
    for (Integer p = 1; p <= 16; ++p) {
        ARow.EZANDAKA[p] = debit ? ARow.KARSUM[p] - ARow.KASSUM[p] : ARow.KASSUM[p] - ARow.KARSUM[p];
        ARow.TZANDAKA[p] = ARow.TZANDAKA[p - 1] + ARow.EZANDAKA[p];
    }
}

// "%2.2d": at least two digits, the sign in front.
QString FormatTwoDigits(Integer AValue);
// A result column of a period or a line: the prefix and the number as "%2.2d" ("KAR01", "YOSAN215").
QString PeriodFieldName(const char* APrefix, Integer APeriod);

// The element of a row's breakdown for a sub-account code (compared trimmed); a code the row does
// not hold yet gets a cleared element at the end. Readings that add into the same rows (one per
// department of a group) meet each sub-account by its code, wherever it stands.
THOJOUTIWAKE& BreakdownElement(TBALANCE& ARow, const QString& AHCode);

// Row / key at an index, checked against the highest index the caller gave and the array.
TBALANCE& BalanceRowAt(std::span<TBALANCE> ARows, Integer AMaxRow, Integer AIndex);
TQSORT& BalanceKeyAt(std::span<TQSORT> AKeys, Integer AMaxKey, Integer AIndex);

// The rows of one computation up to the highest index its caller gave, every access checked.
struct TBalanceRows {
    std::span<TBALANCE> rows;
    Integer high;
    TBALANCE& operator[](Integer AIndex) const { return BalanceRowAt(rows, high, AIndex); }
};

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------

// 700 rows for medical-corporation data, 500 otherwise.
Integer GetMaxBalanceRows();

// Fills rows and keys from the trial-balance procedures of the company database: the standard
// loader for standard data (every argument but AJigyou), the medical loader for
// medical-corporation data (every argument but AZenTax). Raises EBalanceError after a reported
// database error.
void LoadTrialBalance(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                      Integer AMaxKey, const QString& ASCode, const QString& ABCode, Integer ATax,
                      Integer AScope, Integer ALayout, Integer AKind, Integer AHaibun,
                      Integer AJigyou, Integer AZenTax);

// The trial balance of the settlement statements: standard data with scope AScopeSelector x 10
// and the settlement layout, medical data with its own settlement layout.
void LoadKessanTrialBalance(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                            Integer AMaxKey, Integer AScopeSelector, Integer ATax,
                            Integer AJigyou, Integer AZenTax);

// Completes the rows for the periods AStartNo..AEndNo: amounts of the range, total lines, profit
// lines and their captions, ratios.
void CalcTotalLines(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ASyuukeiKbn,
                    Integer AKikanKbn, Integer AStartNo, Integer AEndNo, Integer AJigyou);

// The comparison statement (earlier years, budgets and actual amounts): for standard data
// LoadStandardComparison with the settings AMaxKey to ABumonHaifu and AMode, for
// medical-corporation data the medical comparison with AMaxKey to AJigyou, AYousikiKbn and
// AZenkiZeiAtukai.
void LoadBalances(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                  Integer AMaxKey, const QString& ASCode, const QString& ABCode, Integer AZeiKbn,
                  Integer ABalanceType, Integer ALayoutKbn, Integer ABumonHaifu, Integer AJigyou,
                  Integer AMode, Integer AYousikiKbn, Integer AZenkiZeiAtukai);

// Balance of one account at the end of period AKikan (0: the opening, 16: the end of the year),
// optionally narrowed to a branch, a department and a sub-account (empty code: not narrowed).
// ARow is the work area and receives the account and its period sums. Raises EBalanceError after a
// reported database error; an unknown account or an empty account code gives 0.
Currency fnGetKamokuZan(TBALANCE& ARow, const QString& ASCode, const QString& ABCode,
                        const QString& AKCode, const QString& AHCode, Integer AKikan, Integer ATax);
// The same read in the caller's transaction AIn (active), which it neither commits nor rolls
// back: balances of one state of the data together with the caller's other readings in it.
Currency fnGetKamokuZan(TBALANCE& ARow, const QString& ASCode, const QString& ABCode,
                        const QString& AKCode, const QString& AHCode, Integer AKikan, Integer ATax,
                        platform::ibx::TIBTransaction& AIn);
// As fnGetKamokuZan on a fresh row, with the four codes trimmed.
Currency fnGetKamokuZandaka(const QString& ASCode, const QString& ABCode, const QString& AKCode,
                            const QString& AHCode, Integer AKikan, Integer ATax);

// ---------------------------------------------------------------------------------------------
// Routines of other units of the engine
// ---------------------------------------------------------------------------------------------

// The routines of the engine's other units that the entry points call: the medical-corporation
// variant (installed from the start) and the trial balance, earlier years and budgets computed
// from the journal summaries (installed by their unit). Tests replace them to watch the dispatch.
// A routine that is not installed raises std::logic_error when its data or scope is asked for.
struct TBalanceEngineRoutines {
    // rows, highest row, keys, highest key, branch, department, tax mode, scope, layout,
    // settlement kind, department allocation, facility selector.
    std::function<void(std::span<TBALANCE>, Integer, std::span<TQSORT>, Integer, const QString&,
                       const QString&, Integer, Integer, Integer, Integer, Integer, Integer)>
        LoadMedicalTrialBalance;
    // rows, highest row, aggregation kind, period kind, first period, last period, facility.
    std::function<void(std::span<TBALANCE>, Integer, Integer, Integer, Integer, Integer, Integer)>
        CalcMedicalTotalLines;
    // rows, highest row, keys, settings, highest key -> the last row index filled.
    std::function<Integer(std::span<TBALANCE>, Integer, std::span<TQSORT>,
                          const TCalcSisanhyoSettingRec&, Integer)>
        LoadComputedTrialBalance;
    // rows, highest row, keys, highest key, settings: adds the earlier years, budgets and actual
    // amounts computed from the journal summaries to rows a trial-balance load has filled.
    std::function<void(std::span<TBALANCE>, Integer, std::span<TQSORT>, Integer,
                       TCalcSisanhyoSettingRec)>
        LoadPastBalancesAndBudgets;
    // rows, highest row, keys, highest key, facility, department, tax mode, scope, layout,
    // department allocation, facility selector, settlement kind, previous-year tax treatment:
    // the comparison (earlier years and budgets) of medical-corporation data.
    std::function<void(std::span<TBALANCE>, Integer, std::span<TQSORT>, Integer, const QString&,
                       const QString&, Integer, Integer, Integer, Integer, Integer, Integer,
                       Integer)>
        LoadQmComparison;
};
extern TBalanceEngineRoutines BalanceEngineRoutines;
