/*
 * Prepares and fills the rows of trial balances and comparison statements, and computes the
 * balance of a single account from the company database. The entry points look at the kind of the
 * open data set and pass rows and keys either to the standard loaders or to the medical ones held
 * in a replaceable table of routines. A single balance goes another way: the account master, the
 * opening amount and the sums per period are read in that order, then turned into running
 * balances. Readings share a per-thread transaction pointer; while it is set, they stay in that
 * transaction and leave its end to the owner. A failed database reading is reported once and
 * leaves as EBalanceError, so half-read figures do not reach a statement.
 */
#include "balance/uAccZanCmp1.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

#include "balance/uAccQmSisanhyou.h"
#include "balance/uAccSikinguriCmp.h"
#include "balance/uAccSisanhyou.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccServices.h"

// what() gives step and message joined as "step: message" in UTF-8, while the separate parts stay
// available through the accessors for callers that need the codes or the bare message.
EBalanceError::EBalanceError(const QString& AStep, const QString& AMessage, int AIBErrorCode, int ASQLCode)
    : std::runtime_error((AStep + QStringLiteral(": ") + AMessage).toStdString()), FStep(AStep),
      FMessage(AMessage), FIBErrorCode(AIBErrorCode), FSQLCode(ASQLCode)
{
}

// ---------------------------------------------------------------------------------------------
// Statement rows and the statement line table
// ---------------------------------------------------------------------------------------------

const TRangeArray<Integer, 1, 16> KikanToMonth{{1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12}};
const TRangeArray<Integer, 1, 16> KikanChoseiFlag{{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}};
// Going from month to period and back through KikanToMonth returns the same month: 3 gives 4, and
// period 4 gives 3. The other direction does not hold: period 3 belongs to month 3, which leads to
// period 4. Keep the three tables in step when one changes.
const TRangeArray<Integer, 1, 12> MonthToKikan{{1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16}};

// Shared by the whole process, unlike the reading transaction, which is per thread. It holds the
// standard numbering until InitStatementLines replaces it.
TStatementLineTable StatementLineTable;
// Each lambda adapts the parameter order of a table entry to that of the routine behind it. Most
// of the parameters are plain Integers, so two swapped arguments would still compile; check both
// orders when either signature changes.
TBalanceEngineRoutines BalanceEngineRoutines{
    [](std::span<TBALANCE> rows, Integer maxRow, std::span<TQSORT> keys, Integer maxKey,
       const QString& scode, const QString& bcode, Integer tax, Integer scope, Integer layout,
       Integer kind, Integer haibun, Integer jigyou) {
        LoadQmTrialBalance(rows, maxRow, keys, maxKey, scode, bcode, tax, scope, layout, kind, haibun,
                           jigyou);
    },
    [](std::span<TBALANCE> rows, Integer maxRow, Integer syuukei, Integer kikan, Integer start,
       Integer end, Integer jigyou) {
        CalcQmTotalLines(rows, maxRow, syuukei, kikan, start, end, jigyou);
    },
    [](std::span<TBALANCE> rows, Integer maxRow, std::span<TQSORT> keys,
       const TCalcSisanhyoSettingRec& setting, Integer maxKey) {
        // The table entry takes the settings before the highest key, the routine takes them after
        // it, so the two change places here. The returned row index is passed through.
        return LoadComputedTrialBalance(rows, maxRow, keys, maxKey, setting);
    },
    [](std::span<TBALANCE> rows, Integer maxRow, std::span<TQSORT> keys, Integer maxKey,
       TCalcSisanhyoSettingRec setting) {
        LoadPastBalancesAndBudgets(rows, maxRow, keys, maxKey, std::move(setting));
    },
    [](std::span<TBALANCE> rows, Integer maxRow, std::span<TQSORT> keys, Integer maxKey,
       const QString& scode, const QString& bcode, Integer tax, Integer scope, Integer layout,
       Integer haibun, Integer jigyou, Integer kind, Integer zenTax) {
        // Allocation and facility selector come before the settlement kind here, whereas the
        // medical trial balance above takes the kind first and then allocation and facility.
        LoadQmComparison(rows, maxRow, keys, maxKey, scode, bcode, tax, scope, layout, haibun, jigyou,
                         kind, zenTax);
    },
};

