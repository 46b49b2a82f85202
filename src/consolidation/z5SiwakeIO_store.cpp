// The journal writer's storing side: new rows, storing and reading rows through the database's
// procedures, deleting and restoring, sticky notes and memos, the next voucher-group and linked
// voucher numbers, the extraction work table and a side's rate kind from the masters.
#include "consolidation/z5SiwakeIO.h"
#include "consolidation/z5SiwakeIO_p.h"

#include <QThread>

#include "core/uAccFunction.h"
#include "core/uAccTaxCmp.h"
#include "platform/ibx/ibx.h"

using platform::ibx::EIBError;
using platform::ibx::TIBQuery;
using platform::ibx::TransactionScope;

namespace {

// A lock conflict on a no-wait transaction: another writer holds the row for now.
constexpr int kLockConflict = 335544345;
// Tries of a store that meets another writer's lock, and the pause between them.
constexpr int kLockAttempts = 5;
// The pause falls only between tries, so five tries mean at most four pauses, 4 x 200 = 800 ms of
// sleeping, on top of the time the tries themselves take.
constexpr unsigned long kLockPauseMs = 200;

// The procedures' parameters in the order of their declaration.
const char* const kHeadParams[] = {"HIZUKE", "MNUM", "KESSAN", "SDAYNUM", "MDAYNUM", "DNUM", "SNUM", "SCODE"};
// These 14 names are used twice by parameterList, once with "L_" and once with "R_", which gives
// 28 placeholders. bindSide has to set the same 14 names, so a name added here needs a line there
// too.
const char* const kSideParams[] = {"KGROUP", "KCODE", "HCODE", "BCODE", "KNAME", "HNAME", "BNAME",
                                   "TAXCODE", "TAXUH", "TAXDC", "NUK", "ZEI", "RIT", "SIKIN"};
// With 8 head names, 2 x 14 side names and these 25, parameterList yields 61 placeholders. The
// procedure takes its arguments by position, so moving a name here sends its value to another
// argument, although bindRow binds by name and would not notice.
const char* const kTailParams[] = {"KINGAKU", "ZEIGAKU", "ZEIRITUNO", "AUTCALCU", "TAXCALCU", "OLDRATE",
                                   "TEKCODE", "TEKTEXT", "TORCODE", "TORTEXT", "FUSEN1", "FUSEN2",
                                   "FUSEN3", "FUSEN4", "FUSEN5", "CTIME", "COMMENT", "AO_COMMENT",
                                   "LINKKEY", "LINKKUB", "LINKREC", "LOCALFLG", "Reserve1", "Reserve2",
                                   "OPNCODE"};

// Builds ":HIZUKE,:MNUM,...,:L_KGROUP,...,:R_KGROUP,...,:OPNCODE", the argument text shared by the
// insert and the update procedure. The update puts four further arguments in front of it, which
// PutSiwake writes and binds itself.
QString parameterList() {
    QStringList names;
    for (const char* n : kHeadParams) names << QLatin1String(n);
    for (const char* side : {"L_", "R_"})
        for (const char* n : kSideParams) names << QLatin1String(side) + QLatin1String(n);
    for (const char* n : kTailParams) names << QLatin1String(n);
    QString list;
    for (const QString& n : names) {
        if (!list.isEmpty()) list += QLatin1Char(',');
        // The blank is plain white space to the SQL parser; the arguments and their order stay the
        // same.
        if (n == QLatin1String("FUSEN1")) list += QLatin1Char(' ');
        list += QLatin1Char(':') + n;
    }
    return list + QLatin1Char(' ');
}

// Codes are held as text in the row but passed to the procedures as numbers. " 910 " gives 910 and
// "0012" gives 12, while an empty text or one such as "12A" gives 0, because toInt answers 0 when
// the conversion fails.
Integer codeNumber(const QString& AText) { return trimSiwakeCode(AText).toInt(); }

// Sets one side's 14 parameters, with "L_" or "R_" as prefix. The side's ZEIRITUKBN is not among
// them: the store carries a single rate kind for the whole row, OLDRATE, and GetSiwake fills both
// sides from it again.
void bindSide(TIBQuery& q, const QString& APrefix, const TSwkBalance& s) {
    auto p = [&](const char* AName) -> platform::ibx::TIBParam& {
        return q.ParamByName(APrefix + QLatin1String(AName));
    };
    p("KGROUP").setString(s.KGROUP);
    p("KCODE").setString(s.KCODE);
    p("HCODE").setString(s.HCODE);
    p("BCODE").setString(s.BCODE);
    p("KNAME").setString(s.KNAME);
    p("HNAME").setString(s.HNAME);
    p("BNAME").setString(s.BNAME);
    p("TAXCODE").setInteger(codeNumber(s.TAXCODE));
    p("TAXUH").setInteger(s.TAXUH);
    p("TAXDC").setInteger(s.TAXDC);
    // Amounts travel as Currency's raw value and come back through Currency::fromRaw in
    // ViewRow::amount. The two have to stay a pair, or stored and read amounts would differ in
    // scale.
    p("NUK").setCurrency(s.NUK.raw());
    p("ZEI").setCurrency(s.ZEI.raw());
    p("RIT").setCurrency(s.RIT.raw());
    p("SIKIN").setInteger(s.SIKIN);
}

// Binds everything parameterList names, so the order of the lines here is free but the set of
// names is not. REC, SWKREC, SWKNO and DELFLG are left to PutSiwake, since only the update
// statement has placeholders for them.
void bindRow(TIBQuery& q, const TSWKREC& r) {
    auto p = [&](const char* AName) -> platform::ibx::TIBParam& { return q.ParamByName(QLatin1String(AName)); };
    p("HIZUKE").setTDateTime(r.HIZUKE);
    p("MNUM").setInteger(r.MNUM);
    p("KESSAN").setInteger(r.KESSAN);
    p("SDAYNUM").setInteger(r.SDAYNUM);
    p("MDAYNUM").setInteger(r.MDAYNUM);
    p("DNUM").setInteger(r.DNUM);
    p("SNUM").setInteger(r.SNUM);
    p("SCODE").setString(r.SCODE);
    bindSide(q, QStringLiteral("L_"), r.LK);
    bindSide(q, QStringLiteral("R_"), r.RK);
    p("KINGAKU").setCurrency(r.KINGAKU.raw());
    p("ZEIGAKU").setCurrency(r.ZEIGAKU.raw());
    p("ZEIRITUNO").setInteger(r.ZEIRITUNO);
    p("AUTCALCU").setInteger(r.AUTCALCU);
    p("TAXCALCU").setInteger(r.TAXCALCU);
    p("OLDRATE").setInteger(r.OLDRATE);
    p("TEKCODE").setInteger(codeNumber(r.TEKCODE));
    p("TEKTEXT").setString(r.TEKTEXT);
    p("TORCODE").setInteger(r.TORCODE);
    p("TORTEXT").setString(r.TORTEXT);
    p("FUSEN1").setInteger(r.FUSEN1);
    p("FUSEN2").setInteger(r.FUSEN2);
    p("FUSEN3").setInteger(r.FUSEN3);
    p("FUSEN4").setInteger(r.FUSEN4);
    p("FUSEN5").setInteger(r.FUSEN5);
    p("CTIME").setTDateTime(r.CTIME);
    p("COMMENT").setString(r.COMMENT);
    p("AO_COMMENT").setString(r.AO_COMMENT);
    p("LINKKEY").setString(r.LINKKEY);
    p("LINKKUB").setInteger(r.LINKKUB);
    p("LINKREC").setInteger(r.LINKREC);
    p("LOCALFLG").setInteger(r.LOCALFLG);
    p("RESERVE1").setInteger(r.RESERVE1);
    p("RESERVE2").setInteger(r.RESERVE2);
    // The operator who stores the row, not the one the row names.
    p("OPNCODE").setInteger(SysDef.OPCODE);
}

// Columns the past years' views do not carry are left as initialised.
class ViewRow {
public:
    // Keeps a reference, not a copy, so the query must outlive this object and stay open on the
    // wanted row for as long as fields are read through it.
    explicit ViewRow(const TIBQuery& AQuery) : q_(AQuery) {}
    QString text(const QString& AName, const QString& ADefault) const {
        return q_.HasField(AName) ? q_.FieldByName(AName).AsString() : ADefault;
    }
    // A missing column and a NULL one are treated differently: the first gives the default, the
    // second 0. TAISHAKU, initialised to 1, stays 1 when the result has no such column but becomes
    // 0 when the column is there and NULL.
    Integer integer(const QString& AName, Integer ADefault) const {
        if (!q_.HasField(AName)) return ADefault;
        const auto& f = q_.FieldByName(AName);
        return f.IsNull() ? 0 : f.AsInteger();
    }
    Currency amount(const QString& AName, Currency ADefault) const {
        return q_.HasField(AName) ? Currency::fromRaw(q_.FieldByName(AName).AsCurrency()) : ADefault;
    }
    TDateTime stamp(const QString& AName, TDateTime ADefault) const {
        return q_.HasField(AName) ? q_.FieldByName(AName).AsTDateTime() : ADefault;
    }

private:
    const TIBQuery& q_;
};

// Fills one side from the current row. Each field passes its present value as the default, so the
// side has to be initialised before the call, as GetSiwake does through InitSiwakeRec.
void readSide(const ViewRow& v, const QString& APrefix, const QString& AUserCode, TSwkBalance& s) {
    auto name = [&](const char* AName) { return APrefix + QLatin1String(AName); };
    s.KGROUP = v.text(name("KGROUP"), s.KGROUP);
    // The row's KCODE is taken from the user code column, not from the result's own KCODE column.
    // The column name is passed in whole because the caller decides it for each side, USERCODE or
    // R_USERCODE.
    s.KCODE = v.text(AUserCode, s.KCODE);
    s.HCODE = v.text(name("HCODE"), s.HCODE);
    s.BCODE = v.text(name("BCODE"), s.BCODE);
    s.KNAME = v.text(name("KNAME"), s.KNAME);
    s.HNAME = v.text(name("HNAME"), s.HNAME);
    s.BNAME = v.text(name("BNAME"), s.BNAME);
    // The number becomes text again: 910 gives "910" and NULL gives "0". Without the column the
    // initialised "910" goes through codeNumber and comes back unchanged. Leading zeros do not
    // survive the way through the number.
    s.TAXCODE = QString::number(v.integer(name("TAXCODE"), codeNumber(s.TAXCODE)));
    s.TAXUH = v.integer(name("TAXUH"), s.TAXUH);
    s.TAXDC = v.integer(name("TAXDC"), s.TAXDC);
    s.NUK = v.amount(name("NUK"), s.NUK);
    s.ZEI = v.amount(name("ZEI"), s.ZEI);
    s.RIT = v.amount(name("RIT"), s.RIT);
    s.SIKIN = v.integer(name("SIKIN"), s.SIKIN);
}

// Both joins are inner joins, so a row is found only when the accounts of both sides exist in
// KAMOKUMST; otherwise the result is empty and GetSiwake leaves the row as initialised. The three
// SHONIN columns are constants here, so that GetSiwake finds the same field names as it asks for
// with the views.
const QStringList kStoredRowSql{
    QStringLiteral("SELECT S.REC,S.SWKREC,S.SWKNO,S.DELFLG,S.TAISHAKU,S.HIZUKE,S.MNUM,S.KESSAN,S.DNUM,S.SNUM,S.SDAYNUM,S.MDAYNUM,S.SCODE,S.SITREC,"),
    QStringLiteral("S.KGROUP,S.KCODE,K1.USERCODE,S.HCODE,S.BCODE,S.KNAME,S.HNAME,S.BNAME,S.TAXCODE,S.TAXUH,S.TAXDC,S.NUK,S.ZEI,S.RIT,S.SIKIN,"),
    QStringLiteral("S.R_KGROUP,S.R_KCODE,K2.USERCODE AS R_USERCODE,S.R_HCODE,S.R_BCODE,S.R_KNAME,S.R_HNAME,S.R_BNAME,S.R_TAXCODE,S.R_TAXUH,S.R_TAXDC,S.R_NUK,S.R_ZEI,S.R_RIT,S.R_SIKIN,"),
    QStringLiteral("S.KINGAKU,S.ZEIGAKU,S.ZEIRITUNO,S.AUTCALCU,S.TAXCALCU,S.OLDRATE,S.TEKCODE,S.TEKTEXT,S.TORCODE,S.TORTEXT,S.FUSEN1,S.FUSEN2,S.FUSEN3,S.FUSEN4,S.FUSEN5,S.CTIME,S.COMMENT,S.AO_COMMENT,"),
    QStringLiteral("S.LINKKEY,S.LINKKUB,S.LINKREC,S.LOCALFLG,S.RESERVE1,S.RESERVE2,S.RTIME,S.OPCODE,"),
    QStringLiteral("NULL AS SHONIN_HIZUKE,0 AS SHONIN_OPCODE, '' AS SHONIN_NAME"),
    QStringLiteral("FROM SIWAKE S"),
    QStringLiteral("INNER JOIN KAMOKUMST K1 ON (S.KCODE = K1.KCODE)"),
    QStringLiteral("INNER JOIN KAMOKUMST K2 ON (S.R_KCODE = K2.KCODE)"),
    QStringLiteral("WHERE S.REC=:REC")};

} // namespace

