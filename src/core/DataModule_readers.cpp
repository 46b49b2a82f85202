// Read-only questions about the open company database: journal counts, whether journals or
// balances exist for a branch, account, sub-account or department, past balances before the
// data's first month, the owner's capital at the opening, and a snapshot of master-data facts.
// Codes are always bound as parameters.
#include "core/DataModule.h"

#include <array>
#include <functional>
#include <stdexcept>

#include "core/DataModule_p.h"

using namespace dmdetail;

namespace {

// Binds every (name, value) pair the statement names.
struct Binding {
    // Must match a ":name" marker in the statement text; the readers therefore add a condition and
    // its binding side by side.
    QString name;
    QString value;
};

// Binds as strings throughout, so a numeric parameter has to be set separately, as
// GetMotoirekinKaisizan does for NENDO.
void bindAll(TIBSQL& q, const QList<Binding>& bindings) {
    for (const Binding& b : bindings) q.ParamByName(b.name).setString(b.value);
}

// The journal table of the year: 0 current, 1 previous, 2 the year before.
QString journalTable(Integer ANendo) {
    switch (ANendo) {
    case 0: return QStringLiteral("SIWAKE");
    case 1: return QStringLiteral("KAKOSIWAKE1");
    case 2: return QStringLiteral("KAKOSIWAKE2");
    // Raised while the SQL text is being built, outside the query frames. GetSiwakeEntry thus lets
    // it reach its caller without a database report, while GetSiwakeCount sorts out other years
    // before it gets here.
    default: throw std::out_of_range("journal year outside 0..2");
    }
}

// Filter lines of the balance readers: the first begins "WHERE (", each later one "AND   (".
// The journal and movement readers begin with their statement and period line, and add "AND (".
class FilterLines {
public:
    FilterLines() = default;
    // Starts with two lines already in the list, so add() goes straight to the "AND (" form and
    // cannot produce a second WHERE.
    FilterLines(const QString& statement, const QString& period)
        : lines_{statement, QStringLiteral("WHERE (") + period + QLatin1Char(')')}, and_(QStringLiteral("AND (")) {}
    // Wraps the condition in its own parentheses, so it stays one unit next to the others. On an
    // empty object, adding SCODE=:SCODE and then KCODE=:KCODE gives "WHERE (SCODE=:SCODE)"
    // followed by "AND   (KCODE=:KCODE)".
    void add(const QString& condition) {
        lines_ << (lines_.isEmpty() ? QStringLiteral("WHERE (") : and_) + condition + QLatin1Char(')');
    }
    // Without any condition on a default-built object this is an empty string, and the statement
    // it is appended to then covers the whole table.
    QString text() const { return lines_.join(QLatin1Char('\n')); }

private:
    QStringList lines_;
    QString and_ = QStringLiteral("AND   (");
};

// The period condition of the journal and movement readers.
const QString kPeriod = QStringLiteral("MNUM>=1 AND MNUM<=19");

// The code filters in the readers' order, each only for a non-empty code (a single blank is a
// code: the sub-account of an account's own figures).
void addCodeFilters(FilterLines& lines, QList<Binding>& binds, const QString& ASCODE,
                    const QString& AKCODE, const QString& AHCODE, const QString& ABCODE) {
    // Holds pointers to the caller's strings, which outlive this call. The order of the entries
    // fixes the order of the conditions in the SQL text.
    const std::array<std::pair<const char*, const QString*>, 4> codes = {
        {{"SCODE", &ASCODE}, {"KCODE", &AKCODE}, {"HCODE", &AHCODE}, {"BCODE", &ABCODE}}};
    for (const auto& [name, value] : codes) {
        // Tests for empty without trimming, because a code of one blank is a real value here. The
        // journal counters trim their branch code instead, so the two kinds of reader treat a
        // blank differently.
        if (value->isEmpty()) continue;
        const QString n = QLatin1String(name);
        // arg() replaces both %1 marks, so the column and its parameter share one name: SCODE
        // becomes "SCODE=:SCODE".
        lines.add(QStringLiteral("%1=:%1").arg(n));
        binds << Binding{n, *value};
    }
}

// The branches of one business division; other divisions mean every branch.
bool isDivision(Integer AJigyo) { return AJigyo == 1 || AJigyo == 2 || AJigyo == 4 || AJigyo == 8; }
// The division number is written into the text rather than bound. Callers test isDivision() first,
// so just 1, 2, 4 or 8 gets here; a new caller must keep that test.
QString divisionBranches(Integer AJigyo) {
    return QStringLiteral("SCODE IN (SELECT SCODE FROM SISETUMST WHERE QM_JIGYOU=%1)").arg(AJigyo);
}

// The brought-forward profit account carries the closing into the balance sheet of corporation
// data; it is no past balance of its own.
void addProfitExclusion(FilterLines& lines, QList<Binding>& binds, const QString& AKCODE) {
    // Applies when no account was asked for. With an account code the caller wants that account's
    // own figure, even if it is the brought-forward profit account.
    if (AccInf.DATATYPE == 1 && AKCODE.isEmpty()) {
        lines.add(QStringLiteral("KCODE<>:RIEKIJYOYOKIN"));
        binds << Binding{QStringLiteral("RIEKIJYOYOKIN"), AccInf.ZENKIKURIKOSI};
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared frames
// ---------------------------------------------------------------------------------------------

namespace {

// Runs a one-row statement on the company transaction and answers its first field (the empty
// value without a row).
template <class T, class Read>
T scalar(TDM& dm, const QString& sql, const QList<Binding>& binds, Read read) {
    // The scope is opened before the query object, and the value is copied out before Close and
    // Commit, so nothing is read from a cursor that has ended.
    TransactionScope scope(dm.IBTransactionDAT);
    TIBSQL q(&dm.IBDatabaseDAT, &dm.IBTransactionDAT);
    q.SetSQL(sql);
    bindAll(q, binds);
    q.ExecQuery();
    // A SUM or COUNT without GROUP BY yields one row even when nothing matches. For such
    // statements an empty result therefore comes through read(), and the Eof branch covers
    // statements that can return no row.
    const T value = q.Eof() ? T{} : read(q.Fields(0));
    q.Close();
    scope.Commit();
    return value;
}

// The frame of the readers whose database errors go to the handler and pass on.
template <class T, class Read>
T reportedScalar(TDM& dm, const QString& sql, const QList<Binding>& binds, const QString& place,
                 Read read) {
    try {
        return scalar<T>(dm, sql, binds, read);
    } catch (const EIBError& e) {
        // The report does not replace the error: it is rethrown, so a caller cannot mistake a
        // failed query for "no entries". Errors of other types pass through without a report.
        HandleDbError(e, place, QString(), true);
        throw;
    }
}

// The same for the readers that swallow every error and answer the empty value.
template <class T, class Read>
T quietScalar(TDM& dm, const QString& sql, const QList<Binding>& binds, Read read) {
    try {
        return scalar<T>(dm, sql, binds, read);
    } catch (...) {
        // Zero for both Integer and Currency, so the entry readers built on this frame answer
        // false when the query fails, just as when nothing is found.
        return T{};
    }
}

Integer asInt(const platform::ibx::TIBField& f) { return f.AsInteger(); }
// Takes the field's value as Currency's raw form, so no rounding step comes between the database
// and the comparisons with zero.
Currency asCurr(const platform::ibx::TIBField& f) { return Currency::fromRaw(f.AsCurrency()); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Past balances
// ---------------------------------------------------------------------------------------------

namespace {

// Period columns of KAKOZAN before the first month of the data, by KAISINO 2..13 (the
// adjustment period after every third month counts); 0 for any other value.
Integer pastPeriodColumns(Integer AKaisiNo) {
    // Entry n-2 is the number of months before month n plus one adjustment column for each full
    // three of them. For KAISINO 7 that is six months plus two adjustments, so index 5 holds 8;
    // for 13 it is twelve plus four, 16.
    static const std::array<Integer, 12> kColumns = {1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16};
    // Keeps the index below within the twelve entries. The 0 also tells pastBalance to answer
    // without running a query.
    if (AKaisiNo < 2 || AKaisiNo > 13) return 0;
    return kColumns[std::size_t(AKaisiNo - 2)];
}

// Needs n of at least 1, since with 0 the SUM would have no operand; pastBalance returns before
// that case. For n = 2 the sum runs over KOMIZAN_1+NUKIZAN_1+KOMIZAN_2+NUKIZAN_2.
QString pastSumSelect(Integer n) {
    QString list;
    for (Integer i = 1; i <= n; ++i) list += QStringLiteral("KOMIZAN_%1+NUKIZAN_%1+").arg(i);
    // Drops the plus sign left behind by the last pair of columns.
    list.chop(1);
    return QStringLiteral("SELECT SUM(") + list + QStringLiteral(") AS SUMVALUE FROM KAKOZAN");
}

// Sums the columns before the data's first month over the rows that the WHERE clause picks. The
// clause and the bindings come from the caller and must name the same parameters. A first month
// outside 2..13 gives zero without touching the database.
Currency pastBalance(TDM& dm, const QString& where, const QList<Binding>& binds, const QString& place) {
    const Integer n = pastPeriodColumns(AccInf.KAISINO);
    if (n == 0) return Currency();
    try {
        TransactionScope scope(dm.IBTransactionDAT);
        TIBSQL q(&dm.IBDatabaseDAT, &dm.IBTransactionDAT);
        q.SetSQL(pastSumSelect(n) + QLatin1Char('\n') + where);
        bindAll(q, binds);
        q.ExecQuery();
        const Currency sum = q.Eof() ? Currency() : asCurr(q.Fields(0));
        q.Close();
        scope.Commit();
        return sum;
    } catch (const std::exception& e) {
        // Unlike reportedScalar this ends the error here: the user sees the message and the caller
        // goes on with a zero balance. Errors that are not database errors are reported too,
        // through the detail box.
        reportError(e, place, QStringLiteral("過年度残高のチェックに失敗しました。"), true);
        return Currency();
    }
}

} // namespace

// Rows with an empty BCODE are left out, so the sum is built from department rows alone. The
// result is the amount itself, not a yes or no.
Currency TDM::fnKanendZan(const QString& pSCODE) {
    return pastBalance(*this, QStringLiteral("WHERE (NENDO=0) AND (SCODE=:SCODE) AND (BCODE<>'')"),
                       {{QStringLiteral("SCODE"), pSCODE}}, QStringLiteral("TDM.fnKanendZan"));
}

// Has no BCODE condition, unlike fnKanendZan, so rows with and without a department both count.
// The columns are added as stored, with their signs, and true means that this net sum differs from
// zero.
bool TDM::fnSisetuKmk_KanendZan(const QString& pSCODE, const QString& pKCODE) {
    return pastBalance(*this, QStringLiteral("WHERE (NENDO=0) AND (SCODE=:SCODE) AND (KCODE=:KCODE)"),
                       {{QStringLiteral("SCODE"), pSCODE}, {QStringLiteral("KCODE"), pKCODE}},
                       QStringLiteral("TDM.fnSisetuKmk_KanendZan")) != Currency();
}

// Asks about the branch held in SysDef.OPSCODE, not one passed in, so the answer follows whatever
// that global holds at the time of the call.
bool TDM::fnBumonTest() {
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT BUMEX FROM SISETUMST WHERE SCODE=:SCODE"));
        q.ParamByName(QStringLiteral("SCODE")).setString(SysDef.OPSCODE);
        q.ExecQuery();
        // Eof is tested first, so the field is not read when the branch has no row; such a branch
        // answers false.
        const bool result = !q.Eof() && q.FieldByName(QStringLiteral("BUMEX")).AsInteger() == 1;
        q.Close();
        scope.Commit();
        return result;
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TDM.fnBumonTest"), QStringLiteral("支店別の部門有無のチェックに失敗しました。"),
                      true);
        // A database error is reported and then answered as "no departments"; other errors pass on
        // to the caller.
        return false;
    } catch (...) {
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// Journal counts
// ---------------------------------------------------------------------------------------------

namespace {

// The frame of the counting readers: database errors go to the handler only when the call
// started the transaction (a caller that holds one reports itself); every error passes on.
Integer countFrame(TDM& dm, const QString& place, const std::function<Integer(TIBSQL&)>& body) {
    // Declared outside the try so that the catch block can still read it after the scope object
    // has been destroyed.
    bool started = false;
    try {
        TransactionScope scope(dm.IBTransactionDAT);
        started = scope.Started();
        TIBSQL q(&dm.IBDatabaseDAT, &dm.IBTransactionDAT);
        // The body may run several statements on the one query object inside a single transaction;
        // the cash book count depends on this for its two figures.
        const Integer result = body(q);
        scope.Commit();
        return result;
    } catch (const EIBError& e) {
        if (started) HandleDbError(e, place, QString(), true);
        throw;
    }
}

// Closes the query after reading, which lets the same object take the next statement. No row
// counts as 0, for example when the branch code is not in SISETUMST.
Integer runCount(TIBSQL& q, const QString& sql, const QList<Binding>& binds) {
    q.SetSQL(sql);
    bindAll(q, binds);
    q.ExecQuery();
    const Integer n = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return n;
}

} // namespace

Integer TDM::GetYukouSiwakeCount(const QString& ASCODE) {
    // Leaves before a transaction is opened; -1 marks that no count was made and is not a number
    // of journals.
    if (ProductKind > 3) return -1;
    return countFrame(*this, QStringLiteral("TDM.GetYukouSiwakeCount"), [&](TIBSQL& q) {
        // These product kinds read the counter stored with each branch instead of counting journal
        // rows, so the result is as current as SIWAKECOUNT. An empty or blank code adds up the
        // counters of all branches.
        if (ProductKind < 3) {
            if (!ASCODE.trimmed().isEmpty())
                return runCount(q, QStringLiteral("SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST\nWHERE (SCODE=:SCODE)"),
                                {{QStringLiteral("SCODE"), ASCODE}});
            return runCount(q, QStringLiteral("SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST"), {});
        }
        // The cash book counts the journals of its cash account; a journal with cash on both
        // sides is stored twice and counts once.
        QList<Binding> binds = {{QStringLiteral("KCODE"), AccInf.GENKIN}};
        // Just an empty code drops the branch condition here; a blank one is bound as it stands.
        const QString branch = ASCODE.isEmpty() ? QString() : QStringLiteral("\nAND (SCODE=:SCODE)");
        if (!ASCODE.isEmpty()) binds << Binding{QStringLiteral("SCODE"), ASCODE};
        const Integer a = runCount(
            q, QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG=0) AND (KCODE=:KCODE)") + branch,
            binds);
        // Added after the first count has run, because that statement has no R_KCODE parameter.
        // The list then serves the second count with its old entries plus this one.
        binds << Binding{QStringLiteral("R_KCODE"), AccInf.GENKIN};
        const Integer b = runCount(q,
                                   QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\n"
                                                  "WHERE (DELFLG=0) AND ((KCODE=:KCODE) AND ((R_KCODE=:R_KCODE)))") +
                                       branch,
                                   binds);
        // The rows of b are part of a, and each journal with cash on both sides put two rows into
        // both. With a = 10 and b = 4, two journals were stored twice, so 10 - 4 / 2 gives 8.
        return a - b / 2;
    });
}

// Counts rows marked with DELFLG 1 or 2, the counterpart of the DELFLG=0 rows in the cash book
// count. The product kind plays no part here, so the statement is the same for all of them.
Integer TDM::GetUpDelSiwakeCount(const QString& ASCODE) {
    return countFrame(*this, QStringLiteral("TDM.GetUpDelSiwakeCount"), [&](TIBSQL& q) {
        QString sql = QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM SIWAKE\nWHERE (DELFLG IN (1,2) AND TAISHAKU=1)");
        QList<Binding> binds;
        if (!ASCODE.trimmed().isEmpty()) {
            sql += QStringLiteral("\nAND (SCODE=:SCODE)");
            binds << Binding{QStringLiteral("SCODE"), ASCODE};
        }
        return runCount(q, sql, binds);
    });
}

Integer TDM::GetSiwakeCount(const QString& ASCODE) {
    Integer yukou = 0, upDel = 0;
    // The two partial counts are needed by the called overload but dropped here.
    return GetSiwakeCount(ASCODE, yukou, upDel);
}

Integer TDM::GetSiwakeCount(const QString& ASCODE, Integer& AYukouSiwake, Integer& AUpDelSiwake) {
    // Both outputs are cleared before any query, so an error in the first count leaves zeros
    // rather than old values. If the second count fails, the first output already holds its
    // result.
    AYukouSiwake = 0;
    AUpDelSiwake = 0;
    // Each count opens its own transaction frame. They share one transaction only if the caller
    // already holds it, in which case the caller also does the error reporting.
    AYukouSiwake = GetYukouSiwakeCount(ASCODE);
    AUpDelSiwake = GetUpDelSiwakeCount(ASCODE);
    return AYukouSiwake + AUpDelSiwake;
}

Integer TDM::GetSiwakeCount(Integer ANendo, const QString& ASCODE) {
    // The current year goes through the valid and changed-or-deleted counts, whose errors reach
    // the caller. Years 1 and 2 count all rows of their table without a DELFLG test, and a failed
    // query there gives 0.
    if (ANendo == 0) return GetSiwakeCount(ASCODE);
    // Answers 0 for an unknown year and so keeps journalTable from throwing.
    if (ANendo != 1 && ANendo != 2) return 0;
    QString sql = QStringLiteral("SELECT COUNT(REC) AS SWKCNT FROM ") + journalTable(ANendo);
    QList<Binding> binds;
    if (!ASCODE.trimmed().isEmpty()) {
        sql += QStringLiteral("\nWHERE (SCODE=:SCODE)");
        binds << Binding{QStringLiteral("SCODE"), ASCODE};
    }
    return quietScalar<Integer>(*this, sql, binds, asInt);
}

// ---------------------------------------------------------------------------------------------
// Entry readers
// ---------------------------------------------------------------------------------------------

bool TDM::GetSiwakeEntry(Integer ANendo, const QString& ASCODE, const QString& AKCODE,
                         const QString& AHCODE, const QString& ABCODE) {
    // There is no DELFLG condition, so rows flagged as changed or deleted also count as entries.
    // Rows whose MNUM lies outside 1..19 do not.
    FilterLines lines(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + journalTable(ANendo), kPeriod);
    QList<Binding> binds;
    addCodeFilters(lines, binds, ASCODE, AKCODE, AHCODE, ABCODE);
    return reportedScalar<Integer>(*this, lines.text(), binds,
                                   QStringLiteral("TDM.GetSiwakeEntry"), asInt) > 0;
}

bool TDM::GetTounendoSiwakeEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                                 const QString& ABCODE) {
    return GetSiwakeEntry(0, ASCODE, AKCODE, AHCODE, ABCODE);
}

bool TDM::GetTounendoZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                              const QString& ABCODE) {
    // Each amount goes through F_Doubleabs before it is added, so that debit and credit figures do
    // not cancel out in an existence test. The test is on the total, not on a row count: rows that
    // hold just zeros answer false.
    FilterLines lines(QStringLiteral("SELECT SUM(F_Doubleabs(KAR_NUK)+F_Doubleabs(KAS_NUK)) AS ITEMSUM FROM KAMOKU_MS"),
                      kPeriod);
    QList<Binding> binds;
    addCodeFilters(lines, binds, ASCODE, AKCODE, AHCODE, ABCODE);
    return reportedScalar<Currency>(*this, lines.text(), binds,
                                    QStringLiteral("TDM.GetTounendoZanEntry"), asCurr) != Currency();
}

bool TDM::GetKanendoZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                             const QString& ABCODE) {
    // KAMOKU_SZ is read without a period condition, so the object starts empty and the first
    // filter has to supply the WHERE.
    FilterLines filters;
    QList<Binding> binds;
    addCodeFilters(filters, binds, ASCODE, AKCODE, AHCODE, ABCODE);
    // Joins whatever filters are there already. For DATATYPE 1 with a branch and no account the
    // clause reads "WHERE (SCODE=:SCODE)" and "AND   (KCODE<>:RIEKIJYOYOKIN)"; with no codes at
    // all the exclusion itself becomes the WHERE line.
    addProfitExclusion(filters, binds, AKCODE);
    const QString sql = QStringLiteral("SELECT SUM(F_Doubleabs(KAKOZAN)) AS ITEMSUM FROM KAMOKU_SZ\n") + filters.text();
    return reportedScalar<Currency>(*this, sql, binds, QStringLiteral("TDM.GetKanendoZanEntry"), asCurr) !=
           Currency();
}