namespace {

TStatementLineTable medicalLines()
{
    TStatementLineTable t;
    t.StLine14 = 0;
    t.StLine15 = 14;
    t.StLine16 = 15;
    t.StLine17 = 0;
    t.StLine18 = 0;
    t.StLine19 = 16;
    t.StLine20 = 0;
    t.StLine21 = 0;
    t.StLine22 = 17;
    t.StLine23 = 21;
    t.StLine24 = 22;
    t.StLine25 = 0;
    t.StLine26 = 23;
    t.StLine27 = 24;
    // The same row as StLine36 below: what is written through one of the two names is read through
    // the other.
    t.StLine28 = 32;
    t.StLine29 = 0;
    t.StLine30 = 0;
    t.StLine31 = 0;
    t.StLine32 = 0;
    t.StLine33 = 0;
    t.StLine34 = 0;
    t.StLine35 = 0;
    t.StLine36 = 32;
    t.StLine37 = 33;
    t.StLine38 = 42;
    t.StLine39 = 43;
    t.StLine40 = 44;
    t.StLine41 = 45;
    t.StLine42 = 46;
    t.StLine43 = 47;
    t.StLine44 = 48;
    t.StLine45 = 0;
    // Row 19 is reached through this name alone; no numbered line of this layout points to it.
    t.StLineAppropriation = 19;
    return t;
}

void clearPeriods(TPeriodAmounts& a) { a.fill(Currency()); }

} // namespace

void InitStatementLines(Byte ALayout)
{
    // Assigned as a whole, so no line of the previous data set's layout survives.
    StatementLineTable = ALayout == 1 ? medicalLines() : TStatementLineTable{};
}

void InstallStatementTablesHook()
{
    // Only registers the callback. Nothing is prepared until the hook runs, and both tables then
    // receive the same kind, so that their layouts cannot drift apart.
    SetStatementTablesHook([](Byte AKind) {
        InitStatementLines(AKind);
        InitSikinguriItems(AKind);
    });
}

// Clears field by field instead of assigning a fresh TBALANCE, because the fields not named here
// have to survive. A new field that the loaders fill must be added here too, or a reused row would
// carry its old value into the next load.
void InitBalanceRow(TBALANCE& ARow)
{
    ARow.SISETU.SCODE.clear();
    ARow.SISETU.SNAME.clear();
    ARow.SISETU.BUMEX.clear();
    ARow.BUMON.BCODE.clear();
    ARow.BUMON.BNAME.clear();
    ARow.BUMON.HAIBUNRITU.fill(Currency());
    // The account's identity, names, sides, tax and layout lines; its class, cash-flow code and
    // the further layout references stay, as the loaders never fill them.
    TKMKREC& k = ARow.KAMOKU;
    k.KCODE.clear();
    k.USERCODE.clear();
    k.REC = 0;
    k.GROUPM1.clear();
    k.GROUPM2.clear();
    k.GROUPR1.clear();
    k.GROUPR2.clear();
    k.KKANA.clear();
    k.KNAME.clear();
    k.USE = k.BLDAC = k.DAC = k.DELFLG = 0;
    k.TAX_LCODE = k.TAX_RCODE = k.TAX_NUM = k.FUN_LCODE = k.FUN_RCODE = 0;
    k.HOJOSW.clear();
    k.BPFLG.clear();
    k.KEIHKUBU.clear();
    k.EXT1_KS = k.EXT1_A4 = k.EXT1_A3 = 0;
    k.USEDEF = 0;
    // Only the count is reset; the elements of HOJOUTIWAKE stay in memory. The count decides how
    // many of them are valid, and BreakdownElement cuts the leftovers off when it next appends.
    ARow.HOJONUM = 0;
    ARow.HOJO.KCODE.clear();
    ARow.HOJO.HCODE.clear();
    ARow.HOJO.HKANA.clear();
    ARow.HOJO.HNAME.clear();
    ARow.HOJO.REC = 0;
    ARow.HOJO.TAX_LCODE = ARow.HOJO.TAX_RCODE = 0;
    ARow.KAISIZAN = Currency();
    ARow.KKousei = Currency();
    ARow.WFLG = 0;
    ARow.WNUM1 = ARow.WNUM2 = ARow.WNUM3 = ARow.WNUM4 = ARow.WNUM5 = Currency();
    ARow.TOUKI_KISHU = Currency();
    ARow.KAISIZAN_A.fill(Currency());
    clearPeriods(ARow.KARSUM);
    clearPeriods(ARow.KASSUM);
    clearPeriods(ARow.EZANDAKA);
    clearPeriods(ARow.TZANDAKA);
    clearPeriods(ARow.KOUSEI);
    ARow.YOSAN.fill(Currency());
    ARow.YKOUSEI.fill(Currency());
    ARow.PROYOSAN.fill(Currency());
    ARow.PROJISSEKI.fill(Currency());
    ARow.PROJISSEKIKBN.fill(0);
}

QString FormatTwoDigits(Integer n)
{
    // The sign is added outside the padding, since a width of 2 would otherwise count it: 5 gives
    // "05", -5 gives "-05", 215 stays "215". Widening to 64 bits before qAbs keeps the lowest
    // 32-bit value from overflowing when negated.
    const QString digits = QStringLiteral("%1").arg(qAbs(qint64(n)), 2, 10, QLatin1Char('0'));
    return n < 0 ? QLatin1Char('-') + digits : digits;
}

