// The medical trial-balance loader: fixed lines of the medical layout from the total-line table,
// account rows from the medical trial-balance procedures, and the group, facility and department
// lookups around them.
#include "balance/uAccQmSisanhyou.h"
#include "balance/uAccQmSisanhyou_p.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "balance/uAccSisanhyou.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction_setting.h"

namespace {

using platform::ibx::TIBTransaction;

TBALANCE& rowAt(const TQmTrialBalanceLoad& L, Integer i) { return BalanceRowAt(L.Rows, L.RowsHigh, i); }
TQSORT& keyAt(const TQmTrialBalanceLoad& L, Integer i) { return BalanceKeyAt(L.Sort, L.SortHigh, i); }

TIBQuery& loadQuery(const TQmTrialBalanceLoad& L)
{
    if (!L.Query)
        throw std::logic_error("medical trial balance: the load has no query");
    return *L.Query;
}

// An empty function counts as "no", so a load built without profile questions names the 3180 line
// 出資金合計.
bool askProfile(const std::function<bool()>& f) { return f ? f() : false; }

// Wraps a question so that it is asked at the first call and remembered afterwards. If the
// question throws, nothing is stored and the next call asks again.
std::function<bool()> cachedAnswer(std::function<bool()> ask)
{
    // The answer sits behind a shared pointer because std::function copies its target: copies of
    // the returned function then share one answer instead of each asking for itself.
    auto answer = std::make_shared<std::optional<bool>>();
    return [answer, ask = std::move(ask)] {
        if (!*answer)
            *answer = ask();
        return **answer;
    };
}

} // namespace

namespace qmdetail {

// AWho goes into the exception text, so a failure names the routine that wanted the query.
std::unique_ptr<TIBQuery> companyQuery(bool ASnapshot, const char* AWho)
{
    std::unique_ptr<TIBQuery> q = CreateBalanceQuery(ASnapshot);
    if (!q)
        throw std::logic_error(std::string(AWho) + ": no query on the company database");
    return q;
}

// Prepares only a statement that is not prepared yet. Parameters must be bound before this call,
// since it opens the query as well.
void openQuery(TIBQuery& q)
{
    if (!q.Prepared())
        q.Prepare();
    q.Open();
}

} // namespace qmdetail

using namespace qmdetail;

// ---------------------------------------------------------------------------------------------
// Fixed lines
// ---------------------------------------------------------------------------------------------

std::vector<TQmTotalNameLayout> ReadQmLayoutRecords(const TQmTrialBalanceLoad& L, Integer AJigyoType)
{
    // The business type picks one bit of QM_JIGYOU. Anything other than 1, 2, 4 or 8, so also 0
    // for the whole corporation, falls to the default and reads the lines marked with bit 16.
    QString sql;
    switch (AJigyoType) {
    case 1: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 1=BIN_AND( QM_JIGYOU, 1 ) ORDER BY KGROUP "); break;
    case 2: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 2=BIN_AND( QM_JIGYOU, 2 ) ORDER BY KGROUP "); break;
    case 4: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 4=BIN_AND( QM_JIGYOU, 4 ) ORDER BY KGROUP "); break;
    case 8: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 8=BIN_AND( QM_JIGYOU, 8 ) ORDER BY KGROUP "); break;
    default: sql = QStringLiteral("SELECT * FROM ACCTOTALNAME WHERE 16=BIN_AND( QM_JIGYOU,16 ) ORDER BY KGROUP "); break;
    }
    TIBQuery& q = loadQuery(L);
    q.SetSQL(sql);
    openQuery(q);
    // The records are copied out and the query closed before any of them is used, because the load
    // has a single query and the facility counts and account readings set their own statements on
    // it.
    std::vector<TQmTotalNameLayout> records;
    for (; !q.Eof(); q.Next()) {
        records.push_back(TQmTotalNameLayout{q.FieldByName(QStringLiteral("ARRAYNUM")).AsInteger(),
                                             q.FieldByName(QStringLiteral("KGROUP")).AsString(),
                                             q.FieldByName(QStringLiteral("PLUSNAME")).AsString(),
                                             q.FieldByName(QStringLiteral("KESKUBUN")).AsInteger()});
    }
    q.Close();
    return records;
}

