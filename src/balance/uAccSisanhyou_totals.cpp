// The total-line computation of the standard layout: amounts of a period range for every account,
// the accounts collected into the fixed lines, the balance-sheet totals, the cost and profit lines
// with their captions, the ratios and the opening correction for data starting within the year.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>

#include "balance/uAccSisanhyou.h"
#include "balance/uAccSisanhyou_p.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccTaxCmp.h"

namespace {

using platform::ibx::TIBTransaction;
using sisanhyou_detail::forEachBalanceSheetFormula;
using sisanhyou_detail::minus;
using TRows = TBalanceRows;
using Term = sisanhyou_detail::TLineTerm;

// The fields that line formulas set.
enum class F { W1, W2, W3, W4, Zenki };
// Returns a reference, so assign() uses the same selector to read a term and to write the result.
// A value outside the enumeration falls through to WNUM1, which keeps the return valid.
Currency& field(TBALANCE& r, F f)
{
    switch (f) {
    case F::W1: return r.WNUM1;
    case F::W2: return r.WNUM2;
    case F::W3: return r.WNUM3;
    case F::W4: return r.WNUM4;
    case F::Zenki: return r.ZENKI;
    }
    return r.WNUM1;
}
constexpr F AllFields[] = {F::W1, F::W2, F::W3, F::W4, F::Zenki};
// Opening, closing and previous-year amounts only. Whoever assigns with this set must fill the
// debit total WNUM2 and the credit total WNUM3 itself, as assignProfit and the balancing line do.
constexpr F BalanceFields[] = {F::W1, F::W4, F::Zenki};

// line := sum of the terms, field by field; every term is read before the line is written.
void assign(const TRows& R, Integer line, std::initializer_list<Term> terms,
            std::span<const F> fields = AllFields)
{
    for (F f : fields) {
        // The sum is held in a local until all terms are in, so a line may stand among its own
        // terms, as StLine30 and StLine45 do below.
        Currency sum;
        for (const Term& t : terms)
            sum += t.sign > 0 ? field(R[t.row], f) : -field(R[t.row], f);
        field(R[line], f) = sum;
    }
}

// A profit line: its balance fields by the formula, no debit total, and the credit total as the
// closing amount less the opening amount.
void assignProfit(const TRows& R, Integer line, std::initializer_list<Term> terms)
{
    assign(R, line, terms, BalanceFields);
    TBALANCE& l = R[line];
    // The whole movement of a profit line is shown on the credit side: with an opening of 100 and
    // a closing of 250, WNUM2 is 0 and WNUM3 is 150. WNUM1 and WNUM4 must already be assigned
    // here.
    l.WNUM2 = Currency();
    l.WNUM3 = l.WNUM4 - l.WNUM1;
}

// Adds one account to its line. The debit and credit totals are added as they stand, but opening,
// closing and previous year are signed by DAC: an account with DAC 2 and a closing of 300 lowers
// the line's closing by 300. The amounts accumulate, so the line must have been cleared before the
// first account.
void pcAddTotalLine(const TRows& R, Integer line, Integer account)
{
    TBALANCE& L = R[line];
    const TBALANCE& A = R[account];
    L.WCNT += 1;
    L.WNUM2 += A.WNUM2;
    L.WNUM3 += A.WNUM3;
    // The line ends up with the DAC of the account added last.
    L.KAMOKU.DAC = A.KAMOKU.DAC;
    switch (A.KAMOKU.DAC) {
    case 1:
    case 3:
        L.WNUM1 += A.WNUM1;
        L.WNUM4 += A.WNUM4;
        L.ZENKI += A.ZENKI;
        break;
    case 2:
    case 4:
        L.WNUM1 -= A.WNUM1;
        L.WNUM4 -= A.WNUM4;
        L.ZENKI -= A.ZENKI;
        break;
    default:
        break;
    }
}

// Group code ranges of the lines, tested in this order (both bounds excluded).
const TGroupRange GroupRanges[] = {
    {"1000", "1120", &TStatementLineTable::StLine01}, {"1120", "1180", &TStatementLineTable::StLine02},
    {"1180", "1280", &TStatementLineTable::StLine03}, {"1280", "1380", &TStatementLineTable::StLine04},
    {"1380", "1390", &TStatementLineTable::StLine05}, {"1390", "1580", &TStatementLineTable::StLine06},
    {"1580", "1680", &TStatementLineTable::StLine07}, {"1680", "1780", &TStatementLineTable::StLine08},
    {"1780", "1790", &TStatementLineTable::StLine09}, {"1790", "1880", &TStatementLineTable::StLine10},
    {"1880", "1900", &TStatementLineTable::StLine11}, {"1900", "2180", &TStatementLineTable::StLine12},
    {"2180", "2280", &TStatementLineTable::StLine13}, {"2280", "2380", &TStatementLineTable::StLine14},
    {"2380", "2800", &TStatementLineTable::StLine15}, {"2800", "3180", &TStatementLineTable::StLine16},
    {"3180", "3210", &TStatementLineTable::StLine17}, {"3210", "3270", &TStatementLineTable::StLine18},
    {"3270", "3280", &TStatementLineTable::StLine19}, {"3280", "3310", &TStatementLineTable::StLine20},
    {"3310", "3330", &TStatementLineTable::StLine21}, {"3380", "3480", &TStatementLineTable::StLine23},
    {"3480", "3580", &TStatementLineTable::StLine24}, {"3580", "3680", &TStatementLineTable::StLine25},
    {"3680", "3800", &TStatementLineTable::StLine26}, {"3800", "3900", &TStatementLineTable::StLine27},
    {"3900", "4800", &TStatementLineTable::StLine28}, {"4800", "5250", &TStatementLineTable::StLine29},
    {"5250", "5400", &TStatementLineTable::StLine30}, {"5400", "5580", &TStatementLineTable::StLine31},
    {"5580", "5680", &TStatementLineTable::StLine32}, {"5680", "5688", nullptr, 46},
    {"5688", "5780", &TStatementLineTable::StLine33}, {"5790", "5830", &TStatementLineTable::StLine34},
    {"5800", "5900", &TStatementLineTable::StLine36}, {"5900", "6180", &TStatementLineTable::StLine37},
    {"6180", "6200", &TStatementLineTable::StLine38}, {"6200", "7180", &TStatementLineTable::StLine39},
    {"7180", "7280", &TStatementLineTable::StLine40}, {"7280", "7300", &TStatementLineTable::StLine41},
    {"7300", "8180", &TStatementLineTable::StLine42}, {"8180", "8280", &TStatementLineTable::StLine43},
    {"8280", "8290", &TStatementLineTable::StLine44}, {"8290", "8400", &TStatementLineTable::StLine45},
};

// Lines of the opening correction: the balance-sheet ranges above, up to "3900".
const TGroupRange OpeningRanges[] = {
    {"1000", "1900", &TStatementLineTable::StLine11}, {"1900", "2800", &TStatementLineTable::StLine15},
    {"2800", "3180", &TStatementLineTable::StLine16}, {"3180", "3210", &TStatementLineTable::StLine17},
    {"3210", "3270", &TStatementLineTable::StLine18}, {"3270", "3280", &TStatementLineTable::StLine19},
    {"3280", "3310", &TStatementLineTable::StLine20}, {"3310", "3330", &TStatementLineTable::StLine21},
    {"3380", "3480", &TStatementLineTable::StLine23}, {"3480", "3580", &TStatementLineTable::StLine24},
    {"3580", "3680", &TStatementLineTable::StLine25}, {"3680", "3800", &TStatementLineTable::StLine26},
    {"3800", "3900", &TStatementLineTable::StLine27},
};

// Balance-sheet totals. The balancing line (r3340 for corporation data, else line 23) takes its
// opening, closing and previous-year figures by the formula and its movement from them.
void balanceSheetTotals(const TRows& R, Integer r3340)
{
    forEachBalanceSheetFormula(r3340, [&](Integer line, std::initializer_list<Term> terms, bool balancing) {
        if (!balancing) {
            assign(R, line, terms);
            return;
        }
        assign(R, line, terms, BalanceFields);
        TBALANCE& b = R[line];
        if (AccInf.DATATYPE == 1) {
            // The debit total is kept and the credit total is solved from it, so that opening +
            // credit - debit gives the closing. With an opening of 100, a debit of 30 and a
            // closing of 250, the credit becomes 180.
            b.WNUM3 = b.WNUM4 - b.WNUM1 + b.WNUM2;
        } else {
            // Here the line keeps no debit total, and the net change stands alone in the credit
            // total.
            b.WNUM2 = Currency();
            b.WNUM3 = b.WNUM4 - b.WNUM1;
        }
    });
}

// The lines already hold their collected accounts when this runs, and each formula builds on
// results above it. Some lines are overwritten with a value that includes their own accounts, so
// the order is fixed and a second run would count amounts twice.
void costAndProfitLines(const TRows& R)
{
    const TStatementLineTable& t = StatementLineTable;
    assign(R, 47, {{t.StLine31}, {t.StLine32}, {46}, {t.StLine33}});
    assign(R, t.StLine35, {{t.StLine31}, {t.StLine32}, {46}, {t.StLine33}, {t.StLine34}});
    assign(R, t.StLine30, {{t.StLine29}, {t.StLine35}, {t.StLine30}});
    assign(R, t.StLine29, {{t.StLine35}});
    assignProfit(R, t.StLine36, {{t.StLine28}, minus(t.StLine30)});
    assignProfit(R, t.StLine38, {{t.StLine36}, minus(t.StLine37)});
    assignProfit(R, t.StLine41, {{t.StLine38}, {t.StLine39}, minus(t.StLine40)});
    assignProfit(R, t.StLine44, {{t.StLine41}, {t.StLine42}, minus(t.StLine43)});
    assignProfit(R, t.StLine45, {{t.StLine44}, minus(t.StLine45)});
}

// Needs the finished closing amounts, since their sign can decide the caption. The name already in
// the row serves as the default when the lookup finds no record.
void profitCaptions(const TRows& R, const TTotalNameLookup& ACaptions)
{
    const TStatementLineTable& t = StatementLineTable;
    for (Integer line : {t.StLine36, t.StLine38, t.StLine41, t.StLine44, t.StLine45}) {
        TBALANCE& row = R[line];
        row.KAMOKU.KNAME = fnSelectTotalName(ACaptions(row.KAMOKU.GROUPM2), row.KAMOKU.KNAME, row.WNUM4);
    }
}

void ratios(const TRows& R)
{
    const TStatementLineTable& t = StatementLineTable;
    for (Integer i = 0; i <= R.high; ++i) {
        TBALANCE& row = R[i];
        const QString& g = row.KAMOKU.GROUPM2;
        // The base stays zero for a group outside the three ranges. The codes are compared as
        // text, which matches numeric order as long as they all have four digits.
        Currency base;
        if (QLatin1String("1000") < g && g < QLatin1String("1900"))
            base = R[t.StLine11].WNUM4;
        else if (QLatin1String("2000") < g && g < QLatin1String("3900"))
            base = R[t.StLine27].WNUM4;
        else if (QLatin1String("4000") < g && g <= QLatin1String("8400"))
            base = R[t.StLine28].WNUM4;
        // Covers both a missing base and a base line whose closing is zero. The row then keeps the
        // zero ratio set when the amounts were cleared.
        if (base == Currency())
            continue;
        // Both amounts have the same scale, so dividing the raw values gives the plain quotient.
        // It is a fraction while WNUM5 is a percentage, so a quotient of 120 exceeds the limit
        // 99.99 and is stored as 9999.
        const double q = static_cast<double>(static_cast<long double>(row.WNUM4.raw()) /
                                             static_cast<long double>(base.raw()));
        // Ratios beyond the limits are cut without rounding them first (they may not fit).
        if (q > 99.99)
            row.WNUM5 = 9999;
        else if (q < -9.99)
            row.WNUM5 = -999;
        else
            row.WNUM5 = RoundPercent(q);
    }
    // Set after the loop so that the three base lines show 100 even when their own closing is zero
    // and the loop passed them over.
    R[t.StLine11].WNUM5 = R[t.StLine27].WNUM5 = R[t.StLine28].WNUM5 = 100;
}

// Replaces the openings of the balance-sheet accounts with KKousei and rebuilds the line openings
// from them. Closings and ratios are not recomputed, so it must run after everything that derives
// from the openings.
void openingCorrection(const TRows& R, Integer r3340)
{
    const TStatementLineTable& t = StatementLineTable;
    // These lines still hold the openings of the regular computation and are added to again below,
    // so without this reset both would be counted.
    for (Integer line : {t.StLine11, t.StLine15, t.StLine16, t.StLine17, t.StLine18, t.StLine19,
                         t.StLine20, t.StLine21, t.StLine23, t.StLine24, t.StLine25, t.StLine26,
                         t.StLine27})
        R[line].WNUM1 = Currency();
    Integer drawings = 0, contributions = 0, capital = 0;
    for (Integer i = StLineFixedRows; i <= R.high; ++i) {
        TBALANCE& row = R[i];
        const QString& g = row.KAMOKU.GROUPM2;
        // Accounts outside these bounds keep the opening they already have.
        if (!(QLatin1String("1000") < g && g < QLatin1String("3800")))
            continue;
        row.WNUM1 = row.KKousei;
        if (AccInf.DATATYPE == 2) {
            const QString& g1 = row.KAMOKU.GROUPM1;
            if (g1 == QLatin1String("1100") && row.WSUBREC == 24)
                drawings = i;
            else if (g1 == QLatin1String("2100") && row.WSUBREC == 22)
                contributions = i;
            else if (g1 == QLatin1String("2100") && row.WSUBREC == 23)
                capital = i;
        }
        // A group in none of the ranges gives a negative result, which is turned into row 0 to
        // keep the index valid. The signs by DAC below are the same as in pcAddTotalLine.
        const Integer line = std::max(fnLineOfGroup(OpeningRanges, g), 0);
        switch (row.KAMOKU.DAC) {
        case 1:
        case 3: R[line].WNUM1 += row.KKousei; break;
        case 2:
        case 4: R[line].WNUM1 -= row.KKousei; break;
        default: break;
        }
    }
    if (AccInf.DATATYPE == 2) {
        const Currency d = R[t.StLine11].WNUM1 - (R[t.StLine15].WNUM1 + R[t.StLine16].WNUM1);
        R[capital].WNUM1 = R[contributions].WNUM1 - R[drawings].WNUM1 + R[capital].WNUM1 + d;
        // Both openings are now contained in the capital row, so they are cleared only after it
        // has read them.
        R[drawings].WNUM1 = Currency();
        R[contributions].WNUM1 = Currency();
    } else if (AccInf.DATATYPE == 1) {
        // The openings of the lines from 19 to 26 by the balance-sheet formulas; the lines before
        // them took their accounts above, and line 27 keeps none.
        const F w1[] = {F::W1};
        bool reached = false;
        forEachBalanceSheetFormula(r3340, [&](Integer line, std::initializer_list<Term> terms, bool) {
            reached = reached || line == t.StLine19;
            if (reached && line != t.StLine27)
                assign(R, line, terms, w1);
        });
        GrpCode3340Movements.fill(Currency());
        R[t.StLine45].WNUM3 = R[r3340].WNUM4 - R[r3340].WNUM1;
    }
}

} // namespace