QString PeriodFieldName(const char* prefix, Integer p) { return QLatin1String(prefix) + FormatTwoDigits(p); }

namespace {
// A borrowed pointer, one per thread: work handed to another thread does not see the scope and
// reads in the company-data transaction there. The transaction has to outlive the scope that set
// it.
thread_local platform::ibx::TIBTransaction* readingTransaction = nullptr;
}

TBalanceReadingScope::TBalanceReadingScope(platform::ibx::TIBTransaction& ATransaction)
    : FSaved(readingTransaction)
{
    // Checked before the pointer is changed. When a constructor throws, its destructor does not
    // run, so a later check would leave the thread pointing at the refused transaction.
    if (!ATransaction.Active())
        throw std::logic_error("balance engine: the reading transaction is not active");
    readingTransaction = &ATransaction;
}

// Puts back the enclosing scope's transaction, or null for the outermost one. Nested scopes must
// therefore end in reverse order and on the thread that opened them.
TBalanceReadingScope::~TBalanceReadingScope() { readingTransaction = FSaved; }

platform::ibx::TIBTransaction* BalanceReadingTransaction() { return readingTransaction; }

platform::ibx::TIBTransaction& BalanceTransaction(platform::ibx::TIBTransaction& ACompany)
{
    return readingTransaction ? *readingTransaction : ACompany;
}

namespace {
// Inside a reading scope the query is moved to the scope's transaction and to that transaction's
// own database, so the two always match; the choice made through ASnapshot then no longer matters.
// A null query passes through, and the caller has to test for it.
template <class T>
std::unique_ptr<T> bindToReading(std::unique_ptr<T> q)
{
    if (q && readingTransaction) {
        q->SetDatabase(readingTransaction->DefaultDatabase());
        q->SetTransaction(readingTransaction);
    }
    return q;
}
} // namespace

std::unique_ptr<platform::ibx::TIBQuery> CreateBalanceQuery(bool ASnapshot)
{
    return bindToReading(CreateAccQuery(QStringLiteral("ACCDAT"), ASnapshot));
}

std::unique_ptr<platform::ibx::TIBSQL> CreateBalanceSQL(bool ASnapshot)
{
    return bindToReading(CreateAccSQL(QStringLiteral("ACCDAT"), ASnapshot));
}

void RollbackQuietly(platform::ibx::TIBTransaction& ATransaction)
{
    // Callers need not know whether they run in a scope: for the scope's transaction the call does
    // nothing, as a rollback here would end the state of the data that the rest of the run still
    // reads.
    if (&ATransaction == readingTransaction)
        return;
    try {
        if (ATransaction.Active())
            ATransaction.Rollback();
    } catch (...) {
        // The error that made us roll back is the one to report.
    }
}

// Must be called while an exception is being handled, because the bare throw below raises that
// exception again to find out its type; with none in flight the program would terminate. An
// EBalanceError from an inner step is not an EIBError, so it passes through without being reported
// a second time.
void pcFailReading(platform::ibx::TIBTransaction& ATransaction, const QString& ATitle)
{
    // Comes before the report, so the transaction is not held open while a message waits for the
    // operator. An error swallowed inside the rollback does not replace the one being handled,
    // which the throw below still raises.
    RollbackQuietly(ATransaction);
    try {
        throw;
    } catch (const platform::ibx::EIBError& e) {
        pcReportReadingError(e, ATitle);
        throw EBalanceError(ATitle, e.Message(), e.IBErrorCode(), e.SQLCode());
    }
}

void pcReportReadingError(const platform::ibx::EIBError& AError, const QString& ATitle)
{
    // The engine's errors go to its error log, which shows them; an error of the database client
    // itself (code 0: a column or parameter it does not know, a statement not open) has no engine
    // code to log and is shown as it stands.
    if (AError.IBErrorCode() == 0)
        pcShowCommaMessage(ATitle + QLatin1Char(',') + AError.Message(), mtError);
    else
        pcWriteFbErrorLog(AError, ATitle);
}

TBALANCE& BalanceRowAt(std::span<TBALANCE> ARows, Integer AMaxRow, Integer AIndex)
{
    // The negative test comes first, so the cast to an unsigned size is only made for values from
    // 0 up. AMaxRow is an index and not a count: with 500, index 500 is valid if the span holds at
    // least 501 rows.
    if (AIndex < 0 || AIndex > AMaxRow || std::size_t(AIndex) >= ARows.size())
        throw std::out_of_range("balance row index out of range");
    return ARows[std::size_t(AIndex)];
}

