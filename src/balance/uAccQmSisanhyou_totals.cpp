// The medical statement's figures: the range amounts, total and profit lines of a period range,
// and the derived lines of one period slot.
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <vector>

#include "balance/uAccQmSisanhyou.h"
#include "balance/uAccZanCmp1.h"
#include "core/uAccDateCmp.h"
#include "core/uAccFunction.h"
#include "core/uAccTaxCmp.h"

namespace {

using TRows = TBalanceRows;

// A ratio in percent with one decimal; ratios far beyond every limit are not rounded (they may not
// fit), they only keep their sign.
Currency percentOf(Currency AValue, Currency ABase)
{
    // Both raw values have the same scale, so it cancels out: 250 of 1000 gives 0.25. The base
    // must not be zero; the callers test it first.
    const long double q = static_cast<long double>(AValue.raw()) / static_cast<long double>(ABase.raw());
    // The value returned only has to lie beyond the limits of 9999 and -999. The callers then cut
    // it to the limit or turn it into 0.
    if (q > 1e9L)
        return Currency(1'000'000'000);
    if (q < -1e9L)
        return Currency(-1'000'000'000);
    return RoundPercent(static_cast<double>(q));
}

// A ratio out of range stops at the limit, where ClampQmRatio gives 0: 12000 becomes 9999 here and
// 0 there.
Currency limitRatio(Currency v)
{
    if (v > Currency(9999))
        return Currency(9999);
    if (v < Currency(-999))
        return Currency(-999);
    return v;
}

// The share of an element in its account in percent with one decimal: per mille in amount
// precision, rounded to a whole number half away from zero, divided by ten.
Currency elementRatio(Currency AElement, Currency AAccount)
{
    // The plain quotient is tested first so that the exact calculation below runs only when its
    // result has a moderate size. For 2 of 3 the per mille value is 666.67, rounded to 667, which
    // gives 66.7. The account must not be zero.
    const long double q = static_cast<long double>(AElement.raw()) / static_cast<long double>(AAccount.raw());
    if (q > 1e6L)
        return Currency(9999);
    if (q < -1e6L)
        return Currency(-999);
    const Currency perMille = fnHasuuSyori(1, Currency::mulDiv(AElement, Currency(1000), AAccount));
    return limitRatio(perMille / 10);
}

using Field = Currency TBALANCE::*;
// Opening, debit total, credit total and closing amount of the range, in this order. ZENKI and the
// ratio WNUM5 are not among them, so the range formulas leave those two alone.
constexpr std::array<Field, 4> kRangeFields{&TBALANCE::WNUM1, &TBALANCE::WNUM2, &TBALANCE::WNUM3,
                                            &TBALANCE::WNUM4};

// The sign is tested for being positive and is not used as a factor, so a 2 would still count the
// row once.
struct Term {
    int sign;
    Integer row;
};

// The fixed lines' formulas of the medical layout, in their order. A profit line carries no debit
// total and shows its change as the credit total; a division total also counts its part's accounts.
enum class TLineKind { Total, Profit, Division };
struct TLineFormula {
    Integer line;
    TLineKind kind;
    std::vector<Term> terms;
};
// The order is part of the formulas, since later lines read earlier results. With row 11 = 1000,
// row 14 = 400, row 15 = 100, row 17 = 50, row 22 = 50 and rows 16 and 18 at 0, row 19 becomes
// 400, row 21 450, row 23 600 and row 24 1000, equal to row 11 again.
const std::vector<TLineFormula>& balanceSheetFormulas()
{
    static const std::vector<TLineFormula> formulas{
        {2, TLineKind::Total, {{1, 2}, {1, 1}}},
        {5, TLineKind::Total, {{1, 2}, {1, 3}, {1, 4}}},
        {9, TLineKind::Total, {{1, 6}, {1, 7}, {1, 8}}},
        {11, TLineKind::Total, {{1, 5}, {1, 9}, {1, 10}}},
        {14, TLineKind::Total, {{1, 12}, {1, 13}}},
        // The balancing row of the balance sheet.
        {19, TLineKind::Profit, {{1, 11}, {-1, 14}, {-1, 15}, {-1, 16}, {-1, 17}, {-1, 18}, {-1, 22}}},
        {21, TLineKind::Total, {{1, 17}, {1, 18}, {1, 19}}},
        {23, TLineKind::Total, {{1, 15}, {1, 16}, {1, 21}, {1, 22}}},
        {24, TLineKind::Total, {{1, 14}, {1, 23}}},
    };
    return formulas;
}
// Each result feeds the next. With row 32 = 1000 and row 41 = 700, row 42 is 300; rows 43 = 50 and
// 44 = 20 make row 45 330; rows 46 = 10 and 47 = 40 make row 48 300. If the accounts of row 49
// come to 100, row 49 turns into 200.
const std::vector<TLineFormula>& incomeStatementFormulas()
{
    static const std::vector<TLineFormula> formulas{
        {26, TLineKind::Division, {{1, 25}, {1, 26}}},
        {28, TLineKind::Division, {{1, 27}, {1, 28}}},
        {30, TLineKind::Division, {{1, 29}, {1, 30}}},
        {32, TLineKind::Total, {{1, 26}, {1, 28}, {1, 30}, {1, 31}}},
        {41, TLineKind::Total, {{1, 33}, {1, 34}, {1, 35}, {1, 36}, {1, 37}, {1, 38}, {1, 39}, {1, 40}}},
        {42, TLineKind::Profit, {{1, 32}, {-1, 41}}},
        {45, TLineKind::Profit, {{1, 42}, {1, 43}, {-1, 44}}},
        {48, TLineKind::Profit, {{1, 45}, {1, 46}, {-1, 47}}},
        {49, TLineKind::Profit, {{1, 48}, {-1, 49}}},
        {50, TLineKind::Profit, {{1, 49}, {1, 50}}},
        {53, TLineKind::Profit, {{1, 50}, {1, 51}, {-1, 52}}},
    };
    return formulas;
}

Currency sumOf(const TRows& R, Field f, std::span<const Term> terms)
{
    Currency s;
    for (const Term& t : terms)
        s += t.sign > 0 ? R[t.row].*f : -(R[t.row].*f);
    return s;
}

// A total line: the four range amounts by the formula (the terms are read before the line is
// written, so a line may name itself).
void totalLine(const TRows& R, Integer target, std::span<const Term> terms)
{
    std::array<Currency, 4> v;
    for (std::size_t i = 0; i < kRangeFields.size(); ++i)
        v[i] = sumOf(R, kRangeFields[i], terms);
    for (std::size_t i = 0; i < kRangeFields.size(); ++i)
        R[target].*kRangeFields[i] = v[i];
}

// A profit line: opening and closing by the formula, no debit total, the change as credit total.
void profitLine(const TRows& R, Integer target, std::span<const Term> terms)
{
    // Both sums are taken before the row is written, because rows 49 and 50 are among their own
    // terms. An opening of 200 and a closing of 350 give a credit total of 150, so opening plus
    // credit still equals closing.
    const Currency w1 = sumOf(R, &TBALANCE::WNUM1, terms);
    const Currency w4 = sumOf(R, &TBALANCE::WNUM4, terms);
    TBALANCE& row = R[target];
    row.WNUM1 = w1;
    row.WNUM4 = w4;
    row.WNUM2 = Currency();
    row.WNUM3 = w4 - w1;
}

// The lines of the formulas over the four range amounts.
void applyRangeFormulas(const TRows& R, const std::vector<TLineFormula>& AFormulas)
{
    for (const TLineFormula& f : AFormulas) {
        switch (f.kind) {
        case TLineKind::Total: totalLine(R, f.line, f.terms); break;
        case TLineKind::Profit: profitLine(R, f.line, f.terms); break;
        case TLineKind::Division:
            // The first term of a division formula is the line just before the total, such as row
            // 25 for row 26. With 2 accounts there and 3 in row 26 itself, the count becomes 5.
            R[f.line].WCNT = R[f.terms.front().row].WCNT + R[f.line].WCNT;
            totalLine(R, f.line, f.terms);
            break;
        }
    }
}

// An empty or non-numeric code gives 0, which ratioBaseRow answers with "no base", so such rows
// get no ratio.
Integer groupNumber(const QString& code)
{
    bool ok = false;
    const Integer n = code.toInt(&ok);
    return ok ? n : 0;
}

// The base row of a row's composition ratio by its group number (bounds included); 0 for none.
Integer ratioBaseRow(Integer code)
{
    // Codes in the gaps, such as 1950 or 3950, have no base. Otherwise 1500 is measured against
    // row 11, 2500 against row 24 and 5000 against row 32.
    if (code >= 1000 && code <= 1900)
        return 11;
    if (code >= 2000 && code <= 3900)
        return 24;
    if (code >= 4000 && code <= 9500)
        return 32;
    return 0;
}

} // namespace

void CalcQmTotalLines(std::span<TBALANCE> ARows, Integer ARowsHigh, Integer AOpeningMode,
                      Integer APeriodSelector, Integer AStartPeriod, Integer AEndPeriod,
                      Integer AJigyoKbn)
{
    CalcQmTotalLines(ARows, ARowsHigh, AOpeningMode, APeriodSelector, AStartPeriod, AEndPeriod,
                     AJigyoKbn,
                     [](const QString& group, const QString& def, Currency amount, Integer jigyo) {
                         QString caption;
                         GetQmTotalLineName(group, def, caption, amount, jigyo);
                         return caption;
                     });
}

void CalcQmTotalLines(std::span<TBALANCE> ARows, Integer ARowsHigh, Integer AOpeningMode,
                      Integer APeriodSelector, Integer AStartPeriod, Integer AEndPeriod,
                      Integer AJigyoKbn, const TQmCaptionLookup& ACaptions)
{
    const TRows R{ARows, ARowsHigh};

    // An unknown division is reported, but the calculation goes on with the GROUPM1 codes.
    bool groupR = false;
    if (AJigyoKbn == 2 || AJigyoKbn == 4)
        groupR = true;
    else if (!(AJigyoKbn == 0 || AJigyoKbn == 1 || AJigyoKbn == 8 || AJigyoKbn == 16 || AJigyoKbn == 255))
        pcShowCommaMessage(QStringLiteral("事業区分の設定が必要です。"), mtError);
    auto groupOf = [groupR](const TBALANCE& row) -> const QString& {
        return groupR ? row.KAMOKU.GROUPR1 : row.KAMOKU.GROUPM1;
    };

    if (AStartPeriod < 1 && APeriodSelector == 0)
        pcShowCommaMessage(QStringLiteral("期間番号は「1～16」です。 [%1-%2]").arg(AStartPeriod).arg(AEndPeriod),
                           mtError);
    // A quarter takes four period slots and a half-year eight, so selector 2 means 5 to 8 whatever
    // the caller passed as start and end.
    switch (APeriodSelector) {
    case 1: AStartPeriod = 1; AEndPeriod = 4; break;
    case 2: AStartPeriod = 5; AEndPeriod = 8; break;
    case 3: AStartPeriod = 9; AEndPeriod = 12; break;
    case 4: AStartPeriod = 13; AEndPeriod = 16; break;
    case 5: AStartPeriod = 1; AEndPeriod = 8; break;
    case 6: AStartPeriod = 9; AEndPeriod = 16; break;
    default: break;
    }
    if (APeriodSelector > 0) {
        // A range that reaches past the year's last regular period ends with the closing period.
        const Integer n = PeriodOfMonth(fnGetMonthCount(AccInf.SIME, AccInf.KISHU, AccInf.KIMATU));
        // With n = 10, selector 3 gets its end moved from 12 to 16. Selector 0 never comes here,
        // so a free range ends where the caller put it.
        if (n < AEndPeriod)
            AEndPeriod = 16;
    }

    // The sums below are built by adding, so a second call for another range needs zeros to start
    // from. The cleared WNUM5 is also what a row keeps when it has no ratio.
    for (Integer i = 0; i <= ARowsHigh; ++i) {
        TBALANCE& row = R[i];
        row.WNUM1 = row.WNUM2 = row.WNUM3 = row.WNUM4 = row.WNUM5 = row.ZENKI = Currency();
        for (THOJOUTIWAKE& e : row.HOJOUTIWAKE)
            e.WNUM1 = e.WNUM2 = e.WNUM3 = e.WNUM4 = Currency();
    }

    // Range amounts of the accounts and their sub-accounts.
    for (Integer i = QmFixedRowCount; i <= ARowsHigh; ++i) {
        TBALANCE& row = R[i];
        const bool debit = IsDebitSide(row.KAMOKU.DAC);
        auto movement = [debit](const TPeriodAmounts& kar, const TPeriodAmounts& kas, Integer k) {
            return debit ? kar[k] - kas[k] : kas[k] - kar[k];
        };
        if (AOpeningMode == 1) {
            row.WNUM1 = Currency();
        } else {
            // The opening of the range is the year's opening plus the movements before the range.
            // On a debit account with 100 at the start of the year and 50 debit and 20 credit in
            // periods 1 to 4, a range from period 5 opens with 130.
            row.WNUM1 = row.KAISIZAN;
            for (Integer k = 1; k < AStartPeriod; ++k)
                row.WNUM1 += movement(row.KARSUM, row.KASSUM, k);
        }
        // The sub-accounts follow the debit or credit side of their account, through the same
        // movement function.
        for (THOJOUTIWAKE& e : row.HOJOUTIWAKE) {
            if (AOpeningMode == 1) {
                e.WNUM1 = Currency();
            } else {
                e.WNUM1 = e.KAISIZAN;
                for (Integer k = 1; k < AStartPeriod; ++k)
                    e.WNUM1 += movement(e.KARSUM, e.KASSUM, k);
            }
        }
        for (Integer k = AStartPeriod; k <= AEndPeriod; ++k) {
            row.WNUM2 += row.KARSUM[k];
            row.WNUM3 += row.KASSUM[k];
            for (THOJOUTIWAKE& e : row.HOJOUTIWAKE) {
                e.WNUM2 += e.KARSUM[k];
                e.WNUM3 += e.KASSUM[k];
            }
        }
        // Slot k - 16 is the same period one year earlier. A balance is taken at the end of the
        // range, so an end of 8 reads TZANDAKA[-8]. Income accounts in a range that may start
        // within the year need the range's movements instead: for selector 2 these are
        // EZANDAKA[-11] to EZANDAKA[-8].
        if (APeriodSelector == 0 || APeriodSelector == 1 || APeriodSelector == 5 ||
            row.KAMOKU.BPFLG != QLatin1String("P")) {
            row.ZENKI = row.TZANDAKA[AEndPeriod - 16];
        } else {
            for (Integer k = AStartPeriod; k <= AEndPeriod; ++k)
                row.ZENKI += row.EZANDAKA[k - 16];
        }
    }

    // A range that may start within the year: the profit before it moves from the income
    // statement's openings to the carried-forward account.
    if (APeriodSelector == 2 || APeriodSelector == 3 || APeriodSelector == 4 ||
        APeriodSelector == 6 || APeriodSelector == 7) {
        Currency assets, liabilities;
        // The sums need the openings of all accounts, so the carried-forward account is written
        // after the loop. Accounts on the opposite side of their band are deducted.
        for (Integer i = QmFixedRowCount; i <= ARowsHigh; ++i) {
            TBALANCE& row = R[i];
            const QString& g = row.KAMOKU.GROUPM1;
            const Integer dac = row.KAMOKU.DAC;
            if (g < QLatin1String("2000")) {
                assets += IsDebitSide(dac) ? row.WNUM1 : -row.WNUM1;
            } else if (g < QLatin1String("4000")) {
                liabilities += (dac == 3 || dac == 2) ? row.WNUM1 : -row.WNUM1;
            }
            // In the settlement (selector 7) the income openings are cleared only when the range
            // starts after KAISINO: with KAISINO 1 a start of 1 keeps them and a start of 5 clears
            // them.
            if (row.KAMOKU.BPFLG == QLatin1String("P") &&
                (APeriodSelector != 7 || AccInf.KAISINO < AStartPeriod))
                row.WNUM1 = Currency();
        }
        // The difference replaces the opening the account had. If the account has no row, the
        // search answers 0 and the figure goes to row 0.
        R[FindQmAccountRow(ARows, ARowsHigh, AccInf.ZENKIKURIKOSI)].WNUM1 = assets - liabilities;
    }

    // The closing amounts wait until here because the step above may have changed the openings. A
    // credit account with opening 500, debit 100 and credit 300 closes at 700.
    for (Integer i = QmFixedRowCount; i <= ARowsHigh; ++i) {
        TBALANCE& row = R[i];
        const bool debit = IsDebitSide(row.KAMOKU.DAC);
        row.WNUM4 = debit ? row.WNUM2 - row.WNUM3 + row.WNUM1 : row.WNUM3 - row.WNUM2 + row.WNUM1;
        for (THOJOUTIWAKE& e : row.HOJOUTIWAKE) {
            e.WNUM4 = debit ? e.WNUM2 - e.WNUM3 + e.WNUM1 : e.WNUM3 - e.WNUM2 + e.WNUM1;
            e.WNUM5 = row.WNUM4 == Currency() ? Currency() : elementRatio(e.WNUM4, row.WNUM4);
        }
    }

    // Fixed lines: each coded line sums the accounts between the previous coded line and itself.
    QString lower = QStringLiteral("1000");
    for (Integer h = 1; h <= 53; ++h) {
        TBALANCE& line = R[h];
        line.WCNT = 0;
        if (line.KAMOKU.GROUPM1.isEmpty())
            continue;
        const QString& upper = groupOf(line);
        for (Integer k = QmFixedRowCount; k <= ARowsHigh; ++k) {
            const TBALANCE& acc = R[k];
            const QString& g = groupOf(acc);
            if (!(g > lower && g < upper))
                continue;
            const Integer dac = acc.KAMOKU.DAC;
            ++line.WCNT;
            // Debit and credit totals are added as they are, while opening, closing and
            // previous-year amounts follow DAC. Closing amounts of 900 with DAC 1 and 150 with DAC
            // 2 give a line of 750.
            line.WNUM2 += acc.WNUM2;
            line.WNUM3 += acc.WNUM3;
            line.KAMOKU.DAC = dac;
            line.ZENKI += (dac == 2 || dac == 4) ? -acc.ZENKI : acc.ZENKI;
            if (dac == 1 || dac == 3) {
                line.WNUM1 += acc.WNUM1;
                line.WNUM4 += acc.WNUM4;
            } else if (dac == 2 || dac == 4) {
                line.WNUM1 -= acc.WNUM1;
                line.WNUM4 -= acc.WNUM4;
            }
        }
        lower = line.KAMOKU.GROUPM1;
    }

    applyRangeFormulas(R, balanceSheetFormulas());
    applyRangeFormulas(R, incomeStatementFormulas());
    // Row 20 shows the result of row 49 within the balance sheet, so the copy has to follow the
    // income formulas. No balance-sheet formula reads row 20.
    for (Field f : kRangeFields)
        R[20].*f = R[49].*f;
    // What lies between rows 45 and 49 apart from row 46. With 200 in row 49, 330 in row 45 and 10
    // in row 46 it is -140, that is, row 47 (40) and the accounts of row 49 (100) deducted.
    R[54].WNUM4 = R[49].WNUM4 - R[45].WNUM4 - R[46].WNUM4;

    // Captions and ratios.
    const Currency revenueBase = R[32].WNUM4;
    // Captions come last because they may depend on the sign of the closing amount. An empty
    // lookup leaves the names as they are, and a zero base leaves the ratio at 0.
    for (Integer i = 0; i <= ARowsHigh; ++i) {
        TBALANCE& row = R[i];
        if (ACaptions)
            row.KAMOKU.KNAME = ACaptions(row.KAMOKU.GROUPM1, row.KAMOKU.KNAME, row.WNUM4, AJigyoKbn);
        const Integer baseRow = ratioBaseRow(groupNumber(groupOf(row)));
        if (baseRow == 0)
            continue;
        const Currency base = baseRow == 32 ? revenueBase : R[baseRow].WNUM4;
        if (base != Currency())
            row.WNUM5 = limitRatio(percentOf(row.WNUM4, base));
    }
}

namespace {

// One figure of every line by the formulas (a profit line and a division total sum like a total).
void applyFigureFormulas(const TQmFigure& v, const std::vector<TLineFormula>& AFormulas)
{
    // The sum is finished before the line is written, as a line may be one of its own terms. The
    // formulas must run in list order, because later ones read lines written by earlier ones.
    for (const TLineFormula& f : AFormulas) {
        Currency s;
        for (const Term& t : f.terms)
            s += t.sign > 0 ? v(t.row) : -v(t.row);
        v(f.line) = s;
    }
}

} // namespace

void ApplyQmBalanceSheetFormulas(const TQmFigure& v) { applyFigureFormulas(v, balanceSheetFormulas()); }

// Not to be repeated on the same figures: with 100 in row 25 and 300 in row 26, the first run
// gives row 26 400 and a second would give 500.
void ApplyQmIncomeStatementFormulas(const TQmFigure& v) { applyFigureFormulas(v, incomeStatementFormulas()); }

// Both limits count as inside: 9999.0 is kept, 9999.1 becomes 0.
Currency ClampQmRatio(Currency AValue)
{
    return AValue >= Currency(-999) && AValue <= Currency(9999) ? AValue : Currency();
}

void CalcQmDerivedLines(std::span<TBALANCE> ARows, Integer ARowsHigh, Integer AP, Integer AJigyoKbn)
{
    const TRows R{ARows, ARowsHigh};
    const bool groupR = AJigyoKbn == 2 || AJigyoKbn == 4;
    auto groupOf = [groupR](const TBALANCE& row) -> const QString& {
        return groupR ? row.KAMOKU.GROUPR1 : row.KAMOKU.GROUPM1;
    };

    // The openings are cleared in rows 0 to 60, but the slot itself only in rows 0 to 53 below.
    // Row 0 is among them, so what the readers collected there for unmatched accounts does not
    // stay in the slot.
    for (Integer i = 0; i <= std::min<Integer>(QmFixedRowCount - 1, ARowsHigh); ++i) {
        TBALANCE& row = R[i];
        row.TOUKI_KISHU = Currency();
        if (AP == 16)
            row.KAISIZAN_A.fill(Currency());
    }
    for (Integer i = 0; i <= 53; ++i) {
        TBALANCE& row = R[i];
        row.TZANDAKA[AP] = Currency();
        row.EZANDAKA[AP] = Currency();
    }

    QString lower = QStringLiteral("1000");
    for (Integer i = 1; i <= 53; ++i) {
        TBALANCE& line = R[i];
        if (line.KAMOKU.GROUPM1.isEmpty())
            continue;
        const QString& upper = groupOf(line);
        for (Integer j = QmFixedRowCount; j <= ARowsHigh; ++j) {
            const TBALANCE& acc = R[j];
            const QString& g = groupOf(acc);
            if (!(g > lower && g < upper))
                continue;
            const Integer dac = acc.KAMOKU.DAC;
            line.KAMOKU.DAC = dac;
            // An account whose DAC is not 1 to 4 adds nothing, though the line has already taken
            // over its DAC.
            int sign = 0;
            if (dac == 1 || dac == 3)
                sign = 1;
            else if (dac == 2 || dac == 4)
                sign = -1;
            if (sign == 0)
                continue;
            auto add = [sign](Currency& target, Currency v) { target += sign > 0 ? v : -v; };
            add(line.TZANDAKA[AP], acc.TZANDAKA[AP]);
            add(line.EZANDAKA[AP], acc.EZANDAKA[AP]);
            add(line.TOUKI_KISHU, acc.TOUKI_KISHU);
            // The openings do not depend on the slot. Adding them in the call for slot 16 alone
            // keeps a loop over many slots from counting them again and again.
            if (AP == 16)
                for (std::size_t y = 0; y < line.KAISIZAN_A.size(); ++y)
                    add(line.KAISIZAN_A[y], acc.KAISIZAN_A[y]);
        }
        lower = line.KAMOKU.GROUPM1;
    }

    // Balance and movement go through the same formulas, one after the other. The openings summed
    // above are left as band sums; LoadQmComparison forms their totals after its last slot.
    for (TPeriodAmounts TBALANCE::*arr : {&TBALANCE::TZANDAKA, &TBALANCE::EZANDAKA}) {
        auto v = [&](Integer r) -> Currency& { return (R[r].*arr)[AP]; };
        ApplyQmBalanceSheetFormulas(v);
        ApplyQmIncomeStatementFormulas(v);
        v(20) = v(49);
    }

    const Currency revenueBase = R[32].TZANDAKA[AP];
    for (Integer r = 0; r <= ARowsHigh; ++r) {
        TBALANCE& row = R[r];
        const Integer baseRow = ratioBaseRow(groupNumber(row.KAMOKU.GROUPM1));
        if (baseRow == 0)
            continue;
        // The base comes from the same slot, so each period is measured against its own totals. A
        // row of 2000 against a base of 10 lies far beyond the limit and shows 0. With a zero base
        // KOUSEI is not written.
        const Currency base = baseRow == 32 ? revenueBase : R[baseRow].TZANDAKA[AP];
        if (base != Currency())
            row.KOUSEI[AP] = ClampQmRatio(percentOf(row.TZANDAKA[AP], base));
    }
}