// Without a record the default name is used. Unless MODIFY is 1, PLUSNAME applies whatever the
// sign and gets no suffix. With MODIFY 1, an amount of -500 takes MINUSNAME, while 0 counts as
// positive and takes PLUSNAME; the suffix follows either one if the setting asks for it.
QString fnSelectTotalName(const std::optional<TTotalNameCaption>& ARecord, const QString& ADefault,
                          Currency AAmount)
{
    if (!ARecord)
        return ADefault;
    if (ARecord->MODIFY != 1)
        return ARecord->PLUSNAME;
    const QString suffix = SysDef.KingakuPlus == 1 ? QStringLiteral("金額") : QString();
    return (AAmount >= Currency() ? ARecord->PLUSNAME : ARecord->MINUSNAME) + suffix;
}

namespace {

// Returns an empty optional when the group has no record, which fnSelectTotalName turns into the
// default name. If there are several records, only the first is used.
std::optional<TTotalNameCaption> readTotalName(const QString& AGroup)
{
    std::unique_ptr<TIBQuery> q = CreateBalanceQuery(false);
    if (!q)
        throw std::logic_error("pcGetTotalName: no query on the company database");
    // The group code is bound, not pasted into the statement.
    q->SetSQL(QStringLiteral("SELECT PLUSNAME,MINUSNAME,MODIFY FROM ACCTOTALNAME WHERE (KGROUP=:KGROUP)"));
    q->ParamByName(QStringLiteral("KGROUP")).setString(AGroup);
    if (!q->Prepared())
        q->Prepare();
    q->Open();
    std::optional<TTotalNameCaption> rec;
    if (!q->Eof()) {
        rec = TTotalNameCaption{q->FieldByName(QStringLiteral("PLUSNAME")).AsString(),
                                q->FieldByName(QStringLiteral("MINUSNAME")).AsString(),
                                q->FieldByName(QStringLiteral("MODIFY")).AsInteger()};
    }
    q->Close();
    return rec;
}

} // namespace

