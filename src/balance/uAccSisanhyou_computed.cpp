// Scope 6 of the standard unit: the trial balance, the earlier years and the budgets computed from
// the journal-summary tables instead of the trial-balance procedures.
#include "balance/uAccSisanhyou.h"

#include <QStringList>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "balance/uAccQmSisanhyou.h"
#include "balance/uAccSisanhyou_p.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccDateCmp.h"
#include "core/uAccFunction.h"
#include "core/uAccTaxCmp.h"

using namespace sisanhyou_detail;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// One space, not an empty string, marks the part of an account without a sub-account. The
// allocation ratios are read from the rows with this HCODE, and breakdown() turns a blank code
// into exactly this value so that later comparisons and parameters agree.
const QString kBlankCode = QStringLiteral(" ");
// The department whose amounts are shared out. A pass for "00" itself scales its own sums down to
// its share, while a pass for another department adds its share of the "00" sums to its own.
const QString kCommonDepartment = QStringLiteral("00");

// ---- Code filters -----------------------------------------------------------------------------

// The codes a filter narrows to: none, one code, or the members of a group.
struct TFilterCodes {
    // Chooses between "=" and "IN" in the condition. It is set only for a code taken directly from
    // the settings, so a group with one member still gives an IN list of one.
    bool Single = false;
    QStringList Codes;
};

// Resolves the settings into plain codes. A nonzero SGROUP or BGROUP means that the code is one
// facility or department; zero means that it names a group whose members are read through the work
// statement. A name other than SCODE or BCODE, a blank single code or a group without members
// gives no codes, and then no condition is built.
TFilterCodes filterCodes(const QString& AWhich, const TCalcSisanhyoSettingRec& s, TIBSQL& work)
{
    TFilterCodes f;
    const bool facility = AWhich == QLatin1String("SCODE");
    if (!facility && AWhich != QLatin1String("BCODE"))
        return f;
    const QString& code = facility ? s.SCODE : s.BCODE;
    if ((facility ? s.SGROUP : s.BGROUP) != 0) {
        if (!code.trimmed().isEmpty()) {
            f.Single = true;
            f.Codes << code;
        }
        return f;
    }
    // In this case the facilities are picked by JigyoKbn from SISETUMST and the SCODE of the
    // settings is not looked at. It applies to facilities only; departments go through GROUPLIST.
    const bool division = facility && AccInf.DATATYPE == 3 && s.BalanceType == 1 &&
                          (s.JigyoKbn == 1 || s.JigyoKbn == 2 || s.JigyoKbn == 4 || s.JigyoKbn == 8);
    if (division) {
        work.SetSQL(QStringLiteral("SELECT SCODE FROM SISETUMST\nWHERE (QM_JIGYOU=:QM_JIGYOU) AND (SCODE<>'')"));
        work.ParamByName(QStringLiteral("QM_JIGYOU")).setInteger(s.JigyoKbn);
    } else if (facility) {
        work.SetSQL(QStringLiteral("SELECT SCODE FROM SISETUGROUPLIST\nWHERE (GCODE=:GCODE) AND (SCODE<>'')"));
        work.ParamByName(QStringLiteral("GCODE")).setString(code);
    } else {
        work.SetSQL(QStringLiteral("SELECT BCODE FROM GROUPLIST\nWHERE (GCODE=:GCODE) AND (BCODE<>'')"));
        work.ParamByName(QStringLiteral("GCODE")).setString(code);
    }
    for (work.ExecQuery(); !work.Eof(); work.Next())
        f.Codes << work.Fields(0).AsString();
    // The codes are copied out before the close, because the caller uses the same statement again
    // for the next filter and then for the accounts.
    work.Close();
    return f;
}

// A condition of a query with its codes as parameters (:FS0.. for facilities, :FB0.. for
// departments), so that no code text reaches the statement.
struct TBoundFilter {
    QString Text;
    // Parameter name and value. The name is kept without the colon, which appears only in Text,
    // because ParamByName() is given the bare name.
    QList<std::pair<QString, QString>> Params;
    bool isEmpty() const { return Text.isEmpty(); }
};

// Facility codes 01 and 02 give the text (SCODE IN (:FS0,:FS1)) with FS0=01 and FS1=02. The prefix
// differs between facilities and departments so that both conditions can stand in one statement
// without sharing a parameter name.
TBoundFilter boundFilter(const QString& AWhich, const TFilterCodes& codes)
{
    TBoundFilter f;
    if (codes.Codes.isEmpty())
        return f;
    const QString prefix = AWhich == QLatin1String("SCODE") ? QStringLiteral("FS") : QStringLiteral("FB");
    QStringList names;
    for (qsizetype i = 0; i < codes.Codes.size(); ++i) {
        const QString name = prefix + QString::number(i);
        names << QLatin1Char(':') + name;
        f.Params.append({name, codes.Codes[i]});
    }
    f.Text = codes.Single ? QStringLiteral("(%1=%2)").arg(AWhich, names.front())
                          : QStringLiteral("(%1 IN (%2))").arg(AWhich, names.join(QLatin1Char(',')));
    return f;
}

// An empty side leaves the other unchanged, so no dangling AND can arise. With both present, the
// parameters are concatenated in the order of the texts.
TBoundFilter joined(const TBoundFilter& a, const TBoundFilter& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {a.Text + QStringLiteral(" AND ") + b.Text, a.Params + b.Params};
}

// Puts a table alias in front of the columns by replacing text. The parameter names FS0 and FB0
// contain neither SCODE nor BCODE, so they survive and the bindings stay valid. Passing the plain
// column name leaves that column as it is.
TBoundFilter renamed(TBoundFilter f, const QString& AFacility, const QString& ADepartment)
{
    f.Text.replace(QStringLiteral("SCODE"), AFacility).replace(QStringLiteral("BCODE"), ADepartment);
    return f;
}

// S, B and F of a pass.
struct TPassFilters {
    // S is the facility condition, B the department condition and F both together. S is used alone
    // where a query fixes the department to "00" itself; F there would also demand the selected
    // department.
    TBoundFilter S, B, F;
};

// Runs up to two queries on the work statement, so that statement must be usable and not in the
// middle of another result when this is called.
TPassFilters passFilters(const TCalcSisanhyoSettingRec& s, TIBSQL& work)
{
    TPassFilters f;
    f.S = boundFilter(QStringLiteral("SCODE"), filterCodes(QStringLiteral("SCODE"), s, work));
    f.B = boundFilter(QStringLiteral("BCODE"), filterCodes(QStringLiteral("BCODE"), s, work));
    f.F = joined(f.S, f.B);
    return f;
}

// ---- Statements --------------------------------------------------------------------------------

std::unique_ptr<TIBSQL> snapshotStatement()
{
    std::unique_ptr<TIBSQL> q = CreateBalanceSQL(true);
    if (!q)
        throw std::logic_error("balance engine: no statement on the company database");
    return q;
}

TIBTransaction& snapshotTransaction()
{
    // Checked before DM is dereferenced, so that a call made too early ends in a clear exception.
    if (!DM)
        throw std::logic_error("balance engine: the database access module is not there");
    return BalanceTransaction(DM->IBTransactionDATSS);
}

// A query built as lines; the filters' codes are bound wherever their parameters appear.
class TLines {
public:
    TLines& operator<<(const QString& line)
    {
        lines_ << line;
        return *this;
    }
    TLines& operator<<(const char* line) { return *this << QString::fromUtf8(line); }
    // " AND " + f as part of a line, or "AND " + f as a line of its own; nothing when empty.
    TLines& andInLine(const TBoundFilter& f) { return filterLine(" AND ", f); }
    TLines& andLine(const TBoundFilter& f) { return filterLine("AND ", f); }
    // WHERE is written together with the condition, so a query without a filter gets no empty
    // WHERE clause. Use this only where no other condition opens the clause.
    TLines& whereLine(const TBoundFilter& f) { return filterLine("WHERE ", f); }
    // Sets the text first and then the filters' parameters, since the parameters belong to the
    // statement just set. Callers bind their own parameters, such as KCODE, after this call.
    void setOn(TIBSQL& q) const
    {
        q.SetSQL(lines_.join(QLatin1Char('\n')));
        for (const TBoundFilter& f : filters_)
            for (const auto& [name, value] : f.Params)
                q.ParamByName(name).setString(value);
    }

private:
    TLines& filterLine(const char* prefix, const TBoundFilter& f)
    {
        // The text and its codes are recorded in the same step, so setOn() has a value for each
        // filter parameter that occurs in the lines.
        if (!f.isEmpty()) {
            lines_ << QLatin1String(prefix) + f.Text;
            filters_ << f;
        }
        return *this;
    }

    QStringList lines_;
    QList<TBoundFilter> filters_;
};

void bindText(TIBSQL& q, const char* name, const QString& value)
{
    q.ParamByName(QLatin1String(name)).setString(value);
}

Currency amountOf(const TIBSQL& q, const char* field)
{
    return Currency::fromRaw(q.FieldByName(QLatin1String(field)).AsCurrency());
}

// Throws for a period outside 1..16. Callers rely on this and use the result directly as an index
// into arrays of 17 elements.
Integer periodOf(const TIBSQL& q, const char* field)
{
    const Integer p = q.FieldByName(QLatin1String(field)).AsInteger();
    if (p < 1 || p > 16)
        throw std::out_of_range("journal summary: period outside 1..16");
    return p;
}