bool TDM::GetKaisiZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                           const QString& ABCODE) {
    // The brought-forward profit account is not excluded here, in contrast to the past-balance
    // reader: an opening figure on it counts as an opening balance.
    FilterLines filters;
    QList<Binding> binds;
    addCodeFilters(filters, binds, ASCODE, AKCODE, AHCODE, ABCODE);
    const QString sql = QStringLiteral("SELECT SUM(F_Doubleabs(KISHU_KOMI))+SUM(F_Doubleabs(KISHU_NUKI)) AS "
                                       "ITEMSUM FROM KAMOKU_SZ\n") +
                        filters.text();
    return reportedScalar<Currency>(*this, sql, binds, QStringLiteral("TDM.GetKaisiZanEntry"), asCurr) !=
           Currency();
}

namespace {

// Shared by the branch and the division reader. The branch condition must bring its own
// parentheses and may name just the parameters given in branchBinds; an empty condition means all
// branches.
bool costAssetsExist(TDM& dm, const QString& branchCondition, const QList<Binding>& branchBinds,
                     const QString& AKCODE) {
    QStringList conditions;
    QList<Binding> binds = branchBinds;
    if (!branchCondition.isEmpty()) conditions << branchCondition;
    if (!AKCODE.isEmpty()) {
        conditions << QStringLiteral("(KCODE=:KCODE)");
        binds << Binding{QStringLiteral("KCODE"), AKCODE};
    }
    QString sql = QStringLiteral("SELECT COUNT(REC) AS REC_CNT FROM KS_SISAN");
    // The joining word has no blanks around it and relies on the parentheses of each part, as in
    // "(SCODE=:SCODE)AND(KCODE=:KCODE)".
    if (!conditions.isEmpty()) sql += QStringLiteral("\nWHERE ") + conditions.join(QStringLiteral("AND"));
    return quietScalar<Integer>(dm, sql, binds, asInt) > 0;
}

} // namespace