void pcGetTotalName(const QString& AGroup, const QString& ADefault, QString& AName, Currency AAmount)
{
    AName = fnSelectTotalName(readTotalName(AGroup), ADefault, AAmount);
}

// Works in passes over the rows: clear, amounts per account, closings, collection into the fixed
// lines, then formulas, captions and ratios. Rows below StLineFixedRows are the fixed lines and
// the accounts follow them up to AMaxRow inclusive. Each pass relies on the one before, so they
// can't be merged or reordered freely.
void pcBalanceSheet_Calcu(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ASyuukeiKbn,
                          Integer AKikanKbn, Integer AStartNo, Integer AEndNo,
                          const TTotalNameLookup& ACaptions)
{
    const TRows R{ARows, AMaxRow};

    if (AStartNo < 1 && AKikanKbn == 0)
        pcShowCommaMessage(QStringLiteral("期間番号は「1～16」です。 [%1-%2]").arg(AStartNo).arg(AEndNo),
                           mtError);
    // Codes 1 to 4 select blocks of four periods, 5 and 6 the two halves of eight, and replace the
    // caller's bounds. Any other code keeps the bounds passed in.
    switch (AKikanKbn) {
    case 1: AStartNo = 1; AEndNo = 4; break;
    case 2: AStartNo = 5; AEndNo = 8; break;
    case 3: AStartNo = 9; AEndNo = 12; break;
    case 4: AStartNo = 13; AEndNo = 16; break;
    case 5: AStartNo = 1; AEndNo = 8; break;
    case 6: AStartNo = 9; AEndNo = 16; break;
    default: break;
    }

    // Starts at row 0 to include the fixed lines. Later passes add to these fields, so amounts of
    // an earlier call would otherwise be counted again.
    for (Integer i = 0; i <= AMaxRow; ++i) {
        TBALANCE& row = R[i];
        row.WNUM1 = row.WNUM2 = row.WNUM3 = row.WNUM4 = row.WNUM5 = row.ZENKI = Currency();
        for (Integer j = 0; j < row.HOJONUM; ++j) {
            THOJOUTIWAKE& e = row.HOJOUTIWAKE.at(std::size_t(j));
            e.WNUM1 = e.WNUM2 = e.WNUM3 = e.WNUM4 = Currency();
        }
    }

    const bool cumulativeZenki = AKikanKbn == -1 || AKikanKbn == 0 || AKikanKbn == 1 || AKikanKbn == 5;
    for (Integer i = StLineFixedRows; i <= AMaxRow; ++i) {
        TBALANCE& row = R[i];
        const bool debit = IsDebitSide(row.KAMOKU.DAC);
        // Movement of one period with the sign of the account's own side: positive means that the
        // balance grows, for debit and credit accounts alike.
        auto s = [debit](const TPeriodAmounts& kar, const TPeriodAmounts& kas, Integer p) {
            return debit ? kar[p] - kas[p] : kas[p] - kar[p];
        };
        if (ASyuukeiKbn == 1) {
            row.WNUM1 = Currency();
            for (Integer j = 0; j < row.HOJONUM; ++j)
                row.HOJOUTIWAKE.at(std::size_t(j)).WNUM1 = Currency();
        } else {
            row.WNUM1 = row.KAISIZAN;
            for (Integer j = 0; j < row.HOJONUM; ++j) {
                THOJOUTIWAKE& e = row.HOJOUTIWAKE.at(std::size_t(j));
                e.WNUM1 = e.KAISIZAN;
            }
            // Carries the opening forward to the start of the range. With KAISIZAN 100, AStartNo 5
            // and movements of 10, 20, -5 and 15 in periods 1 to 4, WNUM1 becomes 140. For
            // AStartNo 1 the loop does not run.
            for (Integer p = 1; p <= AStartNo - 1; ++p) {
                row.WNUM1 += s(row.KARSUM, row.KASSUM, p);
                for (Integer j = 0; j < row.HOJONUM; ++j) {
                    THOJOUTIWAKE& e = row.HOJOUTIWAKE.at(std::size_t(j));
                    e.WNUM1 += s(e.KARSUM, e.KASSUM, p);
                }
            }
        }
        for (Integer p = AStartNo; p <= AEndNo; ++p) {
            row.WNUM2 += row.KARSUM[p];
            row.WNUM3 += row.KASSUM[p];
            for (Integer j = 0; j < row.HOJONUM; ++j) {
                THOJOUTIWAKE& e = row.HOJOUTIWAKE.at(std::size_t(j));
                e.WNUM2 += e.KARSUM[p];
                e.WNUM3 += e.KASSUM[p];
            }
        }
        // The previous year's period p is in slot p - 16, so period 16 is in slot 0. For code 2 an
        // account flagged "P" sums the movements in slots -11 to -8; other accounts, and ranges
        // treated as cumulative, take the balance in the slot of the last period.
        if (!cumulativeZenki && row.KAMOKU.BPFLG == QLatin1String("P")) {
            Currency sum;
            for (Integer p = AStartNo; p <= AEndNo; ++p)
                sum += row.EZANDAKA[p - 16];
            row.ZENKI = sum;
        } else {
            row.ZENKI = row.TZANDAKA[AEndNo - 16];
        }
    }

    if (AKikanKbn == 2 || AKikanKbn == 3 || AKikanKbn == 4 || AKikanKbn == 6 ||
        (AKikanKbn == 7 && AccInf.KAISINO < AStartNo)) {
        // For these ranges the "P" accounts show only the movement within the range. This must
        // precede the closing computation: with 140 carried forward and a credit of 60 on a credit
        // account, the closing is then 60 and not 200.
        for (Integer i = StLineFixedRows; i <= AMaxRow; ++i)
            if (R[i].KAMOKU.BPFLG == QLatin1String("P"))
                R[i].WNUM1 = Currency();
    }

    for (Integer i = StLineFixedRows; i <= AMaxRow; ++i) {
        TBALANCE& row = R[i];
        const bool debit = IsDebitSide(row.KAMOKU.DAC);
        // With an opening of 100, a debit of 50 and a credit of 30, a debit account closes at 120
        // and a credit account at 80.
        row.WNUM4 = debit ? row.WNUM1 + row.WNUM2 - row.WNUM3 : row.WNUM1 + row.WNUM3 - row.WNUM2;
        for (Integer j = 0; j < row.HOJONUM; ++j) {
            THOJOUTIWAKE& e = row.HOJOUTIWAKE.at(std::size_t(j));
            e.WNUM4 = debit ? e.WNUM1 + e.WNUM2 - e.WNUM3 : e.WNUM1 + e.WNUM3 - e.WNUM2;
            // The closing of the account is the divisor of the share, so a zero closing gives
            // every breakdown entry a share of 0.
            if (row.WNUM4 == Currency()) {
                e.WNUM5 = Currency();
            } else {
                // The share in per mille, rounded to a whole number, as a percentage.
                const Currency perMille =
                    fnHasuuSyori(1, Currency::mulDiv(e.WNUM4, Currency(1000), row.WNUM4));
                // An entry of 1 in an account of 8 gives 125 per mille and so 12.5 percent.
                // Dividing the raw value by 10 keeps the decimal place.
                e.WNUM5 = ClampRatio(Currency::fromRaw(perMille.raw() / 10));
            }
        }
    }

    // The retained earnings brought forward are computed as the balancing figure.
    Integer r3340 = 0;
    // Must follow the closing pass, which would overwrite the zeros. The debit total stays, as the
    // balancing line of corporation data needs it. If several rows have the group, all are cleared
    // and the last one is used.
    for (Integer i = StLineFixedRows; i <= AMaxRow; ++i) {
        TBALANCE& row = R[i];
        if (row.KAMOKU.GROUPM2 == GrpCode3340) {
            r3340 = i;
            row.WNUM1 = row.WNUM4 = row.ZENKI = Currency();
        }
    }

    for (Integer i = StLineFixedRows; i <= AMaxRow; ++i) {
        // Both bounds are excluded: "1130" goes to StLine02, while "1120" itself belongs to no
        // line. Accounts without a line are left out of the collection.
        const Integer line = fnLineOfGroup(GroupRanges, R[i].KAMOKU.GROUPM2);
        if (line >= 0)
            pcAddTotalLine(R, line, i);
    }

    // Slot AEndNo belongs to the current year, unlike the AEndNo - 16 used for ZENKI. The closings
    // are replaced before the totals and ratios so that those see the new amounts.
    if (SysDef.KessansyoTegataSosai == 1) {
        R[48].WNUM4 = R[48].TZANDAKA[AEndNo];
        R[49].WNUM4 = R[49].TZANDAKA[AEndNo];
    }

    balanceSheetTotals(R, r3340);
    costAndProfitLines(R);
    profitCaptions(R, ACaptions);
    ratios(R);
    if (AccInf.KAISINO > 1 && (AKikanKbn == -1 || AKikanKbn == 7))
        openingCorrection(R, r3340);
}