// Allocation product: the amount times the ratio, rounded to the nearest Currency value, then cut
// to a whole unit toward zero.
Currency allocated(Currency amount, double ratio)
{
    // Rounding comes before the cut because a ratio such as 0.29 is slightly below its decimal
    // value in binary: 100 times 0.29 comes out just under 29, and cutting at once would give 28.
    // Rounded to the nearest Currency value it is 29 again. A true fraction is still lost: 1003
    // times 0.4 is 401.2 and gives 401.
    const long double raw = static_cast<long double>(amount.raw()) * static_cast<long double>(ratio);
    return fnHasuuSyori(0, Currency::fromRaw(static_cast<std::int64_t>(std::nearbyintl(raw))));
}

// The rows before this index are fixed rows. Both passes start their searches here, and the trial
// balance creates its first account row here.
Integer firstAccountRow() { return AccInf.DATATYPE == 3 ? QmFixedRowCount : StLineFixedRows; }

QString haibunField(Integer p) { return QStringLiteral("HAIBUN") + FormatTwoDigits(p); }

using TPeriodSums = std::array<Currency, 17>; // index 1..16
using TRatios = std::array<double, 17>;        // index 1..16

// Range-checked access for an index that did not come through periodOf(), such as AccInf.KAISINO,
// which the settings supply. It serves const and non-const arrays alike.
template <class A>
auto& periodAt(A& a, Integer p)
{
    if (p < 1 || p > 16)
        throw std::out_of_range("journal summary: period outside 1..16");
    return a[std::size_t(p)];
}

// The allocation passes shared by both modes: every facility with departments, and within it every
// department of the settings' group, each as one accumulation pass on its own copy of the
// settings. Both lists are read before any pass runs.
void runAllocationPasses(const TCalcSisanhyoSettingRec& ASetting,
                         const std::function<void(const TCalcSisanhyoSettingRec&)>& APass)
{
    platform::ibx::TransactionScope snapshot(snapshotTransaction());
    QStringList facilities, departments;
    {
        // The statement lives only in this block, so it is gone before the passes create their own
        // statements.
        std::unique_ptr<TIBSQL> q = snapshotStatement();
        q->SetSQL(QStringLiteral("SELECT SCODE FROM SISETUMST\nWHERE (SCODE<>'') AND (BUMEX=1)\nORDER BY SCODE"));
        for (q->ExecQuery(); !q->Eof(); q->Next())
            facilities << q->Fields(0).AsString();
        q->Close();
        q->SetSQL(QStringLiteral("SELECT BCODE FROM GROUPLIST\nWHERE (GCODE=:GCODE) AND (BCODE<>'')\nORDER BY BCODE"));
        bindText(*q, "GCODE", ASetting.BCODE);
        for (q->ExecQuery(); !q->Eof(); q->Next())
            departments << q->Fields(0).AsString();
        q->Close();
    }
    for (const QString& f : facilities)
        for (const QString& d : departments) {
            // Two facilities and three departments give six passes. Setting SGROUP and BGROUP to 1
            // makes filterCodes() take the codes as single ones; with 0 they would be looked up as
            // group codes. All other settings, BumonHaifu included, carry over from the original.
            TCalcSisanhyoSettingRec copy = ASetting;
            copy.SCODE = f;
            copy.SGROUP = 1;
            copy.BCODE = d;
            copy.BGROUP = 1;
            APass(copy);
        }
    // Reached only when all passes have come through; an exception from one of them leaves the
    // function without this commit.
    snapshot.Commit();
}

// Every row and every element of its breakdown.
template <class F>
void forRowsAndElements(std::span<TBALANCE> rows, Integer maxRow, F&& f)
{
    // maxRow is inclusive, and the walk starts at row 0, so the fixed rows are visited too. The
    // callable gets both TBALANCE and THOJOUTIWAKE and must therefore be generic and touch only
    // members that both have.
    for (Integer i = 0; i <= maxRow; ++i) {
        TBALANCE& row = BalanceRowAt(rows, maxRow, i);
        f(row);
        for (THOJOUTIWAKE& e : row.HOJOUTIWAKE)
            f(e);
    }
}

// ---- The trial balance ------------------------------------------------------------------------

// Summary rows of the account within the selection; a line layout passes over an account without.
Integer countSummaryRows(TIBSQL& work, const TBoundFilter& AFilter, const QString& kcode)
{
    TLines l;
    l << "SELECT COUNT(*) AS RECCNT FROM KAMOKU_SZ" << "WHERE (KCODE=:KCODE)";
    l.andLine(AFilter);
    l.setOn(work);
    bindText(work, "KCODE", kcode);
    work.ExecQuery();
    const Integer n = work.Eof() ? 0 : work.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    work.Close();
    return n;
}

// In the settlement layout an account with DAC 2 or 4 counts against its line, and the line takes
// the account's BLDAC as its side, when the line holds a used account with DAC 1 or 3.
bool deductedInLine(TIBSQL& work, Integer dac, Integer mstrec)
{
    // For example, a DAC 2 account in a line that also holds a used DAC 1 account is deducted,
    // while in a line of DAC 2 accounts alone it keeps its own side. Accounts with another DAC are
    // settled here without a query.
    if (dac != 2 && dac != 4)
        return false;
    work.SetSQL(QStringLiteral("SELECT COUNT(KCODE) AS RECCNT FROM KAMOKUMST\n"
                               "WHERE (EXT1_KS=:MSTREC) AND (USE>0) AND (DAC=1 OR DAC=3)"));
    work.ParamByName(QStringLiteral("MSTREC")).setInteger(mstrec);
    work.ExecQuery();
    const Integer n = work.Eof() ? 0 : work.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    work.Close();
    return n > 0;
}

// Layouts 3 and 4 share KS. The alias is also the suffix of the KAMOKUMST column that links an
// account to its line, as in EXT1_A4, so it can't be renamed freely.
const char* lineAlias(Integer layout) { return layout == 1 ? "A4" : layout == 2 ? "A3" : "KS"; }
const char* lineTable(Integer layout) { return layout == 1 ? "EXTERA4" : layout == 2 ? "EXTERA3" : "EXTERKS"; }

// Column lines of the account list of a line layout.
QStringList lineListLines(Integer layout)
{
    const char* alias = lineAlias(layout);
    const char* table = lineTable(layout);
    QStringList l;
    l << QStringLiteral("SELECT %1.REC,%1.KGROUP,%1.SUBREC,%1.KNAME1,KM.GROUPM1,KM.GROUPM2").arg(QLatin1String(alias));
    // For other data types the GROUPM columns are selected under the GROUPR names, so readListed()
    // can fetch the same field names whatever the data type.
    if (AccInf.DATATYPE == 3)
        l << QStringLiteral(",KM.GROUPR1,KM.GROUPR2,KM.GROUPM3");
    else
        l << QStringLiteral(",KM.GROUPM1 AS GROUPR1,KM.GROUPM2 AS GROUPR2,KM.GROUPM1 AS GROUPM3");
    l << QStringLiteral(",KM.KCODE,KM.USERCODE,KM.KNAME,KM.BPFLG,KM.DAC,KM.BLDAC");
    l << QStringLiteral("FROM %1 %2").arg(QLatin1String(table), QLatin1String(alias));
    l << QStringLiteral("INNER JOIN KAMOKUMST KM ON (%1.REC=KM.EXT1_%1)").arg(QLatin1String(alias));
    return l;
}

// What both journal-summary passes share: the settings and rows, the three statements on the
// snapshot (the account list, a work statement, a third for ratios and department "00") and the
// pass's code filters.
class TSummaryPass {
protected:
    TSummaryPass(std::span<TBALANCE> rows, Integer maxRow, const TCalcSisanhyoSettingRec& s)
        : rows_(rows), maxRow_(maxRow), s_(s), layout_(s.LayoutKbn),
          lineLayout_(s.LayoutKbn >= 1 && s.LayoutKbn <= 4), common_(s.BCODE == kCommonDepartment),
          allocation_(s.BumonHaifu == 1)
    {
    }

    // On the pass's own snapshot: the statements and filters, AStart, then AEach for every account
    // of the list that ASetList sets (none when it answers false).
    template <class S, class L, class E>
    void runList(S&& AStart, L&& ASetList, E&& AEach)
    {
        // The order matters: the filters need the work statement, AStart may use the filters, and
        // ASetList puts its query on list_. While AEach runs, list_ is still being read, so AEach
        // may set new queries on work_ and third_ but not on list_.
        platform::ibx::TransactionScope snapshot(snapshotTransaction());
        list_ = snapshotStatement();
        work_ = snapshotStatement();
        third_ = snapshotStatement();
        filters_ = passFilters(s_, *work_);
        AStart();
        if (ASetList()) {
            for (list_->ExecQuery(); !list_->Eof(); list_->Next())
                AEach();
            list_->Close();
        }
        snapshot.Commit();
    }