bool TDM::GetGenkaSyokyakuEntry(const QString& ASCODE, const QString& AKCODE) {
    if (ASCODE.isEmpty()) return costAssetsExist(*this, QString(), {}, AKCODE);
    return costAssetsExist(*this, QStringLiteral("(SCODE=:SCODE)"), {{QStringLiteral("SCODE"), ASCODE}}, AKCODE);
}

bool TDM::GetJigyobetuTounendoSiwakeEntry(Integer AJigyo, const QString& AKCODE, const QString& AHCODE,
                                          const QString& ABCODE) {
    FilterLines lines(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SIWAKE"), kPeriod);
    // The division takes the place of the branch code, which is why an empty ASCODE is passed to
    // addCodeFilters below. A number that is no division adds no condition and so asks about the
    // whole company.
    if (isDivision(AJigyo)) lines.add(divisionBranches(AJigyo));
    QList<Binding> binds;
    addCodeFilters(lines, binds, QString(), AKCODE, AHCODE, ABCODE);
    // Query errors are swallowed and answer false, whereas GetTounendoSiwakeEntry reports and
    // rethrows them. The other division readers follow the same quiet rule.
    return quietScalar<Integer>(*this, lines.text(), binds, asInt) > 0;
}

bool TDM::GetJigyobetuTounendoZanEntry(Integer AJigyo, const QString& AKCODE, const QString& AHCODE,
                                       const QString& ABCODE) {
    FilterLines lines(QStringLiteral("SELECT SUM(F_Doubleabs(KAR_NUK)+F_Doubleabs(KAS_NUK)) AS ITEMSUM FROM KAMOKU_MS"),
                      kPeriod);
    if (isDivision(AJigyo)) lines.add(divisionBranches(AJigyo));
    QList<Binding> binds;
    addCodeFilters(lines, binds, QString(), AKCODE, AHCODE, ABCODE);
    return quietScalar<Currency>(*this, lines.text(), binds, asCurr) != Currency();
}

bool TDM::GetJigyobetuKanendoZanEntry(Integer AJigyo, const QString& AKCODE, const QString& AHCODE,
                                      const QString& ABCODE) {
    FilterLines filters;
    if (isDivision(AJigyo)) filters.add(divisionBranches(AJigyo));
    QList<Binding> binds;
    addCodeFilters(filters, binds, QString(), AKCODE, AHCODE, ABCODE);
    // Same exclusion as in GetKanendoZanEntry, so the division and branch answers rest on the same
    // set of accounts.
    addProfitExclusion(filters, binds, AKCODE);
    const QString sql = QStringLiteral("SELECT SUM(F_Doubleabs(KAKOZAN)) AS ITEMSUM FROM KAMOKU_SZ\n") + filters.text();
    return quietScalar<Currency>(*this, sql, binds, asCurr) != Currency();
}

bool TDM::GetJigyobetuKaisiZanEntry(Integer AJigyo, const QString& AKCODE, const QString& AHCODE,
                                    const QString& ABCODE) {
    FilterLines filters;
    if (isDivision(AJigyo)) filters.add(divisionBranches(AJigyo));
    QList<Binding> binds;
    addCodeFilters(filters, binds, QString(), AKCODE, AHCODE, ABCODE);
    // Takes both opening columns through F_Doubleabs, as GetKaisiZanEntry does; a change to one
    // statement belongs in the other too.
    const QString sql = QStringLiteral("SELECT SUM(F_Doubleabs(KISHU_KOMI))+SUM(F_Doubleabs(KISHU_NUKI)) AS "
                                       "ITEMSUM FROM KAMOKU_SZ\n") +
                        filters.text();
    return quietScalar<Currency>(*this, sql, binds, asCurr) != Currency();
}

bool TDM::GetJigyobetuGenkaSyokyakuEntry(Integer AJigyo, const QString& AKCODE) {
    if (!isDivision(AJigyo)) return costAssetsExist(*this, QString(), {}, AKCODE);
    // Adds the parentheses that costAssetsExist expects. The binding list is empty because the
    // division number is already part of the text.
    return costAssetsExist(*this, QLatin1Char('(') + divisionBranches(AJigyo) + QLatin1Char(')'), {}, AKCODE);
}

// ---------------------------------------------------------------------------------------------
// Master snapshot and the owner's capital
// ---------------------------------------------------------------------------------------------

Integer TDM::GetNowMasterInfo(TSavedMasterInfoRec& ASavedMasterInfoRec) {
    TSavedMasterInfoRec& r = ASavedMasterInfoRec;
    // Runs outside the try below because the counting frame does its own reporting; inside it, a
    // database error could be shown twice.
    r.NowSiwakeCnt = GetSiwakeCount(QString(), r.NowYukouSiwakeCnt, r.NowUpDelSiwakeCnt);
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT COUNT(SCODE) AS RECCNT,SUM(F_Doubleabs(KISHU_KOMI))+SUM(F_Doubleabs(KISHU_NUKI)) "
                                "AS KAISISUM FROM KAMOKU_SZ"));
        q.ExecQuery();
        // Read without an Eof test, since an aggregate without GROUP BY returns one row even for
        // an empty table.
        r.NowUseKamokuCnt = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        r.NowKaisizanSum = Currency::fromRaw(q.FieldByName(QStringLiteral("KAISISUM")).AsCurrency());
        q.Close();
        // The same query object is reused after Close, and all three statements run in one
        // transaction. If one of them fails, the fields filled before it keep their new values, so
        // the record is complete only after a normal return.
        q.SetSQL(QStringLiteral("SELECT MAX(RTIME) AS KTIME FROM KAMOKUMST"));
        q.ExecQuery();
        r.FinalKamokuDate = q.FieldByName(QStringLiteral("KTIME")).AsTDateTime();
        q.Close();
        q.SetSQL(QStringLiteral("SELECT MAX(RTIME) AS HTIME FROM HOJOMST"));
        q.ExecQuery();
        r.FinalHojoDate = q.FieldByName(QStringLiteral("HTIME")).AsTDateTime();
        q.Close();
        scope.Commit();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TDM.GetNowMasterInfo"), QString(), true);
        throw;
    } catch (...) {
        throw;
    }
    return 0;
}

