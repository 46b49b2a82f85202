// The medical comparison: the earlier years, budgets and actual amounts read from the past-year and
// budget procedures into the rows of a medical trial balance, and the fixed lines derived for every
// period slot, opening and budget period.
#include <QStringList>

#include <array>
#include <memory>
#include <stdexcept>

#include "balance/uAccQmSisanhyou.h"
#include "balance/uAccQmSisanhyou_p.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccDateCmp.h"
#include "core/uAccFunction.h"

using namespace qmdetail;
using platform::ibx::TIBTransaction;

namespace {

// The account with this code carries the previous year's result into the opening; its first
// period shows the carried amount as a movement.
const QString kCarriedForwardCode = QStringLiteral("9301");

using TRowsRef = TBalanceRows;

// The row and the sub-account element (or none) a record of the procedures belongs to.
struct TTarget {
    TBALANCE* row = nullptr;
    // Null when the layout is not the normal one or when the row has no element with the record's
    // code, so every use needs a test. It points into the row's own HOJOUTIWAKE; anything that
    // moves those elements makes it invalid.
    THOJOUTIWAKE* element = nullptr;
};

// The row is never null: both searches answer 0 for an unknown code, so a record without a row of
// its own lands in row 0. No row is added here, which is why the current year's accounts must
// already be in place before a reader asks for a target.
TTarget targetOf(const TTrialBalanceResult& R, const TRowsRef& rows, Integer ALayoutKbn, Integer AJigyoKbn)
{
    TTarget t;
    if (ALayoutKbn == 0) {
        const Integer r = FindQmAccountRow(rows.rows, rows.high, R.Text(QStringLiteral("KCODE")));
        t.row = &rows[r];
        const Integer h = FindQmSubAccountIndex(rows.rows, rows.high, r, R.Text(QStringLiteral("HCODE")));
        if (h >= 0)
            t.element = &t.row->HOJOUTIWAKE[std::size_t(h)];
    } else {
        // Outside the normal layout the key is the group code together with SUBREC, and the
        // element stays null, so the readers then fill the row alone.
        t.row = &rows[FindQmGroupRow(rows.rows, rows.high, R.Text(QStringLiteral("KGROUP")),
                                     R.Int(QStringLiteral("SUBREC")), AJigyoKbn)];
    }
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Budget lines
// ---------------------------------------------------------------------------------------------

void CalcQmBudgetLines(std::span<TBALANCE> ARows, Integer ARowsHigh, Integer AK)
{
    // Checked before anything is added, because a period too high would not fail by itself: the
    // budget sets lie in one array in blocks of 16, so with AK 16 the first set would write to
    // element 16, where the second set's block begins.
    if (AK < 1 || AK > 15)
        throw std::out_of_range("CalcQmBudgetLines: budget period out of range");
    const TRowsRef R{ARows, ARowsHigh};
    const std::size_t k = std::size_t(AK);
    // The budget, the three budget sets and the actual amount of period k.
    using Figure = Currency& (*)(TBALANCE&, std::size_t);
    // Lambdas without captures turn into plain function pointers, so one loop can treat the five
    // figures alike. For k = 3 they reach YOSAN[3], PROYOSAN[3], PROYOSAN[19], PROYOSAN[35] and
    // PROJISSEKI[3].
    static constexpr std::array<Figure, 5> figures{
        [](TBALANCE& r, std::size_t i) -> Currency& { return r.YOSAN[i]; },
        [](TBALANCE& r, std::size_t i) -> Currency& { return r.PROYOSAN[i]; },
        [](TBALANCE& r, std::size_t i) -> Currency& { return r.PROYOSAN[16 + i]; },
        [](TBALANCE& r, std::size_t i) -> Currency& { return r.PROYOSAN[32 + i]; },
        [](TBALANCE& r, std::size_t i) -> Currency& { return r.PROJISSEKI[i]; },
    };

    // Each coded line takes the accounts strictly between the previous coded line and itself.
    QString lower = QStringLiteral("1000");
    for (Integer i = 1; i <= 53; ++i) {
        TBALANCE& line = R[i];
        const QString upper = line.KAMOKU.GROUPM1;
        if (upper.isEmpty())
            continue;
        for (Integer j = QmFixedRowCount; j <= ARowsHigh; ++j) {
            TBALANCE& acc = R[j];
            const QString& g = acc.KAMOKU.GROUPM1;
            if (!(g > lower && g < upper))
                continue;
            const Integer dac = acc.KAMOKU.DAC;
            // The line ends up with the DAC of the last account in its band, in row order.
            // Accounts with DAC 2 or 4 are deducted below, so budgets of 900 with DAC 1 and 150
            // with DAC 2 leave 750 on the line.
            line.KAMOKU.DAC = dac;
            if (dac == 1 || dac == 3) {
                for (Figure f : figures)
                    f(line, k) += f(acc, k);
            } else if (dac == 2 || dac == 4) {
                for (Figure f : figures)
                    f(line, k) -= f(acc, k);
            }
        }
        lower = upper;
    }

    // The formulas run after the last band is summed, since they read the lines' own accounts and
    // then overwrite some of them. If row 25 holds 100 and row 26 holds 300, row 26 becomes 400,
    // and the division total in row 32 builds on that.
    for (Figure f : figures)
        ApplyQmIncomeStatementFormulas([&](Integer r) -> Currency& { return f(R[r], k); });
}

// ---------------------------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------------------------

void ReadQmComparisonRows(TTrialBalanceResult& AResult, std::span<TBALANCE> ARows, Integer ARowsHigh,
                          Integer ALayoutKbn, Integer AJigyoKbn)
{
    const TRowsRef R{ARows, ARowsHigh};
    AResult.Open();
    // Data that begin within the year take the year's opening from the earlier-year records.
    if (AccInf.KAISINO > 1)
        for (Integer i = 0; i <= ARowsHigh; ++i)
            R[i].TOUKI_KISHU = Currency();

    for (; !AResult.Eof(); AResult.Next()) {
        const TTarget t = targetOf(AResult, R, ALayoutKbn, AJigyoKbn);
        TBALANCE& row = *t.row;
        const Integer nendo = AResult.Int(QStringLiteral("NENDO"));
        const Currency kishu = AResult.Amount(QStringLiteral("KISHU"));
        // Seventeen elements let the index equal the period number; element 0 is not read from the
        // record and stays zero.
        std::array<Currency, 17> zan{};
        for (Integer i = 1; i <= 16; ++i)
            zan[std::size_t(i)] = AResult.Amount(PeriodFieldName("ZAN", i));

        // Only three years have slots; a fourth would write past the openings.
        if (!AddEarlierYearRecord(row, t.element, nendo, kishu, zan, row.KAMOKU.KCODE == kCarriedForwardCode))
            throw std::out_of_range(
                QStringLiteral("ReadQmComparisonRows: NENDO %1 is not 0, 1 or 2").arg(nendo).toStdString());
    }
    AResult.Close();

    // Folding works on the finished sums of the earlier years, so it has to wait until the last
    // record has been added.
    FoldShortEarlierYears(ARows, ARowsHigh);
}

// Amounts are added to the account row, so an account that arrives in several records, one for
// each sub-account, ends with their sum. Accounts missing from the rows collect in row 0, as in
// the reading of the earlier years.
void ReadQmBudgetRows(TTrialBalanceResult& AResult, std::span<TBALANCE> ARows, Integer ARowsHigh,
                      Integer ALayoutKbn, Integer AJigyoKbn)
{
    const TRowsRef R{ARows, ARowsHigh};
    AResult.Open();
    for (; !AResult.Eof(); AResult.Next()) {
        const TTarget t = targetOf(AResult, R, ALayoutKbn, AJigyoKbn);
        TBALANCE& row = *t.row;
        for (Integer k = 1; k <= 15; ++k) {
            const Currency v = AResult.Amount(PeriodFieldName("YOSAN", k));
            row.YOSAN[std::size_t(k)] += v;
            if (t.element)
                t.element->YOSAN[std::size_t(k)] = v;
        }
        // The fields read below belong to the normal layout's budget result. The other layouts go
        // straight to the next record, which keeps the reader from asking for fields their results
        // need not have.
        if (ALayoutKbn != 0)
            continue;

        for (Integer k = 1; k <= 15; ++k) {
            const std::array<Currency, 3> sets{AResult.Amount(PeriodFieldName("YOSAN", k)),
                                               AResult.Amount(PeriodFieldName("YOSAN2", k)),
                                               AResult.Amount(PeriodFieldName("YOSAN3", k))};
            // The set number picks the block and k the place in it: for k = 5 the three amounts go
            // to elements 5, 21 and 37. CalcQmBudgetLines reads the same places, so the block size
            // of 16 must be changed in both or in neither.
            for (std::size_t s = 0; s < sets.size(); ++s) {
                row.PROYOSAN[16 * s + std::size_t(k)] += sets[s];
                if (t.element)
                    t.element->PROYOSAN[16 * s + std::size_t(k)] += sets[s];
            }
        }
        for (Integer i = 1; i <= 16; ++i) {
            // An adjustment period's actual amount joins the month before it, unless that month
            // already holds an actual amount of its own kind.
            const bool adjustment = KikanChoseiFlag[i] == 1;
            // If period 4 is an adjustment period, JISSEKI04 goes to slot 3 together with
            // JISSEKI03. The loop runs upwards, so the month's own kind is already in slot 3 when
            // the adjustment tests it.
            const std::size_t j = std::size_t(adjustment ? i - 1 : i);
            const Currency amount = AResult.Amount(PeriodFieldName("JISSEKI", i));
            const Integer kind = AResult.Int(PeriodFieldName("JKUBUN", i));
            // The test looks at the target's own kind, so the row and its element may decide
            // differently for the same record. The kind is added along with the amount, which
            // marks the slot as taken for what follows.
            auto add = [&](auto& target) {
                if (adjustment && target.PROJISSEKIKBN[j] != 0)
                    return;
                target.PROJISSEKI[j] += amount;
                target.PROJISSEKIKBN[j] += kind;
            };
            add(row);
            if (t.element)
                add(*t.element);
        }
    }
    AResult.Close();
}

// ---------------------------------------------------------------------------------------------
// The loader
// ---------------------------------------------------------------------------------------------

namespace {

struct TQmComparisonStatements {
    QString pastYears;
    QString budgets; // empty: the layout has no budgets
};

// The procedures a layout and scope read; both empty when the combination reads nothing.
TQmComparisonStatements comparisonStatements(Integer ALayout, Integer AScope, bool ADepartment)
{
    auto both = [](const char* past, const char* budget) {
        return TQmComparisonStatements{QString::fromUtf8(past), QString::fromUtf8(budget)};
    };
    // The procedures take their arguments in differing orders, which is why the statements use
    // named markers. A new statement may use TAX, BCODE, SCODE, JIGYOU, HAIBUN and GCODE;
    // LoadQmComparison binds no other name.
    switch (ALayout) {
    case 0:
        switch (AScope) {
        case 0:
            return ADepartment ? both("SELECT * FROM SP_KANENDO_BUMONGOKEI( :TAX, :BCODE, 0 ) ",
                                      "SELECT * FROM SP_YOSAN_BUMONGOKEI( :TAX, :BCODE, 0 )")
                               : both("SELECT * From SP_KANENDO_ZANDAKA( '', :TAX , 0 ) ",
                                      "SELECT * FROM SP_YOSAN( :TAX, '' , 0 )");
        case 1:
            return ADepartment ? both("SELECT * FROM SP_KANENDO_BUMONGOKEI( :TAX, :BCODE, :JIGYOU ) ",
                                      "SELECT * FROM SP_YOSAN_BUMONGOKEI( :TAX, :BCODE, :JIGYOU )")
                               : both("SELECT * From SP_KANENDO_ZANDAKA( '', :TAX , :JIGYOU ) ",
                                      "SELECT * FROM SP_YOSAN( :TAX ,'' ,:JIGYOU  )");
        case 2:
            return both("SELECT * From SP_KANENDO_ZANDAK_SISETU( :SCODE , :TAX ) ",
                        "SELECT * FROM SP_YOSAN_SISETU(:TAX, :SCODE )");
        case 3:
            return both("SELECT * From SP_KANENDO_BUMON_ZANDAKA( :SCODE, :BCODE, :TAX  ,:HAIBUN ) ",
                        "SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE ,:HAIBUN )");
        // The same procedures as for one department. The caller runs them once for each department
        // of the group, and the readers add the results up.
        case 4:
            return both("SELECT * From SP_KANENDO_BUMON_ZANDAKA( :SCODE, :BCODE,  :TAX ,:HAIBUN ) ",
                        "SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE ,:HAIBUN )");
        case 5:
            return both("SELECT * FROM SP_KANENDO_ZANDAKA_GROUP( :GCODE , :TAX ) ",
                        "SELECT * FROM SP_YOSAN_GROUP( :TAX, :GCODE )");
        default:
            return {};
        }
    // The A4 budget statements have no TAX marker, so the tax mode chosen for the earlier years
    // has no effect on the budgets here. Scope 0 has no entry and reads nothing.
    case 1:
        switch (AScope) {
        case 1:
            return ADepartment ? both("SELECT * From SP_KANENDO_JIGYOBETUBUMON_A4(:TAX ,:BCODE, :JIGYOU ) ",
                                      "SELECT * FROM SP_YOSAN_JIGYOBETUBUMON_A4( :BCODE, :JIGYOU )")
                               : both("SELECT * From SP_KANENDO_ZANDAKA_A4( '' ,:TAX ,:JIGYOU ) ",
                                      "SELECT * FROM SP_YOSAN_A4( '' , :JIGYOU )");
        case 2:
            return both("SELECT * From SP_KANENDO_ZANDAKA_A4( :SCODE ,:TAX ,0 ) ",
                        "SELECT * FROM SP_YOSAN_A4( :SCODE , 0 )");
        case 3:
            return both("SELECT * From SP_KANENDO_BUMON_ZANDAKA_A4(  :SCODE, :BCODE, :TAX ,:HAIBUN )",
                        "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE ,:BCODE ,:HAIBUN )");
        case 4:
            return both("SELECT * From SP_KANENDO_BUMON_ZANDAKA_A4( :SCODE, :BCODE ,:TAX ,:HAIBUN ) ",
                        "SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE ,:BCODE ,:HAIBUN )");
        default:
            return {};
        }
    case 2:
        switch (AScope) {
        // The whole corporation and a single facility share one statement. They differ in the code
        // bound to SCODE, which the loader leaves blank for scope 0. This layout reads no budgets.
        case 0:
        case 2:
            return both("SELECT * From SP_KANENDO_ZANDAKA_A3( :TAX, :SCODE ) ", "");
        case 1:
            return both("SELECT * From SP_KANENDO_JIGYOBETU_A3( :TAX, :JIGYOU ) ", "");
        default:
            return {};
        }
    // Both settlement layouts read the same data. The department matters in scope 0 alone; the
    // other scopes ignore whether one was given.
    case 3:
    case 4:
        switch (AScope) {
        case 0:
            return ADepartment ? both("SELECT * FROM SP_KANENDO_BUMONGOKEI_KS( :TAX ,:BCODE, :JIGYOU )",
                                      "SELECT * FROM SP_YOSAN_BUMONGOKEI_KS( :BCODE )")
                               : both("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '','' , :TAX , 0)",
                                      "SELECT * FROM SP_YOSAN_KESSAN( '','' , 0)");
        case 1:
            return both("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '','' , :TAX, :JIGYOU) ",
                        "SELECT * FROM SP_YOSAN_KESSAN( '','' , :JIGYOU)");
        case 2:
            return both("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( :SCODE ,'', :TAX, 0) ",
                        "SELECT * FROM SP_YOSAN_KESSAN( :SCODE,'' , 0)");
        case 5:
            return both("SELECT * FROM SP_KANENDO_ZANDAKA_KESSAN( '', :GCODE , :TAX , 0) ",
                        "SELECT * FROM SP_YOSAN_KESSAN( '',:GCODE ,0)");
        default:
            return {};
        }
    default:
        return {};
    }
}

// Clears the slots of the current year before the data's first month (and the opening slot 0,
// which the earlier-year reading refills as the previous year's last period).
void clearPeriodsBeforeFirstMonth(const TRowsRef& R)
{
    const Integer m = PeriodOfMonth(AccInf.KAISINO - 1);
    for (Integer i = 0; i <= R.high; ++i) {
        TBALANCE& row = R[i];
        if (AccInf.KAISINO == 1 && row.KAMOKU.KCODE == kCarriedForwardCode)
            row.EZANDAKA[1] = row.TZANDAKA[1];
        // The loop stops at m - 1, so slot m keeps its figures, and m = 0 clears nothing. The
        // sub-accounts are cleared with their row so that the breakdown still adds up to it.
        for (Integer p = 0; p <= m - 1; ++p) {
            row.EZANDAKA[p] = row.TZANDAKA[p] = Currency();
            for (THOJOUTIWAKE& e : row.HOJOUTIWAKE)
                e.EZANDAKA[p] = e.TZANDAKA[p] = Currency();
        }
    }
}

// Called while an exception is on its way to the caller, so an error raised here must not take its
// place. A transaction that is no longer active is left alone.
void commitQuietly(TIBTransaction& tr)
{
    if (&tr == BalanceReadingTransaction())
        return; // a reading scope's transaction is its owner's to end
    try {
        if (tr.Active())
            tr.Commit();
    } catch (...) {
        // The error that ended the load is the one the caller hears of.
    }
}

} // namespace

void LoadQmComparison(std::span<TBALANCE> ARows, Integer ARowsHigh, std::span<TQSORT> ASort,
                      Integer ASortHigh, const QString& ASCODE, const QString& ABCODE,
                      Integer AZeiKbn, Integer ABalanceType, Integer ALayoutKbn,
                      Integer ABumonHaifu, Integer AJigyoKbn, Integer AYousikiKbn,
                      Integer AZenkiZeiAtukai)
{
    const TRowsRef R{ARows, ARowsHigh};
    // This has to come first: it puts the account rows in place, and the later readings look
    // accounts up but never add any. An account found only in an earlier year or a budget
    // therefore goes to row 0.
    LoadQmTrialBalance(ARows, ARowsHigh, ASort, ASortHigh, ASCODE, ABCODE, AZeiKbn, ABalanceType,
                       ALayoutKbn, AYousikiKbn, ABumonHaifu, AJigyoKbn);
    // It must run before the earlier years are read, since clearing afterwards would wipe what
    // their records put into these slots.
    clearPeriodsBeforeFirstMonth(R);

    std::unique_ptr<TIBQuery> q = companyQuery(true, "LoadQmComparison");
    TIBTransaction* tr = q->Transaction();
    // Tested ahead of the try block because the handler below dereferences tr.
    if (!tr)
        throw std::logic_error("LoadQmComparison: the query has no transaction");
    QStringList departments;
    try {
        if (!tr->Active())
            tr->StartTransaction();
        // The current year has already been loaded with AZeiKbn, so a change of the mode from here
        // on touches the earlier years and budgets alone. Without a record REC=1 the mode is 0.
        Integer tax = AZeiKbn;
        if (AZenkiZeiAtukai == 1) {
            q->SetSQL(QStringLiteral("SELECT KURIKOSI1 FROM ACCDEF1 WHERE REC=1 "));
            openQuery(*q);
            tax = q->Eof() ? 0 : q->FieldByName(QStringLiteral("KURIKOSI1")).AsInteger();
            q->Close();
        }

        q->SetSQL(QStringLiteral("SELECT KCODE,KEIHKUBU FROM KAMOKUMST WHERE BPFLG='P' "));
        openQuery(*q);
        for (; !q->Eof(); q->Next()) {
            const Integer r = FindQmAccountRow(ARows, ARowsHigh, q->Fields(0).AsString());
            // Row 0 stands for "not found" and collects unmatched amounts, so it must not receive
            // the class of some account that has no row.
            if (r != 0)
                R[r].KAMOKU.KEIHKUBU = q->Fields(1).AsString();
        }
        q->Close();

        if (ABalanceType == 6 && ALayoutKbn >= 0 && ALayoutKbn <= 4) {
            const bool settlement = ALayoutKbn == 3 || ALayoutKbn == 4;
            // The settings carry tax as settled above, not the AZeiKbn of the caller. The handling
            // of the earlier years' tax is passed on for the two settlement layouts; the others
            // send -1.
            const TCalcSisanhyoSettingRec s =
                fnComputedSettings(ABCODE, 6, tax, ABumonHaifu, ALayoutKbn, settlement ? 1 : 2,
                                   settlement ? AZenkiZeiAtukai : -1);
            const auto& computed = BalanceEngineRoutines.LoadPastBalancesAndBudgets;
            // The routine is installed from outside this unit. Testing it first gives an error
            // that names the missing routine, where calling an empty std::function would raise a
            // bare std::bad_function_call.
            if (!computed)
                throw std::logic_error("balance engine: LoadPastBalancesAndBudgets is not installed");
            computed(ARows, ARowsHigh, ASort, ASortHigh, s);
        } else {
            // A code of blanks counts as no department. This choice only selects the statement;
            // the code itself is bound as the caller passed it.
            const bool department = !ABCODE.trimmed().isEmpty();
            const TQmComparisonStatements st = comparisonStatements(ALayoutKbn, ABalanceType, department);
            // Codes are bound, never pasted into the statements.
            auto run = [&](const QString& sql, const QString& bcode, auto reader) {
                q->SetSQL(sql);
                pcBindIfPresent(*q, "TAX", tax);
                pcBindIfPresent(*q, "BCODE", bcode);
                pcBindIfPresent(*q, "SCODE", ALayoutKbn == 2 && ABalanceType == 0 ? QString() : ASCODE);
                pcBindIfPresent(*q, "JIGYOU", AJigyoKbn);
                pcBindIfPresent(*q, "HAIBUN", ABumonHaifu);
                // For a facility group the caller hands the group code over in ASCODE, so the same
                // argument serves both SCODE and GCODE. No statement uses both markers.
                pcBindIfPresent(*q, "GCODE", ASCODE);
                TQueryTrialBalanceResult result(*q);
                reader(result, ARows, ARowsHigh, ALayoutKbn, AJigyoKbn);
            };
            auto readPair = [&](const QString& bcode) {
                if (!st.pastYears.isEmpty())
                    run(st.pastYears, bcode, ReadQmComparisonRows);
                if (!st.budgets.isEmpty())
                    run(st.budgets, bcode, ReadQmBudgetRows);
            };
            // In this scope ABCODE is a department group, which the procedures do not accept, so
            // it is first resolved into departments. Three departments mean six readings, past
            // years and budgets for each. A group without departments in the facility reads
            // nothing.
            if (ABalanceType == 4) {
                if (!st.pastYears.isEmpty()) {
                    GetGroupDepartmentList(departments, ASCODE, ABCODE);
                    for (const QString& bcode : departments)
                        readPair(bcode);
                }
            } else {
                readPair(ABCODE);
            }
        }

        // Each call clears the fixed lines' TOUKI_KISHU and sums it anew, so it holds one sum
        // after the 49 calls. Slot 16 must be among them, because the openings KAISIZAN_A are
        // summed in that call alone.
        for (Integer p = -32; p <= 16; ++p)
            CalcQmDerivedLines(ARows, ARowsHigh, p, AJigyoKbn);
        // The slot loop leaves bare band sums in the openings. Their totals can be formed only
        // after it, as the next call would wipe them, and only once, as row 2 counts itself along
        // with row 1.
        ApplyQmBalanceSheetFormulas([&](Integer r) -> Currency& { return R[r].TOUKI_KISHU; });
        for (std::size_t j = 0; j < 3; ++j)
            ApplyQmBalanceSheetFormulas([&](Integer r) -> Currency& { return R[r].KAISIZAN_A[j]; });
        // One call for each period, because the budget lines are added to and not cleared.
        for (Integer k = 1; k <= 15; ++k)
            CalcQmBudgetLines(ARows, ARowsHigh, k);

        if (tr->Active())
            tr->Commit();
    } catch (...) {
        // The transaction is ended before the error goes on, so a failed load does not leave its
        // own snapshot open.
        commitQuietly(*tr);
        throw;
    }
}