// The returned reference points into the row's list. A later call that appends an element may move
// the list, so use the reference before asking for the next code.
THOJOUTIWAKE& BreakdownElement(TBALANCE& ARow, const QString& AHCode)
{
    const QString code = AHCode.trimmed();
    // Trusts neither number alone: a negative count is taken as 0, and a count above the list's
    // size is cut to that size. With HOJONUM 2 and five elements left from an earlier load, just
    // the first two are searched.
    const std::size_t held = std::min(std::size_t(std::max(ARow.HOJONUM, 0)), ARow.HOJOUTIWAKE.size());
    for (std::size_t j = 0; j < held; ++j)
        if (ARow.HOJOUTIWAKE[j].HCODE.trimmed() == code)
            return ARow.HOJOUTIWAKE[j];
    // Drops leftovers beyond the valid count, so the new element lands directly after the valid
    // ones. In the example of two valid out of five, the list shrinks to two, the new element gets
    // index 2 and HOJONUM becomes 3.
    ARow.HOJOUTIWAKE.resize(held);
    THOJOUTIWAKE& e = ARow.HOJOUTIWAKE.emplace_back();
    // Stored as given, blanks included; the search trims both sides, so "01 " and "01" still meet
    // in one element.
    e.HCODE = AHCode;
    ARow.HOJONUM = Integer(held) + 1;
    return e;
}

TQSORT& BalanceKeyAt(std::span<TQSORT> AKeys, Integer AMaxKey, Integer AIndex)
{
    if (AIndex < 0 || AIndex > AMaxKey || std::size_t(AIndex) >= AKeys.size())
        throw std::out_of_range("balance key index out of range");
    return AKeys[std::size_t(AIndex)];
}

// Keys are written for the row indexes, so AMaxKey must be at least AMaxRow. Otherwise
// std::out_of_range is raised part of the way through, with the earlier rows already cleared.
void ClearBalanceRows(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                      Integer AMaxKey)
{
    for (Integer i = 0; i <= AMaxRow; ++i) {
        InitBalanceRow(BalanceRowAt(ARows, AMaxRow, i));
        TQSORT& key = BalanceKeyAt(AKeys, AMaxKey, i);
        key.Key = HiddenRowKey;
        // Ties the key to its row, so the row can still be found once the keys stand in another
        // order.
        key.Rec = i;
    }
}

Currency RoundPercent(double ARatio)
{
    // Extended precision as the original's Currency-times-float arithmetic.
    const long double x = ARatio;
    // Works in tenths of a percent: 0.12355 becomes 123.55, plus 0.5 is 124.05, cut to 124, which
    // is 12.4. For negative ratios 0.5 is subtracted, because trunc cuts toward zero: -0.12355
    // gives -124.05, then -12.4.
    const long double t = x >= 0 ? x * 1000.0L + 0.5L : x * 1000.0L - 0.5L;
    const long double n = std::trunc(t);
    // Keeps the product below within 64 bits: 1e14 times 1000 is 1e17. An infinite ratio, as from
    // a division by zero, ends here as well. The raw value counts ten-thousandths, so 124 becomes
    // 124000, which is 12.4.
    if (std::fabs(n) > 1e14L)
        throw std::overflow_error("RoundPercent: ratio out of range");
    return Currency::fromRaw(static_cast<std::int64_t>(n) * 1000); // n x 0.1
}

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------

namespace {

// Evaluated at each call and not remembered, so the entry points follow a change of the open data
// set.
bool isMedicalData() { return AccInf.ZaimuDataType == mqztTessivo; }

// Names the missing routine in the error, where calling an empty std::function would raise only a
// bare std::bad_function_call. The result refers to the table entry itself, so use it at once and
// do not keep it.
template <class F>
const F& routine(const F& f, const char* name)
{
    if (!f)
        throw std::logic_error(std::string("balance engine: ") + name + " is not installed");
    return f;
}

} // namespace

Integer GetMaxBalanceRows() { return isMedicalData() ? 700 : 500; }

void LoadTrialBalance(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                      Integer AMaxKey, const QString& ASCode, const QString& ABCode, Integer ATax,
                      Integer AScope, Integer ALayout, Integer AKind, Integer AHaibun,
                      Integer AJigyou, Integer AZenTax)
{
    if (isMedicalData()) {
        routine(BalanceEngineRoutines.LoadMedicalTrialBalance, "LoadMedicalTrialBalance")(
            ARows, AMaxRow, AKeys, AMaxKey, ASCode, ABCode, ATax, AScope, ALayout, AKind, AHaibun,
            AJigyou);
        return;
    }
    LoadStandardTrialBalance(ARows, AMaxRow, AKeys, AMaxKey, ASCode, ABCode, ATax, AScope, ALayout,
                             AKind, AHaibun, AZenTax);
}

