// Comparison statements of standard data: the earlier years, the current year's periods before
// the start of the books and the budgets read from the past-year and budget procedures into the
// rows of a trial balance, and the fixed lines derived for every period slot, for the openings
// and for the budget periods.
#include <QStringList>

#include <algorithm>
#include <memory>

#include "balance/uAccSisanhyou.h"
#include "balance/uAccSisanhyou_p.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccDateCmp.h"
#include "core/uAccFunction.h"

using namespace sisanhyou_detail;

// Both bounds are excluded, so a code equal to a boundary, such as "1120" between the first two
// comparison ranges, gives -1. The codes are compared as text, not as numbers, and an empty code
// lies above no lower bound and gives -1 too.
Integer fnLineOfGroup(std::span<const TGroupRange> ARanges, const QString& AGroup)
{
    // The ranges hold member pointers, so the line number is taken from StatementLineTable at each
    // call. Only a null pointer uses fixedRow, as "5680".."5688" does to reach row 46.
    for (const TGroupRange& r : ARanges)
        if (QLatin1String(r.lower) < AGroup && AGroup < QLatin1String(r.upper))
            return r.line ? Integer(StatementLineTable.*(r.line)) : r.fixedRow;
    return -1;
}

void sisanhyou_detail::forEachBalanceSheetFormula(Integer r3340, const TBalanceSheetFormula& each)
{
    const TStatementLineTable& t = StatementLineTable;
    each(t.StLine02, {{t.StLine02}, {t.StLine01}}, false);
    each(t.StLine05, {{t.StLine02}, {t.StLine03}, {t.StLine04}}, false);
    each(t.StLine09, {{t.StLine06}, {t.StLine07}, {t.StLine08}}, false);
    each(t.StLine11, {{t.StLine05}, {t.StLine09}, {t.StLine10}}, false);
    each(t.StLine15, {{t.StLine12}, {t.StLine13}, {t.StLine14}}, false);
    each(t.StLine19, {{t.StLine17}, {t.StLine18}}, false);
    if (AccInf.DATATYPE == 1) {
        // When CalcStandardDerivedLines found no "3340" row, r3340 is 0, and the difference is
        // written to row 0 and read back from there.
        each(r3340,
             {{t.StLine11}, minus(t.StLine15), minus(t.StLine16), minus(t.StLine19), minus(t.StLine20),
              minus(t.StLine21), minus(t.StLine23), minus(t.StLine24), minus(t.StLine25)},
             true);
        each(t.StLine21, {{t.StLine21}, {r3340}}, false);
        each(t.StLine22, {{t.StLine20}, {t.StLine21}}, false);
        each(t.StLine23, {{t.StLine23}, {t.StLine16}, {t.StLine19}, {t.StLine22}}, false);
        each(t.StLine26, {{t.StLine23}, {t.StLine24}, {t.StLine25}}, false);
    } else {
        each(t.StLine22, {{t.StLine20}, {t.StLine21}}, false);
        each(t.StLine23,
             {{t.StLine11}, minus(t.StLine15), minus(t.StLine16), minus(t.StLine19), minus(t.StLine22)}, true);
        each(t.StLine26, {{t.StLine16}, {t.StLine19}, {t.StLine22}, {t.StLine23}}, false);
    }
    each(t.StLine27, {{t.StLine15}, {t.StLine26}}, false);
}

// ---------------------------------------------------------------------------------------------
// Row lookups
// ---------------------------------------------------------------------------------------------

namespace {

// Linear search over the account rows, where the first match wins. Fixed lines are skipped, so 0
// can never be a real hit and can stand for "not found"; an AMaxRow below the first account row
// also gives 0.
template <class Match>
Integer findRow(std::span<TBALANCE> ARows, Integer AMaxRow, Match AMatch)
{
    for (Integer i = StLineFixedRows; i <= AMaxRow; ++i)
        if (AMatch(BalanceRowAt(ARows, AMaxRow, i)))
            return i;
    return 0;
}

} // namespace

Integer FindAccountRow(std::span<TBALANCE> ARows, Integer AMaxRow, const QString& AKCode)
{
    return findRow(ARows, AMaxRow, [&](const TBALANCE& r) { return r.KAMOKU.KCODE == AKCode; });
}

// Both parts of the key are needed: several rows may carry the same group code and differ only in
// the record number WSUBREC.
Integer FindGroupRow(std::span<TBALANCE> ARows, Integer AMaxRow, const QString& AGroup,
                     Integer ASubRec)
{
    return findRow(ARows, AMaxRow, [&](const TBALANCE& r) {
        return r.KAMOKU.GROUPM2 == AGroup && r.WSUBREC == ASubRec;
    });
}

