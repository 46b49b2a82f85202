// The standard trial-balance loader: fixed lines from the layout table, account rows from the
// trial-balance procedures, the settlement scopes' keys and captions.
#include "balance/uAccSisanhyou.h"

#include <QStringList>

#include <memory>

#include "balance/uAccSisanhyou_p.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"

// Slots 1 to 16 hold one movement for each period and slot 0 stays zero. The array is shared by
// the whole process and every completed load refills it through pcKeepGrpCode3340Movements, so a
// reader sees the figures of the latest load only.
std::array<Currency, 17> GrpCode3340Movements{};

using namespace sisanhyou_detail;

// Rewrites g in place when the master record number lies on the other side of the limit for the
// chart in use. With CODETYPE 1, "4100" becomes "7100" from mstrec 98 on, while "7100" becomes
// "4100" up to 97. Any other group, and any other CODETYPE, is left as it is.
void sisanhyou_detail::moveGroupForDataType2(QString& g, Integer mstrec, bool ACodeType3)
{
    struct Move { const char* from; const char* to; bool above; Integer limit; };
    static const Move type1[] = {{"4100", "7100", true, 97}, {"6100", "7200", true, 97},
                                 {"7100", "4100", false, 98}, {"7200", "6100", false, 98}};
    static const Move type2[] = {{"6100", "7200", true, 63}, {"7200", "6100", false, 64}};
    static const Move type4[] = {{"4100", "7100", true, 78}, {"6100", "7200", true, 78},
                                 {"7100", "4100", false, 79}, {"7200", "6100", false, 79}};
    std::span<const Move> moves;
    switch (AccInf.CODETYPE) {
    case 1: moves = type1; break;
    case 2: moves = type2; break;
    case 3:
        // Code type 3 shares the limits of type 1, but only for callers that ask for it.
        // ReadTrialBalanceRows passes false, so its groups stay untouched for that type.
        if (!ACodeType3)
            return;
        moves = type1;
        break;
    case 4: moves = type4; break;
    default: return;
    }
    // The loop does not stop after a move, so a rewritten g is tested against the later entries
    // too. It cannot bounce back because the limits are complementary: a number above 97 is never
    // below 98. Keep each pair adjacent like this when a limit changes.
    for (const Move& m : moves)
        if (g == QLatin1String(m.from) && (m.above ? mstrec > m.limit : mstrec < m.limit))
            g = QLatin1String(m.to);
}

namespace {

using platform::ibx::TIBTransaction;

TBALANCE& rowAt(const TTrialBalanceLoad& L, Integer i) { return BalanceRowAt(L.Rows, L.MaxRow, i); }
TQSORT& keyAt(const TTrialBalanceLoad& L, Integer i) { return BalanceKeyAt(L.Keys, L.MaxKey, i); }

// Takes a fixed line out of the listing by its key and out of group comparisons by emptying both
// groups. The row itself, its caption and its amounts stay in place, so other lines may still copy
// from it.
void hideLine(const TTrialBalanceLoad& L, Integer r)
{
    keyAt(L, r).Key = HiddenRowKey;
    TBALANCE& row = rowAt(L, r);
    row.KAMOKU.GROUPM1.clear();
    row.KAMOKU.GROUPM2.clear();
}

// The settlement caption framed as the row's place in the statements asks.
QString settlementCaption(Integer r, const QString& text, const QString& plusName)
{
    // The case values are row numbers, that is, the ARRAYNUM of the layout record. Row 5 gives
    // 【text】, row 6 gives （text）, row 19 the bare text. A row that is not listed ignores the
    // settlement text and keeps its normal caption.
    switch (r) {
    case 5: case 9: case 10: case 12: case 13: case 14: case 23: case 24: case 25: case 28:
    case 30: case 31: case 32: case 33: case 37: case 39: case 40: case 42: case 43: case 46:
        return QStringLiteral("【") + text + QStringLiteral("】");
    case 6: case 7: case 8:
        return QStringLiteral("（") + text + QStringLiteral("）");
    case 19: case 22:
        return text;
    default:
        return plusName;
    }
}

// Periods (adjustment periods included) before the month in which bookkeeping starts.
Integer periodsBeforeStart(Integer kaisino)
{
    // Each full quarter adds one adjustment period to the months that have passed. A start in
    // month 4 has three months and one adjustment before it, so 4; a start in month 12 has eleven
    // and three, so 14. Month 1 and values outside 2 to 12 give 0.
    switch (kaisino) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 5;
    case 6: return 6;
    case 7: return 8;
    case 8: return 9;
    case 9: return 10;
    case 10: return 12;
    case 11: return 13;
    case 12: return 14;
    default: return 0;
    }
}

// Adds a record's opening and period sums to a row or a sub-account element; the opening is also
// the current year's, and the balances follow.
template <class X>
void addRecordAmounts(X& x, const TTrialBalanceResult& R, Integer dac)
{
    // Amounts are added, not assigned, because scope 4 reads several departments into the same
    // row. This relies on the rows having been cleared before the first reading.
    x.KAISIZAN += R.Amount(QStringLiteral("KAISIZAN"));
    // Both copies are taken from the accumulated opening, so they are right after each further
    // record. Adding the field to them separately would need them to be in step beforehand.
    x.TOUKI_KISHU = x.KAISIZAN;
    x.KAISIZAN_A[0] = x.KAISIZAN;
    for (Integer p = 1; p <= 16; ++p) {
        x.KARSUM[p] += R.Amount(PeriodFieldName("KAR", p));
        x.KASSUM[p] += R.Amount(PeriodFieldName("KAS", p));
    }
    // The balances come last because they have to reflect the sums of all 16 periods as they stand
    // after this record.
    RecomputeBalances(x, dac);
}