void LoadKessanTrialBalance(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                            Integer AMaxKey, Integer AScopeSelector, Integer ATax,
                            Integer AJigyou, Integer AZenTax)
{
    if (isMedicalData()) {
        // The scope selector and the previous-year tax treatment have no effect for medical data:
        // scope 0, layout 3 and settlement kind 1 are fixed, and both codes are empty.
        LoadTrialBalance(ARows, AMaxRow, AKeys, AMaxKey, QString(), QString(), ATax, 0, 3, 1, 0,
                         AJigyou, 0);
        return;
    }
    Integer scope = 0;
    // Selector 3 gives scope 30. The checked multiplication raises an error for an excessive
    // selector, since signed overflow is undefined and could turn into a wrong scope.
    if (__builtin_mul_overflow(AScopeSelector, Integer(10), &scope))
        throw std::overflow_error("LoadKessanTrialBalance: scope selector out of range");
    const QString dummy = QStringLiteral("dummy");
    LoadTrialBalance(ARows, AMaxRow, AKeys, AMaxKey, dummy, dummy, ATax, scope, 4, 1, 0, AJigyou,
                     AZenTax);
}

void CalcTotalLines(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ASyuukeiKbn,
                    Integer AKikanKbn, Integer AStartNo, Integer AEndNo, Integer AJigyou)
{
    if (isMedicalData()) {
        routine(BalanceEngineRoutines.CalcMedicalTotalLines, "CalcMedicalTotalLines")(
            ARows, AMaxRow, ASyuukeiKbn, AKikanKbn, AStartNo, AEndNo, AJigyou);
        return;
    }
    // The facility selector AJigyou ends here; only the medical routine receives it.
    pcBalanceSheet_Calcu(ARows, AMaxRow, ASyuukeiKbn, AKikanKbn, AStartNo, AEndNo);
}

void LoadBalances(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                  Integer AMaxKey, const QString& ASCode, const QString& ABCode, Integer AZeiKbn,
                  Integer ABalanceType, Integer ALayoutKbn, Integer ABumonHaifu, Integer AJigyou,
                  Integer AMode, Integer AYousikiKbn, Integer AZenkiZeiAtukai)
{
    if (isMedicalData()) {
        // AMode is not passed on for medical data, just as the facility selector, the settlement
        // kind and the previous-year tax treatment are not passed on in the standard call below.
        routine(BalanceEngineRoutines.LoadQmComparison, "LoadQmComparison")(
            ARows, AMaxRow, AKeys, AMaxKey, ASCode, ABCode, AZeiKbn, ABalanceType, ALayoutKbn,
            ABumonHaifu, AJigyou, AYousikiKbn, AZenkiZeiAtukai);
        return;
    }
    LoadStandardComparison(ARows, AMaxRow, AKeys, AMaxKey, ASCode, ABCode, AZeiKbn, ABalanceType,
                           ALayoutKbn, ABumonHaifu, AMode);
}

// ---------------------------------------------------------------------------------------------
// Balance of one account
// ---------------------------------------------------------------------------------------------