// Writes the fixed lines in two steps: first the table records, placed by ARRAYNUM, then the
// overrides for particular rows. The overrides must come second, because the loop would otherwise
// write the table's codes and keys over them.
void LayoutQmStatementLines(const TQmTrialBalanceLoad& L, const std::vector<TQmTotalNameLayout>& ARecords,
                            Integer AJigyoType, Integer AYousikiKbn, bool AHideLines46to53)
{
    const bool wholeCorporation = AJigyoType == QmJigyouAll || AJigyoType == QmJigyouAllBits;
    for (const TQmTotalNameLayout& rec : ARecords) {
        const Integer n = rec.ARRAYNUM;
        TBALANCE& row = rowAt(L, n);
        TKMKREC& k = row.KAMOKU;
        // All four group codes start out equal to the table's KGROUP; the overrides after the loop
        // change some of them for rows 18, 32 and 39.
        k.GROUPM1 = k.GROUPM2 = k.GROUPR1 = k.GROUPR2 = rec.KGROUP;
        k.KCODE.clear();
        k.KNAME = rec.PLUSNAME;
        // KESKUBUN 0 fits both forms, another value only the matching AYousikiKbn. A record for
        // the other form still leaves its name and group codes in the row, but gets no BPFLG and
        // no sort key here.
        if (rec.KESKUBUN == 0 || rec.KESKUBUN == AYousikiKbn) {
            // This is a string comparison, which follows the numeric order as long as the codes
            // have the same length: "3900" gives B, "4180" gives P.
            k.BPFLG = rec.KGROUP < QLatin1String("4000") ? QStringLiteral("B") : QStringLiteral("P");
            TQSORT& key = keyAt(L, n);
            key.Rec = n;
            key.Key = k.GROUPM1;
            // The whole corporation's statement speaks of its business, not of medical care
            // alone; the medical revenue total keeps its own name.
            if (wholeCorporation && rec.KGROUP != QLatin1String("4180")) {
                k.KNAME.replace(QStringLiteral("医業"), QStringLiteral("事業"));
                k.KNAME.replace(QStringLiteral("臨時"), QStringLiteral("特別"));
                if (rec.KGROUP == QLatin1String("4480"))
                    k.KNAME = QStringLiteral("その他事業収益合計");
            }
        }
        // These names are set outside the KESKUBUN test, so they replace the table's name even
        // when the record belongs to the other form.
        if (rec.KGROUP == QLatin1String("3180")) {
            if (askProfile(L.ZaidanSyakaiTokutei))
                k.KNAME = QStringLiteral("出資金合計");
            else if (askProfile(L.KikinAri))
                k.KNAME = QStringLiteral("基金合計");
            else
                k.KNAME = QStringLiteral("出資金合計");
        } else if (rec.KGROUP == QLatin1String("3800")) {
            k.KNAME = QStringLiteral("純資産の部合計");
        } else if (rec.KGROUP == QLatin1String("3900")) {
            k.KNAME = QStringLiteral("負債純資産の部合計");
        } else if (rec.KGROUP == QLatin1String("1108")) {
            k.KNAME = QStringLiteral("現金及び預金");
        }
    }

    // Form 2 does not show row 1. This has to follow the loop, which may just have given the row a
    // key.
    if (AYousikiKbn == 2)
        keyAt(L, 1).Key = HiddenRowKey;
    // Only the first-level codes change here. The sort key was copied from KGROUP in the loop, so
    // rows 18, 32 and 39 keep their place in the order while carrying another group code.
    TKMKREC& r18 = rowAt(L, 18).KAMOKU;
    r18.GROUPM1 = r18.GROUPR1 = QStringLiteral("3460");
    TKMKREC& r32 = rowAt(L, 32).KAMOKU;
    r32.GROUPM1 = r32.GROUPR1 = QStringLiteral("4800");
    rowAt(L, 39).KAMOKU.GROUPM1 = QStringLiteral("6780");
    if (AHideLines46to53) {
        // Eight rows are blanked, both ends included. GROUPR1 and GROUPR2 keep their codes; it is
        // the key that hides the line.
        for (Integer r = 46; r <= 53; ++r) {
            keyAt(L, r).Key = HiddenRowKey;
            TKMKREC& k = rowAt(L, r).KAMOKU;
            k.GROUPM1.clear();
            k.GROUPM2.clear();
            k.KNAME.clear();
        }
    }
}

void BuildQmLayout(const TQmTrialBalanceLoad& L, Integer AJigyoType, Integer AYousikiKbn,
                   bool AHideLines46to53)
{
    LayoutQmStatementLines(L, ReadQmLayoutRecords(L, AJigyoType), AJigyoType, AYousikiKbn,
                           AHideLines46to53);
}

namespace {

// Counts facilities whose QM_JIGYOU equals ABits exactly, unlike the layout query, which tests a
// single bit: a facility with value 3 counts neither for 1 nor for 2. A null AGroupCode counts
// over all facilities, otherwise over the members of that group.
Integer facilityCount(const TQmTrialBalanceLoad& L, Integer ABits, const QString* AGroupCode)
{
    TIBQuery& q = loadQuery(L);
    // The facility-group code is bound, never pasted into the statement.
    q.SetSQL(AGroupCode ? QStringLiteral("SELECT COUNT(*) FROM SISETUMST WHERE QM_JIGYOU=:BITS AND "
                                         "(SCODE IN ( SELECT G.SCODE FROM SISETUGROUPLIST G WHERE G.GCODE=:GCODE )) ")
                        : QStringLiteral("SELECT COUNT(*) FROM SISETUMST WHERE QM_JIGYOU=:BITS"));
    q.ParamByName(QStringLiteral("BITS")).setInteger(ABits);
    if (AGroupCode)
        q.ParamByName(QStringLiteral("GCODE")).setString(*AGroupCode);
    openQuery(q);
    const Integer count = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return count;
}

} // namespace

// Hands AKey back unchanged when the division has a facility, so a key that was hidden before
// stays hidden.
QString DivisionKeyIfFacilities(const TQmTrialBalanceLoad& L, Integer ABits, const QString& AKey)
{
    return facilityCount(L, ABits, nullptr) != 0 ? AKey : HiddenRowKey;
}