    std::span<TBALANCE> rows_;
    Integer maxRow_;
    // Held by reference, so the settings must outlive the pass. The copies made for the allocation
    // passes do, since each stays alive until its pass returns.
    const TCalcSisanhyoSettingRec& s_;
    const Integer layout_;
    // False for layout 0 and also for values outside 0..4. For the latter setList() answers false,
    // and the pass ends without touching a row.
    const bool lineLayout_;
    const bool common_;
    const bool allocation_;
    // Three statements are needed because reads are nested: list_ stays open across the accounts,
    // work_ can be open across the sub-accounts or years of one account, and third_ serves the
    // queries made inside that inner loop.
    std::unique_ptr<TIBSQL> list_, work_, third_;
    TPassFilters filters_;
};

// One account of the list.
struct TListedAccount {
    QString GROUPM1, GROUPM2, GROUPR1, GROUPR2, KCODE, USERCODE, KNAME, BPFLG;
    // BLDAC, like the fields below, is filled for line layouts only, because the list of layout 0
    // does not select it.
    Integer DAC = 0, BLDAC = 0;
    // Line layouts only.
    Integer REC = 0, SUBREC = 0;
    QString KGROUP, KNAME1;
};

// Computes one trial balance from the summary tables. For each listed account it finds or creates
// the row, collects the opening and sixteen debit and credit sums in work members, and adds these
// to the row. It then writes the sort key and, in layout 0, repeats the work per sub-account. A
// building pass creates rows and elements; a later pass only adds into those that exist. Figures
// are added and not assigned, so several accounts can share a line and several passes can
// accumulate.
class TTrialBalancePass : TSummaryPass {
public:
    TTrialBalancePass(std::span<TBALANCE> rows, Integer maxRow, std::span<TQSORT> keys, Integer maxKey,
                      const TCalcSisanhyoSettingRec& s, bool building)
        : TSummaryPass(rows, maxRow, s), keys_(keys), maxKey_(maxKey), building_(building)
    {
    }

    // Returns the index of the row handled last, or the index before the first account row when no
    // account was handled.
    Integer run()
    {
        const Integer first = firstAccountRow();
        runList(
            [&] {
                // Only layout 0 has a breakdown, whose query reads KAMOKU_MS under the alias MAIN
                // and joins a second table. This can't be prepared in the constructor, as the
                // filters are read only once the snapshot is open.
                if (layout_ == 0)
                    m_ = renamed(filters_.F, QStringLiteral("MAIN.SCODE"), QStringLiteral("MAIN.BCODE"));
                current_ = first - 1;
                lastCreated_ = first - 1;
            },
            [&] { return setList(); }, [&] { account(readListed(), first); });
        return current_;
    }

private:
    bool setList()
    {
        TLines l;
        if (layout_ == 0) {
            l << "SELECT DISTINCT KM.GROUPM1,KM.GROUPM2";
            l << (AccInf.DATATYPE == 3 ? ",KM.GROUPR1,KM.GROUPR2,KM.GROUPM3"
                                       : ",GROUPM1 AS GROUPR1,GROUPM2 AS GROUPR2,GROUPM1 AS GROUPM3");
            l << ",KM.KCODE,KM.USERCODE,KM.KNAME,KM.BPFLG,KM.DAC";
            l << "FROM  KAMOKU_SZ MAIN";
            l << "INNER JOIN SISETUMST SM ON(MAIN.SCODE=SM.SCODE)";
            l << "INNER JOIN BUMONMST  BM ON(MAIN.BCODE=BM.BCODE)";
            l << "INNER JOIN KAMOKUMST KM ON(MAIN.KCODE=KM.KCODE)";
            l << "INNER JOIN HOJOMST   HM ON(MAIN.KCODE=HM.KCODE AND MAIN.HCODE=HM.HCODE)";
            // Only the facility condition narrows this list. An account with summary rows in the
            // facility gets a row even if the selected department has none; the department takes
            // effect when the sums are read.
            l.whereLine(renamed(filters_.S, QStringLiteral("MAIN.SCODE"), QStringLiteral("BCODE")));
            l << "ORDER BY KM.GROUPM1,KM.USERCODE";
        } else if (lineLayout_) {
            for (const QString& line : lineListLines(layout_))
                l << line;
            const char* alias = lineAlias(layout_);
            if (layout_ >= 3)
                l << "WHERE (KM.USE>0)";
            // Keeps the accounts of one line next to each other. rowOfAccount() depends on it,
            // because lineAccounts_ counts only the accounts of the line created last.
            l << QStringLiteral("ORDER BY %1.KGROUP,%1.SUBREC,KM.USERCODE").arg(QLatin1String(alias));
        } else {
            return false;
        }
        l.setOn(*list_);
        return true;
    }

    TListedAccount readListed() const
    {
        const TIBSQL& q = *list_;
        auto text = [&](const char* f) { return q.FieldByName(QLatin1String(f)).AsString(); };
        auto number = [&](const char* f) { return Integer(q.FieldByName(QLatin1String(f)).AsInteger()); };
        TListedAccount a;
        a.GROUPM1 = text("GROUPM1");
        a.GROUPM2 = text("GROUPM2");
        a.GROUPR1 = text("GROUPR1");
        a.GROUPR2 = text("GROUPR2");
        a.KCODE = text("KCODE");
        a.USERCODE = text("USERCODE");
        a.KNAME = text("KNAME");
        a.BPFLG = text("BPFLG");
        a.DAC = number("DAC");
        // These fields exist only in the list query of the line layouts, so asking for them in
        // layout 0 would name columns that were not selected.
        if (lineLayout_) {
            a.BLDAC = number("BLDAC");
            a.REC = number("REC");
            a.SUBREC = number("SUBREC");
            a.KGROUP = text("KGROUP");
            a.KNAME1 = text("KNAME1");
        }
        return a;
    }

    TBALANCE& row(Integer i) { return BalanceRowAt(rows_, maxRow_, i); }

    // First row from the first account row on that matches; -1 when none.
    template <class P>
    Integer findRow(Integer first, P&& match)
    {
        for (Integer i = first; i <= maxRow_; ++i)
            if (match(row(i)))
                return i;
        return -1;
    }

    // The row of the account (building: created or found), or -1 to pass it over.
    Integer rowOfAccount(const TListedAccount& a, Integer first)
    {
        // A later pass must not create rows. An account for which the building pass made no row
        // gives -1 and is passed over.
        if (!building_) {
            if (layout_ == 0)
                return findRow(first, [&](const TBALANCE& r) { return r.KAMOKU.KCODE == a.KCODE; });
            // A line is identified by GROUPM2 and WSUBREC. GROUPM1 is unsuitable, since writeKey()
            // hands it to moveGroupForDataType2() for DATATYPE 2, whereas GROUPM2 keeps the KGROUP
            // of the line.
            return findRow(first, [&](const TBALANCE& r) {
                return r.KAMOKU.GROUPM2 == a.KGROUP && r.WSUBREC == a.SUBREC;
            });
        }
        Integer r;
        if (layout_ == 0) {
            // No search is needed in layout 0: the list is DISTINCT over the columns of the
            // account master, so each account comes once.
            r = ++lastCreated_;
            TKMKREC& k = row(r).KAMOKU;
            k.GROUPM1 = a.GROUPM1;
            k.GROUPM2 = a.GROUPM2;
            k.GROUPR1 = a.GROUPM1;
            k.GROUPR2 = a.GROUPM2;
            // Here the GROUPR columns replace both pairs of groups, and through GROUPM1 they also
            // decide the sort key. In the other cases GROUPR1 and GROUPR2 simply repeat the GROUPM
            // values.
            if (AccInf.DATATYPE == 3 && (s_.JigyoKbn == 2 || s_.JigyoKbn == 4)) {
                k.GROUPM1 = k.GROUPR1 = a.GROUPR1;
                k.GROUPM2 = k.GROUPR2 = a.GROUPR2;
            }
            k.USERCODE = a.USERCODE;
            k.KCODE = a.KCODE;
            k.KNAME = a.KNAME;
        } else {
            r = findRow(first, [&](const TBALANCE& x) {
                return x.KAMOKU.GROUPM2 == a.KGROUP && x.WSUBREC == a.SUBREC;
            });
            if (r >= 0) {
                ++lineAccounts_;
            } else {
                r = ++lastCreated_;
                lineAccounts_ = 1;
            }
            TBALANCE& x = row(r);
            TKMKREC& k = x.KAMOKU;
            x.WMSTREC = a.REC;
            x.WSUBREC = a.SUBREC;
            k.GROUPM1 = a.KGROUP;
            k.GROUPM2 = a.KGROUP;
            // The first account of the line names it: the line's own KNAME1 if it has visible
            // text, else the account's name. KCODE is filled from then on, so later accounts leave
            // the name alone.
            if (k.KCODE.isEmpty()) {
                k.USERCODE = a.USERCODE;
                k.KCODE = a.KCODE;
                k.KNAME = fnTrimZenkaku(a.KNAME1).isEmpty() ? a.KNAME : a.KNAME1;
            }
            // A line that no longer stands for exactly one account shows "-" instead of a code.
            // That happens when its own name differs from the account's, or from the second
            // account on. A line without a name and with a single account keeps that account's
            // codes.
            if ((!a.KNAME1.isEmpty() && a.KNAME1 != a.KNAME) || lineAccounts_ > 1)
                k.USERCODE = k.KCODE = QStringLiteral("-");
        }
        // Each account of a line overwrites these two, so the last one in list order decides.
        // account() may afterwards replace DAC with BLDAC.
        row(r).KAMOKU.BPFLG = a.BPFLG;
        row(r).KAMOKU.DAC = a.DAC;
        return r;
    }

