// The operator's logon against the definition database, without the dialog.
#include "app/AppStartup.h"

#include <QDir>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "platform/ibx/ibx.h"

namespace {

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

// Takes its argument by value, so the caller's string keeps its backslashes. pcApplyLogon runs
// both folder names through it because their endsWith comparison needs the same separators.
QString nativePath(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

// The last OPERATOR row's name and accountant flag; a database error leaves them empty (the
// transaction it started rolled back).
void ReadOperatorName(TDM& dm, Integer ACode, QString& AName, bool& AAccount) {
    AName.clear();
    AAccount = false;
    try {
        platform::ibx::TransactionScope scope(dm.IBTransactionDEF);
        TIBSQL q(&dm.IBDatabaseDEF, &dm.IBTransactionDEF);
        q.SetSQL(QStringLiteral("SELECT OPNAME,JIMUSHO,OKINIIRI FROM OPERATOR\n"
                                "WHERE GROUPID=:GROUPID\n"
                                "AND OPCODE=:OPCODE"));
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(ACode);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            AName = q.FieldByName(QStringLiteral("OPNAME")).AsString();
            AAccount = q.FieldByName(QStringLiteral("JIMUSHO")).AsInteger() == 1;
        }
        q.Close();
        scope.Commit();
    } catch (const EIBError&) {
        // The error may come after a row was already read, for example from Next or the commit, so
        // the outputs are cleared again here.
        AName.clear();
        AAccount = false;
    }
}

// Fills the two rights flags of SysDef straight from the operator's row. Both start as false, so
// nothing carries over from an earlier operator, and a missing row or a column value other than 1
// grants nothing.
void ReadOperatorRights(TDM& dm, Integer ACode) {
    SysDef.OPMyNumberAdm = false;
    SysDef.OPSyouninsya = false;
    try {
        platform::ibx::TransactionScope scope(dm.IBTransactionDEF);
        TIBSQL q(&dm.IBDatabaseDEF, &dm.IBTransactionDEF);
        q.SetSQL(QStringLiteral("SELECT MYNUMBER_ADM,SHONIN FROM OPERATOR\n"
                                "WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"));
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(ACode);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            SysDef.OPMyNumberAdm = q.FieldByName(QStringLiteral("MYNUMBER_ADM")).AsInteger() == 1;
            SysDef.OPSyouninsya = q.FieldByName(QStringLiteral("SHONIN")).AsInteger() == 1;
        }
        q.Close();
        scope.Commit();
    } catch (const EIBError&) {
    }
}

} // namespace

// Asks the procedure for its verdict and hands back the raw answer. Of SysDef it changes only
// OPCODE; the operator fields are filled by pcApplyLogon once the caller has accepted the answer.
TLogonAnswer fnCallLogonProcedure(TDM& dm, Integer AOpCode, const QString& APassword, Integer AAppVersion) {
    TLogonAnswer answer;
    const bool serverBased = AppType == mqatSBC;
    {
        platform::ibx::TransactionScope scope(dm.IBTransactionDEF);
        // Reset before the query, so a refused or failed logon leaves no earlier operator's code
        // behind. DeleteOwnLogonRow reads this field, so a row of the earlier operator has to be
        // removed before this point.
        SysDef.OPCODE = 0;
        TIBSQL q(&dm.IBDatabaseDEF, &dm.IBTransactionDEF);
        // Only the procedure name, one of two literals, is put into the text; the five values are
        // bound as parameters.
        q.SetSQL(QStringLiteral("SELECT NUM,LOGINCODE,JOBLEVEL FROM %1(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)")
                     .arg(serverBased ? QStringLiteral("TE_LOGONUSERTEST") : QStringLiteral("LOGONUSERTEST")));
        q.ParamByName(QStringLiteral("PCNAME")).setString(serverBased ? SysDef.SYSUSER : SysDef.PCNAME);
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(AOpCode);
        q.ParamByName(QStringLiteral("APPVERSION")).setInteger(AAppVersion);
        q.ParamByName(QStringLiteral("PASWORD")).setString(APassword);
        q.ExecQuery();
        // Without a row the answer keeps its initial NUM of -1, which callers read as a wrong code
        // or password.
        if (!q.Eof()) {
            answer.NUM = q.FieldByName(QStringLiteral("NUM")).AsInteger();
            answer.LOGINCODE = q.FieldByName(QStringLiteral("LOGINCODE")).AsInteger();
            answer.JOBLEVEL = q.FieldByName(QStringLiteral("JOBLEVEL")).AsInteger();
        }
        q.Close();
        scope.Commit();
    }
    return answer;
}