QString GroupDivisionKeyIfFacilities(const TQmTrialBalanceLoad& L, Integer ABits,
                                     const QString& AGroupCode, const QString& AKey)
{
    return facilityCount(L, ABits, &AGroupCode) != 0 ? AKey : HiddenRowKey;
}

QString DivisionTotalKey(const TQmTrialBalanceLoad& L)
{
    Integer shown = 0;
    for (Integer r : {26, 28, 30, 31})
        if (keyAt(L, r).Key != HiddenRowKey)
            ++shown;
    return shown < 2 ? HiddenRowKey : keyAt(L, 32).Key;
}

// ---------------------------------------------------------------------------------------------
// Account rows
// ---------------------------------------------------------------------------------------------

namespace {

// One record of a trial-balance result, as far as the reading of its layout needs it.
struct TQmRecord {
    // Which of these fields are filled depends on the layout and business type in readRecords; the
    // others keep their empty defaults.
    QString GROUPM1, GROUPM2, GROUPR1, GROUPR2, USERCODE, KCODE, KNAME, BSPL, HCODE, HNAME;
    Integer TAISHAKU = 0, HOJCNT = 0, MSTREC = 0, SUBREC = 0;
    Currency KAISIZAN;
    // Seventeen elements let periods 1 to 16 index directly; element 0 stays zero.
    std::array<Currency, 17> KAR{}, KAS{};
};

// Business types 2 and 4 take their groups from the R columns, those in groupsFromM from the M
// columns. A value in neither list, such as 3, reads no group code at all outside the settlement
// layouts.
bool groupsFromR(Integer jigyo) { return jigyo == 2 || jigyo == 4; }
bool groupsFromM(Integer jigyo)
{
    return jigyo == 0 || jigyo == 1 || jigyo == 8 || jigyo == 16 || jigyo == 255;
}

// Copies the whole result into memory, because walkRecords goes over the records twice and looks
// ahead from an account to its sub-accounts.
std::vector<TQmRecord> readRecords(const TQmTrialBalanceLoad& L, TTrialBalanceResult& R)
{
    std::vector<TQmRecord> records;
    // Layouts 3 and 4 have one grouping column, GROUPM3, whatever the business type; it fills all
    // four codes.
    const bool settlement = L.LayoutKbn == 3 || L.LayoutKbn == 4;
    R.Open();
    for (; !R.Eof(); R.Next()) {
        TQmRecord r;
        r.KCODE = R.Text(QStringLiteral("KCODE"));
        if (settlement) {
            r.GROUPM1 = r.GROUPM2 = r.GROUPR1 = r.GROUPR2 = R.Text(QStringLiteral("GROUPM3"));
        } else if (groupsFromM(L.JigyoKbn)) {
            r.GROUPM1 = R.Text(QStringLiteral("GROUPM1"));
            r.GROUPM2 = R.Text(QStringLiteral("GROUPM2"));
        } else if (groupsFromR(L.JigyoKbn)) {
            r.GROUPR1 = R.Text(QStringLiteral("GROUPR1"));
            r.GROUPR2 = R.Text(QStringLiteral("GROUPR2"));
        }
        r.USERCODE = R.Text(QStringLiteral("USERCODE"));
        r.KNAME = R.Text(QStringLiteral("KNAME"));
        r.BSPL = R.Text(QStringLiteral("BSPL"));
        r.TAISHAKU = R.Int(QStringLiteral("TAISHAKU"));
        // The column sets differ by layout: the sub-account count, code and name are read for
        // layout 0, the record numbers for layouts 1 to 4.
        if (L.LayoutKbn == 0) {
            r.HOJCNT = R.Int(QStringLiteral("HOJCNT"));
            r.HCODE = R.Text(QStringLiteral("HCODE"));
            r.HNAME = R.Text(QStringLiteral("HNAME"));
        } else if (L.LayoutKbn >= 1 && L.LayoutKbn <= 4) {
            r.MSTREC = R.Int(QStringLiteral("MSTREC"));
            r.SUBREC = R.Int(QStringLiteral("SUBREC"));
        }
        r.KAISIZAN = R.Amount(QStringLiteral("KAISIZAN"));
        for (Integer k = 1; k <= 16; ++k) {
            r.KAR[std::size_t(k)] = R.Amount(PeriodFieldName("KAR", k));
            r.KAS[std::size_t(k)] = R.Amount(PeriodFieldName("KAS", k));
        }
        records.push_back(std::move(r));
    }
    R.Close();
    return records;
}

template <class T>
void addAmounts(T& target, const TQmRecord& r, Integer dac)
{
    // Adds instead of assigning, because a department group reads several departments into the
    // same rows. TOUKI_KISHU and element 0 of KAISIZAN_A then repeat the accumulated opening
    // balance, not that of this record alone.
    target.KAISIZAN += r.KAISIZAN;
    target.TOUKI_KISHU = target.KAISIZAN;
    target.KAISIZAN_A[0] = target.KAISIZAN;
    for (Integer k = 1; k <= 16; ++k) {
        target.KARSUM[k] += r.KAR[std::size_t(k)];
        target.KASSUM[k] += r.KAS[std::size_t(k)];
    }
    // Comes last, once the opening balance and all sixteen period sums include this record.
    RecomputeBalances(target, dac);
}

// Walks the records as the rows take them. Without AStore it only counts: it answers the last row
// index the records would reach and changes nothing.
Integer walkRecords(const TQmTrialBalanceLoad& L, const std::vector<TQmRecord>& recs, bool AStore)
{
    // The breakdown size a row had before this reading (a department group adds several readings).
    auto existingHojonum = [&](Integer i) -> Integer {
        // The counting pass may run past the end of the rows, so an index out of range answers 0
        // here instead of being an error; ReadQmAccountRows rejects it afterwards.
        if (i < 0 || i > L.RowsHigh || std::size_t(i) >= L.Rows.size())
            return 0;
        return L.Rows[std::size_t(i)].HOJONUM;
    };

    // Starts one below the first account row because i is raised before use. Without records the
    // result is QmFixedRowCount - 1, the last fixed line. Each reading starts here again, so
    // departments of a group meet in the same rows by position, not by code: their readings must
    // return the same accounts in the same order.
    Integer i = QmFixedRowCount - 1;
    std::size_t pos = 0;
    while (pos < recs.size()) {
        const TQmRecord& r = recs[pos];
        ++i;
        TBALANCE* row = AStore ? &rowAt(L, i) : nullptr;
        Integer c = 0;
        if (L.LayoutKbn == 0)
            c = r.HOJCNT;
        if (row) {
            TKMKREC& k = row->KAMOKU;
            // The M and R codes are filled alike from whichever set was read, so code that looks
            // at either finds the group.
            if (L.LayoutKbn == 3 || L.LayoutKbn == 4) {
                k.GROUPM1 = k.GROUPM2 = k.GROUPR1 = k.GROUPR2 = r.GROUPM1;
            } else if (groupsFromM(L.JigyoKbn)) {
                k.GROUPM1 = k.GROUPR1 = r.GROUPM1;
                k.GROUPM2 = k.GROUPR2 = r.GROUPM2;
            } else if (groupsFromR(L.JigyoKbn)) {
                k.GROUPM1 = k.GROUPR1 = r.GROUPR1;
                k.GROUPM2 = k.GROUPR2 = r.GROUPR2;
            }
            k.USERCODE = r.USERCODE;
            k.KCODE = r.KCODE;
            k.KNAME = r.KNAME;
            k.BPFLG = r.BSPL;
            k.DAC = r.TAISHAKU;
            // Only the account named exactly 資本金 in group 3110 is renamed. When the first profile
            // answer is yes the name stays; otherwise the second one decides between 基金 and 出資金.
            if (k.GROUPM1 == QLatin1String("3110") && k.KNAME == QStringLiteral("資本金") &&
                !askProfile(L.ZaidanSyakaiTokutei))
                k.KNAME = askProfile(L.KikinAri) ? QStringLiteral("基金") : QStringLiteral("出資金");
            if (L.LayoutKbn >= 1 && L.LayoutKbn <= 4) {
                row->WMSTREC = r.MSTREC;
                row->WSUBREC = r.SUBREC;
            }
            addAmounts(*row, r, k.DAC);
            TQSORT& key = keyAt(L, i);
            key.Rec = i;
            // Layout 0 orders accounts inside their group by the start of the user code, layouts 1
            // to 4 by sub-record number. Until the final sort, entry i of the sort array belongs
            // to row i.
            if (L.LayoutKbn == 0)
                key.Key = k.GROUPM1 + fnCopyLeftChars(k.USERCODE, 4, 0);
            else if (L.LayoutKbn >= 1 && L.LayoutKbn <= 4)
                key.Key = k.GROUPM2 + FormatTwoDigits(row->WSUBREC);
        }
        // Moves past the account's own record; in layout 0 pos now stands on its first sub-account
        // record, if it has any.
        ++pos;

        // Outside layout 0 a row takes exactly one record, and so does an account that announces
        // no sub-accounts.
        if (L.LayoutKbn != 0 || c < 1)
            continue;
        // The sub-account records of the account follow it; its own figures apart from its
        // sub-accounts (a blank code) come first and take an element of their own.
        if (pos < recs.size() && recs[pos].HCODE.trimmed().isEmpty())
            ++c;
        // Both passes must take the same branch here, or their row counts would differ. They do,
        // because the counting pass reads the HOJONUM left by earlier readings and the storing
        // pass tests it before setting it below.
        if ((row ? row->HOJONUM : existingHojonum(i)) != 0) {
            // A later reading into the same row (scope 4: one per department) may hold other
            // sub-accounts than the earlier ones: each adds to its own element.
            for (Integer g = 0; g < c && pos < recs.size() && recs[pos].KCODE == r.KCODE; ++g, ++pos) {
                // The counting pass still advances pos over the sub-account records, so the next
                // turn of the outer loop begins at an account.
                if (!row)
                    continue;
                // The element is looked up by sub-account code, not by g, because the position may
                // differ between departments.
                THOJOUTIWAKE& e = BreakdownElement(*row, recs[pos].HCODE);
                e.HNAME = recs[pos].HNAME;
                addAmounts(e, recs[pos], row->KAMOKU.DAC);
            }
            continue;
        }
        if (row) {
            // The first reading into a row sizes the breakdown up front. With HOJCNT 2 and a
            // leading record with a blank code, c is 3: element 0 holds the account's own part,
            // elements 1 and 2 the sub-accounts.
            row->HOJONUM = c;
            row->HOJOUTIWAKE.assign(std::size_t(c), THOJOUTIWAKE{});
        }
        for (Integer g = 0; g < c; ++g) {
            if (pos >= recs.size() || recs[pos].KCODE != r.KCODE) {
                // Fewer sub-account records than announced: the breakdown is cut.
                if (row) {
                    row->HOJONUM = c - 1;
                    row->HOJOUTIWAKE.resize(std::size_t(c - 1));
                }
                // pos is not moved, so the record of the next account is left for the outer loop.
                continue;
            }
            if (row) {
                THOJOUTIWAKE& e = row->HOJOUTIWAKE.at(std::size_t(g));
                e.HCODE = recs[pos].HCODE;
                e.HNAME = recs[pos].HNAME;
                addAmounts(e, recs[pos], row->KAMOKU.DAC);
            }
            ++pos;
        }
    }
    return i;
}

} // namespace