namespace {

using platform::ibx::TIBTransaction;

TIBTransaction& companyTransaction()
{
    if (!DM)
        throw std::logic_error("balance engine: the database access module is not there");
    return DM->IBTransactionDAT;
}

// A query on the company database, in AIn when given (a caller's transaction), else in the
// company-data transaction.
std::unique_ptr<TIBQuery> companyQuery(TIBTransaction* AIn = nullptr)
{
    // The query may already be bound to a reading scope. A transaction given in AIn is set
    // afterwards and so takes precedence over the scope.
    auto q = CreateBalanceQuery(false);
    if (!q)
        throw std::logic_error("balance engine: no query on the company database");
    if (AIn) {
        q->SetDatabase(AIn->DefaultDatabase());
        q->SetTransaction(AIn);
    }
    return q;
}

// One reading step: starts the company-data transaction when needed, commits after the reading,
// and on a database error rolls back, writes the engine's error log and tells the caller. In a
// caller's transaction AIn (active) the step neither starts, commits nor rolls back: the
// caller's readings stay in its one state of the data.
template <class F>
void runStep(const QString& ATitle, F&& ABody, TIBTransaction* AIn = nullptr)
{
    // An explicit transaction goes first, then the thread's scope, and only without both does the
    // step manage the company-data transaction itself.
    if (!AIn)
        AIn = BalanceReadingTransaction();
    if (AIn) {
        try {
            ABody();
        } catch (const platform::ibx::EIBError& e) {
            // Reported here because pcFailReading would also roll back. Errors other than database
            // errors leave the body unreported and unchanged.
            pcReportReadingError(e, ATitle);
            throw EBalanceError(ATitle, e.Message(), e.IBErrorCode(), e.SQLCode());
        }
        return;
    }
    TIBTransaction& tr = companyTransaction();
    try {
        if (!tr.Active())
            tr.StartTransaction();
        ABody();
        if (tr.Active())
            tr.Commit();
    } catch (...) {
        // Also catches a failed start or commit. The call has to stay inside this handler, since
        // pcFailReading rethrows the current exception; it does not return.
        pcFailReading(tr, ATitle);
    }
}

// Which of the optional codes narrow the reading.
struct TKamokuFilter {
    // Holds no "WHERE", unlike Monthly, because the statement that uses it already ends with that
    // word.
    QString Opening; // condition after "WHERE "
    QString Monthly; // "WHERE ... GROUP BY MNUM ORDER BY MNUM "
    bool HasTax = false;
    QString TaxWhere; // condition with %1 for the KKUBUN value
};

TKamokuFilter kamokuFilter(bool ABranch, bool ADepartment, bool ASubAccount)
{
    // Codes are bound by name, never pasted into the statement.
    QString cond = ABranch ? QStringLiteral("SCODE=:SCODE AND KCODE=:KCODE")
                           : QStringLiteral("KCODE=:KCODE");
    TKamokuFilter f;
    if (ADepartment)
        cond += QStringLiteral(" AND BCODE =:BCODE");
    if (ASubAccount)
        cond += QStringLiteral(" AND HCODE =:HCODE");
    f.Opening = cond + QLatin1Char(' ');
    f.Monthly = QStringLiteral("WHERE ") + cond + QStringLiteral(" GROUP BY MNUM ORDER BY MNUM ");
    // The tax condition can narrow by branch and department but has no sub-account part. Adding
    // those amounts to a sub-account's sums would count tax of the whole selection, so they are
    // left out.
    f.HasTax = !ASubAccount;
    if (!ABranch && !ADepartment)
        f.TaxWhere = QStringLiteral("(KKUBUN=%1) ");
    else if (!ABranch)
        f.TaxWhere = QStringLiteral("(KKUBUN=%1 AND BCODE=:BCODE) ");
    else if (!ADepartment)
        // The department code is empty here, so only the branch narrows.
        f.TaxWhere = QStringLiteral("(SCODE=:SCODE)AND(KKUBUN=%1) ");
    else
        f.TaxWhere = QStringLiteral("(KKUBUN=%1 AND SCODE=:SCODE AND BCODE=:BCODE)");
    return f;
}

void bindCodes(TIBSQL& q, const QString& AS, const QString& AB, const QString& AK,
               const QString& AH)
{
    const std::pair<const char*, const QString*> codes[] = {
        {"SCODE", &AS}, {"BCODE", &AB}, {"KCODE", &AK}, {"HCODE", &AH}};
    // The statements carry different parameters: SCODE, BCODE and HCODE appear only when they
    // narrow, and the tax statement has no KCODE. Testing for each name lets one routine serve
    // them all.
    for (const auto& [name, value] : codes)
        if (q.HasParam(QLatin1String(name)))
            q.ParamByName(QLatin1String(name)).setString(*value);
}

// Null sums read as 0.
Currency amountOf(const platform::ibx::TIBField& f) { return Currency::fromRaw(f.AsCurrency()); }

// Reads the account master into the account part of the row; false when there is no account.
bool fnGetKamokuRec_Sub(TBALANCE& ARow, const QString& AKCode, TIBTransaction* AIn = nullptr)
{
    TKMKREC& k = ARow.KAMOKU;
    // Reset before reading, so an unknown account leaves an empty account part and not that of the
    // account read previously.
    k = TKMKREC{};
    bool found = false;
    runStep(QStringLiteral("ERROR（fnGetKamokuRec_Sub）"), [&] {
        auto q = companyQuery(AIn);
        q->SetSQL(QStringLiteral("SELECT * FROM KAMOKUMST WHERE KCODE=:KCODE"));
        q->ParamByName(QStringLiteral("KCODE")).setString(AKCode);
        q->Open();
        if (!q->Eof()) {
            found = true;
            auto text = [&](const char* name, QString& out, bool trim = false) {
                // A column that the table does not have is skipped, and the field keeps its
                // default from the reset above.
                if (q->HasField(QLatin1String(name))) {
                    const QString v = q->FieldByName(QLatin1String(name)).AsString();
                    out = trim ? v.trimmed() : v;
                }
            };
            auto number = [&](const char* name, Integer& out) {
                if (q->HasField(QLatin1String(name)))
                    out = q->FieldByName(QLatin1String(name)).AsInteger();
            };
            text("KCODE", k.KCODE);
            text("USERCODE", k.USERCODE);
            number("REC", k.REC);
            text("GROUPM1", k.GROUPM1);
            text("GROUPM2", k.GROUPM2);
            text("GROUPR1", k.GROUPR1);
            text("GROUPR2", k.GROUPR2);
            text("KKANA", k.KKANA);
            text("KNAME", k.KNAME);
            number("USE", k.USE);
            number("BLDAC", k.BLDAC);
            number("DAC", k.DAC);
            number("DELFLG", k.DELFLG);
            number("TAX_LCODE", k.TAX_LCODE);
            number("TAX_RCODE", k.TAX_RCODE);
            number("TAX_NUM", k.TAX_NUM);
            number("FUN_LCODE", k.FUN_LCODE);
            number("FUN_RCODE", k.FUN_RCODE);
            text("HOJOSW", k.HOJOSW, true);
            text("BPFLG", k.BPFLG);
            text("KEIHKUBU", k.KEIHKUBU, true);
            number("EXT1_KS", k.EXT1_KS);
            number("EXT1_A4", k.EXT1_A4);
            number("EXT1_A3", k.EXT1_A3);
            number("USEDEF", k.USEDEF);
            number("ZEIRITUKBN", k.ZEIRITUKBN);
        }
        q->Close();
    }, AIn);
    return found;
}

void pub_pcGetKaisiZan(TBALANCE& ARow, const TKamokuFilter& AFilter, Integer ATax,
                       const QString& AS, const QString& AB, const QString& AK, const QString& AH,
                       TIBTransaction* AIn)
{
    runStep(QStringLiteral("ERROR（pub_pcGetKaisiZan）"), [&] {
        auto q = companyQuery(AIn);
        q->SetSQL((ATax != 0 ? QStringLiteral("SELECT SUM(KISHU_NUKI) FROM KAMOKU_SZ WHERE ")
                             : QStringLiteral("SELECT SUM(KISHU_KOMI) FROM KAMOKU_SZ WHERE ")) +
                  AFilter.Opening);
        bindCodes(*q, AS, AB, AK, AH);
        q->Open();
        // A SUM without GROUP BY yields one row even when nothing matches; its null then becomes 0
        // in amountOf.
        ARow.KAISIZAN = q->Eof() ? Currency() : amountOf(q->Fields(0));
        q->Close();
    }, AIn);
}

void pubpcGetKamokuZan(TBALANCE& ARow, const TKamokuFilter& AFilter, Integer ATax, Integer AKubun,
                       const QString& AS, const QString& AB, const QString& AK, const QString& AH,
                       TIBTransaction* AIn)
{
    // The query returns rows only for periods that have entries. The others must stand at 0, or
    // sums left from an earlier use of the row would flow into the running balance.
    for (Integer p = 0; p <= 16; ++p) {
        ARow.KARSUM[p] = ARow.KASSUM[p] = ARow.EZANDAKA[p] = ARow.TZANDAKA[p] = Currency();
    }
    runStep(QStringLiteral("ERROR（pubpcGetKamokuZan）"), [&] {
        auto q = companyQuery(AIn);
        q->SetSQL(QStringLiteral(
                      "SELECT MNUM,SUM(KAR_NUK)AS LNUK,SUM(KAR_TAX)AS LTAX,SUM(KAS_NUK)AS RNUK,"
                      "SUM(KAS_TAX)AS RTAX,SUM(KAR_IKKATSU)AS LIKKATSU,SUM(KAS_IKKATSU)AS "
                      "RIKKATSU FROM KAMOKU_MS ") +
                  AFilter.Monthly);
        bindCodes(*q, AS, AB, AK, AH);
        q->Open();
        while (!q->Eof()) {
            const Integer p = q->FieldByName(QStringLiteral("MNUM")).AsInteger();
            const Currency lnuk = amountOf(q->FieldByName(QStringLiteral("LNUK")));
            const Currency ltax = amountOf(q->FieldByName(QStringLiteral("LTAX")));
            const Currency rnuk = amountOf(q->FieldByName(QStringLiteral("RNUK")));
            const Currency rtax = amountOf(q->FieldByName(QStringLiteral("RTAX")));
            // With net 1000, tax 100 and LIKKATSU 30, a tax mode other than 0 gives 1000 - 30 =
            // 970, and mode 0 gives 1000 + 100 = 1100. Debit and credit follow the same rule.
            if (ATax != 0) {
                ARow.KARSUM[p] = lnuk - amountOf(q->FieldByName(QStringLiteral("LIKKATSU")));
                ARow.KASSUM[p] = rnuk - amountOf(q->FieldByName(QStringLiteral("RIKKATSU")));
            } else {
                ARow.KARSUM[p] = lnuk + ltax;
                ARow.KASSUM[p] = rnuk + rtax;
            }
            q->Next();
        }
        q->Close();
        // Stricter than the test above: modes other than 0 and 1 take the net sums but not these
        // amounts. A kubun of 0 means that the account is neither of the two accounts with a
        // KKUBUN value.
        if (ATax == 1 && AKubun != 0 && AFilter.HasTax) {
            q->SetSQL(QStringLiteral("SELECT MNUM,KAR,KAS FROM KAMOKU_TAX WHERE") +
                      AFilter.TaxWhere.arg(AKubun));
            bindCodes(*q, AS, AB, AK, AH);
            q->Open();
            while (!q->Eof()) {
                const Integer p = q->Fields(0).AsInteger();
                // Adds to the sums already there. The statement does not group, so without a
                // narrowing code a period can come in several rows, and each of them has to count.
                ARow.KARSUM[p] += amountOf(q->Fields(1));
                ARow.KASSUM[p] += amountOf(q->Fields(2));
                q->Next();
            }
            q->Close();
        }
    }, AIn);
}

// The account's row and balance read in AIn (null: the company-data transaction, a step at a
// time).
Currency readKamokuZan(TBALANCE& ARow, const QString& ASCode, const QString& ABCode, const QString& AKCode,
                       const QString& AHCode, Integer AKikan, Integer ATax, TIBTransaction* AIn)
{
    // The master is read even for an empty code, which clears the account part of ARow. On this
    // early return the opening and period sums keep what the row held before, so rely on the
    // result and not on the row.
    if (!fnGetKamokuRec_Sub(ARow, AKCode, AIn) || AKCode.isEmpty())
        return Currency();
    const bool branch = !ASCode.isEmpty();
    const bool department = !ABCode.isEmpty();
    const bool subAccount = !AHCode.isEmpty();
    const TKamokuFilter filter = kamokuFilter(branch, department, subAccount);
    Integer kubun = 0;
    if (AKCode == AccInf.KARIHARAIZ)
        kubun = 2;
    else if (AKCode == AccInf.KARIUKEZ)
        kubun = 1;
    pub_pcGetKaisiZan(ARow, filter, ATax, ASCode, ABCode, AKCode, AHCode, AIn);
    pubpcGetKamokuZan(ARow, filter, ATax, kubun, ASCode, ABCode, AKCode, AHCode, AIn);
    // Needs the opening, the period sums and the side from the master, hence its place after the
    // three readings. With opening 100, debit 50 and credit 20 in period 1, a debit-side account
    // stands at 130 and a credit-side one at 70.
    RecomputeBalances(ARow, ARow.KAMOKU.DAC);
    return ARow.TZANDAKA[AKikan];
}

} // namespace