void pcBalanceSheet_Calcu(std::span<TBALANCE> ARows, Integer AMaxRow, Integer ASyuukeiKbn,
                          Integer AKikanKbn, Integer AStartNo, Integer AEndNo)
{
    if (!DM)
        throw std::logic_error("pcBalanceSheet_Calcu: the database access module is not there");
    // The captions are read inside the company-data transaction, started here only when needed.
    std::optional<platform::ibx::TransactionScope> scope;
    // The first caption request starts the transaction and later ones share it. The lambda holds
    // scope by reference, so scope must outlive the call below.
    const TTotalNameLookup captions = [&](const QString& group) {
        if (!scope)
            scope.emplace(BalanceTransaction(DM->IBTransactionDAT));
        return readTotalName(group);
    };
    // Only database errors are translated; other exceptions pass through unchanged. Captions are
    // read before the ratios and the opening correction, so after a failed read the rows are only
    // partly computed and should not be shown.
    try {
        pcBalanceSheet_Calcu(ARows, AMaxRow, ASyuukeiKbn, AKikanKbn, AStartNo, AEndNo, captions);
        if (scope)
            scope->Commit();
    } catch (const EIBError& e) {
        // The error is handled while the transaction object still exists; the scope is then
        // destroyed without a commit before the error goes on to the caller as EBalanceError.
        HandleDbError(e, QStringLiteral("pcBalanceSheet_Calcu"), QString(), true);
        scope.reset();
        throw EBalanceError(QStringLiteral("pcBalanceSheet_Calcu"), e.Message(), e.IBErrorCode(), e.SQLCode());
    }
}