Integer ReadQmAccountRows(const TQmTrialBalanceLoad& L, TTrialBalanceResult& R)
{
    // The same records feed both passes, so the count checked below is the count written.
    const std::vector<TQmRecord> records = readRecords(L, R);
    // Counted before any row is written, so an account never disappears for want of a row.
    const Integer last = walkRecords(L, records, false);
    // The highest row index itself may not be used: with RowsHigh 100 and enough sort entries, a
    // last row of 99 passes and 100 throws. When no account was read, last lies below
    // QmFixedRowCount and there is nothing to check.
    if (last >= QmFixedRowCount &&
        (last >= L.RowsHigh || last > L.SortHigh || std::size_t(last) >= L.Rows.size() ||
         std::size_t(last) >= L.Sort.size())) {
        throw std::length_error(QStringLiteral("medical trial balance: the accounts need rows up to %1, "
                                               "the rows end at %2")
                                    .arg(last)
                                    .arg(std::min(L.RowsHigh - 1, L.SortHigh))
                                    .toStdString());
    }
    return walkRecords(L, records, true);
}

// ---------------------------------------------------------------------------------------------
// The loader
// ---------------------------------------------------------------------------------------------

namespace {

// The procedure that a layout and scope read; empty when the combination reads no accounts.
QString accountStatement(Integer ALayout, Integer AScope, bool ABCodeSet)
{
    // The statements name different parameters, and the loader binds those it finds in the text.
    // Scope 6 appears under no layout because a separate routine computes it. An empty result
    // makes the loader skip the reading, as for layout 1 with scope 0.
    switch (ALayout) {
    case 0:
        switch (AScope) {
        case 0: return ABCodeSet ? QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE, 0 ) ")
                                 : QStringLiteral("SELECT * From SP_SISANHYO( '' ,:TAX,0 ) ");
        case 1: return ABCodeSet ? QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI( :TAX, :BCODE, :JIGYOU ) ")
                                 : QStringLiteral("SELECT * From SP_SISANHYO( '' ,:TAX ,:JIGYOU ) ");
        case 2: return QStringLiteral("SELECT * From SP_SISANHYO_SISETU( :SCODE, :TAX ) ");
        case 3:
        case 4: return QStringLiteral("SELECT * From SP_SISANHYO_BUMON( :SCODE, :BCODE ,:TAX, :HAIBUN ) ");
        case 5: return QStringLiteral("SELECT * FROM SP_SISANHYO_GROUP( :GCODE ,:TAX) ");
        default: return {};
        }
    case 1:
        switch (AScope) {
        case 1: return ABCodeSet ? QStringLiteral("SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON_A4( :TAX, :BCODE, :JIGYOU ) ")
                                 : QStringLiteral("SELECT * From SP_SISANHYO_A4( '' , :TAX, :JIGYOU ) ");
        case 2: return QStringLiteral("SELECT * From SP_SISANHYO_A4( :SCODE, :TAX ,0 ) ");
        case 3: return QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A4( :SCODE, :BCODE ,:TAX, :HAIBUN ) ");
        case 4: return QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A4(:SCODE, :BCODE ,:TAX, :HAIBUN ) ");
        default: return {};
        }
    case 2:
        switch (AScope) {
        case 1: return ABCodeSet ? QStringLiteral("SELECT * FROM SP_SISANHYO_JIGYOBETUBUMON_A3( :TAX, :BCODE, :JIGYOU )")
                                 : QStringLiteral("SELECT * From SP_SISANHYO_A3( '' ,:TAX,:JIGYOU  ) ");
        case 2: return QStringLiteral("SELECT * From SP_SISANHYO_A3( :SCODE, :TAX, 0 ) ");
        case 3: return QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A3( :SCODE, :BCODE ,:TAX, :HAIBUN) ");
        case 4: return QStringLiteral("SELECT * From SP_SISANHYO_BUMON_A3( :SCODE, :BCODE ,:TAX, :HAIBUN ) ");
        default: return {};
        }
    case 3:
        switch (AScope) {
        case 0: return ABCodeSet ? QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI_KS( :TAX ,:BCODE )")
                                 : QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','' ,:TAX , 0, 0)");
        case 1: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','' ,:TAX ,:JIGYOU, 0) ");
        case 2: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( :SCODE, '', :TAX ,0, 0) ");
        case 5: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :GCODE ,:TAX ,0, 0) ");
        default: return {};
        }
    case 4:
        switch (AScope) {
        case 0: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '','',:TAX ,0 ,0 )");
        case 1: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :SCODE,:TAX ,:JIGYOU , 1 ) ");
        case 2: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( :SCODE,'' ,:TAX ,0, 1 ) ");
        // The group argument is called :SCODE here and :GCODE in layout 3. The loader fills both
        // from ASCODE, so the same value arrives.
        case 5: return QStringLiteral("SELECT * FROM SP_SISETUHIKAKU_SISANHYO( '', :SCODE ,:TAX ,0, 1) ");
        default: return {};
        }
    default:
        return {};
    }
}