// Moves bill row b into fixed row c and nets it against the notes-receivable row a.
void moveBill(const TTrialBalanceLoad& L, Integer ai, Integer bi, Integer ci)
{
    TBALANCE& a = rowAt(L, ai);
    TBALANCE& b = rowAt(L, bi);
    TBALANCE& c = rowAt(L, ci);
    c.KAMOKU.GROUPM1 = b.KAMOKU.GROUPM1;
    c.KAMOKU.GROUPM2 = b.KAMOKU.GROUPM2;
    c.KAMOKU.USERCODE = b.KAMOKU.USERCODE;
    c.KAMOKU.KCODE = b.KAMOKU.KCODE;
    c.KAMOKU.KNAME = b.KAMOKU.KNAME;
    c.KAMOKU.BPFLG = b.KAMOKU.BPFLG;
    c.KAMOKU.DAC = b.KAMOKU.DAC;
    c.KAISIZAN = b.KAISIZAN;
    // A bill account with DAC 3 reduces the opening of the notes-receivable row, any other
    // increases it. With 1000 on row a and 300 on a DAC 3 bill, 700 remains.
    a.KAISIZAN = b.KAMOKU.DAC == 3 ? a.KAISIZAN - b.KAISIZAN : a.KAISIZAN + b.KAISIZAN;
    const bool aDebit = IsDebitSide(a.KAMOKU.DAC);
    // The loop must run upwards: the cumulative balance of period 1 builds on index 0, which has
    // been netted one step earlier. For a debit row a with 1000 at index 0 and 300 on the bill,
    // index 0 becomes 700. If period 1 then has debits of 200 and credits of 50, plus 100 credited
    // on the bill, the movement is 50 and the cumulative balance 750.
    for (Integer i = -15; i <= 16; ++i) {
        if (i >= 1) {
            a.KARSUM[i] += b.KARSUM[i];
            a.KASSUM[i] += b.KASSUM[i];
            a.EZANDAKA[i] = aDebit ? a.KARSUM[i] - a.KASSUM[i] : a.KASSUM[i] - a.KARSUM[i];
            a.TZANDAKA[i] = a.TZANDAKA[i - 1] + a.EZANDAKA[i];
            // Row c takes the bill's figures before they are zeroed a few lines below; moving the
            // reset up would leave the fixed row empty.
            c.KARSUM[i] = b.KARSUM[i];
            c.KASSUM[i] = b.KASSUM[i];
            c.EZANDAKA[i] = b.EZANDAKA[i];
            c.TZANDAKA[i] = b.TZANDAKA[i];
            b.KARSUM[i] = b.KASSUM[i] = Currency();
        } else if (!aDebit) {
            a.TZANDAKA[i] += b.TZANDAKA[i];
            a.EZANDAKA[i] += b.EZANDAKA[i];
        } else {
            // Periods up to 0 have no debit and credit sums to merge here, so the balances
            // themselves are netted. The sign follows the side of row a, not that of the bill.
            a.TZANDAKA[i] -= b.TZANDAKA[i];
            a.EZANDAKA[i] -= b.EZANDAKA[i];
        }
        b.EZANDAKA[i] = b.TZANDAKA[i] = Currency();
    }
    // The emptied bill row stays in the array with a hidden key. Its amounts now stand in rows a
    // and c, and leaving them here as well would count them twice.
    b.KAISIZAN = Currency();
    keyAt(L, bi).Key = HiddenRowKey;
}

// First account row (51..ALast) whose code / settlement line matches; 0 when none.
Integer findRow(const TTrialBalanceLoad& L, Integer last, const std::function<bool(const TBALANCE&)>& match)
{
    // The search starts behind the fixed lines, so a fixed line with the same values is never
    // taken for an account. That also makes 0 free to mean that nothing matched.
    for (Integer r = StLineFixedRows; r <= last; ++r)
        if (match(rowAt(L, r)))
            return r;
    return 0;
}

// Completes the three bill rows that the reading could not note itself, then moves the discounted
// notes to fixed row 48 and the endorsed notes to fixed row 49, netting each against notes
// receivable. It needs all rows up to last to be filled.
void netBills(const TTrialBalanceLoad& L, Integer last, bool kind3,
              std::array<Integer, 3> noted, const TBillLineLookup& billLine)
{
    const std::array<QString, 3> codes{AccInf.UKETORI_TEGATA, AccInf.WARIBIKI_TEGATA,
                                       AccInf.URAGAKI_TEGATA};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // An account that is not configured is no bill; an empty code would match any blank row.
        if (noted[i] != 0 || codes[i].isEmpty())
            continue;
        // The kind 3 statement belongs to layout 0, where the reading neither notes bill rows nor
        // fills WMSTREC. The account code is therefore the only thing to match by; otherwise the
        // settlement line of the code is looked up and compared.
        if (kind3) {
            noted[i] = findRow(L, last, [&](const TBALANCE& r) { return r.KAMOKU.KCODE == codes[i]; });
        } else {
            const std::optional<Integer> line = billLine ? billLine(codes[i]) : std::nullopt;
            if (line)
                noted[i] = findRow(L, last, [&](const TBALANCE& r) { return r.WMSTREC == *line; });
        }
    }
    auto [uketori, waribiki, uragaki] = noted;
    // Both bill accounts can lead to the same row, for instance when they share a settlement line.
    // That row must be moved only once, since the second move would find it already emptied.
    if (waribiki == uragaki)
        uragaki = 0;
    // Without a notes-receivable row there is nothing to net against, so the bills keep their own
    // rows and amounts.
    if (uketori == 0)
        return;
    if (waribiki != 0)
        moveBill(L, uketori, waribiki, 48);
    if (uragaki != 0)
        moveBill(L, uketori, uragaki, 49);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Fixed lines