    void readRatios(const QString& kcode)
    {
        // Without a matching row the ratios stay 0, so nothing is allocated to the account. HAIBUN
        // holds percentages, which the query turns into factors: 35 becomes 0.35. Only the first
        // row fetched is used.
        ratios_.fill(0.0);
        if (!allocation_)
            return;
        TLines l;
        l << "SELECT HAIBUN01*0.01 AS HAIBUN01,HAIBUN02*0.01 AS HAIBUN02,HAIBUN03*0.01 AS HAIBUN03,HAIBUN04*0.01 AS HAIBUN04,"
          << "       HAIBUN05*0.01 AS HAIBUN05,HAIBUN06*0.01 AS HAIBUN06,HAIBUN07*0.01 AS HAIBUN07,HAIBUN08*0.01 AS HAIBUN08,"
          << "       HAIBUN09*0.01 AS HAIBUN09,HAIBUN10*0.01 AS HAIBUN10,HAIBUN11*0.01 AS HAIBUN11,HAIBUN12*0.01 AS HAIBUN12,"
          << "       HAIBUN13*0.01 AS HAIBUN13,HAIBUN14*0.01 AS HAIBUN14,HAIBUN15*0.01 AS HAIBUN15,HAIBUN16*0.01 AS HAIBUN16"
          << "FROM KAMOKU_SZ" << "WHERE (KCODE=:KCODE) AND (HCODE=:HCODE)";
        l.andInLine(filters_.F);
        l.setOn(*work_);
        bindText(*work_, "KCODE", kcode);
        bindText(*work_, "HCODE", kBlankCode);
        work_->ExecQuery();
        if (!work_->Eof())
            for (Integer p = 1; p <= 16; ++p)
                ratios_[std::size_t(p)] = work_->FieldByName(haibunField(p)).AsFloat();
        work_->Close();
    }

    double ratio(Integer p) const { return periodAt(ratios_, p); }

    // The opening of KAMOKU_SZ by the tax mode, on the statement given.
    Currency openingOf(TIBSQL& q)
    {
        // The statement must be set and bound already, and its query must name the two sums
        // SUM_KOMI and SUM_NUKI. Without a row the opening is zero.
        q.ExecQuery();
        Currency v;
        if (!q.Eof())
            v = amountOf(q, s_.ZeiKbn == 0 ? "SUM_KOMI" : "SUM_NUKI");
        q.Close();
        return v;
    }

    // Debit and credit of a period-sum row by the tax mode.
    std::pair<Currency, Currency> sumsOf(const TIBSQL& q) const
    {
        // With a net debit of 1000, tax of 100 and an IKKATSU amount of 30, mode 0 gives 1100 and
        // the other mode 970. Credits are treated in the same way.
        if (s_.ZeiKbn == 0)
            return {amountOf(q, "SUM_KARI_NUKI") + amountOf(q, "SUM_KARI_TAX"),
                    amountOf(q, "SUM_KASI_NUKI") + amountOf(q, "SUM_KASI_TAX")};
        return {amountOf(q, "SUM_KARI_NUKI") - amountOf(q, "SUM_KARI_IKKATSU"),
                amountOf(q, "SUM_KASI_NUKI") - amountOf(q, "SUM_KASI_IKKATSU")};
    }

    // The shared head of the period queries. The aliases are those sumsOf() reads; the caller adds
    // its own WHERE and must group by MNUM.
    static void sumLines(TLines& l)
    {
        l << "SELECT MNUM,SUM(KAR_NUK) AS SUM_KARI_NUKI,SUM(KAR_TAX) AS SUM_KARI_TAX,SUM(KAS_NUK) AS SUM_KASI_NUKI,SUM(KAS_TAX) AS SUM_KASI_TAX,"
          << "SUM(KAR_IKKATSU) AS SUM_KARI_IKKATSU,SUM(KAS_IKKATSU) AS SUM_KASI_IKKATSU"
          << "FROM KAMOKU_MS";
    }