// The division lines 26, 28, 30 and 31 (divisions 8, 4, 2, 1) stay only where a facility of the
// division exists (in the facility group for scope 5); their total only with two or more of them.
void keepDivisionLinesWithFacilities(const TQmTrialBalanceLoad& L, bool AInGroup, const QString& AGroup)
{
    // Pairs of fixed row and QM_JIGYOU value. The keys must already be laid out, since a visible
    // line keeps the key it has.
    static const std::array<std::pair<Integer, Integer>, 4> lines{{{26, 8}, {28, 4}, {30, 2}, {31, 1}}};
    for (const auto& [line, bits] : lines) {
        TQSORT& key = keyAt(L, line);
        key.Key = AInGroup ? GroupDivisionKeyIfFacilities(L, bits, AGroup, key.Key)
                           : DivisionKeyIfFacilities(L, bits, key.Key);
    }
    // Must follow the loop, because the total depends on which of the four lines are still
    // visible.
    keyAt(L, 32).Key = DivisionTotalKey(L);
}

} // namespace

// Clears the arrays, lays out the fixed lines, adds the account rows, calculates derived lines for
// layout 4, hides row 17 where it does not belong and sorts, all in one transaction. The meaning
// of the codes follows ABalanceType: ASCODE is a facility, but a facility group for 5; ABCODE is a
// department, but a department group for 4.
void LoadQmTrialBalance(std::span<TBALANCE> ARows, Integer ARowsHigh, std::span<TQSORT> ASort,
                        Integer ASortHigh, const QString& ASCODE, const QString& ABCODE,
                        Integer AZeiKbn, Integer ABalanceType, Integer ALayoutKbn,
                        Integer AYousikiKbn, Integer ABumonHaifu, Integer AJigyoKbn)
{
    if (!DM)
        throw std::logic_error("LoadQmTrialBalance: the database access module is not there");
    std::unique_ptr<TIBQuery> q = companyQuery(true, "LoadQmTrialBalance");
    // In a reading scope the load reads in its transaction and leaves it to its owner.
    const bool own = !BalanceReadingTransaction();
    TIBTransaction& tr = BalanceTransaction(DM->IBTransactionDATSS);
    QStringList departments;
    try {
        // A fresh snapshot first, so that a failure below rolls back only the load's own work.
        if (own) {
            if (tr.Active())
                tr.Commit();
            tr.StartTransaction();
        }
        // Needed before any reading: account rows add to the amounts they find, and a leftover
        // HOJONUM would send walkRecords into the branch for later readings.
        ClearBalanceRows(ARows, ARowsHigh, ASort, ASortHigh);

        // In a reading scope (an export) the profile is read in its state as every other figure,
        // and the scope's owner alone ends transactions; alone, as the profile reader does.
        TIBTransaction* const in = BalanceReadingTransaction();
        // L points to the caller's arrays and to q without owning them. The two profile questions
        // are wrapped so that the fixed lines and the account rows share one answer for the whole
        // load.
        TQmTrialBalanceLoad L{ARows, ARowsHigh, ASort, ASortHigh, ALayoutKbn, AJigyoKbn, q.get(),
                              cachedAnswer([in] { return fnCheckZaidanSyakaiTokutei(in); }),
                              cachedAnswer([in] { return fnIsKikinAri(in); })};
        const bool bcodeSet = !ABCODE.trimmed().isEmpty();

        if (ALayoutKbn == 3 || (ALayoutKbn == 0 && (ABalanceType == 0 || ABalanceType == 5 || ABalanceType == 6))) {
            // Rows 46 to 53 are hidden for the computed scope 6 and for the whole corporation
            // narrowed to a department, but not for layout 3.
            const bool hide = ALayoutKbn == 0 && (ABalanceType == 6 || (ABalanceType == 0 && bcodeSet));
            // Type 0 selects the whole corporation's lines and form 2, whatever the caller passed
            // as AYousikiKbn.
            BuildQmLayout(L, 0, 2, hide);
            keepDivisionLinesWithFacilities(L, ABalanceType == 5, ASCODE);
        } else if (ALayoutKbn == 4) {
            BuildQmLayout(L, 0, 2, false);
            keepDivisionLinesWithFacilities(L, false, QString());
        } else {
            // Must happen before the reading, as this value also binds :JIGYOU and decides between
            // the M and R group columns. For an unknown facility it stays 0.
            if (L.JigyoKbn == 0)
                L.JigyoKbn = GetFacilityJigyou(ASCODE);
            BuildQmLayout(L, L.JigyoKbn, AYousikiKbn, ABalanceType == 3 || ABalanceType == 4);
        }

        // 0 while no reading ran: the sort then moves nothing.
        Integer last = 0;
        if (ABalanceType == 6 && ALayoutKbn >= 0 && ALayoutKbn <= 4) {
            const TCalcSisanhyoSettingRec s =
                fnComputedSettings(ABCODE, 6, AZeiKbn, ABumonHaifu, ALayoutKbn, AYousikiKbn, -1);
            const auto& computed = BalanceEngineRoutines.LoadComputedTrialBalance;
            // Throws inside the try block, so the missing routine ends in the same failure
            // handling as a database error.
            if (!computed)
                throw std::logic_error("balance engine: LoadComputedTrialBalance is not installed");
            last = computed(ARows, ARowsHigh, ASort, s, ASortHigh);
        } else if (const QString sql = accountStatement(ALayoutKbn, ABalanceType, bcodeSet); !sql.isEmpty()) {
            auto readOnce = [&](const QString& bcode) {
                q->SetSQL(sql);
                // One list serves all statements, since a parameter the text does not name is
                // passed over. BCODE takes the argument of readOnce, not ABCODE, because scope 4
                // runs the statement once for each department.
                pcBindIfPresent(*q, "TAX", AZeiKbn);
                pcBindIfPresent(*q, "JIGYOU", L.JigyoKbn);
                pcBindIfPresent(*q, "HAIBUN", ABumonHaifu);
                pcBindIfPresent(*q, "BCODE", bcode);
                pcBindIfPresent(*q, "SCODE", ASCODE);
                pcBindIfPresent(*q, "GCODE", ASCODE);
                TQueryTrialBalanceResult result(*q);
                return ReadQmAccountRows(L, result);
            };
            if (ABalanceType == 4) {
                // Here ABCODE is the department group and ASCODE the facility; departments of the
                // group outside this facility are left out. An empty list runs no reading, and
                // last stays 0.
                GetGroupDepartmentList(departments, ASCODE, ABCODE);
                // Every department adds into the rows from row 61 on; the sort covers the longest
                // reading, so no row of an earlier department stays unsorted.
                for (const QString& bcode : departments)
                    last = std::max(last, readOnce(bcode));
            } else {
                last = readOnce(ABCODE);
            }
        }

        if (ALayoutKbn == 4) {
            // Covers the opening position 0 and the periods 1 to 16, after the readings so that
            // the account amounts are in the rows.
            for (Integer p = 0; p <= 16; ++p)
                CalcQmDerivedLines(ARows, ARowsHigh, p, L.JigyoKbn);
        }
        // Must come before the sort: afterwards entry 17 may belong to another row, and rows have
        // to be reached through Rec.
        if (ALayoutKbn != 1 && ALayoutKbn != 2)
            keyAt(L, 17).Key = HiddenRowKey;
        if (last >= 1) {
            BalanceKeyAt(ASort, ASortHigh, last);
            // Entry 0 stays out of the sort. When readings ran but found no accounts, last is
            // QmFixedRowCount - 1 and the fixed lines alone are sorted.
            pcQuickSortKey(ASort, 1, last);
        }
        if (own)
            tr.Commit();
    } catch (...) {
        pcFailReading(tr, QStringLiteral("試算表読込"));
    }
}

