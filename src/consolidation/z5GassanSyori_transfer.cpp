// Clearing a consolidated parent before its children are added, and adding a child's opening
// balances, earlier-year figures, budgets, individual costs and journals into it.
#include "consolidation/z5GassanSyori.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include "consolidation/z5GassanSyori_p.h"
#include "consolidation/z5SiwakeIO.h"
#include "core/DataModule.h"
#include "platform/files/replacing_file.h"

using namespace gassandetail;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

namespace {

// Lets the progress window stay alive between the long statements.
void PumpMessages() { QCoreApplication::processEvents(); }

// "KOMIZAN_1<a>,NUKIZAN_1<a>,IKKATSU_1<a>," ... for the periods 1 to 16, eight lines of two
// periods each; AValue gives each column's right-hand side from its name.
QStringList PeriodColumns(const std::function<QString(const QString&)>& AValue, bool ALastComma) {
    QStringList lines;
    // Two periods make one line: n=1 gives KOMIZAN_1, NUKIZAN_1 and IKKATSU_1, then the same three
    // for period 2, and n=15 ends with IKKATSU_16. That is 8 lines of 6 columns, 48 in all.
    // GassanZandaka binds the same three names for 1 to 16, so a column added here needs a binding
    // there too.
    for (int n = 1; n <= 16; n += 2) {
        QString line;
        for (int k = n; k <= n + 1; ++k)
            for (const char* col : {"KOMIZAN_%1", "NUKIZAN_%1", "IKKATSU_%1"})
                line += AValue(QString::fromLatin1(col).arg(k)) + QLatin1Char(',');
        lines << line;
    }
    // Each column was written with a comma after it. The last one must go when FROM follows the
    // list, and must stay when another assignment such as TRIGGER_SWITCH=1 follows.
    if (!ALastComma) lines.last().chop(1);
    return lines;
}

} // namespace