    // Adds the common department's period sums of the account (and sub-account), times the ratios.
    void addCommonSums(TIBSQL& q, const QString& kcode, const QString* hcode)
    {
        // A null hcode takes the whole account. The statement is a parameter because, during the
        // breakdown, work_ is still being read and the query has to go to third_. Only the
        // facility filter applies, since the department is fixed to "00".
        TLines l;
        sumLines(l);
        l << (hcode ? "WHERE (BCODE=:BCODE) AND (KCODE=:KCODE) AND (HCODE=:HCODE)"
                    : "WHERE (BCODE=:BCODE) AND (KCODE=:KCODE)");
        l.andLine(filters_.S);
        l << "GROUP BY MNUM" << "ORDER BY MNUM";
        l.setOn(q);
        bindText(q, "BCODE", kCommonDepartment);
        bindText(q, "KCODE", kcode);
        if (hcode)
            bindText(q, "HCODE", *hcode);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            const Integer p = periodOf(q, "MNUM");
            const auto [dr, cr] = sumsOf(q);
            debit_[std::size_t(p)] += allocated(dr, ratio(p));
            credit_[std::size_t(p)] += allocated(cr, ratio(p));
        }
        q.Close();
    }

    // For a pass on department "00": its own sums are replaced by its share, so that the amounts
    // given to other departments don't stay in it as well.
    void scaleSumsByRatios()
    {
        for (Integer p = 1; p <= 16; ++p) {
            debit_[std::size_t(p)] = allocated(debit_[std::size_t(p)], ratio(p));
            credit_[std::size_t(p)] = allocated(credit_[std::size_t(p)], ratio(p));
        }
    }

    // Tax sums of the provisional tax account of the kind, of the own selection or of the common
    // department, optionally times the ratios.
    void AddTaxAccountSums(Integer kind, bool commonDepartment, bool scaled)
    {
        TLines l;
        l << "SELECT MNUM,SUM(KAR) AS SUM_KARI_TAX,SUM(KAS) AS SUM_KASI_TAX" << "FROM KAMOKU_TAX"
          << "WHERE (KKUBUN=:KKUBUN)";
        if (commonDepartment) {
            l << "AND (BCODE=:BCODE)";
            l.andLine(filters_.S);
        } else {
            l.andLine(filters_.F);
        }
        l << "GROUP BY MNUM" << "ORDER BY MNUM";
        l.setOn(*work_);
        work_->ParamByName(QStringLiteral("KKUBUN")).setInteger(kind);
        if (commonDepartment)
            bindText(*work_, "BCODE", kCommonDepartment);
        for (work_->ExecQuery(); !work_->Eof(); work_->Next()) {
            const Integer p = periodOf(*work_, "MNUM");
            // With a factor of 1.0 the amount still goes through allocated(), so it is cut to
            // whole units just like a scaled one.
            const double r = scaled ? ratio(p) : 1.0;
            debit_[std::size_t(p)] += allocated(amountOf(*work_, "SUM_KARI_TAX"), r);
            credit_[std::size_t(p)] += allocated(amountOf(*work_, "SUM_KASI_TAX"), r);
        }
        work_->Close();
    }

    void AddBreakdownPart(TBALANCE& r, Integer index, const QString& hcode, const QString& hname)
    {
        // The element count comes from KAMOKU_SZ but the parts come from KAMOKU_MS. Should the
        // latter yield more sub-accounts than were counted, this throws before anything is written
        // past the end.
        if (index < 0 || index >= Integer(r.HOJOUTIWAKE.size()))
            throw std::out_of_range("journal summary: sub-account element outside the breakdown");
        THOJOUTIWAKE& e = r.HOJOUTIWAKE[std::size_t(index)];
        e.HCODE = hcode;
        e.HNAME = hname;
        addWorkValues(e, r.KAMOKU.DAC);
    }

    // The opening (signed) and the period sums of the work values into a row or an element.
    template <class R>
    void addWorkValues(R& x, Integer dac) const
    {
        // sign_ turns the opening alone. Debits and credits are added as they are, and the side
        // reaches RecomputeBalances() through dac. TOUKI_KISHU and KAISIZAN_A[0] are copied from
        // the accumulated KAISIZAN, so they stay equal to it however many accounts or passes add
        // to the row. The recomputation has to come last, once all sums are in.
        x.KAISIZAN += sign_ * opening_;
        x.TOUKI_KISHU = x.KAISIZAN;
        x.KAISIZAN_A[0] = x.KAISIZAN;
        for (Integer p = 1; p <= 16; ++p) {
            x.KARSUM[p] += debit_[std::size_t(p)];
            x.KASSUM[p] += credit_[std::size_t(p)];
        }
        RecomputeBalances(x, dac);
    }

    // Needed before each account, because the period query writes only the periods it finds; the
    // others would keep the figures of the account before.
    void resetSums()
    {
        opening_ = common00_ = Currency();
        debit_.fill(Currency());
        credit_.fill(Currency());
    }

    void account(const TListedAccount& a, Integer first)
    {
        if (a.GROUPM1 == QLatin1String("9900"))
            return;
        // The list of a line layout comes from the layout table and ignores the selection. Without
        // this check an account with no rows in the selection would still create a line or turn
        // the code of a shared line into "-".
        if (lineLayout_ && countSummaryRows(*work_, filters_.F, a.KCODE) == 0)
            return;
        const Integer r = rowOfAccount(a, first);
        if (r < 0)
            return;
        current_ = r;
        TBALANCE& x = row(r);

        resetSums();
        readRatios(a.KCODE);

        sign_ = 1;
        // Has to follow rowOfAccount(), which sets DAC from the account itself, and precede
        // addWorkValues(), which hands the row's DAC to RecomputeBalances().
        if ((layout_ == 3 || layout_ == 4) && deductedInLine(*work_, a.DAC, x.WMSTREC)) {
            x.KAMOKU.DAC = a.BLDAC;
            sign_ = -1;
        }

        // Opening.
        {
            TLines l;
            l << "SELECT SUM(KISHU_KOMI) AS SUM_KOMI,SUM(KISHU_NUKI) AS SUM_NUKI" << "FROM KAMOKU_SZ"
              << "WHERE (KCODE=:KCODE)";
            l.andInLine(filters_.F);
            l.setOn(*work_);
            bindText(*work_, "KCODE", a.KCODE);
            opening_ = openingOf(*work_);
        }
        if (allocation_) {
            // Only under this condition does "00" share out its opening. Then, with a "00" opening
            // of 1000 and a ratio of 0.4, department "00" keeps 400, and a department with 500 of
            // its own and the same ratio ends with 900. Otherwise common00_ stays zero and the
            // department's own opening remains whole.
            if (AccInf.KAISINO > 1 || (AccInf.KAISINO == 1 && AccInf.BUMON_KANRI == 2)) {
                if (common_) {
                    common00_ = opening_;
                    opening_ = Currency();
                } else {
                    TLines l;
                    l << "SELECT SUM(KISHU_KOMI) AS SUM_KOMI,SUM(KISHU_NUKI) AS SUM_NUKI" << "FROM KAMOKU_SZ"
                      << "WHERE (BCODE=:BCODE) AND (KCODE=:KCODE)";
                    l.andLine(filters_.S);
                    l.setOn(*work_);
                    bindText(*work_, "BCODE", kCommonDepartment);
                    bindText(*work_, "KCODE", a.KCODE);
                    common00_ = openingOf(*work_);
                }
            }
            // The start month serves as the ratio's period.
            opening_ += allocated(common00_, ratio(AccInf.KAISINO));
        }

        // Period sums.
        {
            TLines l;
            sumLines(l);
            l << "WHERE (KCODE=:KCODE)";
            l.andInLine(filters_.F);
            l << "GROUP BY MNUM" << "ORDER BY MNUM";
            l.setOn(*work_);
            bindText(*work_, "KCODE", a.KCODE);
            for (work_->ExecQuery(); !work_->Eof(); work_->Next()) {
                const Integer p = periodOf(*work_, "MNUM");
                // Assigned, not added: grouping by MNUM gives one row per period, and this is the
                // first write after resetSums().
                std::tie(debit_[std::size_t(p)], credit_[std::size_t(p)]) = sumsOf(*work_);
            }
            work_->Close();
        }
        // Must come before the tax sums below. Those are scaled as they are added, so scaling
        // afterwards would apply the ratio to them twice.
        if (allocation_) {
            if (common_)
                scaleSumsByRatios();
            else
                addCommonSums(*work_, a.KCODE, nullptr);
        }

        // Provisional tax accounts in tax-excluded figures.
        if (s_.ZeiKbn == 1) {
            const Integer kind = a.KCODE == AccInf.KARIUKEZ ? 1 : a.KCODE == AccInf.KARIHARAIZ ? 2 : 0;
            if (kind != 0) {
                // Without allocation the selection's own tax sums are added in full. With it, the
                // share of the "00" sums is added first, and the department's own only if it is
                // not "00" itself, whose amounts would otherwise count twice.
                if (!allocation_) {
                    AddTaxAccountSums(kind, false, false);
                } else {
                    AddTaxAccountSums(kind, true, true);
                    if (!common_)
                        AddTaxAccountSums(kind, false, false);
                }
            }
        }

        addWorkValues(x, x.KAMOKU.DAC);
        writeKey(r);

        if (layout_ == 0)
            breakdown(x, a.KCODE);
    }

    // Builds the sort key and ties it to its row through Rec. Layout 0 joins a group and the left
    // part of USERCODE, with accounts of group 5300 filed under 5881. The line layouts join a
    // group and the two-digit SUBREC, so group 2100 with SUBREC 7 gives 210007.
    void writeKey(Integer r)
    {
        TBALANCE& x = row(r);
        TQSORT& key = BalanceKeyAt(keys_, maxKey_, r);
        key.Rec = r;
        TKMKREC& k = x.KAMOKU;
        if (layout_ == 0) {
            const QString user4 = fnCopyLeftChars(k.USERCODE, 4, 0);
            if (k.GROUPM1 == QLatin1String("5300"))
                key.Key = QStringLiteral("5881") + user4;
            else
                key.Key = (AccInf.DATATYPE == 3 ? k.GROUPM1 : k.GROUPM2) + user4;
        } else if (layout_ == 1 || layout_ == 2) {
            // Comes before the key is formed, because the key is to carry the group as it stands
            // after the move.
            if (AccInf.DATATYPE == 2)
                moveGroupForDataType2(k.GROUPM1, x.WMSTREC, true);
            key.Key = k.GROUPM1 + FormatTwoDigits(x.WSUBREC);
        } else {
            key.Key = k.GROUPM2 + FormatTwoDigits(x.WSUBREC);
        }
    }

    // The sub-account breakdown of the normal layout.
    void breakdown(TBALANCE& x, const QString& kcode)
    {
        Integer n = 0;
        {
            TLines l;
            l << "SELECT DISTINCT HCODE FROM KAMOKU_SZ" << "WHERE (KCODE=:KCODE) AND (HCODE<>:HCODE)";
            l.andInLine(filters_.F);
            l.setOn(*work_);
            bindText(*work_, "KCODE", kcode);
            bindText(*work_, "HCODE", kBlankCode);
            for (work_->ExecQuery(); !work_->Eof(); work_->Next())
                ++n;
            work_->Close();
        }
        // Only the building pass sizes the breakdown. Doing it again in a later pass would discard
        // the elements and what earlier passes added to them.
        if (building_) {
            x.HOJONUM = n;
            x.HOJOUTIWAKE.assign(std::size_t(n), THOJOUTIWAKE{});
        }
        // An account without any coded sub-account gets no breakdown at all; amounts under the
        // blank code then appear in the row alone.
        if (n == 0)
            return;

        Integer index = 0;
        // The work members still hold the totals of the whole account, already added to the row,
        // and must not leak into the first sub-account.
        resetSums();
        TLines l;
        l << "SELECT MAIN.HCODE,MAIN.MNUM,SUM(MAIN.KAR_NUK) AS SUM_KARI_NUKI,SUM(MAIN.KAR_TAX) AS SUM_KARI_TAX,SUM(MAIN.KAS_NUK) AS SUM_KASI_NUKI,SUM(MAIN.KAS_TAX) AS SUM_KASI_TAX,"
          << "SUM(MAIN.KAR_IKKATSU) AS SUM_KARI_IKKATSU,SUM(MAIN.KAS_IKKATSU) AS SUM_KASI_IKKATSU"
          << ",HM.HNAME" << "FROM KAMOKU_MS MAIN"
          << "INNER JOIN HOJOMST HM ON (MAIN.KCODE=HM.KCODE AND MAIN.HCODE=HM.HCODE)"
          << "WHERE (HM.KCODE=:KCODE)";
        l.andInLine(m_);
        l << "GROUP BY MAIN.HCODE,MAIN.MNUM,HM.HNAME" << "ORDER BY MAIN.HCODE,MAIN.MNUM";
        l.setOn(*work_);
        bindText(*work_, "KCODE", kcode);
        for (work_->ExecQuery(); !work_->Eof(); work_->Next()) {
            QString hcode = work_->FieldByName(QStringLiteral("HCODE")).AsString();
            // Brings empty and space-filled codes to the one form that subAccountComplete()
            // compares with and binds as HCODE.
            if (hcode.trimmed().isEmpty())
                hcode = kBlankCode;
            const QString hname = work_->FieldByName(QStringLiteral("HNAME")).AsString();
            const Integer p = periodOf(*work_, "MNUM");
            std::tie(debit_[std::size_t(p)], credit_[std::size_t(p)]) = sumsOf(*work_);
            // Rows arrive by sub-account and then by period, so period 16 closes a sub-account.
            // The loop counts on a row for each of the sixteen periods: each row replaces the
            // previous sub-account's figure for its period, and the sums are not cleared in
            // between.
            if (p != 16)
                continue;
            subAccountComplete(x, kcode, hcode, hname, index);
        }
        work_->Close();
    }

    void subAccountComplete(TBALANCE& x, const QString& kcode, const QString& hcode, const QString& hname,
                            Integer& index)
    {
        {
            TLines l;
            l << "SELECT SUM(KISHU_KOMI) AS SUM_KOMI,SUM(KISHU_NUKI) AS SUM_NUKI" << "FROM KAMOKU_SZ"
              << "WHERE (KCODE=:KCODE) AND (HCODE=:HCODE)";
            l.andInLine(filters_.F);
            // third_ is used throughout this method because breakdown() is still reading its rows
            // from work_.
            l.setOn(*third_);
            bindText(*third_, "KCODE", kcode);
            bindText(*third_, "HCODE", hcode);
            opening_ = openingOf(*third_);
        }
        if (allocation_) {
            if (common_) {
                opening_ = allocated(opening_, ratio(AccInf.KAISINO));
                // Changing the sums in place does no harm to the next sub-account, whose rows
                // assign all its periods afresh.
                scaleSumsByRatios();
            } else {
                TLines l;
                l << "SELECT SUM(KISHU_KOMI) AS SUM_KOMI,SUM(KISHU_NUKI) AS SUM_NUKI" << "FROM KAMOKU_SZ"
                  << "WHERE (BCODE=:BCODE) AND (KCODE=:KCODE) AND (HCODE=:HCODE)";
                l.andLine(filters_.S);
                l.setOn(*third_);
                bindText(*third_, "BCODE", kCommonDepartment);
                bindText(*third_, "KCODE", kcode);
                bindText(*third_, "HCODE", hcode);
                common00_ = openingOf(*third_);
                opening_ += allocated(common00_, ratio(AccInf.KAISINO));
                addCommonSums(*third_, kcode, &hcode);
            }
        }

        if (!building_) {
            // Later passes can see other sub-accounts than the building pass, so a running index
            // would hit the wrong element. The element is looked up by code instead.
            index = -1;
            for (Integer i = 0; i < Integer(x.HOJOUTIWAKE.size()); ++i)
                if (x.HOJOUTIWAKE[std::size_t(i)].HCODE == hcode) {
                    index = i;
                    break;
                }
            // A part the building pass did not see has no element to add into.
            if (index < 0)
                return;
        }
        // Coded sub-accounts are added even when all their figures are zero, since breakdown() has
        // already counted an element for them.
        if (hcode != kBlankCode) {
            AddBreakdownPart(x, index, hcode, hname);
            ++index;
            return;
        }
        // The blank part is shown only if it holds something. Debits and credits are added
        // together, not netted, so a debit of 100 and a credit of 100 make 200 and keep the part.
        Currency total = opening_;
        for (Integer p = 1; p <= 16; ++p)
            total += debit_[std::size_t(p)] + credit_[std::size_t(p)];
        if (total == Currency())
            return;
        // The blank code was left out of the count, so its element is appended now and HOJONUM
        // raised with it. With two coded sub-accounts and the blank code sorted first, the blank
        // part takes element 0 and the others move to 1 and 2, which needs the third element.
        if (building_) {
            ++x.HOJONUM;
            x.HOJOUTIWAKE.emplace_back();
        }
        // The element takes the name of the account itself, in place of the HNAME read with the
        // rows.
        AddBreakdownPart(x, index, hcode, x.KAMOKU.KNAME);
        ++index;
    }

    std::span<TQSORT> keys_;
    Integer maxKey_;
    const bool building_;

    TBoundFilter m_;
    Integer current_ = 0;
    Integer lastCreated_ = 0;
    // Accounts met so far in the line created last; above 1, the line loses its account code.
    Integer lineAccounts_ = 0;

    Currency opening_, common00_;
    TPeriodSums debit_{}, credit_{};
    TRatios ratios_{};
    Integer sign_ = 1;
};

} // namespace