// ---------------------------------------------------------------------------------------------
// Group, facility and department helpers
// ---------------------------------------------------------------------------------------------

namespace {

// Runs a reading on the snapshot transaction: inside a load on the load's transaction, alone on
// one it starts and ends itself.
template <class F>
void onSnapshot(TIBQuery& q, F&& AReading)
{
    TIBTransaction* tr = q.Transaction();
    if (!tr)
        throw std::logic_error("medical helpers: the query has no transaction");
    platform::ibx::TransactionScope scope(*tr);
    AReading();
    // Reached only when the reading succeeded; an exception from AReading leaves the scope without
    // this commit.
    scope.Commit();
}

} // namespace

void GetGroupDepartmentList(QStringList& AList, const QString& ASCODE, const QString& AGCODE)
{
    std::unique_ptr<TIBQuery> q = companyQuery(true, "GetGroupDepartmentList");
    // Cleared before the reading, so entries the caller had in the list do not survive a failure
    // either.
    AList.clear();
    onSnapshot(*q, [&] {
        // There is no ORDER BY, so callers must not rely on the order of the departments.
        q->SetSQL(QStringLiteral("SELECT BCODE FROM GROUPLIST WHERE GCODE=:GCODE AND ( BCODE IN "
                                 "(SELECT BCODE FROM SISETUBUM WHERE SCODE=:SCODE)) "));
        q->ParamByName(QStringLiteral("GCODE")).setString(AGCODE);
        q->ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        openQuery(*q);
        for (; !q->Eof(); q->Next())
            AList << q->FieldByName(QStringLiteral("BCODE")).AsString();
        q->Close();
    });
}