// Runs one writing operation: with TransStart it is its own unit of work when no transaction is
// active (committed when the body ends, rolled back when it fails), so a half-written change is
// never kept and a caller's transaction is never ended here.
template <class F>
auto TSiwakeWrite::WriteOperation(const char* AName, F&& ABody) -> decltype(ABody()) {
    // The flag is read once and cleared before the body runs. It is not set again afterwards, so a
    // caller who wants a unit of work for its next operation has to set TransStart anew.
    const bool own = TransStart;
    TransStart = false;
    try {
        std::optional<TransactionScope> scope;
        if (own && FIBTransaction) scope.emplace(*FIBTransaction);
        // The body must return a value; unlike Operation, this wrapper has no branch for a void
        // body. The result is held until EndOperation has run, so a failing end raises instead of
        // handing out an answer.
        auto result = ABody();
        EndOperation(scope);
        return result;
    } catch (const EIBError& e) {
        // The scope belongs to the try block, so it has already been destroyed when this handler
        // runs, and the error is reported after the transaction was dealt with. A null AName skips
        // the report, but the error is still raised.
        if (AName) HandleDbError(e, QStringLiteral("TSiwakeWrite.") + QLatin1String(AName), QString(), true);
        CloseQuietly();
        throw;
    } catch (...) {
        CloseQuietly();
        throw;
    }
}