// ---------------------------------------------------------------------------------------------

void pcLayoutStatementLines(const TTrialBalanceLoad& L, const std::vector<TTotalNameLayout>& ARecords,
                            bool ADepartmentScope, const std::function<Integer()>& AReadBumon)
{
    const TStatementLineTable& t = StatementLineTable;
    for (const TTotalNameLayout& rec : ARecords) {
        // ARRAYNUM alone decides which row a record fills; the order of the records does not
        // matter.
        const Integer r = rec.ARRAYNUM;
        TBALANCE& row = rowAt(L, r);
        row.KAMOKU.GROUPM1 = rec.KGROUP;
        row.KAMOKU.GROUPM2 = rec.KGROUP;
        row.KAMOKU.KCODE.clear();
        row.KAMOKU.KNAME = rec.PLUSNAME;
        if ((L.Scope == 10 || L.Scope == 30) && rec.KESSAN_USE == 1)
            row.KAMOKU.KNAME = settlementCaption(r, rec.KESSAN_TEXT, rec.PLUSNAME);
        // KESKUBUN 0 applies to every kind, another value only to that kind. A line of a different
        // kind still receives its caption and groups, but neither BPFLG nor a sort key.
        if (rec.KESKUBUN == 0 || rec.KESKUBUN == L.Kind) {
            // The groups are compared as text, which works because they have the same number of
            // digits: "3990" is below "4000" and gives B, "4100" gives P.
            row.KAMOKU.BPFLG = rec.KGROUP < QLatin1String("4000") ? QStringLiteral("B")
                                                                  : QStringLiteral("P");
            TQSORT& key = keyAt(L, r);
            key.Rec = r;
            key.Key = rec.KGROUP;
        }
    }
    // This copy, and the hiding below, must follow the loop. The caption of StLine35 may be set by
    // a later record than StLine29, and the loop would give hidden lines their keys and groups
    // again.
    rowAt(L, t.StLine29).KAMOKU.KNAME = rowAt(L, t.StLine35).KAMOKU.KNAME;
    if (L.Kind == 1) {
        hideLine(L, t.StLine03);
        hideLine(L, t.StLine04);
        hideLine(L, t.StLine02);
    } else {
        hideLine(L, 47);
    }
    // The setting is read only for a department scope, so other scopes do not run the query behind
    // AReadBumon. With the value 1 two whole ranges of row numbers disappear from the listing.
    if (ADepartmentScope && AReadBumon && AReadBumon() == 1) {
        for (Integer r = t.StLine01; r <= t.StLine27; ++r)
            hideLine(L, r);
        for (Integer r = t.StLine42; r <= t.StLine45; ++r)
            hideLine(L, r);
    }
}