Currency fnGetKamokuZan(TBALANCE& ARow, const QString& ASCode, const QString& ABCode,
                        const QString& AKCode, const QString& AHCode, Integer AKikan, Integer ATax)
{
    if (TIBTransaction* in = BalanceReadingTransaction())
        return fnGetKamokuZan(ARow, ASCode, ABCode, AKCode, AHCode, AKikan, ATax, *in);
    TIBTransaction& tr = companyTransaction();
    const bool wasActive = tr.Active();
    // Leaves alone a transaction that was active before the call. Its own errors are dropped, as
    // one escaping from the handlers below would replace the error that is on its way to the
    // caller.
    auto rollbackOwn = [&] {
        try {
            if (!wasActive && tr.Active())
                tr.Rollback();
        } catch (...) {
        }
    };
    try {
        if (!tr.Active())
            tr.StartTransaction();
        // Passing null lets each step commit by itself, so the transaction started above normally
        // ends with the first step and the next ones start their own. The commit below therefore
        // acts only if one is still open.
        const Currency result = readKamokuZan(ARow, ASCode, ABCode, AKCode, AHCode, AKikan, ATax, nullptr);
        if (tr.Active())
            tr.Commit();
        return result;
    } catch (const EIBError& e) {
        // Reached for errors outside the steps, such as a failed start. Errors within a step have
        // already become EBalanceError and go through the general handler, so the operator sees
        // them once.
        HandleDbError(e, QStringLiteral("uAccZanCmp1.fnGetKamokuZan"), QString(), true);
        rollbackOwn();
        throw EBalanceError(QStringLiteral("uAccZanCmp1.fnGetKamokuZan"), e.Message(), e.IBErrorCode(), e.SQLCode());
    } catch (...) {
        // Also a period index outside the arrays: a balance that could not be computed is never
        // handed on as a figure.
        rollbackOwn();
        throw;
    }
}

Currency fnGetKamokuZan(TBALANCE& ARow, const QString& ASCode, const QString& ABCode,
                        const QString& AKCode, const QString& AHCode, Integer AKikan, Integer ATax,
                        TIBTransaction& AIn)
{
    if (!AIn.Active())
        throw std::logic_error("balance engine: the caller's transaction is not active");
    return readKamokuZan(ARow, ASCode, ABCode, AKCode, AHCode, AKikan, ATax, &AIn);
}

Currency fnGetKamokuZandaka(const QString& ASCode, const QString& ABCode, const QString& AKCode,
                            const QString& AHCode, Integer AKikan, Integer ATax)
{
    TBALANCE row;
    // Trimming matters because a code counts as given when it is not empty: a branch code of
    // blanks would otherwise narrow the reading to that blank code instead of covering all
    // branches.
    return fnGetKamokuZan(row, ASCode.trimmed(), ABCode.trimmed(), AKCode.trimmed(),
                          AHCode.trimmed(), AKikan, ATax);
}