// ---- Code filters -----------------------------------------------------------------------------

QString BuildCodeFilter(const QString& AWhich, const TCalcSisanhyoSettingRec& ASetting, TIBSQL& AWork)
{
    // Codes come from the operator and the database: each is one SQL literal, its quotes doubled,
    // so no code can change the condition around it.
    const auto literal = [](QString code) {
        return QLatin1Char('\'') + code.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    };
    // Uses the same codes as the bound filters but writes them into the text: facility codes 01
    // and 02 give (SCODE IN ('01','02')). Without codes the result is an empty string.
    const TFilterCodes codes = filterCodes(AWhich, ASetting, AWork);
    if (codes.Codes.isEmpty())
        return {};
    if (codes.Single)
        return QStringLiteral("(%1=%2)").arg(AWhich, literal(codes.Codes.front()));
    QStringList list;
    for (const QString& c : codes.Codes)
        list << literal(c);
    return QStringLiteral("(%1 IN (%2))").arg(AWhich, list.join(QLatin1Char(',')));
}

// ---- The trial balance ------------------------------------------------------------------------

Integer ComputeTrialBalancePass(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                                Integer AMaxKey, const TCalcSisanhyoSettingRec& ASetting, bool ABuilding)
{
    // The pass object lives for this one call, so only the rows and keys carry anything over to
    // the next pass.
    return TTrialBalancePass(ARows, AMaxRow, AKeys, AMaxKey, ASetting, ABuilding).run();
}

// The first pass decides which rows, names, keys and breakdown elements exist. For BumonHaifu 1
// with BalanceType 6 its figures are then thrown away and built up again, one pass per facility
// and department, into the same rows. The returned index comes from the first pass, as the later
// ones create no rows.
Integer LoadComputedTrialBalance(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                                 Integer AMaxKey, const TCalcSisanhyoSettingRec& ASetting)
{
    const Integer last = ComputeTrialBalancePass(ARows, AMaxRow, AKeys, AMaxKey, ASetting, true);
    if (ASetting.BumonHaifu == 1 && ASetting.BalanceType == 6) {
        auto clear = [](auto& r) {
            r.KAISIZAN = Currency();
            r.TOUKI_KISHU = Currency();
            r.KAISIZAN_A[0] = Currency();
            r.KARSUM.fill(Currency());
            r.KASSUM.fill(Currency());
            // Clears the current year's slots 0 to 16; the negative slots, which belong to earlier
            // years, are left alone.
            for (Integer p = 0; p <= 16; ++p)
                r.EZANDAKA[p] = r.TZANDAKA[p] = Currency();
        };
        forRowsAndElements(ARows, AMaxRow, clear);
        runAllocationPasses(ASetting, [&](const TCalcSisanhyoSettingRec& s) {
            ComputeTrialBalancePass(ARows, AMaxRow, AKeys, AMaxKey, s, false);
        });
    }
    return last;
}

// ---- Earlier years, budgets and actual amounts ---------------------------------------------------

namespace {

// The four sum lines of the earlier-year amounts by the tax mode.
QStringList earlierAmountLines(Integer tax)
{
    // Builds lines of four columns each, the last without a trailing comma. In tax mode 0 the
    // first column reads SUM(KOMIZAN_1) AS ZAN01: the source column has no leading zero, while the
    // alias has two digits.
    const QString column = tax == 0 ? QStringLiteral("KOMIZAN") : QStringLiteral("NUKIZAN");
    QStringList lines;
    for (Integer first = 1; first <= 13; first += 4) {
        QStringList parts;
        for (Integer j = first; j < first + 4; ++j)
            parts << QStringLiteral("SUM(%1_%2) AS ZAN%3").arg(column).arg(j).arg(FormatTwoDigits(j));
        lines << parts.join(QLatin1Char(',')) + (first < 13 ? QStringLiteral(",") : QString());
    }
    return lines;
}

// Expresses the movement on the account's own side. With debits of 1000 and credits of 300, DAC 1
// and 4 give 700, DAC 2 and 3 give -700, and another DAC gives 0.
QStringList budgetMovementLines(Integer tax)
{
    QStringList l{QStringLiteral("      (CASE KM.DAC")};
    const QString debit = tax == 0 ? QStringLiteral("(MS.KAR_NUK+MS.KAR_TAX)-(MS.KAS_NUK+MS.KAS_TAX)")
                                   : QStringLiteral("(MS.KAR_NUK-MS.KAR_IKKATSU)-(MS.KAS_NUK-MS.KAS_IKKATSU)");
    const QString credit = tax == 0 ? QStringLiteral("(MS.KAS_NUK+MS.KAS_TAX)-(MS.KAR_NUK+MS.KAR_TAX)")
                                    : QStringLiteral("(MS.KAS_NUK-MS.KAS_IKKATSU)-(MS.KAR_NUK-MS.KAR_IKKATSU)");
    l << QStringLiteral("       WHEN 1 THEN ") + debit << QStringLiteral("       WHEN 2 THEN ") + credit
      << QStringLiteral("       WHEN 3 THEN ") + credit << QStringLiteral("       WHEN 4 THEN ") + debit
      << QStringLiteral("       ELSE 0") << QStringLiteral("      END)");
    return l;
}

// A row, or the breakdown element of the account's sub-account, receiving the additions.
struct TTarget {
    // Both pointers refer to storage owned by the caller's rows. each() dereferences Row
    // unchecked, so it may be called only after findTarget() has answered true. Element stays null
    // in line layouts and for rows without a breakdown.
    TBALANCE* Row = nullptr;
    THOJOUTIWAKE* Element = nullptr;
    template <class F>
    void each(F&& f) const
    {
        f(*Row);
        if (Element)
            f(*Element);
    }
};

// Adds the earlier years from KAKOZAN and the budgets from KAMOKU_MS to rows that the trial
// balance has built; it creates none itself. Everything is added to what is there, so the caller
// has to clear the receiving fields beforehand.
class TPastPass : TSummaryPass {
public:
    TPastPass(std::span<TBALANCE> rows, Integer maxRow, const TCalcSisanhyoSettingRec& s)
        : TSummaryPass(rows, maxRow, s)
    {
        tax_ = s.ZeiKbn;
        // Layouts 3 and 4 with ZenkiZeiAtukai 0 take the tax mode from AccInf instead of ZeiKbn.
        // The choice covers the budget movements as well as the earlier years.
        if ((layout_ == 3 || layout_ == 4) && s.ZenkiZeiAtukai == 0)
            tax_ = AccInf.TAXDEFUH_A[1];
    }