Integer TDM::MasterInfoHikaku(const TSavedMasterInfoRec& AMasterInfoRecA,
                              const TSavedMasterInfoRec& AMasterInfoRecB) {
    const TSavedMasterInfoRec& a = AMasterInfoRecA;
    const TSavedMasterInfoRec& b = AMasterInfoRecB;
    // Master data is compared first, so its result wins: if accounts and journals both differ the
    // answer is 2, and 1 means that the journals alone have changed.
    if (a.NowUseKamokuCnt != b.NowUseKamokuCnt || a.NowKaisizanSum != b.NowKaisizanSum ||
        a.FinalKamokuDate != b.FinalKamokuDate || a.FinalHojoDate != b.FinalHojoDate)
        return 2;
    // The parts are compared as well as the total. If valid journals go from 10 to 9 and deleted
    // ones from 2 to 3, the total stays 12 but the answer is still 1.
    if (a.NowSiwakeCnt != b.NowSiwakeCnt || a.NowYukouSiwakeCnt != b.NowYukouSiwakeCnt ||
        a.NowUpDelSiwakeCnt != b.NowUpDelSiwakeCnt)
        return 1;
    return 0;
}

Currency TDM::GetMotoirekinKaisizan(Integer ANendo, const QString& ASCODE, const QString& ABCODE) {
    // Other data types get zero without a query.
    if (AccInf.DATATYPE != 2) return Currency();
    QString sql = QStringLiteral("SELECT SUM(KISHU)AS ZANDAKA FROM KAKOZAN\n"
                                 "WHERE (NENDO=:NENDO) AND (KCODE=:KCODE)");
    QList<Binding> binds = {{QStringLiteral("KCODE"), AccInf.MOTOIREKIN}};
    QString third;
    // A blank code counts as no code here, so it widens the sum to all branches; the department
    // below is handled alike.
    if (!ASCODE.trimmed().isEmpty()) {
        third += QStringLiteral("AND (SCODE =:SCODE)");
        binds << Binding{QStringLiteral("SCODE"), ASCODE};
    }
    if (!ABCODE.trimmed().isEmpty()) {
        third += QStringLiteral("AND (BCODE =:BCODE)");
        binds << Binding{QStringLiteral("BCODE"), ABCODE};
    }
    // Both optional conditions go on one line, each beginning with its own AND, which works
    // because the base statement already has a WHERE.
    if (!third.isEmpty()) sql += QLatin1Char('\n') + third;
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(sql);
        // Set apart from the list because NENDO is bound as an integer, while bindAll passes
        // strings. It must follow SetSQL, which supplies the parameter.
        q.ParamByName(QStringLiteral("NENDO")).setInteger(ANendo);
        bindAll(q, binds);
        q.ExecQuery();
        const Currency result = q.Eof() ? Currency() : asCurr(q.FieldByName(QStringLiteral("ZANDAKA")));
        q.Close();
        scope.Commit();
        return result;
    } catch (...) {
        // Any failure, including a database error, is answered with zero and without a report.
        return Currency();
    }
}