// Answers 0 for an unknown facility, the same value the loader takes as "business type not given".
Integer GetFacilityJigyou(const QString& ASCODE)
{
    std::unique_ptr<TIBQuery> q = companyQuery(true, "GetFacilityJigyou");
    Integer bits = 0;
    onSnapshot(*q, [&] {
        q->SetSQL(QStringLiteral("SELECT QM_JIGYOU FROM SISETUMST WHERE SCODE=:SCODE "));
        q->ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
        openQuery(*q);
        bits = q->Eof() ? 0 : q->FieldByName(QStringLiteral("QM_JIGYOU")).AsInteger();
        q->Close();
    });
    return bits;
}

Integer FindQmAccountRow(std::span<const TBALANCE> ARows, Integer ARowsHigh, const QString& AKCODE)
{
    // Limits the search to the rows that exist; an empty span gives -1 and the loop does not run.
    const Integer high = std::min<Integer>(ARowsHigh, Integer(ARows.size()) - 1);
    for (Integer i = QmFixedRowCount; i <= high; ++i)
        if (ARows[std::size_t(i)].KAMOKU.KCODE == AKCODE)
            return i;
    // 0 can mean "not found" because the search starts after the fixed lines, so no account row
    // has that index. An empty AKCODE matches the first row without a code.
    return 0;
}