    void run()
    {
        runList([&] { first_ = firstAccountRow(); }, [&] { return setList(); }, [&] { account(); });
    }

private:
    bool setList()
    {
        TLines l;
        if (layout_ == 0) {
            l << "SELECT KCODE,HCODE,BPFLG" << "FROM KAMOKU_VIEW";
            l.whereLine(filters_.S);
            // Grouping serves to get each combination of account and sub-account once. In layout 0
            // every sub-account is thus handled separately, and the row receives the sum of them.
            l << "GROUP BY KCODE,HCODE,BPFLG" << "ORDER BY KCODE,HCODE";
        } else if (lineLayout_) {
            const char* alias = lineAlias(layout_);
            const char* table = lineTable(layout_);
            l << QStringLiteral("SELECT %1.REC,%1.KGROUP,%1.SUBREC,%1.KNAME1,KM.GROUPM1,KM.GROUPM2,KM.KCODE,"
                                "KM.USERCODE,KM.KNAME,KM.BPFLG,KM.DAC,KM.BLDAC")
                     .arg(QLatin1String(alias))
              << QStringLiteral("FROM %1 %2").arg(QLatin1String(table), QLatin1String(alias))
              << QStringLiteral("INNER JOIN KAMOKUMST KM ON (%1.REC=KM.EXT1_%1)").arg(QLatin1String(alias))
              << QStringLiteral("ORDER BY %1.KGROUP,%1.SUBREC,KM.USERCODE").arg(QLatin1String(alias));
        } else {
            return false;
        }
        l.setOn(*list_);
        return true;
    }

    TBALANCE& row(Integer i) { return BalanceRowAt(rows_, maxRow_, i); }

    bool findTarget(const QString& kcode, const QString& hcode, const QString& kgroup, Integer subrec,
                    TTarget& t)
    {
        for (Integer i = first_; i <= maxRow_; ++i) {
            TBALANCE& x = row(i);
            const bool match = layout_ == 0 ? x.KAMOKU.KCODE == kcode
                                            : x.KAMOKU.GROUPM2 == kgroup && x.WSUBREC == subrec;
            if (!match)
                continue;
            t.Row = &x;
            // In a row with a breakdown the sub-account must have its element. If not, the result
            // is false although Row is already set, and neither the row nor an element receives
            // the amounts, so callers must go by the result.
            if (layout_ == 0 && x.HOJONUM > 0) {
                for (Integer j = 0; j < x.HOJONUM && j < Integer(x.HOJOUTIWAKE.size()); ++j)
                    if (x.HOJOUTIWAKE[std::size_t(j)].HCODE == hcode) {
                        t.Element = &x.HOJOUTIWAKE[std::size_t(j)];
                        return true;
                    }
                return false;
            }
            return true;
        }
        return false;
    }

    void account()
    {
        const TIBSQL& q = *list_;
        const QString kcode = q.FieldByName(QStringLiteral("KCODE")).AsString();
        const QString bpflg = q.FieldByName(QStringLiteral("BPFLG")).AsString();
        QString hcode, kgroup;
        Integer subrec = 0;
        if (layout_ == 0) {
            hcode = q.FieldByName(QStringLiteral("HCODE")).AsString();
        } else {
            kgroup = q.FieldByName(QStringLiteral("KGROUP")).AsString();
            subrec = q.FieldByName(QStringLiteral("SUBREC")).AsInteger();
            // As in the trial balance, the layout list ignores the selection, so accounts without
            // summary rows in it are dropped here.
            if (countSummaryRows(*work_, filters_.F, kcode) == 0)
                return;
        }
        TTarget t;
        if (!findTarget(kcode, hcode, kgroup, subrec, t))
            return;

        Integer sign = 1;
        if ((layout_ == 3 || layout_ == 4) &&
            deductedInLine(*work_, q.FieldByName(QStringLiteral("DAC")).AsInteger(), t.Row->WMSTREC)) {
            t.Row->KAMOKU.DAC = q.FieldByName(QStringLiteral("BLDAC")).AsInteger();
            sign = -1;
        }
        earlierYears(t, kcode, hcode, sign);
        if (bpflg == QLatin1String("P"))
            budgets(t, kcode, hcode);
    }

    // The opening and the sixteen amounts of the tax mode from KAKOZAN by year, with the condition
    // line and, in the normal layout, the sub-account.
    TLines earlierYearLines(const char* where) const
    {
        TLines l;
        l << "SELECT NENDO,SUM(KISHU) AS KAISIZAN,";
        for (const QString& line : earlierAmountLines(tax_))
            l << line;
        l << "FROM KAKOZAN" << where;
        // The parameter exists only in layout 0, so callers bind HCODE under the same test. The
        // line layouts sum over all sub-accounts of the account.
        if (layout_ == 0)
            l << "AND (HCODE=:HCODE)";
        return l;
    }

    void earlierYears(const TTarget& t, const QString& kcode, const QString& hcode, Integer sign)
    {
        TLines l = earlierYearLines("WHERE (KCODE=:KCODE)");
        l.andInLine(filters_.F);
        l << "GROUP BY NENDO" << "ORDER BY NENDO";
        l.setOn(*work_);
        bindText(*work_, "KCODE", kcode);
        if (layout_ == 0)
            bindText(*work_, "HCODE", hcode);
        for (work_->ExecQuery(); !work_->Eof(); work_->Next()) {
            const Integer n = work_->FieldByName(QStringLiteral("NENDO")).AsInteger();
            // NENDO is an offset from the current year. It is checked here because addYear() uses
            // it as an index into KAISIZAN_A and to find the period slots.
            if (n < 0 || n > 2)
                throw std::out_of_range("earlier-year balances: year offset outside 0..2");
            Currency opening = amountOf(*work_, "KAISIZAN");
            std::array<Currency, 17> z{};
            for (Integer j = 1; j <= 16; ++j)
                z[std::size_t(j)] = Currency::fromRaw(
                    work_->FieldByName(QStringLiteral("ZAN") + FormatTwoDigits(j)).AsCurrency());
            // Runs while work_ is still in the middle of the years, which is why allocateYear()
            // sends its queries to third_.
            if (allocation_)
                allocateYear(n, kcode, hcode, opening, z);
            addYear(t, n, sign, opening, z);
        }
        work_->Close();
    }

    void allocateYear(Integer n, const QString& kcode, const QString& hcode, Currency& opening,
                      std::array<Currency, 17>& z)
    {
        std::array<double, 17> r{};
        {
            TLines l;
            l << "SELECT NENDO,"
              << "HAIBUN_1*0.01 AS HAIBUN01,HAIBUN_2*0.01 AS HAIBUN02,HAIBUN_3*0.01 AS HAIBUN03,HAIBUN_4*0.01 AS HAIBUN04,"
              << "HAIBUN_5*0.01 AS HAIBUN05,HAIBUN_6*0.01 AS HAIBUN06,HAIBUN_7*0.01 AS HAIBUN07,HAIBUN_8*0.01 AS HAIBUN08,"
              << "HAIBUN_9*0.01 AS HAIBUN09,HAIBUN_10*0.01 AS HAIBUN10,HAIBUN_11*0.01 AS HAIBUN11,HAIBUN_12*0.01 AS HAIBUN12,"
              << "HAIBUN_13*0.01 AS HAIBUN13,HAIBUN_14*0.01 AS HAIBUN14,HAIBUN_15*0.01 AS HAIBUN15,HAIBUN_16*0.01 AS HAIBUN16"
              << "FROM KAKOZAN" << "WHERE (NENDO=:NENDO) AND (KCODE=:KCODE) AND (HCODE=:HCODE)";
            l.andInLine(filters_.F);
            l << "ORDER BY NENDO";
            l.setOn(*third_);
            third_->ParamByName(QStringLiteral("NENDO")).setInteger(n);
            bindText(*third_, "KCODE", kcode);
            // The ratios are kept per account under the blank code, so each sub-account is
            // allocated with the ratios of its account.
            bindText(*third_, "HCODE", kBlankCode);
            // The last row's ratios stay.
            for (third_->ExecQuery(); !third_->Eof(); third_->Next())
                for (Integer j = 1; j <= 16; ++j)
                    r[std::size_t(j)] = third_->FieldByName(QStringLiteral("HAIBUN") + FormatTwoDigits(j)).AsFloat();
            third_->Close();
        }
        // Same scheme as for the current year: "00" is cut down to its share, another department
        // adds its share. The opening uses the ratio of period 1 here, not that of the starting
        // month. If the year has no ratio row, all ratios are 0.
        if (common_) {
            opening = allocated(opening, r[1]);
            for (Integer j = 1; j <= 16; ++j)
                z[std::size_t(j)] = allocated(z[std::size_t(j)], r[std::size_t(j)]);
            return;
        }
        TLines l = earlierYearLines("WHERE (NENDO=:NENDO) AND (KCODE=:KCODE)");
        l.andInLine(filters_.S);
        l << "AND (BCODE=:BCODE)" << "GROUP BY NENDO";
        l.setOn(*third_);
        third_->ParamByName(QStringLiteral("NENDO")).setInteger(n);
        bindText(*third_, "KCODE", kcode);
        if (layout_ == 0)
            bindText(*third_, "HCODE", hcode);
        bindText(*third_, "BCODE", kCommonDepartment);
        for (third_->ExecQuery(); !third_->Eof(); third_->Next()) {
            opening += allocated(amountOf(*third_, "KAISIZAN"), r[1]);
            for (Integer j = 1; j <= 16; ++j)
                z[std::size_t(j)] += allocated(
                    Currency::fromRaw(third_->FieldByName(QStringLiteral("ZAN") + FormatTwoDigits(j)).AsCurrency()),
                    r[std::size_t(j)]);
        }
        third_->Close();
    }