// Resets the whole record first, so nothing of an earlier row survives. The rate kind is the one
// fnGetZeirituIdx gives for kind 0 at the date ADt, and the row and both sides start with the same
// one. MasterZeirituKbn falls back on the same call for accounts it does not find.
void TSiwakeWrite::InitSiwakeRec(TSWKREC& ASWKREC, Integer AKessan, TDateTime ADt) {
    ASWKREC = TSWKREC{};
    ASWKREC.PCNAME = SysDef.PCNAME;
    ASWKREC.TAISHAKU = 1;
    ASWKREC.HIZUKE = ADt;
    ASWKREC.KESSAN = AKessan;
    ASWKREC.LK.TAXCODE = QStringLiteral("910");
    ASWKREC.RK.TAXCODE = QStringLiteral("910");
    ASWKREC.RTIME = Now();
    ASWKREC.OPCODE = SysDef.OPCODE;
    ASWKREC.OLDRATE = fnGetZeirituIdx(0, ADt);
    ASWKREC.LK.ZEIRITUKBN = ASWKREC.OLDRATE;
    ASWKREC.RK.ZEIRITUKBN = ASWKREC.OLDRATE;
}

// REC decides the way: 0 inserts, anything else updates. An insert answers the new REC; an update
// answers 0 when stored, or -1 or -2 as the procedure reports in UPREC. The method has its own
// loop instead of using WriteOperation because each try needs a transaction of its own.
Integer TSiwakeWrite::PutSiwake(TSWKREC& ASWKREC) {
    const bool own = TransStart;
    TransStart = false;
    const bool update = ASWKREC.REC != 0;
    // True for data versions below 6.1: 5.9 and 6.0 count, 6.1 does not. For those the insert
    // selects a constant 0 as NEWSITREC, so the code that reads the answer below is the same for
    // both forms.
    const bool noBranchRow =
        AccInf.DataVerMajor < 6 || (AccInf.DataVerMajor == 6 && AccInf.DataVerMinor == 0);
    QString sql;
    if (update)
        sql = QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSWKNO,UPREC,NEWSDAYNUM FROM SP_SIWAKE_UPD(") +
              QStringLiteral(":REC,:SWKREC,:SWKNO,:DELFLG,") + parameterList() + QLatin1Char(')');
    else if (noBranchRow)
        sql = QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,0 AS NEWSITREC FROM SP_SIWAKE_INS(") +
              parameterList() + QLatin1Char(')');
    else
        sql = QStringLiteral("SELECT NEWREC,NEWSWKREC,NEWSDAYNUM,NEWSITREC FROM SP_SIWAKE_INS(") + parameterList() +
              QLatin1Char(')');

    // A lock conflict is another writer holding the journal for now: tried again a few times with
    // a pause between, then reported once and raised, so a journal held for long cannot hang the
    // program.
    for (int attempt = 1;; ++attempt) {
        // Created anew in each pass, so each try begins with its own transaction. Without
        // TransStart it stays empty, and the tries then run in whatever transaction the caller
        // has.
        std::optional<TransactionScope> scope;
        try {
            if (own && FIBTransaction) scope.emplace(*FIBTransaction);
            TIBQuery& q = Statement(sql);
            if (update) {
                q.ParamByName(QStringLiteral("REC")).setInteger(ASWKREC.REC);
                q.ParamByName(QStringLiteral("SWKREC")).setInteger(ASWKREC.SWKREC);
                q.ParamByName(QStringLiteral("SWKNO")).setInteger(ASWKREC.SWKNO);
                q.ParamByName(QStringLiteral("DELFLG")).setInteger(ASWKREC.DELFLG);
            }
            bindRow(q, ASWKREC);
            // Prepares only a statement that is not prepared yet, which spares repeated
            // preparation when Statement hands back one that already is.
            if (!q.Prepared()) q.Prepare();
            q.ExecQuery();
            Integer answer = 0;
            if (update) {
                // UPREC selects how much of the caller's record is refreshed. -2 takes over only
                // REC, -1 changes nothing, and any other value takes over the new keys and day
                // number and sets RTIME. All three go on to the commit below; -1 and -2 are
                // answers, not exceptions.
                const Integer uprec = q.FieldByName(QStringLiteral("UPREC")).AsInteger();
                if (uprec == -2) {
                    ASWKREC.REC = q.FieldByName(QStringLiteral("NEWREC")).AsInteger();
                    answer = -2;
                } else if (uprec == -1) {
                    answer = -1;
                } else {
                    ASWKREC.REC = q.FieldByName(QStringLiteral("NEWREC")).AsInteger();
                    ASWKREC.SWKREC = q.FieldByName(QStringLiteral("NEWSWKREC")).AsInteger();
                    ASWKREC.SWKNO = q.FieldByName(QStringLiteral("NEWSWKNO")).AsInteger();
                    ASWKREC.SDAYNUM = q.FieldByName(QStringLiteral("NEWSDAYNUM")).AsInteger();
                    ASWKREC.RTIME = Now();
                }
            } else {
                ASWKREC.REC = q.FieldByName(QStringLiteral("NEWREC")).AsInteger();
                ASWKREC.SWKREC = q.FieldByName(QStringLiteral("NEWSWKREC")).AsInteger();
                ASWKREC.SDAYNUM = q.FieldByName(QStringLiteral("NEWSDAYNUM")).AsInteger();
                // The insert procedure is not asked for a separate SWKNO: a new journal's number
                // is its own SWKREC.
                ASWKREC.SWKNO = ASWKREC.SWKREC;
                ASWKREC.SITREC = q.FieldByName(QStringLiteral("NEWSITREC")).AsInteger();
                ASWKREC.RTIME = Now();
                answer = ASWKREC.REC;
            }
            // The answer has been copied out of the fields by now, so the statement can be closed
            // before the commit. The commit is still inside the try, so a lock conflict raised
            // there is handled like one from the query.
            q.Close();
            if (scope) scope->Commit();
            return answer;
        } catch (const EIBError& e) {
            CloseQuietly();
            // A failure while closing is swallowed, because it would otherwise replace the
            // database error being handled, which is the one to be judged, reported and raised
            // below.
            try {
                Statement(sql); // closes the store's statement for the next try
            } catch (...) {
            }
            // Tries 1 to 4 go round again on a lock conflict; the fifth, or any other error code
            // on any try, falls through to the report and is raised.
            if (e.IBErrorCode() == kLockConflict && attempt < kLockAttempts) {
                // What this call started is undone before the next try starts afresh.
                scope.reset();
                // The scope is declared outside the try, so it is still alive in this handler.
                // Ending it before the sleep keeps this call's own transaction from staying open
                // through the pause.
                QThread::msleep(kLockPauseMs);
                continue;
            }
            HandleDbError(e, QStringLiteral("TSiwakeWrite.PutSiwake"), QString(), true);
            throw;
        } catch (...) {
            CloseQuietly();
            throw;
        }
    }
}

// The record is reset before anything is read, so its old contents are gone even if the query then
// fails. There is no return value: a caller recognises a missing row by the initialised contents.
void TSiwakeWrite::GetSiwake(TSWKREC& ASWKREC, Integer ARec, Integer AReadSiwakeView) {
    InitSiwakeRec(ASWKREC, 0, Date());
    QString sql;
    // Nendo 1 and 2 read the past years' views. AReadSiwakeView matters only for Nendo 0, where it
    // chooses between SIWAKE_VIEW and the joined statement on the table.
    if (Nendo == 1)
        sql = QStringLiteral("SELECT * FROM KAKOSIWAKE1_VIEW WHERE REC=:REC");
    else if (Nendo == 2)
        sql = QStringLiteral("SELECT * FROM KAKOSIWAKE2_VIEW WHERE REC=:REC");
    else if (Nendo == 0 && AReadSiwakeView != 0)
        sql = QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE REC=:REC");
    else if (Nendo == 0)
        sql = kStoredRowSql.join(QLatin1Char('\n'));
    else
        // No year to read: the row stays as initialised, as for a row that is not there.
        return;
    WriteOperation("GetSiwake", [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(sql);
        q.ParamByName(QStringLiteral("REC")).setInteger(ARec);
        q.ExecQuery();
        // The 0 and 1 returned by this body only satisfy WriteOperation, which needs a value;
        // GetSiwake drops them.
        if (q.Eof()) return 0;
        const ViewRow v(q);
        TSWKREC& r = ASWKREC;
        r.REC = v.integer("REC", r.REC);
        r.SWKREC = v.integer("SWKREC", r.SWKREC);
        r.SWKNO = v.integer("SWKNO", r.SWKNO);
        r.DELFLG = v.integer("DELFLG", r.DELFLG);
        r.TAISHAKU = v.integer("TAISHAKU", r.TAISHAKU);
        r.HIZUKE = v.stamp("HIZUKE", r.HIZUKE);
        r.MNUM = v.integer("MNUM", r.MNUM);
        r.KESSAN = v.integer("KESSAN", r.KESSAN);
        r.SDAYNUM = v.integer("SDAYNUM", r.SDAYNUM);
        r.MDAYNUM = v.integer("MDAYNUM", r.MDAYNUM);
        r.DNUM = v.integer("DNUM", r.DNUM);
        r.SNUM = v.integer("SNUM", r.SNUM);
        r.SCODE = v.text("SCODE", r.SCODE);
        r.SITREC = v.integer("SITREC", r.SITREC);
        // In the results the left side's columns have no prefix and the right side's have "R_",
        // unlike the store procedures, where the left side is "L_".
        readSide(v, QString(), QStringLiteral("USERCODE"), r.LK);
        readSide(v, QStringLiteral("R_"), QStringLiteral("R_USERCODE"), r.RK);
        r.KINGAKU = v.amount("KINGAKU", r.KINGAKU);
        r.ZEIGAKU = v.amount("ZEIGAKU", r.ZEIGAKU);
        r.ZEIRITUNO = v.integer("ZEIRITUNO", r.ZEIRITUNO);
        r.AUTCALCU = v.integer("AUTCALCU", r.AUTCALCU);
        r.TAXCALCU = v.integer("TAXCALCU", r.TAXCALCU);
        r.OLDRATE = v.integer("OLDRATE", r.OLDRATE);
        r.TEKCODE = QString::number(v.integer("TEKCODE", codeNumber(r.TEKCODE)));
        r.TEKTEXT = v.text("TEKTEXT", r.TEKTEXT);
        r.TORCODE = v.integer("TORCODE", r.TORCODE);
        r.TORTEXT = v.text("TORTEXT", r.TORTEXT);
        r.FUSEN1 = v.integer("FUSEN1", r.FUSEN1);
        r.FUSEN2 = v.integer("FUSEN2", r.FUSEN2);
        r.FUSEN3 = v.integer("FUSEN3", r.FUSEN3);
        r.FUSEN4 = v.integer("FUSEN4", r.FUSEN4);
        r.FUSEN5 = v.integer("FUSEN5", r.FUSEN5);
        r.CTIME = v.stamp("CTIME", r.CTIME);
        r.COMMENT = v.text("COMMENT", r.COMMENT);
        r.AO_COMMENT = v.text("AO_COMMENT", r.AO_COMMENT);
        r.LINKKEY = v.text("LINKKEY", r.LINKKEY);
        r.LINKKUB = v.integer("LINKKUB", r.LINKKUB);
        r.LINKREC = v.integer("LINKREC", r.LINKREC);
        r.LOCALFLG = v.integer("LOCALFLG", r.LOCALFLG);
        r.RESERVE1 = v.integer("RESERVE1", r.RESERVE1);
        r.RESERVE2 = v.integer("RESERVE2", r.RESERVE2);
        r.RTIME = v.stamp("RTIME", r.RTIME);
        r.OPCODE = v.integer("OPCODE", r.OPCODE);
        r.SYOUNIN_HIZUKE = v.stamp("SHONIN_HIZUKE", r.SYOUNIN_HIZUKE);
        r.SYOUNIN_OPCODE = v.integer("SHONIN_OPCODE", r.SYOUNIN_OPCODE);
        r.SYOUNIN_OPNAME = v.text("SHONIN_NAME", r.SYOUNIN_OPNAME);
        // The sides' rate kinds are not columns of their own, so both take the row's. If the sides
        // held kinds 3 and 5 and OLDRATE was 5 when stored, both read back as 5.
        r.LK.ZEIRITUKBN = r.OLDRATE;
        r.RK.ZEIRITUKBN = r.OLDRATE;
        return 1;
    });
}

// Deletes by journal key through the procedure, which also gets the operator. The answer is the
// procedure's RESULT plus one, so a RESULT of 0 answers 1 and a RESULT of -1 answers 0, the same
// as when the procedure returns no row.
Integer TSiwakeWrite::DeleteSiwake(Integer ASwkRec) {
    return WriteOperation("DeleteSiwake", [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(QStringLiteral("SELECT RESULT+1 AS RES FROM SP_SIWAKE_DEL(:SWKREC,:OPCODE)"));
        q.ParamByName(QStringLiteral("SWKREC")).setInteger(ASwkRec);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
        q.ExecQuery();
        return q.Eof() ? 0 : Integer(q.FieldByName(QStringLiteral("RES")).AsInteger());
    });
}

QString TSiwakeWrite::RestoreDayNumberSQL() {
    // "DELFLG + 0" keeps the engine off the deletion flag's index, which would walk every valid
    // row; the date's index finds the day's few.
    return QStringLiteral("SELECT MAX(SDAYNUM) AS MAX_SDAYNUM FROM SIWAKE\nWHERE (HIZUKE=:HIZUKE) AND (DELFLG + 0 = 0)");
}

// Works in five steps within one unit of work: find the journal's date, find the day's highest
// number, call the summary with -1, mark the rows valid, call the summary with 1. All of them
// share FIBQuery, so each result is copied out and the query closed before the next SQL is set.
Integer TSiwakeWrite::RestoreSiwake(Integer ASwkRec) {
    return WriteOperation("RestoreSiwake", [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(QStringLiteral("SELECT HIZUKE,SDAYNUM FROM SIWAKE\nWHERE (SWKREC=:SWKREC) AND (TAISHAKU=1)"));
        q.ParamByName(QStringLiteral("SWKREC")).setInteger(ASwkRec);
        q.ExecQuery();
        // The date comes from the row with TAISHAKU=1. If there is none, it stays 0 and the day
        // number is looked up for that date.
        TDateTime hizuke = 0;
        for (; !q.Eof(); q.Next()) hizuke = q.FieldByName(QStringLiteral("HIZUKE")).AsTDateTime();
        q.Close();

        q.SetSQL(RestoreDayNumberSQL());
        q.ParamByName(QStringLiteral("HIZUKE")).setTDateTime(hizuke);
        q.ExecQuery();
        const Integer highest = q.Eof() ? 0 : q.FieldByName(QStringLiteral("MAX_SDAYNUM")).AsInteger();
        q.Close();
        // A highest number of 7 gives 8, while 0 stays 0, so a day without numbers gets none here.
        // A journal that is still valid is counted in the maximum itself: holding the day's
        // highest number 7, it moves to 8.
        const Integer sdaynum = highest == 0 ? 0 : highest + 1;

        // The journal's figures reach the summaries again (once, also for a journal that was valid).
        const auto summary = [&](Integer ASign) {
            q.SetSQL(QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_SUMMARY(:SWKREC, :SIGN)"));
            q.ParamByName(QStringLiteral("SWKREC")).setInteger(ASwkRec);
            q.ParamByName(QStringLiteral("SIGN")).setInteger(ASign);
            q.ExecQuery();
            q.Close();
        };
        // The first call sees the journal with its old DELFLG and the second sees it with DELFLG
        // 0. The UPDATE has to stay between them, or both calls would work on the same state.
        summary(-1);
        // Selected by SWKREC, so every row of the journal gets the same day number, operator and
        // time.
        q.SetSQL(QStringLiteral("UPDATE SIWAKE SET DELFLG=0,OPCODE=:OPCODE,RTIME=:RTIME,SDAYNUM=:SDAYNUM\n"
                                "WHERE SWKREC=:SWKREC"));
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
        q.ParamByName(QStringLiteral("RTIME")).setTDateTime(Now());
        q.ParamByName(QStringLiteral("SDAYNUM")).setInteger(sdaynum);
        q.ParamByName(QStringLiteral("SWKREC")).setInteger(ASwkRec);
        q.ExecQuery();
        q.Close();
        summary(1);
        return 1;
    });
}

// Looks up one row by REC, not a journal by SWKREC. The answer is 0 both for a missing row and for
// a row whose kind is 0.
Integer TSiwakeWrite::GetSiwakeLinkKubun(Integer ARec) {
    return WriteOperation("GetSiwakeLinkKubun", [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(QStringLiteral("SELECT LINKKUB FROM SIWAKE2\nWHERE REC=:REC"));
        q.ParamByName(QStringLiteral("REC")).setInteger(ARec);
        q.ExecQuery();
        Integer kind = 0;
        for (; !q.Eof(); q.Next()) kind = q.FieldByName(QStringLiteral("LINKKUB")).AsInteger();
        return kind;
    });
}

// Answers 1 for a row with DELFLG 0 or below, -1 for one above 0, and 0 when the row is missing or
// could not be read. The answer is kept outside the try, so it survives a failure in ending the
// operation. Errors are neither reported nor raised, since the handler flag is false and the catch
// swallows them.
Integer TSiwakeWrite::IsYuukouSiwake(Integer ARec) {
    Integer answer = 0;
    try {
        Operation("IsYuukouSiwake", false, [&] {
            TIBQuery& q = *FIBQuery;
            q.Close();
            q.SetSQL(QStringLiteral("SELECT REC,DELFLG FROM SIWAKE\nWHERE (REC=:REC)"));
            q.ParamByName(QStringLiteral("REC")).setInteger(ARec);
            q.ExecQuery();
            if (!q.Eof()) answer = q.FieldByName(QStringLiteral("DELFLG")).AsInteger() <= 0 ? 1 : -1;
        });
    } catch (...) {
        // A question about a row: what was found so far is the answer.
    }
    return answer;
}

namespace {

// The note or memo column and its statement for one journal or every journal of a linked
// voucher row.
QString noteStatement(const QString& ASetLine, bool ALinked, bool AMemo) {
    // ASetLine is placed in the SQL as text, so it must be a fixed clause from the code; the value
    // itself is bound. Its parameter has to be named COMMENT for a memo and FUSEN for a note,
    // because PutNoteOrMemo binds by those names.
    QStringList sql{QStringLiteral("UPDATE SIWAKE"), ASetLine};
    if (!ALinked) {
        sql << QStringLiteral("WHERE SWKREC=:SWKREC");
    } else {
        // The linked form finds the journals through SIWAKE2 and updates their rows in SIWAKE by
        // SWKREC. The memo and the note variant differ only in brackets; the condition is the
        // same.
        sql << QStringLiteral("WHERE SWKREC IN") << QStringLiteral("(")
            << QStringLiteral("SELECT DISTINCT SWKREC FROM SIWAKE2")
            << (AMemo ? QStringLiteral("WHERE LINKKUB=:LINKKUB AND LINKREC=:LINKREC AND LINKKEY LIKE :LINKKEY ESCAPE '\\'")
                      : QStringLiteral("WHERE (LINKKUB=:LINKKUB) AND (LINKREC=:LINKREC) AND (LINKKEY LIKE :LINKKEY ESCAPE '\\')"))
            << QStringLiteral(")");
    }
    return sql.join(QLatin1Char('\n'));
}

// The text matched literally inside a LIKE pattern: its wildcards and the escape character escaped.
QString likeLiteral(const QString& AText) {
    // "ROW=1_0%" becomes "ROW=1\_0\%", which fits the ESCAPE character named in noteStatement.
    // Escaping the backslash as well keeps one in the text from being taken for the start of an
    // escape.
    QString out;
    out.reserve(AText.size());
    for (const QChar c : AText) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Kinds 12 to 14 count as linked unless the key holds "LRKBN=-". Kind 13 with "LRKBN=1,ROW=3" is
// linked, with "LRKBN=-1,ROW=3" it is not. This search respects case, unlike the one in
// GetLinkKeyOfKeyName.
bool linkedVoucher(Integer ALinkKbn, const QString& ALinkKey) {
    return ALinkKbn >= 12 && ALinkKbn <= 14 && !ALinkKey.contains(QStringLiteral("LRKBN=-"));
}

} // namespace

// Stores a note or a memo and answers how far it went: 0 when there is no journal key and nothing
// was done, 1 for the single journal, 2 for the journals of a linked voucher row. ABindValue sets
// the value, so integers and texts share this one path.
Integer TSiwakeWrite::PutNoteOrMemo(const char* AName, Integer ASwkRec, Integer ALinkKbn, Integer ALinkRec,
                                    const QString& ALinkKey, const QString& ASetLine, bool AMemo,
                                    const std::function<void(platform::ibx::TIBParam&)>& ABindValue) {
    if (ASwkRec == 0) return 0;
    const bool own = TransStart;
    TransStart = false;
    try {
        std::optional<TransactionScope> scope;
        if (own && FIBTransaction) scope.emplace(*FIBTransaction);
        const bool linked = linkedVoucher(ALinkKbn, ALinkKey);
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(noteStatement(ASetLine, linked, AMemo));
        ABindValue(q.ParamByName(AMemo ? QStringLiteral("COMMENT") : QStringLiteral("FUSEN")));
        // A key "LRKBN=1,ROW=3" gives the pattern "%ROW=3", which matches keys ending in that row
        // but not "ROW=30". Without a ROW entry the pattern is just "%", and LINKKUB and LINKREC
        // alone select the journals.
        if (linked) {
            q.ParamByName(QStringLiteral("LINKKUB")).setInteger(ALinkKbn);
            q.ParamByName(QStringLiteral("LINKREC")).setInteger(ALinkRec);
            // The row entry ends the key; its text is matched as it is, not as a pattern.
            q.ParamByName(QStringLiteral("LINKKEY"))
                .setString(QStringLiteral("%") + likeLiteral(GetLinkKeyOfKeyName(ALinkKey, QStringLiteral("ROW"))));
        } else {
            q.ParamByName(QStringLiteral("SWKREC")).setInteger(ASwkRec);
        }
        q.ExecQuery();
        q.Close();
        if (scope) scope->Commit();
        return linked ? 2 : 1;
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TSiwakeWrite.") + QLatin1String(AName), QString(), true);
        CloseQuietly();
        throw;
    } catch (...) {
        CloseQuietly();
        throw;
    }
}

// AKbn 0 writes FUSEN1 and any other value FUSEN2; the columns FUSEN3 to FUSEN5 are not reached
// from here.
Integer TSiwakeWrite::PutSiwakeFusenInfo(Integer ASwkRec, Integer ALinkKbn, Integer ALinkRec,
                                         const QString& ALinkKey, Integer AKbn, Integer AFusen) {
    return PutNoteOrMemo("PutSiwakeFusenInfo", ASwkRec, ALinkKbn, ALinkRec, ALinkKey,
                         AKbn == 0 ? QStringLiteral("SET FUSEN1=:FUSEN") : QStringLiteral("SET FUSEN2=:FUSEN"), false,
                         [&](platform::ibx::TIBParam& p) { p.setInteger(AFusen); });
}

// AKbn 0 writes COMMENT and any other value AO_COMMENT. The parameter is called COMMENT for both
// columns, since that is the name PutNoteOrMemo binds for a memo.
Integer TSiwakeWrite::PutSiwakeMemoInfo(Integer ASwkRec, Integer ALinkKbn, Integer ALinkRec,
                                        const QString& ALinkKey, Integer AKbn, const QString& AMemo) {
    return PutNoteOrMemo("PutSiwakeMemoInfo", ASwkRec, ALinkKbn, ALinkRec, ALinkKey,
                         AKbn == 0 ? QStringLiteral("SET COMMENT=:COMMENT") : QStringLiteral("SET AO_COMMENT=:COMMENT"),
                         true, [&](platform::ibx::TIBParam& p) { p.setString(AMemo); });
}

// Returns the whole entry, so "LRKBN=1,ROW=3" asked for "row" gives "ROW=3". The first match wins,
// entries without "=" are passed over, and no match gives an empty string. Names are not trimmed,
// so a blank after a comma would keep an entry from matching.
QString TSiwakeWrite::GetLinkKeyOfKeyName(const QString& ALinkKey, const QString& AKeyName) {
    for (const QString& entry : ALinkKey.split(QLatin1Char(','))) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (entry.left(eq).compare(AKeyName, Qt::CaseInsensitive) == 0) return entry;
    }
    return {};
}

// Takes what follows the first "=": "ROW=3" gives "3". For a missing entry indexOf answers -1, so
// mid starts at 0 of an empty string and the result is empty, the same as for an entry with no
// value.
QString TSiwakeWrite::GetLinkKeyOfValue(const QString& ALinkKey, const QString& AKeyName) {
    const QString entry = GetLinkKeyOfKeyName(ALinkKey, AKeyName);
    return entry.mid(entry.indexOf(QLatin1Char('=')) + 1);
}

Integer TSiwakeWrite::NextNumber(const char* AName, const QString& ASql, Integer ALinkKbn, bool ALink) {
    // The numbers are asked for inside a run of stores, so they read in the caller's transaction
    // even without TransStart, and start one when there is none; with TransStart what was started
    // here is committed here.
    const bool own = TransStart;
    // Cleared before Operation is called below, so Operation opens no scope of its own and the one
    // held here is the only one.
    TransStart = false;
    std::optional<TransactionScope> scope;
    try {
        // A transaction begun by the second branch is not committed here; it stays active for what
        // the caller does next. Only the scope of the first branch is committed, at the end of
        // this method.
        if (own && FIBTransaction)
            scope.emplace(*FIBTransaction);
        else if (FIBTransaction && !FIBTransaction->Active())
            FIBTransaction->StartTransaction();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TSiwakeWrite.") + QLatin1String(AName), QString(), true);
        throw;
    }
    // Kept outside the try above because Operation reports database errors itself; inside it, the
    // same error would be reported twice.
    const Integer next = Operation(AName, true, [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(ASql);
        if (ALink) q.ParamByName(QStringLiteral("LINKKUB")).setInteger(ALinkKbn);
        q.ExecQuery();
        const Integer highest = q.Eof() ? 0 : q.FieldByName(QStringLiteral("MAXNUM")).AsInteger();
        // A highest number of 41 gives 42, and 0 gives 1. The number is only read, not reserved:
        // it counts as used once a row carrying it is stored.
        return highest + 1;
    });
    if (scope) scope->Commit();
    return next;
}

// The maximum has no condition on DELFLG, so rows marked deleted still count. The statement has no
// LINKKUB placeholder, hence the false that keeps NextNumber from binding one.
Integer TSiwakeWrite::GetNextGroupNumber() {
    return NextNumber("GetNextGroupNumber", QStringLiteral("SELECT MAX(DNUM) AS MAXNUM FROM SIWAKE"), 0, false);
}

// Each link kind has its own run of numbers: the maximum is taken over the rows of ADataLinkKbn
// alone. Errors are reported under the name GetNextFurikaeDenpyouNumber, which is the one to
// search for in a report.
Integer TSiwakeWrite::GetNextDenpyouNumber(Integer ADataLinkKbn) {
    return NextNumber("GetNextFurikaeDenpyouNumber",
                      QStringLiteral("SELECT MAX(LINKREC) AS MAXNUM FROM SIWAKE_VIEW\nWHERE LINKKUB=:LINKKUB"),
                      ADataLinkKbn, true);
}

// AWKRec is used without a check, so it must point to a record. With the handler flag false a
// database error is raised to the caller without being reported here.
Integer TSiwakeWrite::AddSiwakeChushutuWork(PSiwakeChushutuWorkRec AWKRec) {
    return Operation("AddSiwakeChushutuWork", false, [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(QStringLiteral("INSERT INTO WK_SIWAKE_CHUSHUTU(RECTYPE,OPCODE,SWKREC,MEMO)\n"
                                "VALUES(:RECTYPE,:OPCODE,:SWKREC,:MEMO)"));
        q.ParamByName(QStringLiteral("RECTYPE")).setInteger(AWKRec->RecType);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(AWKRec->OPCODE);
        q.ParamByName(QStringLiteral("SWKREC")).setInteger(AWKRec->SwkRec);
        q.ParamByName(QStringLiteral("MEMO")).setString(AWKRec->Memo);
        q.ExecQuery();
        return 1;
    });
}

// Clears all work rows of one record type and operator; the record's SwkRec and Memo play no part.
// The answer is 1 even when there was nothing to delete.
Integer TSiwakeWrite::DeleteSiwakeChushutuWork(PSiwakeChushutuWorkRec AWKRec) {
    return Operation("DeleteSiwakeChushutuWork", false, [&] {
        TIBQuery& q = *FIBQuery;
        q.Close();
        q.SetSQL(QStringLiteral("DELETE FROM WK_SIWAKE_CHUSHUTU\nWHERE (RECTYPE=:RECTYPE AND OPCODE=:OPCODE)"));
        q.ParamByName(QStringLiteral("RECTYPE")).setInteger(AWKRec->RecType);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(AWKRec->OPCODE);
        q.ExecQuery();
        return 1;
    });
}

// Looks the rate kind up in the account master and turns it into the kind for the date. With
// "KAMOKU" the HCODE is dropped, so the account's own entry decides. An account that is not found
// gets the kind for 0 at that date.
Integer TSiwakeWrite::MasterZeirituKbn(const QString& AKCODE, const QString& AHCODE, TDateTime ABaseHizuke,
                                       const QString& ASerchKbn) {
    const QString hcode = ASerchKbn == QStringLiteral("KAMOKU") ? QString() : AHCODE;
    Integer kind = fnGetZeirituIdx(0, ABaseHizuke);
    // KamokuIndex is read as the position of the record just found, so no other lookup may come
    // between the two calls.
    if (GetFindKamoku(AKCODE, hcode, QString()))
        kind = fnGetZeirituIdx(GetKamokuRecArr(KamokuIndex).HOJO.ZEIRITUKBN, ABaseHizuke);
    return kind;
}

void TSiwakeWrite::SetMasterZeirituKbn(TInSWKREC& AInSWKREC, TDateTime ABaseHizuke, Integer ALRKbn,
                                       const QString& ASerchKbn) {
    // A value of 2 means the right side and everything else the left, whereas the overload for
    // TSWKREC ignores values other than 1 and 2.
    const std::size_t i = ALRKbn == 2 ? 1 : 0;
    const Integer kind = MasterZeirituKbn(AInSWKREC.KCODE[i], AInSWKREC.HCODE[i], ABaseHizuke, ASerchKbn);
    AInSWKREC.OldRate = kind;
    // The rate follows the side's tax code: where fnGetKariukeKaribaraiKbn answers 0 the rate is
    // 0, whatever the master says, though the kind is still set. TCODE must therefore be filled in
    // before this call.
    AInSWKREC.ZEIRITU[i] = fnGetKariukeKaribaraiKbn(codeNumber(AInSWKREC.TCODE[i])) == 0
                               ? Currency(0)
                               : fnGetZeiritu(kind, ABaseHizuke);
}

void TSiwakeWrite::SetMasterZeirituKbn(TSWKREC& ASWKREC, TDateTime ABaseHizuke, Integer ALRKbn,
                                       const QString& ASerchKbn) {
    if (ALRKbn != 1 && ALRKbn != 2) return;
    TSwkBalance& side = ALRKbn == 1 ? ASWKREC.LK : ASWKREC.RK;
    const Integer kind = MasterZeirituKbn(side.KCODE, side.HCODE, ABaseHizuke, ASerchKbn);
    side.ZEIRITUKBN = kind;
    // There is one OLDRATE for the row, so the last call wins: setting the left side and then the
    // right leaves the right side's kind there, and that is the one PutSiwake stores.
    ASWKREC.OLDRATE = kind;
    side.RIT = fnGetKariukeKaribaraiKbn(codeNumber(side.TAXCODE)) == 0 ? Currency(0)
                                                                        : fnGetZeiritu(kind, ABaseHizuke);
}