// Zeroes the sums that GassanZandaka later adds to and empties the journals, for one branch or,
// with an empty ASCODE, for the whole company. It either returns true or throws; failure is never
// reported as false.
bool TGassanDataCtl::DataGassanClear(const QString& ASCODE, TMqGassanKbn AGassanKbn) {
    FGassanKbn = AGassanKbn;
    // A check run transfers no figures, so the parent keeps its own. The kind is stored first
    // because DataGassan's wording and GassanZandaka's choice of passes read that field.
    if (AGassanKbn == mqgkDataCheck) return true;

    TIBTransaction& tr = ParentTransaction();
    try {
        // A half-cleared parent must not be committed later by someone else: what was started
        // here is undone on an error; the caller's own transaction stays the caller's to end.
        TransactionScope scope(tr);
        // Declared after the scope, so it is destroyed first: the statement is gone before the
        // scope ends the transaction on an error.
        TIBSQL q(tr.DefaultDatabase(), &tr);
        // Only a truly empty code means all branches. A single blank counts as a branch of its
        // own, the form DataGassan gives to a blank code.
        const bool branch = !ASCODE.isEmpty();
        // The branch is bound, never pasted into the statement.
        const auto run = [&](QStringList ALines, bool ABranchFilter) {
            // The filter is added as the last line, so a text passed with ABranchFilter true must
            // have no WHERE and no closing semicolon. Statements that know no SCODE, such as those
            // for triggers and generators, pass false.
            if (branch && ABranchFilter) ALines << QStringLiteral("WHERE SCODE=:SCODE");
            SetLines(q, ALines);
            if (branch && ABranchFilter) q.ParamByName(QStringLiteral("SCODE")).setString(ASCODE);
            Exec(q);
        };

        // The settings held in memory are zeroed together with the ACCDEF1 row below, so that code
        // reading AccInf and code reading the table see the same audit state.
        AccInf.KANSA_FIXDATE = 0;
        AccInf.KANSA_DATE = 0;
        AccInf.KANSA_LOCK = 0;
        SetLines(q, {QStringLiteral("UPDATE ACCDEF1"),
                     QStringLiteral("SET KANSA_FIXDATE=:KANSA_FIXDATE,KANSA_DATE=:KANSA_DATE,KANSA_LOCK=:KANSA_LOCK"),
                     QStringLiteral("WHERE REC=1")});
        q.ParamByName(QStringLiteral("KANSA_FIXDATE")).setTDateTime(0);
        q.ParamByName(QStringLiteral("KANSA_DATE")).setTDateTime(0);
        q.ParamByName(QStringLiteral("KANSA_LOCK")).setInteger(0);
        Exec(q);

        // Earlier years are cleared for the same kind for which GassanZandaka adds them again. The
        // two conditions must stay alike: clearing without adding would lose the figures, and
        // adding without clearing would count them on top of the old ones.
        if (AGassanKbn == mqgkDataGassan) {
            // The trigger is switched off around the mass update and on again right after it, so
            // the two ALTER statements belong together and the UPDATE must stay between them.
            run({QStringLiteral("ALTER TRIGGER KAKOZAN_AFTER_UPDATE INACTIVE")}, false);
            run(QStringList{QStringLiteral("UPDATE KAKOZAN SET KISHU=0,")} +
                    PeriodColumns([](const QString& c) { return c + QStringLiteral("=0"); }, true) +
                    QStringList{QStringLiteral("TRIGGER_SWITCH=1")},
                true);
            run({QStringLiteral("ALTER TRIGGER KAKOZAN_AFTER_UPDATE ACTIVE")}, false);
            run({QStringLiteral("UPDATE KAMOKU_SZ SET KAKOZAN=0")}, true);
            PumpMessages();
        }
        // GassanZandaka adds to whatever KISHU_KOMI and KISHU_NUKI hold, so they have to start at
        // zero. Without this, a child with 300 consolidated twice would leave 600 in the parent.
        run({QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,KISHU_KOMI=0,KISHU_NUKI=0")}, true);
        PumpMessages();
        // Of the budget columns BYOSAN alone is zeroed, being the one GassanZandaka fills again.
        // BYOSOKU and RYOSAN, which AccDataSyokika clears in a child, keep the parent's values
        // here.
        run({QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAS_NUK=0,KAS_TAX=0,"),
             QStringLiteral("BYOSAN=0,KAR_IKKATSU=0,KAS_IKKATSU=0")},
            true);
        PumpMessages();
        run({QStringLiteral("UPDATE KAMOKU_TAX SET KAR=0,KAS=0")}, true);
        run({QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=0")}, true);
        run({QStringLiteral("DELETE FROM SIWAKE")}, true);
        PumpMessages();

        if (branch) {
            // A generator name cannot be bound: only the two-digit codes that have one pass.
            static const QRegularExpression twoDigits(QStringLiteral("^[0-9]{2}$"));
            // "05" passes and resets SIWAKE05_GEN, while "5" or a blank is refused. The refusal
            // comes after the updates and deletes above, so undoing them falls to the scope, or to
            // the caller where the transaction is the caller's.
            if (!twoDigits.match(ASCODE).hasMatch())
                throw std::runtime_error("この支店コードの仕訳番号がありません。");
            run({QStringLiteral("SET GENERATOR SIWAKE%1_GEN TO 0;").arg(ASCODE)}, false);
        } else {
            // The overall generator restarts only when the journals of all branches have been
            // deleted. A clear of one branch leaves it alone, since rows of other branches may
            // remain in SIWAKE.
            run({QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 0;")}, false);
            for (int i = 0; i <= 99; ++i)
                run({QStringLiteral("SET GENERATOR SIWAKE%1_GEN TO 0;").arg(i, 2, 10, QLatin1Char('0'))}, false);
        }
        if (AccInf.KobetuGenka_Use == 1) run({QStringLiteral("DELETE FROM KOBETU")}, false);

        scope.Commit();
        return true;
    } catch (...) {
        // The ID is set here because this method can run before DataGassan has filled FSyoriInfo.
        // LogEntry also recalculates FStatus, and the exception still goes on to the caller.
        FSyoriInfo.ID = QStringLiteral("DataGassan");
        LogEntry(mqstError, -101, QStringLiteral("会計データのクリア処理に失敗しました。"));
        throw;
    }
}

// Reads the child row by row and adds each amount to the matching parent row in up to three
// passes. It only updates: a child row whose account, sub-codes, year or period has no row in the
// parent adds nothing, so the master checks in DataGassan must run first.
Integer TGassanDataCtl::GassanZandaka() {
    TIBTransaction& tr = ParentTransaction();
    TIBSQL parent(tr.DefaultDatabase(), &tr);
    TIBSQL& child = *FBunsanIBSQL1;
    const auto codes = [&](bool AWithUp) {
        // One helper serves statements with different parameters, so the optional ones are tested
        // first. The KAKOZAN update, for example, has UP_SCODE but neither SCODE1 nor USERCODE1.
        for (const char* name : {"SCODE1", "SCODE2", "UP_SCODE"})
            if (parent.HasParam(QString::fromLatin1(name))) parent.ParamByName(QString::fromLatin1(name)).setString(FGassanSCODE);
        const QString user = child.FieldByName(QStringLiteral("USERCODE")).AsString();
        const QString hcode = child.FieldByName(QStringLiteral("HCODE")).AsString();
        const QString bcode = child.FieldByName(QStringLiteral("BCODE")).AsString();
        for (const QString& suffix : {QStringLiteral("1"), QStringLiteral("2")}) {
            if (!parent.HasParam(QStringLiteral("USERCODE") + suffix)) continue;
            parent.ParamByName(QStringLiteral("USERCODE") + suffix).setString(user);
            parent.ParamByName(QStringLiteral("HCODE") + suffix).setString(hcode);
            parent.ParamByName(QStringLiteral("BCODE") + suffix).setString(bcode);
        }
        if (AWithUp) {
            // Despite its name UP_KCODE takes the USERCODE. The statement looks up the parent's
            // own KCODE from it, so the two databases need not use the same KCODE for an account.
            parent.ParamByName(QStringLiteral("UP_KCODE")).setString(user);
            parent.ParamByName(QStringLiteral("UP_HCODE")).setString(hcode);
            parent.ParamByName(QStringLiteral("UP_BCODE")).setString(bcode);
        }
    };
    const auto amount = [&](const QString& AName) {
        // The child's column and the parent's parameter share one name, so a column renamed in the
        // SELECT must be renamed in the UPDATE as well.
        parent.ParamByName(AName).setCurrency(child.FieldByName(AName).AsCurrency());
    };

    // 1. Opening balances: the parent's row grows by the child's, whatever branch the child kept
    // it in; the parent's statement text is set once for all rows.
    SetLines(parent, {QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,"),
                      QStringLiteral("KISHU_KOMI=(SELECT SZ.KISHU_KOMI FROM KAMOKU_SZ SZ INNER JOIN KAMOKUMST K ON (SZ.KCODE=K.KCODE)"),
                      QStringLiteral("            WHERE SZ.SCODE=:SCODE1 AND K.USERCODE=:USERCODE1 AND SZ.HCODE=:HCODE1 AND SZ.BCODE=:BCODE1)+:KISHU_KOMI,"),
                      QStringLiteral("KISHU_NUKI=(SELECT SZ.KISHU_NUKI FROM KAMOKU_SZ SZ INNER JOIN KAMOKUMST K ON (SZ.KCODE=K.KCODE)"),
                      QStringLiteral("            WHERE SZ.SCODE=:SCODE2 AND K.USERCODE=:USERCODE2 AND SZ.HCODE=:HCODE2 AND SZ.BCODE=:BCODE2)+:KISHU_NUKI"),
                      QStringLiteral("WHERE SCODE=:UP_SCODE AND KCODE=(SELECT KCODE FROM KAMOKUMST WHERE USERCODE=:UP_KCODE) AND HCODE=:UP_HCODE AND BCODE=:UP_BCODE")});
    SetLines(child, {QStringLiteral("SELECT SZ.SCODE,SZ.KCODE,K.USERCODE,SZ.HCODE,SZ.BCODE,SZ.KAISIZAN,SZ.KISHU_KOMI,SZ.KISHU_NUKI FROM KAMOKU_SZ SZ"),
                     QStringLiteral("INNER JOIN KAMOKUMST K ON (SZ.KCODE=K.KCODE)"),
                     QStringLiteral("WHERE (SZ.KISHU_KOMI<>0) OR (SZ.KISHU_NUKI<>0)"),
                     QStringLiteral("ORDER BY SZ.SCODE,SZ.KCODE,SZ.HCODE,SZ.BCODE")});
    child.ExecQuery();
    for (; !child.Eof(); child.Next()) {
        // Several child rows can land on one parent row, as the child's SCODE is read but not used
        // for the match. With 1000 in the parent and child rows of 300 and 200 from two branches,
        // it becomes 1300 and then 1500.
        codes(true);
        amount(QStringLiteral("KISHU_KOMI"));
        amount(QStringLiteral("KISHU_NUKI"));
        parent.ExecQuery();
        parent.Close();
    }
    child.Close();

    // 2. Earlier-year figures, for the full kind only.
    if (FGassanKbn == mqgkDataGassan) {
        // Every %1 in the pattern is replaced, giving KOMIZAN_1=KOMIZAN_1+:KOMIZAN_1. No subselect
        // is needed here because the row grows from its own columns.
        SetLines(parent, QStringList{QStringLiteral("UPDATE KAKOZAN SET"), QStringLiteral("KISHU=KISHU+:KISHU,")} +
                             PeriodColumns([](const QString& c) { return QStringLiteral("%1=%1+:%1").arg(c); }, true) +
                             QStringList{QStringLiteral("TRIGGER_SWITCH=1"),
                                         QStringLiteral("WHERE NENDO=:UP_NENDO AND SCODE=:UP_SCODE AND KCODE=(SELECT KCODE FROM KAMOKUMST WHERE USERCODE=:UP_KCODE) AND HCODE=:UP_HCODE AND BCODE=:UP_BCODE")});
        SetLines(child, QStringList{QStringLiteral("SELECT KZ.NENDO,KZ.SCODE,KZ.KCODE,K.USERCODE,KZ.HCODE,KZ.BCODE,KZ.KISHU,")} +
                            PeriodColumns([](const QString& c) { return QStringLiteral("KZ.") + c; }, false) +
                            QStringList{QStringLiteral("FROM KAKOZAN KZ"), QStringLiteral("INNER JOIN KAMOKUMST K ON (KZ.KCODE=K.KCODE)"),
                                        QStringLiteral("ORDER BY KZ.SCODE,KZ.KCODE,KZ.HCODE,KZ.BCODE")});
        child.ExecQuery();
        for (; !child.Eof(); child.Next()) {
            codes(true);
            // The year is part of the row's key but is not bound by the shared helper, so it is
            // set here for each row.
            parent.ParamByName(QStringLiteral("UP_NENDO")).setInteger(child.FieldByName(QStringLiteral("NENDO")).AsInteger());
            amount(QStringLiteral("KISHU"));
            for (int n = 1; n <= 16; ++n)
                for (const char* col : {"KOMIZAN_%1", "NUKIZAN_%1", "IKKATSU_%1"}) amount(QString::fromLatin1(col).arg(n));
            parent.ExecQuery();
            parent.Close();
        }
        child.Close();
    }

    // 3. Budgets per period.
    SetLines(parent, {QStringLiteral("UPDATE KAMOKU_MS SET"),
                      QStringLiteral("BYOSAN=(SELECT MS.BYOSAN FROM KAMOKU_MS MS INNER JOIN KAMOKUMST K ON (MS.KCODE=K.KCODE)"),
                      QStringLiteral("WHERE MS.SCODE=:SCODE1 AND K.USERCODE=:USERCODE1 AND MS.HCODE=:HCODE1 AND MS.BCODE=:BCODE1 AND MS.MNUM=:MNUM1)+:BYOSAN"),
                      QStringLiteral("WHERE SCODE=:UP_SCODE AND KCODE=(SELECT KCODE FROM KAMOKUMST WHERE USERCODE=:UP_KCODE) AND HCODE=:UP_HCODE AND BCODE=:UP_BCODE AND MNUM=:UP_MNUM")});
    SetLines(child, {QStringLiteral("SELECT MS.SCODE,MS.KCODE,K.USERCODE,MS.HCODE,MS.BCODE,MS.MNUM,MS.BYOSAN FROM KAMOKU_MS MS"),
                     QStringLiteral("INNER JOIN KAMOKUMST K ON (MS.KCODE=K.KCODE)"), QStringLiteral("WHERE BYOSAN<>0"),
                     QStringLiteral("ORDER BY MS.SCODE,MS.KCODE,MS.HCODE,MS.BCODE,MS.MNUM")});
    child.ExecQuery();
    for (; !child.Eof(); child.Next()) {
        codes(true);
        const Integer mnum = child.FieldByName(QStringLiteral("MNUM")).AsInteger();
        // The period goes in twice, for the subselect that reads the old budget and for the row
        // being written. With different values one period's budget would become the base of
        // another's.
        parent.ParamByName(QStringLiteral("MNUM1")).setInteger(mnum);
        parent.ParamByName(QStringLiteral("UP_MNUM")).setInteger(mnum);
        amount(QStringLiteral("BYOSAN"));
        parent.ExecQuery();
        parent.Close();
    }
    child.Close();
    return FStatus;
}

// Works in two passes: codes the parent lacks are inserted first, then the child's opening
// balances are added to KOBETU_KAMOKU. FStatus is returned unchanged.
Integer TGassanDataCtl::GassanKobetuGenka() {
    if (AccInf.KobetuGenka_Use == 0) return FStatus;
    TIBTransaction& tr = ParentTransaction();
    TIBSQL parent(tr.DefaultDatabase(), &tr);
    TIBSQL& child = *FBunsanIBSQL1;

    SetLines(child, {QStringLiteral("SELECT KOBETUCODE,KOBETUCODESTR,KOBETUNAME,KURIKOSIKUBUN"), QStringLiteral("FROM KOBETU"),
                     QStringLiteral("ORDER BY KOBETUCODE")});
    child.ExecQuery();
    for (; !child.Eof(); child.Next()) {
        const QString code = child.FieldByName(QStringLiteral("KOBETUCODE")).AsString();
        SetLines(parent, {QStringLiteral("SELECT COUNT(KOBETUCODE) AS RECCNT FROM KOBETU"), QStringLiteral("WHERE KOBETUCODE=:KOBETUCODE")});
        parent.ParamByName(QStringLiteral("KOBETUCODE")).setString(code);
        // A code the parent already has keeps the parent's name and settings; the child's version
        // is not copied over it.
        if (RecCount(parent) != 0) continue;
        SetLines(parent, {QStringLiteral("INSERT INTO KOBETU(KOBETUCODE,KOBETUCODESTR,KOBETUNAME,KURIKOSIKUBUN)"),
                          QStringLiteral("VALUES(:KOBETUCODE,:KOBETUCODESTR,:KOBETUNAME,:KURIKOSIKUBUN)")});
        parent.ParamByName(QStringLiteral("KOBETUCODE")).setString(code);
        parent.ParamByName(QStringLiteral("KOBETUCODESTR")).setString(child.FieldByName(QStringLiteral("KOBETUCODESTR")).AsString());
        parent.ParamByName(QStringLiteral("KOBETUNAME")).setString(child.FieldByName(QStringLiteral("KOBETUNAME")).AsString());
        parent.ParamByName(QStringLiteral("KURIKOSIKUBUN")).setInteger(child.FieldByName(QStringLiteral("KURIKOSIKUBUN")).AsInteger());
        Exec(parent);
    }
    child.Close();

    // The sum is built in the database, so 500 in the parent and 120 in the child give 620. The
    // text is set once, and the loop only binds new values.
    SetLines(parent, {QStringLiteral("UPDATE KOBETU_KAMOKU SET"), QStringLiteral("KAISIZAN=KAISIZAN+:KAISIZAN"),
                      QStringLiteral("WHERE KOBETUCODE=:KOBETUCODE AND KCODE=:KCODE")});
    SetLines(child, {QStringLiteral("SELECT KOBETUCODE,KCODE,KAISIZAN"), QStringLiteral("FROM KOBETU_KAMOKU"),
                     QStringLiteral("ORDER BY KOBETUCODE,KCODE")});
    child.ExecQuery();
    for (; !child.Eof(); child.Next()) {
        parent.ParamByName(QStringLiteral("KAISIZAN")).setCurrency(child.FieldByName(QStringLiteral("KAISIZAN")).AsCurrency());
        parent.ParamByName(QStringLiteral("KOBETUCODE")).setString(child.FieldByName(QStringLiteral("KOBETUCODE")).AsString());
        parent.ParamByName(QStringLiteral("KCODE")).setString(child.FieldByName(QStringLiteral("KCODE")).AsString());
        parent.ExecQuery();
        parent.Close();
    }
    child.Close();
    return FStatus;
}

// Writes the child's journals to a text file through the child's transaction, then reads that file
// into the parent through the parent's. DataGassan ignores the result; errors reach it through
// LogEntry, which updates FStatus.
Integer TGassanDataCtl::GassanSiwake() {
    // Each row carries the receiving branch; the code is quoted as an SQL literal (quotes
    // doubled) because the writer runs the text as it is.
    QString columns = QStringLiteral(
        "HIZUKE,KESSAN,SDAYNUM,DNUM,SNUM,SCODE,KGROUP,KCODE,USERCODE,HCODE,BCODE,TAXCODE,RIT,R_KGROUP,R_KCODE,"
        "R_USERCODE,R_HCODE,R_BCODE,R_TAXCODE,R_RIT,KINGAKU,ZEIGAKU,ZEIRITUNO,AUTCALCU,TAXCALCU,OLDRATE,TEKTEXT,"
        "TORTEXT,FUSEN1,FUSEN2,LINKKEY,LINKKUB,LINKREC,CTIME,RTIME,COMMENT,AO_COMMENT,KNAME,HNAME,BNAME,SIKIN,"
        "R_KNAME,R_HNAME,R_BNAME,R_SIKIN,SHONIN_OPCODE,SHONIN_NAME,SHONIN_HIZUKE");
    QString literal = FGassanSCODE;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    // This replaces every "SCODE" in the list, which today occurs once; USERCODE and SHONIN_OPCODE
    // do not contain it. Branch 05 yields '05' AS SCODE, so the file carries the receiving branch
    // instead of the child's.
    columns.replace(QStringLiteral("SCODE"), QLatin1Char('\'') + literal + QStringLiteral("' AS SCODE"));
    const QStringList sql{QStringLiteral("SELECT %1 FROM SIWAKE_VIEW").arg(columns), QStringLiteral("WHERE (DELFLG=0)AND(TAISHAKU=1)")};
    // The rows go through a scratch file in a private folder of this run: two runs in one TEMP
    // never share it, and it goes with the folder on every way out (a killed run's with the next).
    const platform::LiveTempFolder scratch(SysDef.TEMP.isEmpty() ? QDir::tempPath() : SysDef.TEMP, QStringLiteral("gassan-")); // check-sources: outside data roots
    if (!scratch.isValid()) {
        // The error entry makes FStatus negative, which is how DataGassan learns that no journals
        // were moved.
        LogEntry(mqstError, -120, platform::fileErrorCause(scratch.error()));
        return 0;
    }
    const QString path = QDir(scratch.path()).filePath(QStringLiteral("GassanSwk01.txt"));
    const QString tab = QStringLiteral("\t");

    TSiwakeTextIO io;
    const auto setUp = [&] {
        io.Separator = tab;
        io.HWD = 0;
        io.ProgressBox = nullptr;
        io.MessageCtl = FMessageCtl;
        io.SetIBTransaction(FBunsanIBTransaction.get());
        io.GassanIO = true;
    };
    setUp();
    Integer result = 0;
    if (io.fnSiwakeOutput(path, tab, sql)) {
        // The settings are applied afresh for the import, but this also points io back at the
        // child's transaction. The parent's must therefore be set after this call, or the import
        // would run on the child.
        setUp();
        TIBTransaction& tr = ParentTransaction();
        io.SetIBTransaction(&tr);
        io.SCODE = FGassanSCODE;
        io.HokaSitenGet = false;
        io.WriteLock = false;
        io.LogTxtWrite = false;
        io.LogFormatType = 1;
        io.GassanIO = true;
        // The import works inside the run's transaction and leaves it to the run to commit.
        io.fnSiwakeInput(path, tab);
        // Tells that the export succeeded and the import was run. Trouble during the import shows
        // in ErrCount, not here.
        result = 1;
    }
    // Runs after a failed export too, so its messages also reach the processing log. Each line
    // becomes an error entry, and the first error in the log decides FStatus.
    if (io.ErrCount > 0)
        for (const QString& line : io.LogList) LogEntry(mqstError, -120, line);
    return result;
}