// Returns an index, not 0 for a miss as the row searches do, because 0 is a valid element. ARow
// may be 0, the row for unmatched figures; its own elements are then searched.
Integer FindSubAccountIndex(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ARow,
                            const QString& AHCode)
{
    const std::vector<THOJOUTIWAKE>& elements = BalanceRowAt(ARows, AMaxRow, ARow).HOJOUTIWAKE;
    for (std::size_t h = 0; h < elements.size(); ++h)
        if (elements[h].HCODE == AHCode)
            return Integer(h);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Derived lines
// ---------------------------------------------------------------------------------------------

namespace {

using T = TStatementLineTable;

// The accounts' lines, tested in this order. "5780".."5830" overlaps "5800".."5900": the codes
// between them go to line 34. No range leads to line 22 or 35; the bounds themselves and "3330"
// to "3380" (the balancing group "3340" with it) belong to no line.
const TGroupRange ComparisonRanges[] = {
    {"1000", "1120", &T::StLine01}, {"1120", "1180", &T::StLine02}, {"1180", "1280", &T::StLine03},
    {"1280", "1380", &T::StLine04}, {"1380", "1390", &T::StLine05}, {"1390", "1580", &T::StLine06},
    {"1580", "1680", &T::StLine07}, {"1680", "1780", &T::StLine08}, {"1780", "1790", &T::StLine09},
    {"1790", "1880", &T::StLine10}, {"1880", "1900", &T::StLine11}, {"1900", "2180", &T::StLine12},
    {"2180", "2280", &T::StLine13}, {"2280", "2380", &T::StLine14}, {"2380", "2800", &T::StLine15},
    {"2800", "3180", &T::StLine16}, {"3180", "3210", &T::StLine17}, {"3210", "3270", &T::StLine18},
    {"3270", "3280", &T::StLine19}, {"3280", "3310", &T::StLine20}, {"3310", "3330", &T::StLine21},
    {"3380", "3480", &T::StLine23}, {"3480", "3580", &T::StLine24}, {"3580", "3680", &T::StLine25},
    {"3680", "3800", &T::StLine26}, {"3800", "3900", &T::StLine27},
    // The income statement: budgets use these only.
    {"3900", "4800", &T::StLine28}, {"4800", "5250", &T::StLine29}, {"5250", "5400", &T::StLine30},
    {"5400", "5580", &T::StLine31}, {"5580", "5680", &T::StLine32}, {"5680", "5688", nullptr, 46},
    {"5688", "5780", &T::StLine33}, {"5780", "5830", &T::StLine34}, {"5800", "5900", &T::StLine36},
    {"5900", "6180", &T::StLine37}, {"6180", "6200", &T::StLine38}, {"6200", "7180", &T::StLine39},
    {"7180", "7280", &T::StLine40}, {"7280", "7300", &T::StLine41}, {"7300", "8180", &T::StLine42},
    {"8180", "8280", &T::StLine43}, {"8280", "8290", &T::StLine44}, {"8290", "8400", &T::StLine45},
};
// Index of the "3900" entry, the first one of the income statement: 26 balance-sheet ranges stand
// before it. Adding or removing a range above that entry requires changing this number, or budgets
// would be matched against the wrong ranges.
constexpr std::size_t FirstProfitRange = 26;

std::span<const TGroupRange> profitRanges()
{
    return std::span<const TGroupRange>(ComparisonRanges).subspan(FirstProfitRange);
}

using TRows = TBalanceRows;
using Term = TLineTerm;

// One field of a row that the formulas compute.
using TField = std::function<Currency&(TBALANCE&)>;

// line := sum of the terms; every term is read before the line is written.
void assign(const TRows& R, const TField& AField, Integer ALine, std::initializer_list<Term> ATerms)
{
    Currency sum;
    for (const Term& t : ATerms)
        sum += t.sign > 0 ? AField(R[t.row]) : -AField(R[t.row]);
    AField(R[ALine]) = sum;
}

// The balance-sheet formulas of one field.
void balanceSheetLines(const TRows& R, const TField& f, Integer r3340, Integer& balancing)
{
    forEachBalanceSheetFormula(r3340, [&](Integer line, std::initializer_list<Term> terms, bool isBalancing) {
        assign(R, f, line, terms);
        if (isBalancing && AccInf.DATATYPE != 1)
            balancing = line;
    });
}

// The income-statement formulas of one field.
void profitLines(const TRows& R, const TField& f)
{
    const T& t = StatementLineTable;
    assign(R, f, t.StLine35, {{t.StLine31}, {t.StLine32}, {46}, {t.StLine33}, {t.StLine34}});
    assign(R, f, t.StLine30, {{t.StLine29}, {t.StLine35}, {t.StLine30}});
    assign(R, f, t.StLine29, {{t.StLine35}});
    assign(R, f, t.StLine36, {{t.StLine28}, minus(t.StLine30)});
    assign(R, f, t.StLine38, {{t.StLine36}, minus(t.StLine37)});
    assign(R, f, t.StLine41, {{t.StLine38}, {t.StLine39}, minus(t.StLine40)});
    assign(R, f, t.StLine44, {{t.StLine41}, {t.StLine42}, minus(t.StLine43)});
    assign(R, f, t.StLine45, {{t.StLine44}, minus(t.StLine45)});
}

// +1 for DAC 1 and 3, -1 for 2 and 4, 0 for any other kind.
int dacSign(Integer dac)
{
    switch (dac) {
    case 1:
    case 3: return 1;
    case 2:
    case 4: return -1;
    default: return 0;
    }
}

void addSigned(Currency& target, Currency value, int sign)
{
    if (sign > 0)
        target += value;
    else if (sign < 0)
        target -= value;
}

} // namespace

Currency ClampRatio(Currency AValue)
{
    const Currency hi = 9999, lo = -999;
    return AValue > hi ? hi : (AValue < lo ? lo : AValue);
}

void AddAccountToLine(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ALine, Integer AAccount,
                      Integer AK)
{
    TBALANCE& line = BalanceRowAt(ARows, AMaxRow, ALine);
    const TBALANCE& account = BalanceRowAt(ARows, AMaxRow, AAccount);
    // Each account overwrites the kind of the line, so after all accounts were added the line
    // keeps the DAC of the last one. The sign below comes from the account, not from the line: 500
    // with DAC 1 and 200 with DAC 2 make 300.
    line.KAMOKU.DAC = account.KAMOKU.DAC;
    const int sign = dacSign(account.KAMOKU.DAC);
    addSigned(line.TZANDAKA[AK], account.TZANDAKA[AK], sign);
    addSigned(line.EZANDAKA[AK], account.EZANDAKA[AK], sign);
    // The current opening does not depend on the slot and is added at every call.
    // CalcStandardDerivedLines therefore clears it on the fixed lines before each slot.
    addSigned(line.TOUKI_KISHU, account.TOUKI_KISHU, sign);
    // The three yearly openings do not depend on the slot either; tying them to slot 16 adds them
    // once in a run over all slots.
    if (AK == 16)
        for (std::size_t y = 0; y < 3; ++y)
            addSigned(line.KAISIZAN_A[y], account.KAISIZAN_A[y], sign);
}

// Works in a fixed order: clear the openings, find the balancing row, add the accounts to their
// lines, apply the formulas, then take the ratios from the finished lines. TZANDAKA and EZANDAKA
// of the fixed lines are not cleared, so a slot may be calculated only once per load.
void CalcStandardDerivedLines(std::span<TBALANCE> ARows, Integer AMaxRow, Integer AK,
                              Integer& ARow3340, Integer& ABalancingRow)
{
    const TRows R{ARows, AMaxRow};
    const T& t = StatementLineTable;
    // Without this reset, a run over the 49 slots from -32 to 16 would add every account's
    // TOUKI_KISHU 49 times. KAISIZAN_A is cleared only in the slot that sums it, so that no other
    // call wipes or repeats it.
    for (Integer i = 0; i < StLineFixedRows && i <= AMaxRow; ++i) {
        R[i].TOUKI_KISHU = Currency();
        if (AK == 16)
            R[i].KAISIZAN_A.fill(Currency());
    }
    ARow3340 = 0;
    // The search goes on to the last row, so among several "3340" rows the last index is kept. The
    // reset to 0 above means that a row found for an earlier slot is not carried over.
    for (Integer i = StLineFixedRows; i <= AMaxRow; ++i) {
        TBALANCE& row = R[i];
        if (row.KAMOKU.GROUPM2 == GrpCode3340) {
            row.WNUM1 = row.WNUM2 = row.WNUM3 = row.WNUM4 = Currency();
            ARow3340 = i;
        }
    }
    // Rows whose group lies in no range are passed over. The "3340" row is one of them: its figure
    // reaches the lines through the balancing formula only.
    for (Integer i = StLineFixedRows; i <= AMaxRow; ++i) {
        const Integer line = fnLineOfGroup(ComparisonRanges, R[i].KAMOKU.GROUPM2);
        if (line >= 0)
            AddAccountToLine(ARows, AMaxRow, line, i, AK);
    }

    // Balance and movement go through the same formulas separately, so each field gets its own
    // balancing figure.
    for (const TField& f : {TField([AK](TBALANCE& r) -> Currency& { return r.TZANDAKA[AK]; }),
                            TField([AK](TBALANCE& r) -> Currency& { return r.EZANDAKA[AK]; })}) {
        balanceSheetLines(R, f, ARow3340, ABalancingRow);
        profitLines(R, f);
    }

    for (Integer i = 0; i <= AMaxRow; ++i) {
        TBALANCE& row = R[i];
        const QString& g = row.KAMOKU.GROUPM2;
        Integer base = -1;
        if (QLatin1String("1000") < g && g < QLatin1String("1900"))
            base = t.StLine11;
        else if (QLatin1String("2000") < g && g < QLatin1String("3900"))
            base = t.StLine27;
        else if (QLatin1String("4000") < g && g < QLatin1String("8400"))
            base = t.StLine28;
        // Rows outside the three ranges, or with a zero base, keep the KOUSEI they had; the test
        // also prevents a division by zero.
        if (base < 0 || R[base].TZANDAKA[AK] == Currency())
            continue;
        // Both raw values have the same scale, which cancels out: a row of 250 over a base of 1000
        // gives 0.25.
        const double q = static_cast<double>(static_cast<long double>(row.TZANDAKA[AK].raw()) /
                                             static_cast<long double>(R[base].TZANDAKA[AK].raw()));
        // Limited before rounding as well, so that a huge quotient cannot overflow the rounding;
        // the clamped result is the same.
        row.KOUSEI[AK] = ClampRatio(RoundPercent(std::clamp(q, -100.0, 1000.0)));
    }
}

// Call it after CalcStandardDerivedLines has run for slot 16, since that call leaves the account
// sums of KAISIZAN_A on the lines. Only balance-sheet formulas are applied; the income-statement
// lines keep their plain sums of openings. Like the slots, the openings must go through the
// formulas only once.
void CalcStandardOpeningLines(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ARow3340,
                              Integer ABalancingRow)
{
    const TRows R{ARows, AMaxRow};
    Integer balancing = ABalancingRow;
    balanceSheetLines(R, [](TBALANCE& r) -> Currency& { return r.TOUKI_KISHU; }, ARow3340, balancing);
    for (std::size_t y = 0; y < 3; ++y)
        balanceSheetLines(R, [y](TBALANCE& r) -> Currency& { return r.KAISIZAN_A[y]; }, ARow3340,
                          balancing);
}

void AddAccountBudgetToLine(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ALine,
                            Integer AAccount, Integer AK)
{
    TBALANCE& line = BalanceRowAt(ARows, AMaxRow, ALine);
    const TBALANCE& account = BalanceRowAt(ARows, AMaxRow, AAccount);
    const int sign = dacSign(account.KAMOKU.DAC);
    const auto k = std::size_t(AK);
    addSigned(line.YOSAN.at(k), account.YOSAN.at(k), sign);
    // PROYOSAN holds three sets of 16 slots one after the other: period 3 is at index 3, 19 and
    // 35.
    for (std::size_t s = 0; s < 3; ++s)
        addSigned(line.PROYOSAN.at(16 * s + k), account.PROYOSAN.at(16 * s + k), sign);
    addSigned(line.PROJISSEKI.at(k), account.PROJISSEKI.at(k), sign);
}

// The lines are added to without being cleared first, so a second call for the same period would
// count the accounts twice. Each of the five fields then gets its own income-statement formulas.
void CalcStandardBudgetLines(std::span<TBALANCE> ARows, Integer AMaxRow, Integer AK)
{
    const TRows R{ARows, AMaxRow};
    for (Integer i = StLineFixedRows; i <= AMaxRow; ++i) {
        const Integer line = fnLineOfGroup(profitRanges(), R[i].KAMOKU.GROUPM2);
        if (line >= 0)
            AddAccountBudgetToLine(ARows, AMaxRow, line, i, AK);
    }
    const auto k = std::size_t(AK);
    std::vector<TField> values{[k](TBALANCE& r) -> Currency& { return r.YOSAN.at(k); }};
    for (std::size_t s = 0; s < 3; ++s)
        values.push_back([k, s](TBALANCE& r) -> Currency& { return r.PROYOSAN.at(16 * s + k); });
    values.push_back([k](TBALANCE& r) -> Currency& { return r.PROJISSEKI.at(k); });
    for (const TField& f : values)
        profitLines(R, f);
}

// ---------------------------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------------------------

namespace {

// Row and sub-account element of a result record.
struct TTarget {
    TBALANCE* row;
    THOJOUTIWAKE* element; // null: the row only
};

TTarget targetOf(std::span<TBALANCE> ARows, Integer AMaxRow, TTrialBalanceResult& AResult,
                 Integer ALayout)
{
    // An unknown account gives row 0, so the row pointer is never null and no record is lost. An
    // unknown sub-account leaves the element null, and the figures go to the account row alone.
    if (ALayout == 0) {
        const Integer r = FindAccountRow(ARows, AMaxRow, AResult.Text(QStringLiteral("KCODE")));
        const Integer h =
            FindSubAccountIndex(ARows, AMaxRow, r, AResult.Text(QStringLiteral("HCODE")));
        TBALANCE& row = BalanceRowAt(ARows, AMaxRow, r);
        return {&row, h >= 0 ? &row.HOJOUTIWAKE[std::size_t(h)] : nullptr};
    }
    const Integer r = FindGroupRow(ARows, AMaxRow, AResult.Text(QStringLiteral("KGROUP")),
                                   AResult.Int(QStringLiteral("SUBREC")));
    return {&BalanceRowAt(ARows, AMaxRow, r), nullptr};
}

} // namespace

// Gives the first period slot and the number of periods of a year. Year 1 fills -15..0 and year 2
// fills -31..-16, sixteen each without overlap. Year 0 covers only the periods before the books
// begin: if PeriodOfMonth returns 4, the count is 3 and the slots are 1..3. For any other year the
// two outputs are left alone.
bool sisanhyou_detail::earlierYearSlots(Integer ANendo, Integer& AFirst, Integer& ACount)
{
    switch (ANendo) {
    case 0:
        AFirst = 1;
        ACount = PeriodOfMonth(AccInf.KAISINO - 1) - 1;
        return true;
    case 1:
        AFirst = -15;
        ACount = 16;
        return true;
    case 2:
        AFirst = -31;
        ACount = 16;
        return true;
    default:
        return false;
    }
}

bool AddEarlierYearRecord(TBALANCE& ARow, THOJOUTIWAKE* AElement, Integer ANendo, Currency AKishu,
                          const std::array<Currency, 17>& AZan, bool ACarriedForward)
{
    Integer first = 0, count = 0;
    // Leaving before the first addition keeps the row unchanged for a year without slots, and
    // guarantees that ANendo is a valid index of KAISIZAN_A below.
    if (!earlierYearSlots(ANendo, first, count))
        return false;
    const std::size_t n = std::size_t(ANendo);
    ARow.KAISIZAN_A[n] += AKishu;
    if (ANendo == 0)
        ARow.TOUKI_KISHU += AKishu;
    // Slot -32 lies directly before the first period of the oldest year and holds that year's
    // opening as a balance.
    if (ANendo == 2)
        ARow.TZANDAKA[-32] += AKishu;
    addEarlierYearPeriods(ARow, first, count, AKishu, AZan);
    // Year 0 may have no periods at all; the count is tested so that the opening is not put into
    // slot 1 in that case.
    if (ACarriedForward && count >= 1)
        ARow.EZANDAKA[first] += AKishu;
    if (AElement) {
        AElement->KAISIZAN_A[n] = AKishu;
        if (ANendo == 0)
            AElement->TOUKI_KISHU = AKishu;
        if (ANendo == 2)
            AElement->TZANDAKA[-32] += AKishu;
        addEarlierYearPeriods(*AElement, first, count, AKishu, AZan);
    }
    return true;
}

void FoldShortEarlierYears(std::span<TBALANCE> ARows, Integer AMaxRow)
{
    // A start of 0 means not recorded. The order matters, as the default for the older year is
    // counted back from the previous one: with neither recorded and a current year starting on 1
    // April, a is 1 April one year earlier and b two years earlier.
    const TDateTime a = AccInf.zKISHU != 0 ? AccInf.zKISHU : fnIncMonth(-12, AccInf.KISHU);
    const TDateTime b = AccInf.zzKISHU != 0 ? AccInf.zzKISHU : fnIncMonth(-12, a);
    // Each length is measured from the start of a year to the start of the next, l2 for the older
    // year and l1 for the previous one. They are passed on with the first slot of their year, -31
    // and -15.
    const Integer l2 = fnGetEndKikanNo(AccInf.SIME, b, a);
    const Integer l1 = fnGetEndKikanNo(AccInf.SIME, a, AccInf.KISHU);
    for (Integer i = 0; i <= AMaxRow; ++i) {
        TBALANCE& row = BalanceRowAt(ARows, AMaxRow, i);
        foldShortYear(row, l2, -31);
        foldShortYear(row, l1, -15);
    }
}

void ReadComparisonRows(std::span<TBALANCE> ARows, Integer AMaxRow, TTrialBalanceResult& AResult,
                        Integer ALayout)
{
    AResult.Open();
    // Records of year 0 add their opening to TOUKI_KISHU, so what the rows hold from before is
    // removed first; otherwise the opening would be counted on top of it.
    if (AccInf.KAISINO > 1)
        for (Integer i = 0; i <= AMaxRow; ++i)
            BalanceRowAt(ARows, AMaxRow, i).TOUKI_KISHU = Currency();
    for (; !AResult.Eof(); AResult.Next()) {
        const TTarget x = targetOf(ARows, AMaxRow, AResult, ALayout);
        const Integer nendo = AResult.Int(QStringLiteral("NENDO"));
        const Currency k = AResult.Amount(QStringLiteral("KISHU"));
        // Entry 0 stays zero, so that the index equals the period number.
        std::array<Currency, 17> zan{};
        for (Integer j = 1; j <= 16; ++j)
            zan[std::size_t(j)] = AResult.Amount(PeriodFieldName("ZAN", j));
        AddEarlierYearRecord(*x.row, x.element, nendo, k, zan, false); // no other year has slots
    }
    AResult.Close();

    FoldShortEarlierYears(ARows, AMaxRow);
}

void ReadBudgetRows(std::span<TBALANCE> ARows, Integer AMaxRow, TTrialBalanceResult& AResult,
                    Integer ALayout)
{
    AResult.Open();
    for (; !AResult.Eof(); AResult.Next()) {
        const TTarget x = targetOf(ARows, AMaxRow, AResult, ALayout);
        for (Integer k = 1; k <= 15; ++k) {
            const Currency v = AResult.Amount(PeriodFieldName("YOSAN", k));
            x.row->YOSAN[std::size_t(k)] += v;
            if (x.element)
                x.element->YOSAN[std::size_t(k)] += v;
        }
        // The remaining columns are read for layout 0 only. Asking a result for a column it lacks
        // raises EIBError, so the other layouts must stop here.
        if (ALayout != 0)
            continue;
        for (Integer k = 1; k <= 15; ++k) {
            // The first set repeats the YOSAN amounts already added above, so that PROYOSAN holds
            // all three sets side by side.
            const Currency sets[3] = {AResult.Amount(PeriodFieldName("YOSAN", k)),
                                      AResult.Amount(PeriodFieldName("YOSAN2", k)),
                                      AResult.Amount(PeriodFieldName("YOSAN3", k))};
            for (std::size_t s = 0; s < 3; ++s) {
                x.row->PROYOSAN[16 * s + std::size_t(k)] += sets[s];
                if (x.element)
                    x.element->PROYOSAN[16 * s + std::size_t(k)] += sets[s];
            }
        }
        for (Integer k = 1; k <= 16; ++k) {
            // An adjustment period's actual amount joins the month before it, unless that month
            // already holds an amount of its own kind.
            const Integer m = KikanChoseiFlag[k] == 1 ? k - 1 : k;
            const Currency v = AResult.Amount(PeriodFieldName("JISSEKI", k));
            const Integer kind = AResult.Int(PeriodFieldName("JKUBUN", k));
            // The test is made on each target by itself, so the row and its element may decide
            // differently about the same record.
            const auto add = [&](auto& target) {
                if (k == m || target.PROJISSEKIKBN[std::size_t(m)] == 0) {
                    target.PROJISSEKI[std::size_t(m)] += v;
                    target.PROJISSEKIKBN[std::size_t(m)] += kind;
                }
            };
            add(*x.row);
            if (x.element)
                add(*x.element);
        }
    }
    AResult.Close();
}

// ---------------------------------------------------------------------------------------------
// The loader
// ---------------------------------------------------------------------------------------------

TComparisonStatements fnComparisonStatements(Integer AScope, Integer ALayout,
                                             const QString& ABCode)
{
    // The codes are bound as parameters, never pasted into the statement.
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    // The texts differ in their parameters: the whole-company texts take no codes, and the A4
    // budget procedures take no TAX. The caller therefore binds each parameter only where the
    // statement has it. An empty text, as for the budgets of layout 2 in scopes 0 and 2, makes the
    // caller skip the reading.
    switch (AScope) {
    case 0:
        // Scope 0 serves two cases: a blank department code reads the whole company, any other
        // code the total of that department.
        if (ABCode.trimmed().isEmpty()) {
            switch (ALayout) {
            case 0: return {s("SELECT * FROM SP_KANENDO_ZANDAKA( :TAX,'')"), s("SELECT * FROM SP_YOSAN( :TAX,'' )")};
            case 1: return {s("SELECT * FROM SP_KANENDO_ZANDAKA_A4( :TAX,'')"), s("SELECT * FROM SP_YOSAN_A4( '' )")};
            case 2: return {s("SELECT * FROM SP_KANENDO_ZANDAKA_A3( :TAX,'')"), {}};
            default: return {};
            }
        }
        switch (ALayout) {
        case 0: return {s("SELECT * FROM SP_Kanendo_BumonGokei( :TAX, :BCODE)"), s("SELECT * FROM SP_Yosan_BumonGokei( :TAX, :BCODE)")};
        case 1: return {s("SELECT * FROM SP_Kanendo_BumonGokei_A4( :TAX, :BCODE)"), s("SELECT * FROM SP_Yosan_BumonGokei_A4( :BCODE)")};
        default: return {};
        }
    case 1:
        if (ALayout == 0)
            return {s("SELECT * FROM SP_KANENDO_GROUPZANDAKA( :TAX, :SCODE)"), s("SELECT * FROM SP_YOSAN_GROUP( :TAX, :SCODE )")};
        if (ALayout == 1 || ALayout == 2)
            return {s("SELECT * FROM SP_KANENDO_GROUPZANDAKA_A4( :TAX, :SCODE)"), s("SELECT * FROM SP_YOSAN_GROUP_A4( :SCODE )")};
        return {};
    case 2:
        switch (ALayout) {
        case 0: return {s("SELECT * FROM SP_KANENDO_ZANDAKA( :TAX, :SCODE)"), s("SELECT * FROM SP_YOSAN( :TAX, :SCODE) ")};
        case 1: return {s("SELECT * FROM SP_KANENDO_ZANDAKA_A4( :TAX, :SCODE)"), s("SELECT * FROM SP_YOSAN_A4( :SCODE)")};
        case 2: return {s("SELECT * FROM SP_KANENDO_ZANDAKA_A3( :TAX, :SCODE)"), {}};
        default: return {};
        }
    case 3:
    // Both scopes use the same procedures. For scope 4 the caller runs them once for each
    // department of the group, with BCODE bound anew.
    case 4:
        if (ALayout == 0)
            return {s("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA( :TAX, :SCODE, :BCODE, :HAIBUN)"),
                    s("SELECT * FROM SP_YOSAN_BUMON( :TAX, :SCODE, :BCODE, :HAIBUN) ")};
        if (ALayout == 1 || ALayout == 2)
            return {s("SELECT * FROM SP_KANENDO_BUMON_ZANDAKA_A4( :TAX, :SCODE, :BCODE, :HAIBUN)"),
                    s("SELECT * FROM SP_YOSAN_BUMON_A4( :SCODE, :BCODE, :HAIBUN)")};
        return {};
    default:
        return {};
    }
}

namespace {

using platform::ibx::TIBTransaction;

// The current year's periods before the start of the books come from the past-year procedures:
// the trial balance's figures there are cleared, and so are the earlier openings.
void clearPeriodsBeforeStart(std::span<TBALANCE> ARows, Integer AMaxRow)
{
    // Must agree with earlierYearSlots: with p = 4 this clears slots 0..3, where slots 1..3 are
    // the ones year 0 fills and slot 0 is the last one of year 1.
    const Integer p = PeriodOfMonth(AccInf.KAISINO - 1);
    const auto clear = [&](auto& x) {
        for (Integer s = 0; s < p; ++s)
            x.EZANDAKA[s] = x.TZANDAKA[s] = Currency();
        // The current year's opening is dropped only when year 0 has something to replace it; with
        // books that begin in the first period it stays as the trial balance loaded it.
        if (AccInf.KAISINO > 1)
            x.KAISIZAN_A[0] = Currency();
        x.KAISIZAN_A[1] = x.KAISIZAN_A[2] = Currency();
    };
    for (Integer i = 0; i <= AMaxRow; ++i) {
        TBALANCE& row = BalanceRowAt(ARows, AMaxRow, i);
        clear(row);
        for (THOJOUTIWAKE& e : row.HOJOUTIWAKE)
            clear(e);
    }
}

} // namespace

void LoadStandardComparison(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                            Integer AMaxKey, const QString& ASCode, const QString& ABCode,
                            Integer AZeiKbn, Integer ABalanceType, Integer ALayoutKbn,
                            Integer ABumonHaifu, Integer AYousikiMode)
{
    if (!DM)
        throw std::logic_error("LoadStandardComparison: the database access module is not there");
    std::unique_ptr<TIBQuery> q = CreateAccQuery(QStringLiteral("ACCDAT"), true);
    if (!q)
        throw std::logic_error("LoadStandardComparison: no query on the company database");
    TIBTransaction& tr = DM->IBTransactionDATSS;
    // Used on the normal and on the error path; the check is needed because the transaction may
    // already have been ended by a routine called in between.
    const auto finish = [&] {
        if (tr.Active())
            tr.Commit();
    };
    try {
        // The trial balance is read with the caller's tax mode; only the readings after it use
        // zei, which mode 1 replaces below.
        Integer zei = AZeiKbn;
        LoadStandardTrialBalance(ARows, AMaxRow, AKeys, AMaxKey, ASCode, ABCode, AZeiKbn,
                                 ABalanceType, ALayoutKbn, AYousikiMode == 1 ? 3 : 2, ABumonHaifu,
                                 -1);
        // The trial balance committed the snapshot; the readings below run on a fresh one.
        if (!tr.Active())
            tr.StartTransaction();
        if (AYousikiMode == 1) {
            q->SetSQL(QStringLiteral("SELECT KURIKOSI1 FROM ACCDEF1 WHERE REC=1"));
            q->Open();
            // A missing record counts as 0, and so does any value other than 1, so the procedures
            // receive just 0 or 1 in this mode.
            zei = q->Eof() ? 0 : q->Fields(0).AsInteger();
            q->Close();
            if (zei != 1)
                zei = 0;
        }

        // Has to come after the trial balance and before the past-year readings, which add to
        // these slots.
        clearPeriodsBeforeStart(ARows, AMaxRow);

        q->SetSQL(QStringLiteral("SELECT KCODE,KEIHKUBU FROM KAMOKUMST WHERE BPFLG='P' "));
        q->Prepare();
        q->Open();
        for (; !q->Eof(); q->Next()) {
            const Integer r = FindAccountRow(ARows, AMaxRow, q->Fields(0).AsString());
            // Accounts without a row must be skipped here, because index 0 would put their
            // KEIHKUBU on the row of unmatched figures.
            if (r != 0)
                BalanceRowAt(ARows, AMaxRow, r).KAMOKU.KEIHKUBU = q->Fields(1).AsString();
        }
        q->Close();

        if (ABalanceType >= 0 && ABalanceType <= 4) {
            const TComparisonStatements st = fnComparisonStatements(ABalanceType, ALayoutKbn, ABCode);
            // Scopes 0 to 3 make one pass with the given code. For scope 4 the list is replaced by
            // the members of the group, and a group without members reads nothing.
            QStringList departments{ABCode};
            if (ABalanceType == 4) {
                departments.clear();
                q->SetSQL(QStringLiteral("SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE"));
                q->ParamByName(QStringLiteral("GCODE")).setString(ABCode);
                q->Open();
                // The codes are collected completely before any procedure runs, since the same
                // query object is given a new statement for each reading.
                for (; !q->Eof(); q->Next())
                    departments << q->Fields(0).AsString();
                q->Close();
            }
            const auto read = [&](const QString& sql, const QString& bcode, bool budget) {
                if (sql.isEmpty())
                    return;
                // The statement is set before the binding, because the parameters are looked up in
                // it, and the reader opens the query only after all values are bound.
                q->SetSQL(sql);
                pcBindIfPresent(*q, "TAX", zei);
                pcBindIfPresent(*q, "HAIBUN", ABumonHaifu);
                pcBindIfPresent(*q, "SCODE", ASCode);
                pcBindIfPresent(*q, "BCODE", bcode);
                TQueryTrialBalanceResult result(*q);
                if (budget)
                    ReadBudgetRows(ARows, AMaxRow, result, ALayoutKbn);
                else
                    ReadComparisonRows(ARows, AMaxRow, result, ALayoutKbn);
            };
            for (const QString& bcode : departments)
                read(st.Comparison, bcode, false);
            for (const QString& bcode : departments)
                read(st.Budget, bcode, true);
        } else if (ABalanceType == 6) {
            const TCalcSisanhyoSettingRec s =
                fnComputedSettings(ABCode, ABalanceType, zei, ABumonHaifu, ALayoutKbn, 2, -1);
            // Scope 6 goes through a routine that must have been installed beforehand. If it is
            // missing, the exception passes through the handler below, which still ends the
            // transaction.
            const auto& computed = BalanceEngineRoutines.LoadPastBalancesAndBudgets;
            if (!computed)
                throw std::logic_error("balance engine: LoadPastBalancesAndBudgets is not installed");
            computed(ARows, AMaxRow, AKeys, AMaxKey, s);
        }

        Integer row3340 = 0, balancing = 0;
        // Each slot is calculated exactly once, after all readings have finished adding to the
        // account rows. Slot 16 comes last and leaves the openings summed on the lines, ready for
        // CalcStandardOpeningLines.
        for (Integer k = -32; k <= 16; ++k)
            CalcStandardDerivedLines(ARows, AMaxRow, k, row3340, balancing);
        CalcStandardOpeningLines(ARows, AMaxRow, row3340, balancing);
        for (Integer k = 1; k <= 15; ++k)
            CalcStandardBudgetLines(ARows, AMaxRow, k);
        finish();
    } catch (...) {
        // The transaction is ended on failure too. An error from that commit is swallowed here, so
        // that the rethrow below passes on the exception that stopped the load.
        try {
            finish();
        } catch (...) {
            // The load's own error is the one the caller gets.
        }
        throw;
    }
}