Integer FindQmGroupRow(std::span<const TBALANCE> ARows, Integer ARowsHigh, const QString& AGroup,
                       Integer ARec, Integer AJigyoKbn)
{
    const Integer high = std::min<Integer>(ARowsHigh, Integer(ARows.size()) - 1);
    // The same division as groupsFromR, so the search compares the group column that belongs to
    // the business type.
    const bool byR = AJigyoKbn == 2 || AJigyoKbn == 4;
    for (Integer i = QmFixedRowCount; i <= high; ++i) {
        const TBALANCE& row = ARows[std::size_t(i)];
        const QString& group = byR ? row.KAMOKU.GROUPR2 : row.KAMOKU.GROUPM2;
        // Both parts must match. WSUBREC is filled from the records in layouts 1 to 4 only, so the
        // search is of use there.
        if (group == AGroup && row.WSUBREC == ARec)
            return i;
    }
    return 0;
}

Integer FindQmSubAccountIndex(std::span<const TBALANCE> ARows, Integer ARowsHigh, Integer ARow,
                              const QString& AHCODE)
{
    if (ARow < 0 || ARow > ARowsHigh || std::size_t(ARow) >= ARows.size())
        throw std::out_of_range("FindQmSubAccountIndex: row index out of range");
    const std::vector<THOJOUTIWAKE>& elements = ARows[std::size_t(ARow)].HOJOUTIWAKE;
    for (std::size_t h = 0; h < elements.size(); ++h)
        if (elements[h].HCODE == AHCODE)
            return Integer(h);
    // -1 and not 0, unlike the row searches, because 0 is the index of a real element.
    return -1;
}

void GetQmTotalLineName(const QString& AKGROUP, const QString& ADefault, QString& ACaption,
                        Currency AAmount, Integer AJigyoKbn)
{
    static const std::array<const char*, 7> signDependent{"3480", "6950", "7300", "8300",
                                                          "9280", "9380", "9600"};
    // The default is in place before anything can fail, so it remains when the code is not in the
    // list, no record is found or the reading fails with a database error.
    ACaption = ADefault;
    if (std::none_of(signDependent.begin(), signDependent.end(),
                     [&](const char* code) { return AKGROUP == QLatin1String(code); }))
        return;

    std::unique_ptr<TIBQuery> q = companyQuery(false, "GetQmTotalLineName");
    TIBTransaction* tr = q->Transaction();
    if (!tr)
        throw std::logic_error("GetQmTotalLineName: the query has no transaction");
    try {
        // A transaction the caller holds stays the caller's to end.
        platform::ibx::TransactionScope scope(*tr);
        // The mask test accepts records that serve several types: type 4 matches a QM_JIGYOU of 6,
        // because 6 AND 4 is 4. The column order matters, as the names are taken by index below.
        q->SetSQL(QStringLiteral("SELECT PLUSNAME,MINUSNAME,MODIFY FROM ACCTOTALNAME WHERE "
                                 "(BIN_AND( QM_JIGYOU,:JIGYOU)=:JIGYOU ) AND (KGROUP=:KGROUP)"));
        q->ParamByName(QStringLiteral("JIGYOU")).setInteger(AJigyoKbn);
        q->ParamByName(QStringLiteral("KGROUP")).setString(AKGROUP);
        openQuery(*q);
        if (!q->Eof()) {
            if (q->FieldByName(QStringLiteral("MODIFY")).AsInteger() == 1) {
                // Column 0 is PLUSNAME and column 1 MINUSNAME. A zero amount takes the plus name.
                ACaption = q->Fields(AAmount >= Currency() ? 0 : 1).AsString();
                if (AJigyoKbn == QmJigyouAll || AJigyoKbn == QmJigyouAllBits)
                    ACaption.replace(QStringLiteral("医業"), QStringLiteral("事業"));
            } else {
                ACaption = q->Fields(0).AsString();
            }
        }
        q->Close();
        scope.Commit();
    } catch (const EIBError& e) {
        // Database errors are reported and end here; other exceptions, such as the one for a
        // missing transaction, go on to the caller.
        pcReportReadingError(e, QStringLiteral("合計名称読込"));
    }
}