    void addYear(const TTarget& t, Integer n, Integer sign, Currency opening, const std::array<Currency, 17>& z)
    {
        // The year was checked when it was read.
        Integer q = 0, c = 0;
        // Turns the year offset into the two positions that addEarlierYearPeriods() needs; both
        // are set by this call.
        earlierYearSlots(n, q, c);
        std::array<Currency, 17> signedZ{};
        for (std::size_t j = 1; j <= 16; ++j)
            signedZ[j] = sign * z[j];
        t.each([&](auto& x) {
            // Year 0 also feeds TOUKI_KISHU. For year 2 the opening goes to slot -32 of TZANDAKA
            // as well, directly below slot -31, where the folding of that year starts.
            x.KAISIZAN_A[std::size_t(n)] += sign * opening;
            if (n == 0)
                x.TOUKI_KISHU += sign * opening;
            if (n == 2)
                x.TZANDAKA[-32] += sign * opening;
            addEarlierYearPeriods(x, q, c, sign * opening, signedZ);
        });
    }

    void budgets(const TTarget& t, const QString& kcode, const QString& hcode)
    {
        TLines l;
        l << "SELECT MS.MNUM,SUM(MS.BYOSAN) AS YOSAN1,SUM(MS.BYOSAN2) AS YOSAN2,SUM(MS.BYOSAN3) AS YOSAN3,"
          << "SUM(CASE MS.RW_JISSEKI_KBN" << "    WHEN 0 THEN";
        // Per row the actual amount is the movement from the journal sums when RW_JISSEKI_KBN is
        // 0, the stored RW_JISSEKI when it is 1, and 0 for other values.
        for (const QString& line : budgetMovementLines(tax_))
            l << line;
        l << "    WHEN 1 THEN MS.RW_JISSEKI" << "    ELSE 0" << "   END) AS JISSEKI,"
          << "SUM(MS.RW_JISSEKI_KBN) AS JISSEKI_KBN" << "FROM KAMOKU_MS MS"
          << "INNER JOIN KAMOKUMST KM ON (MS.KCODE=KM.KCODE)" << "WHERE (MS.KCODE=:KCODE)";
        if (layout_ == 0)
            l << "AND (MS.HCODE=:HCODE)";
        // The columns need the alias MS because KAMOKUMST is joined in. Each call renames one
        // column and passes the other name through unchanged.
        l.andInLine(renamed(filters_.S, QStringLiteral("MS.SCODE"), QStringLiteral("BCODE")));
        l.andInLine(renamed(filters_.B, QStringLiteral("SCODE"), QStringLiteral("MS.BCODE")));
        l << "GROUP BY MS.MNUM";
        l.setOn(*work_);
        bindText(*work_, "KCODE", kcode);
        if (layout_ == 0)
            bindText(*work_, "HCODE", hcode);
        for (work_->ExecQuery(); !work_->Eof(); work_->Next()) {
            const Integer m = periodOf(*work_, "MNUM");
            const Currency y1 = amountOf(*work_, "YOSAN1");
            const Currency y2 = amountOf(*work_, "YOSAN2");
            const Currency y3 = amountOf(*work_, "YOSAN3");
            const Currency actual = amountOf(*work_, "JISSEKI");
            const Integer kind = work_->FieldByName(QStringLiteral("JISSEKI_KBN")).AsInteger();
            // The adjustment periods count with the month before them.
            const Integer k = (m % 4 == 0) ? m - 1 : m;
            t.each([&](auto& x) {
                x.YOSAN[std::size_t(m)] += y1;
                // Leaves the lambda for this one target only. The line layouts take the first
                // budget alone; the fields below are filled in layout 0.
                if (layout_ != 0)
                    return;
                // The three budgets lie in one array at offsets 0, 16 and 32: period 5 goes to
                // elements 5, 21 and 37. Period 16 is kept in YOSAN only.
                if (m <= 15) {
                    x.PROYOSAN[std::size_t(m)] += y1;
                    x.PROYOSAN[std::size_t(16 + m)] += y2;
                    x.PROYOSAN[std::size_t(32 + m)] += y3;
                }
                // Actual amounts of periods 4, 8, 12 and 16 land in 3, 7, 11 and 15, on top of the
                // period already there. PROJISSEKIKBN is summed by the same index, so the two
                // arrays stay aligned.
                x.PROJISSEKI[std::size_t(k)] += actual;
                x.PROJISSEKIKBN[std::size_t(k)] += kind;
            });
        }
        work_->Close();
    }

    Integer tax_ = 0;
    Integer first_ = 0;
};

} // namespace

void ReadPastBalancesAndBudgetsPass(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT>,
                                    Integer, const TCalcSisanhyoSettingRec& ASetting)
{
    TPastPass(ARows, AMaxRow, ASetting).run();
}

// Expects rows already built by the trial balance. The order is fixed: clear, add the earlier
// years and budgets, for allocation clear again and add per department, and fold short years at
// the very end.
void LoadPastBalancesAndBudgets(std::span<TBALANCE> ARows, Integer AMaxRow, std::span<TQSORT> AKeys,
                                Integer AMaxKey, TCalcSisanhyoSettingRec ASetting)
{
    // What the passes add to. The trial balance keeps the current year's opening in slot 0 (also
    // the previous year's last period) and, for books that begin within the year, in TOUKI_KISHU,
    // KAISIZAN_A[0] and the periods before the beginning: the earlier years replace those figures
    // instead of adding onto them, as the settlement procedure's previous year does. Cleared again
    // before the allocation passes, which would otherwise add the first pass's figures twice.
    const bool startsWithin = AccInf.KAISINO > 1;
    // The last slot that is cleared. Books that begin with month 1 clear up to slot 0; otherwise
    // the clearing goes on through the periods before the starting month, which the earlier years
    // then fill.
    const Integer before = startsWithin ? PeriodOfMonth(AccInf.KAISINO - 1) - 1 : 0;
    auto clearEarlier = [&](auto& x) {
        x.KAISIZAN_A[1] = x.KAISIZAN_A[2] = Currency();
        x.YOSAN.fill(Currency());
        x.PROYOSAN.fill(Currency());
        x.PROJISSEKI.fill(Currency());
        x.PROJISSEKIKBN.fill(0);
        for (Integer p = -32; p <= before; ++p)
            x.EZANDAKA[p] = x.TZANDAKA[p] = Currency();
        // Only for books that begin within the year. Otherwise the opening set by the trial
        // balance stays in these two fields.
        if (startsWithin) {
            x.TOUKI_KISHU = Currency();
            x.KAISIZAN_A[0] = Currency();
        }
    };
    forRowsAndElements(ARows, AMaxRow, clearEarlier);
    ReadPastBalancesAndBudgetsPass(ARows, AMaxRow, AKeys, AMaxKey, ASetting);
    // The same condition as in LoadComputedTrialBalance(), so that the current and the earlier
    // years are both built from the same set of passes.
    if (ASetting.BumonHaifu == 1 && ASetting.BalanceType == 6) {
        forRowsAndElements(ARows, AMaxRow, clearEarlier);
        runAllocationPasses(ASetting, [&](const TCalcSisanhyoSettingRec& s) {
            ReadPastBalancesAndBudgetsPass(ARows, AMaxRow, AKeys, AMaxKey, s);
        });
    }

    // Short earlier years.
    const Integer l2 = fnGetEndKikanNo(AccInf.SIME, AccInf.KISHU_A[2], AccInf.KISHU_A[1]);
    // l2 is worked out from the span between KISHU_A[2] and KISHU_A[1], l1 from the span between
    // KISHU_A[1] and KISHU_A[0].
    const Integer l1 = fnGetEndKikanNo(AccInf.SIME, AccInf.KISHU_A[1], AccInf.KISHU_A[0]);
    for (Integer i = 0; i <= AMaxRow; ++i) {
        TBALANCE& x = BalanceRowAt(ARows, AMaxRow, i);
        // Runs once, after the last pass, on the finished sums. The two earlier years begin at
        // slots -31 and -15, sixteen slots apart.
        auto fold = [&](auto& r) {
            foldShortYear(r, l2, -31);
            foldShortYear(r, l1, -15);
        };
        fold(x);
        // Bounded by both HOJONUM and the actual size, so a count larger than the vector can't
        // lead past its end.
        for (Integer j = 0; j < x.HOJONUM && j < Integer(x.HOJOUTIWAKE.size()); ++j)
            fold(x.HOJOUTIWAKE[std::size_t(j)]);
    }
}