// The composite code is GROUPID * 10000 + ALoginCode: group 10000 with code 12 gives 100000012,
// and group 0 gives just 12. Both steps are checked for overflow before SysDef is touched, which
// is why a false result leaves it unchanged.
bool pcApplyLogon(TDM& dm, Integer ALoginCode, Integer AJobLevel) {
    Integer composite = 0;
    if (__builtin_mul_overflow(SysDef.GROUPID, Integer(10000), &composite) ||
        __builtin_add_overflow(composite, ALoginCode, &composite))
        return false;
    SysDef.OPCODE = composite;
    QString name;
    bool account = false;
    // The OPERATOR table is searched by group and plain code, not by the composite. A failed
    // lookup does not undo the logon: the name stays empty and the function still returns true.
    ReadOperatorName(dm, ALoginCode, name, account);
    SysDef.OPNAME = name;
    SysDef.OPLevel = AJobLevel;
    SysDef.OPAccount = account;
    SysDef.OPCODE2 = ALoginCode;
    ReadOperatorRights(dm, ALoginCode);
    // Cleared first, so stand-alone use ends with no server folder.
    SysDef.SERVER_TEMP.clear();
    if (AppType == mqatCS || AppType == mqatSBC) {
        // The server's temporary folder lies on the drive of its data folder.
        QString base = nativePath(SysDef.IBPATHDEF);
        const QString dataDir = nativePath(ServerDir);
        // Cuts the data folder's name off the end: "D:/app/data" with a ServerDir of "/app/data"
        // leaves "D:". The match is case-sensitive, and a path that ends differently gives an
        // empty base, so the result then starts at "/".
        base = base.endsWith(dataDir) ? base.left(base.size() - dataDir.size()) : QString();
        SysDef.SERVER_TEMP = QDir::cleanPath(base + QLatin1Char('/') + nativePath(ServerTempDir));
    }
    return true;
}

void DeleteOwnLogonRow(TDM& dm) {
    try {
        // A transaction of its own: the end may run under code whose transaction is still open
        // (a box over a command when the display went away), and the row goes whatever that one does.
        TIBTransaction own(&dm.IBDatabaseDEF);
        // Takes over the definition transaction's parameters, so the delete runs under the same
        // settings.
        own.Params = dm.IBTransactionDEF.Params;
        platform::ibx::TransactionScope scope(own);
        TIBSQL q(&dm.IBDatabaseDEF, &own);
        q.SetSQL(QStringLiteral("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE AND PCNAME=:PCNAME"));
        // The sibling programs' system operator is recorded under its own code (1, or 2 for the
        // cash book), not under the code it works with.
        Integer key = SysDef.OPCODE;
        if (ProductKind == 1 || ProductKind == 2)
            key = SysDef.GROUPID * 10000 + 1;
        else if (ProductKind == 3)
            key = SysDef.GROUPID * 10000 + 2;
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(key);
        // Must be the same choice of user or computer name that fnCallLogonProcedure passes as
        // PCNAME.
        q.ParamByName(QStringLiteral("PCNAME")).setString(AppType == mqatSBC ? SysDef.SYSUSER : SysDef.PCNAME);
        q.ExecQuery();
        scope.Commit();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TForm1.pcCloseData"), QStringLiteral("ログイン情報の削除に失敗しました。"), true);
    }
}