// Replaces keys and captions that pcLayoutStatementLines set, so it has to run after that and
// before the sort. Scopes 10 and 30 share one arrangement, scope 20 changes only a few lines, and
// other scopes are left alone.
void pcSettlementScopeLines(const TTrialBalanceLoad& L)
{
    const TStatementLineTable& t = StatementLineTable;
    auto key = [&](Integer line, const char* text) { keyAt(L, line).Key = QLatin1String(text); };
    auto name = [&](Integer line) -> QString& { return rowAt(L, line).KAMOKU.KNAME; };
    auto asBalanceLine = [&](Integer line, const char* group) {
        TBALANCE& row = rowAt(L, line);
        row.KAMOKU.GROUPM1 = row.KAMOKU.GROUPM2 = QLatin1String(group);
        row.KAMOKU.BPFLG = QStringLiteral("B");
        row.WFLG = 0;
    };
    auto bracket = [](const QString& s) { return QStringLiteral("【") + s + QStringLiteral("】"); };

    if (L.Scope == 10 || L.Scope == 30) {
        // In character order "-" comes before "/" and "/" before "0". "110/" therefore stands
        // ahead of every key that starts with "1100", and "140-" ahead of "140/". The suffix
        // places a line between account groups without using up a group code.
        key(t.StLine05, "110/");
        key(t.StLine09, "140-");
        key(t.StLine06, "140/");
        key(t.StLine07, "160/");
        key(t.StLine08, "170/");
        key(t.StLine10, "180/");
        key(t.StLine12, "210/");
        key(t.StLine13, "220/");
        key(t.StLine14, "230/");
        key(t.StLine23, "310/");
        key(t.StLine19, "320/");
        key(t.StLine18, "322/");
        // The caption is built from that of StLine19 and not from its own old text, so calling
        // this again does not repeat the prefix.
        name(t.StLine18) = QStringLiteral("その他") + name(t.StLine19);
        key(t.StLine22, "330/");
        key(t.StLine21, "332/");
        name(t.StLine21) = QStringLiteral("その他") + name(t.StLine22);
        key(t.StLine24, "350/");
        key(t.StLine25, "360/");
        key(t.StLine28, "410/");
        key(t.StLine30, "510/");
        key(t.StLine37, "610/");
        key(t.StLine39, "710/");
        key(t.StLine40, "720/");
        key(t.StLine42, "810/");
        key(t.StLine43, "820/");
        name(t.StLine31) = bracket(AccInf.SEIZOGENKA_ZAIRYOHI);
        key(t.StLine31, "551/");
        name(t.StLine32) = bracket(AccInf.SEIZOGENKA_ROUMUHI);
        key(t.StLine32, "560/");
        name(46) = bracket(AccInf.SEIZOGENKA_GAICHUHI);
        key(46, "565/");
        name(t.StLine33) = bracket(AccInf.SEIZOGENKA_SEIZOKEIHI);
        key(t.StLine33, "570/");
        // The group and the sort position are independent here: StLine18 belongs to group 3270 but
        // keeps the key "322/" given above. Code that looks for the group finds the row whatever
        // its place in the listing.
        asBalanceLine(t.StLine18, "3270");
        asBalanceLine(t.StLine21, "3330");
        asBalanceLine(t.StLine25, "3680");
    } else if (L.Scope == 20) {
        name(t.StLine31) = AccInf.SEIZOGENKA_ZAIRYOHI_SUM;
        name(t.StLine32) = AccInf.SEIZOGENKA_ROUMUHI_SUM;
        name(46) = AccInf.SEIZOGENKA_GAICHUHI_SUM;
        name(t.StLine33) = AccInf.SEIZOGENKA_SEIZOKEIHI_SUM;
        // The bare group is a prefix of the account keys in the same group, which carry the
        // sub-record number behind it, so this line sorts ahead of them.
        key(t.StLine25, "3680");
        asBalanceLine(t.StLine25, "3680");
    }
}

// Copies the period movements of the first row, in array order, whose GROUPM2 is GrpCode3340.
// AMaxRow is inclusive, and the size of the span is checked as well, so a short array ends the
// search early.
void pcKeepGrpCode3340Movements(std::span<const TBALANCE> ARows, Integer AMaxRow)
{
    // Clearing comes before the data-type test so that a load of another type, or one without such
    // a row, does not leave the movements of an earlier load behind.
    GrpCode3340Movements.fill(Currency());
    if (AccInf.DATATYPE != 1)
        return;
    for (Integer r = 0; r <= AMaxRow && std::size_t(r) < ARows.size(); ++r) {
        const TBALANCE& row = ARows[std::size_t(r)];
        if (row.KAMOKU.GROUPM2 == GrpCode3340) {
            for (Integer p = 1; p <= 16; ++p)
                GrpCode3340Movements[std::size_t(p)] = row.EZANDAKA[p];
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Account rows
// ---------------------------------------------------------------------------------------------

std::optional<TTrialBalanceStatement> fnTrialBalanceStatement(Integer AScope, Integer ALayout,
                                                              Integer AKind, const QString& ABCode)
{
    TTrialBalanceStatement s;
    // Layout 4 is decided before the scope is looked at, so it uses the settlement procedure for
    // every scope.
    if (ALayout == 4) {
        s.SQL = QStringLiteral("SELECT * FROM SP_SISANHYO_KESSAN( :TAX , :ZENTAX ) ");
        s.Settlement = true;
        return s;
    }
    // Keeps the layout within the three columns of the table. With no statement the loader reads
    // no accounts and sorts the fixed lines only.
    if (ALayout < 0 || ALayout > 2)
        return std::nullopt;
    // The first index is the entry chosen below, not the scope: scope 0 has two entries, which
    // shifts scope 1 to entry 2. The second index is the layout.
    static const char* const table[5][3] = {
        // scope 0 with a department: its department total
        {"SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE ) ",
         "SELECT * From SP_Sisanhyo_BumonGokei_A4( :TAX, :BCODE ) ",
         "SELECT * From SP_Sisanhyo_BumonGokei_A3( :TAX, :BCODE ) "},
        // scope 0, the whole company
        {"SELECT * From SP_SISANHYO( :TAX, '' ,'' ) ",
         "SELECT * From SP_SISANHYO_A4( :TAX, '' , '' ) ",
         "SELECT * From SP_SISANHYO_A3(:TAX, '', '' ) "},
        // scope 1, a branch group
        {"SELECT * From SP_SISANHYO( :TAX, '' , :SITENGROUP ) ",
         "SELECT * From SP_SISANHYO_A4( :TAX, '' ,:SITENGROUP ) ",
         "SELECT * From SP_SISANHYO_A3(:TAX, '', :SITENGROUP) "},
        // scope 2, a branch
        {"SELECT * From SP_SISANHYO( :TAX, :SCODE ,''  ) ",
         "SELECT * From SP_SISANHYO_A4( :TAX, :SCODE , '' ) ",
         "SELECT * From SP_SISANHYO_A3(:TAX, :SCODE , '' ) "},
        // scope 3 (and 4, once per department of the group)
        {"SELECT * From SP_SISANHYO_BUMON(  :TAX, :HAIBUN,  :SCODE, :BCODE ) ",
         "SELECT * From SP_SISANHYO_BUMON_A4( :TAX, :HAIBUN, :SCODE, :BCODE ) ",
         "SELECT * From SP_SISANHYO_BUMON_A3( :TAX, :HAIBUN, :SCODE, :BCODE ) "},
    };
    int entry;
    switch (AScope) {
    // A department code made up of blanks counts as none and selects the whole company.
    case 0: entry = ABCode.trimmed().isEmpty() ? 1 : 0; break;
    case 1: entry = 2; break;
    case 2: entry = 3; break;
    case 3: entry = 4; break;
    case 4:
        entry = 4;
        s.PerDepartment = true;
        break;
    default: return std::nullopt;
    }
    s.SQL = QString::fromUtf8(table[entry][ALayout]);
    // Same procedure and parameters as the scope 3 entry; only spacing and letter case differ, so
    // a change to one belongs in the other too.
    if (AScope == 4 && ALayout == 0)
        s.SQL = QStringLiteral("SELECT * FROM SP_SISANHYO_BUMON( :TAX, :HAIBUN,  :SCODE, :BCODE) ");
    // The department total (entry 0) never counts as kind 3, so the bill netting is not done for
    // it.
    s.Kind3 = ALayout == 0 && AKind == 3 && entry != 0;
    return s;
}

// Turns the flat result into account rows from StLineFixedRows on and returns the last row used,
// or the last fixed row when there were no accounts. Every call starts at the same row. Under
// scope 4 the departments are thus added up by position, which requires each reading to return the
// same accounts in the same order.
Integer ReadTrialBalanceRows(const TTrialBalanceLoad& L, TTrialBalanceResult& R, bool ASettlement,
                             bool AKind3, const TBillLineLookup& ABillLine)
{
    R.Open();
    Integer counter = StLineFixedRows - 1;
    std::array<Integer, 3> noted{}; // notes receivable, discounted notes, endorsed notes
    const std::array<QString, 3> billCodes{AccInf.UKETORI_TEGATA, AccInf.WARIBIKI_TEGATA,
                                           AccInf.URAGAKI_TEGATA};
    while (!R.Eof()) {
        const QString group1 = R.Text(QStringLiteral("GROUPM1"));
        // Records of group 9900 are dropped before the counter moves, so they leave no gap in the
        // rows.
        if (group1 == QLatin1String("9900")) {
            R.Next();
            continue;
        }
        ++counter;
        TBALANCE& row = rowAt(L, counter);
        TKMKREC& k = row.KAMOKU;
        k.GROUPM1 = group1;
        k.GROUPM2 = R.Text(QStringLiteral("GROUPM2"));
        k.USERCODE = R.Text(QStringLiteral("USERCODE"));
        k.KCODE = R.Text(QStringLiteral("KCODE"));
        k.KNAME = R.Text(QStringLiteral("KNAME"));
        k.BPFLG = R.Text(QStringLiteral("BSPL"));
        k.DAC = R.Int(QStringLiteral("TAISHAKU"));

        Integer n = 0;
        // Only layout 0 carries sub-account records and their count. The other layouts carry the
        // line numbers instead, and there the bill rows are noted on the way, which spares
        // netBills a search.
        if (L.Layout == 0) {
            n = R.Int(QStringLiteral("HOJCNT"));
        } else {
            row.WMSTREC = R.Int(QStringLiteral("MSTREC"));
            row.WSUBREC = R.Int(QStringLiteral("SUBREC"));
            for (std::size_t i = 0; i < billCodes.size(); ++i)
                if (!billCodes[i].isEmpty() && k.KCODE == billCodes[i])
                    noted[i] = counter;
        }

        addRecordAmounts(row, R, k.DAC);

        if (ASettlement) {
            // Replaces the balances of the earlier periods with those from the procedure. Field
            // number 15 belongs to index -15 and the running balance starts from KISHU1: with 100
            // there and movements of 20 and -5, the first two balances are 120 and 115.
            if (L.Scope == 30) {
                const Currency k1 = R.Amount(QStringLiteral("KISHU1"));
                for (Integer i = -15; i <= 0; ++i) {
                    const Currency v = R.Amount(PeriodFieldName("ZANM", -i));
                    row.EZANDAKA[i] = v;
                    row.TZANDAKA[i] = v + (i == -15 ? k1 : row.TZANDAKA[i - 1]);
                }
            }
            // The periods before bookkeeping started take their balances from the ZANP fields,
            // accumulated from KISHU0. For a start in month 4 these are periods 1 to 4; later
            // periods keep what addRecordAmounts worked out. This block must therefore come after
            // that call.
            if (AccInf.KAISINO > 1) {
                const Integer m = periodsBeforeStart(AccInf.KAISINO);
                const Currency k0 = R.Amount(QStringLiteral("KISHU0"));
                row.KKousei = k0;
                for (Integer p = 1; p <= m; ++p) {
                    const Currency v = R.Amount(PeriodFieldName("ZANP", p));
                    row.EZANDAKA[p] = v;
                    row.TZANDAKA[p] = v + (p == 1 ? k0 : row.TZANDAKA[p - 1]);
                }
            }
        }

        TQSORT& key = keyAt(L, counter);
        key.Rec = counter;
        if (L.Layout == 4) {
            // The group has to be moved before the key is built from it, otherwise the account
            // would sort under its old group.
            if (AccInf.DATATYPE == 2)
                moveGroupForDataType2(k.GROUPM1, R.Int(QStringLiteral("MSTREC")), false);
            key.Key = k.GROUPM1 + FormatTwoDigits(R.Int(QStringLiteral("SUBREC")));
        } else if (L.Layout == 1 || L.Layout == 2) {
            key.Key = k.GROUPM2 + FormatTwoDigits(R.Int(QStringLiteral("SUBREC")));
        } else {
            const QString user4 = fnCopyLeftChars(k.USERCODE, 4, 0);
            // Group 5300 is keyed as "5881" so that its accounts come directly before the fixed
            // line which the loader keys "5882" for this layout.
            key.Key = (k.GROUPM1 != QLatin1String("5300") ? k.GROUPM2 : QStringLiteral("5881")) + user4;
        }
        R.Next();

        if (L.Layout != 0 || n < 1)
            continue;
        // The sub-account records follow their account; its figures apart from its sub-accounts
        // (a blank code) come first and take an element of their own.
        if (!R.Eof() && R.Text(QStringLiteral("HCODE")).trimmed().isEmpty())
            ++n;
        // HOJONUM is still zero on the first reading of a row, which then takes the branch below
        // and sizes the elements itself.
        if (row.HOJONUM != 0) {
            // A later reading into the same row (scope 4: one per department) may hold other
            // sub-accounts than the earlier ones: each adds to its own element.
            for (Integer j = 0; j < n && !R.Eof() && R.Text(QStringLiteral("KCODE")) == k.KCODE; ++j) {
                THOJOUTIWAKE& e = BreakdownElement(row, R.Text(QStringLiteral("HCODE")));
                e.HNAME = R.Text(QStringLiteral("HNAME"));
                addRecordAmounts(e, R, k.DAC);
                R.Next();
            }
            continue;
        }
        row.HOJONUM = n;
        row.HOJOUTIWAKE.assign(std::size_t(n), THOJOUTIWAKE{});
        for (Integer j = 0; j < row.HOJONUM; ++j) {
            if (R.Eof()) {
                // The result ended early: keep the entries that were read.
                row.HOJONUM = j;
                row.HOJOUTIWAKE.resize(std::size_t(j));
                break;
            }
            if (R.Text(QStringLiteral("KCODE")) != k.KCODE) {
                row.HOJONUM = n - 1;
                row.HOJOUTIWAKE.resize(std::size_t(std::max(n - 1, 0)));
                break;
            }
            THOJOUTIWAKE& e = row.HOJOUTIWAKE.at(std::size_t(j));
            e.HCODE = R.Text(QStringLiteral("HCODE"));
            e.HNAME = R.Text(QStringLiteral("HNAME"));
            addRecordAmounts(e, R, k.DAC);
            R.Next();
        }
    }
    R.Close();

    // Netting waits until the result is closed and every row is filled, because it searches all
    // account rows and moves complete amounts.
    if ((ASettlement || AKind3) && AccInf.DATATYPE == 1 && SysDef.KessansyoTegataSosai == 1)
        netBills(L, counter, AKind3, noted, ABillLine);
    return counter;
}

TCalcSisanhyoSettingRec fnComputedSettings(const QString& ABCode, Integer ABalanceType,
                                           Integer AZeiKbn, Integer ABumonHaifu,
                                           Integer ALayoutKbn, Integer AYousikiKbn,
                                           Integer AZenkiZeiAtukai)
{
    // Only the department can be chosen by the caller. The branch code stays empty and both group
    // fields are zero, and the loader passes its scope as the balance type.
    TCalcSisanhyoSettingRec s;
    s.SCODE.clear();
    s.SGROUP = 0;
    s.BCODE = ABCode;
    s.BGROUP = 0;
    s.BalanceType = ABalanceType;
    s.ZeiKbn = AZeiKbn;
    s.BumonHaifu = ABumonHaifu;
    s.LayoutKbn = ALayoutKbn;
    s.YousikiKbn = AYousikiKbn;
    s.ZenkiZeiAtukai = AZenkiZeiAtukai;
    s.JigyoKbn = 0;
    return s;
}

void TQueryTrialBalanceResult::Open()
{
    if (!q_.Prepared())
        q_.Prepare();
    q_.Open();
}
bool TQueryTrialBalanceResult::Eof() const { return q_.Eof(); }
void TQueryTrialBalanceResult::Next() { q_.Next(); }
QString TQueryTrialBalanceResult::Text(const QString& f) const { return q_.FieldByName(f).AsString(); }
Integer TQueryTrialBalanceResult::Int(const QString& f) const { return q_.FieldByName(f).AsInteger(); }
Currency TQueryTrialBalanceResult::Amount(const QString& f) const
{
    return Currency::fromRaw(q_.FieldByName(f).AsCurrency());
}
void TQueryTrialBalanceResult::Close() { q_.Close(); }

// The statements differ in their parameters, so the loader offers every value to each of them and
// this skips those the text does not name. The whole-company statement, for example, takes TAX
// alone.
void pcBindIfPresent(TIBQuery& q, const char* name, const QString& value)
{
    if (q.HasParam(QLatin1String(name)))
        q.ParamByName(QLatin1String(name)).setString(value);
}

void pcBindIfPresent(TIBQuery& q, const char* name, Integer value)
{
    if (q.HasParam(QLatin1String(name)))
        q.ParamByName(QLatin1String(name)).setInteger(value);
}

// ---------------------------------------------------------------------------------------------
// The loader
// ---------------------------------------------------------------------------------------------

namespace {

// Copies the whole table and closes the query, so that the caller can use the same query object
// for its next statement while working through the records.
std::vector<TTotalNameLayout> readLayout(TIBQuery& q)
{
    std::vector<TTotalNameLayout> records;
    q.SetSQL(QStringLiteral("SELECT * FROM ACCTOTALNAME ORDER BY KGROUP "));
    q.Open();
    for (; !q.Eof(); q.Next()) {
        TTotalNameLayout r;
        r.ARRAYNUM = q.FieldByName(QStringLiteral("ARRAYNUM")).AsInteger();
        r.KGROUP = q.FieldByName(QStringLiteral("KGROUP")).AsString();
        r.PLUSNAME = q.FieldByName(QStringLiteral("PLUSNAME")).AsString();
        r.KESSAN_USE = q.FieldByName(QStringLiteral("KESSAN_USE")).AsInteger();
        r.KESSAN_TEXT = q.FieldByName(QStringLiteral("KESSAN_TEXT")).AsString();
        r.KESKUBUN = q.FieldByName(QStringLiteral("KESKUBUN")).AsInteger();
        records.push_back(std::move(r));
    }
    q.Close();
    return records;
}

// Empties the captions of the A4 or A3 layout table that merely repeat the name of the one account
// in use on a line: (a) on lines shared by several accounts with one of them in use, (b) on lines
// of a single account.
void clearDuplicateCaptions(TIBQuery& q, Integer ALayout)
{
    // These updates change the stored layout table and not just the rows being loaded. Nothing
    // here writes an emptied caption back when another account of the line is taken into use
    // later.
    const QString table = ALayout == 1 ? QStringLiteral("EXTERA4") : QStringLiteral("EXTERA3");
    const QString line = ALayout == 1 ? QStringLiteral("EXT1_A4") : QStringLiteral("EXT1_A3");
    const QString shared =
        QStringLiteral("SELECT %1 FROM KAMOKUMST GROUP BY %1 HAVING COUNT(*)>1").arg(line);
    const QString single =
        QStringLiteral("SELECT %1 FROM KAMOKUMST GROUP BY %1 HAVING COUNT(*)=1").arg(line);
    // The condition on USE is counted inside the shared lines. A line with three accounts of which
    // one is in use loses a caption equal to that account's name; with two in use it keeps its
    // caption.
    const QString a =
        QStringLiteral("UPDATE %1 SET KNAME1=''\n"
                       "WHERE REC IN (SELECT %2 FROM KAMOKUMST WHERE USE=1 AND %2 IN (%3) GROUP BY %2 HAVING COUNT(*)=1)\n"
                       "AND KNAME1 IN (SELECT KNAME FROM KAMOKUMST WHERE USE=1 AND %2 IN (%3))")
            .arg(table, line, shared);
    const QString b =
        QStringLiteral("UPDATE %1 SET KNAME1=''\n"
                       "WHERE REC IN (SELECT %2 FROM KAMOKUMST WHERE USE=1 AND %2 IN (%3))\n"
                       "AND KNAME1 IN (SELECT KNAME FROM KAMOKUMST WHERE USE=1 AND %2 IN (%3))")
            .arg(table, line, single);
    for (const QString& sql : {a, b}) {
        q.SetSQL(sql);
        q.ExecSQL();
        q.Close();
    }
}

} // namespace

// Clears the arrays, lays the fixed lines, adds the accounts and sorts the keys. Later steps
// overwrite keys set by earlier ones, so their order matters. AMaxRow and AMaxKey are the highest
// usable indexes, not counts.
void LoadStandardTrialBalance(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                              Integer AMaxKey, const QString& ASCode, const QString& ABCode,
                              Integer ATax, Integer AScope, Integer ALayout, Integer AKind,
                              Integer AHaibun, Integer AZenTax)
{
    if (!DM)
        throw std::logic_error("LoadStandardTrialBalance: the database access module is not there");
    // In a reading scope the load reads in its transaction and leaves it to its owner.
    const bool own = !BalanceReadingTransaction();
    TIBTransaction& tr = BalanceTransaction(DM->IBTransactionDATSS);
    if (own) {
        // A transaction that is still active has to end before a new one can start. Outside a
        // reading scope this commits whatever was pending in it.
        if (tr.Active())
            tr.Commit();
        tr.StartTransaction();
    }
    std::unique_ptr<TIBQuery> q = CreateBalanceQuery(true);
    QStringList departments;
    try {
        if (!q)
            throw std::logic_error("LoadStandardTrialBalance: no query on the company database");
        const TTrialBalanceLoad L{ARows, AMaxRow, AKeys, AMaxKey, AScope, ALayout, AKind};
        const TStatementLineTable& t = StatementLineTable;
        // Must precede everything else, since the readings add to the rows instead of overwriting
        // them.
        ClearBalanceRows(ARows, AMaxRow, AKeys, AMaxKey);

        // The layout is an argument and so is read completely before the call begins. Its query is
        // closed by then, which lets the callback reuse q for BUMON.
        pcLayoutStatementLines(L, readLayout(*q), AScope == 3 || AScope == 4, [&] {
            q->SetSQL(QStringLiteral("SELECT BUMON FROM ACCDEF1 WHERE REC=1"));
            q->Open();
            const Integer bumon = q->Eof() ? 0 : q->FieldByName(QStringLiteral("BUMON")).AsInteger();
            q->Close();
            return bumon;
        });

        if (ALayout == 0) {
            // Adjusts keys that pcLayoutStatementLines has just set, so it cannot be moved ahead
            // of that call.
            keyAt(L, t.StLine29).Key = HiddenRowKey;
            keyAt(L, t.StLine30).Key = QStringLiteral("5882");
            if (AccInf.SEIZOGENKA_USE == 0)
                keyAt(L, t.StLine35).Key = HiddenRowKey;
        } else if (ALayout == 1 || ALayout == 2) {
            clearDuplicateCaptions(*q, ALayout);
        }

        // The fixed rows bound the sort when nothing is read.
        Integer last = StLineFixedRows - 1;
        // Scope 6 is calculated by a routine that has to be installed beforehand, and a missing
        // one stops the load. With layout 4 the same scope goes to the settlement procedure
        // instead.
        if (AScope == 6 && ALayout >= 0 && ALayout <= 2) {
            const TCalcSisanhyoSettingRec s =
                fnComputedSettings(ABCode, AScope, ATax, AHaibun, ALayout, AKind, AZenTax);
            const auto& computed = BalanceEngineRoutines.LoadComputedTrialBalance;
            if (!computed)
                throw std::logic_error("balance engine: LoadComputedTrialBalance is not installed");
            last = computed(ARows, AMaxRow, AKeys, s, AMaxKey);
        } else if (const auto st = fnTrialBalanceStatement(AScope, ALayout, AKind, ABCode)) {
            // Uses a statement of its own, so the text and parameters of q are not disturbed. An
            // account that is absent or not in use yields no line, and netBills then leaves that
            // bill out.
            const TBillLineLookup billLine = [&](const QString& code) -> std::optional<Integer> {
                std::unique_ptr<TIBSQL> s = CreateBalanceSQL(true);
                if (!s)
                    throw std::logic_error("LoadStandardTrialBalance: no statement on the company database");
                s->SetSQL(QStringLiteral("SELECT EXT1_KS FROM KAMOKUMST WHERE KCODE=:TOKUTEI AND USE>0 "));
                s->ParamByName(QStringLiteral("TOKUTEI")).setString(code);
                s->ExecQuery();
                std::optional<Integer> line;
                if (!s->Eof())
                    line = s->FieldByName(QStringLiteral("EXT1_KS")).AsInteger();
                s->Close();
                return line;
            };
            auto readOnce = [&](const QString& bcode) {
                q->SetSQL(st->SQL);
                pcBindIfPresent(*q, "TAX", ATax);
                // The caller's value is reduced to two states: 1 or more becomes 1, while 0 and
                // negative values become -1.
                pcBindIfPresent(*q, "ZENTAX", Integer(AZenTax >= 1 ? 1 : -1));
                pcBindIfPresent(*q, "HAIBUN", AHaibun);
                pcBindIfPresent(*q, "SCODE", ASCode);
                // The same argument serves as branch or as branch group. No statement names both
                // parameters, so only the one that fits the scope is bound.
                pcBindIfPresent(*q, "SITENGROUP", ASCode);
                pcBindIfPresent(*q, "BCODE", bcode);
                TQueryTrialBalanceResult result(*q);
                return ReadTrialBalanceRows(L, result, st->Settlement, st->Kind3, billLine);
            };
            if (st->PerDepartment) {
                // The department codes are collected first because readOnce puts a new statement
                // into the same query and would end a loop still running on it. A group without
                // departments leaves only the fixed lines.
                q->SetSQL(QStringLiteral("SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE"));
                q->ParamByName(QStringLiteral("GCODE")).setString(ABCode);
                q->Open();
                for (; !q->Eof(); q->Next())
                    departments << q->FieldByName(QStringLiteral("BCODE")).AsString();
                q->Close();
                // Every department adds into the same rows; the sort covers the longest reading.
                for (const QString& bcode : departments)
                    last = std::max(last, readOnce(bcode));
            } else {
                last = readOnce(ABCode);
            }
            if (ALayout == 4)
                pcSettlementScopeLines(L);
        }

        // Runs after the last reading, when the row holds the sum of all departments.
        pcKeepGrpCode3340Movements(ARows, AMaxRow);
        // Sorted within the highest key index the caller gave (checked against the array first).
        BalanceKeyAt(AKeys, AMaxKey, AMaxKey);
        // Fixed lines and accounts are sorted together, which is what puts the captions between
        // the accounts. Only the keys change places; the rows stay, and Rec leads from each key to
        // its row.
        pcQuickSortKey(AKeys.first(std::size_t(AMaxKey) + 1), 0, last);
        if (own)
            tr.Commit();
    } catch (...) {
        // The logic errors thrown inside the try block arrive here just as database errors do. The
        // check for a missing DM does not, since it comes before any transaction is touched.
        pcFailReading(tr, QStringLiteral("試算表読込"));
    }
}
