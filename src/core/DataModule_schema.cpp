// Tests for schema objects of the company database, generator values, commit and rollback of a
// given transaction, account code conversions and the operator list.
#include "core/DataModule.h"

#include <QRegularExpression>

#include "core/DataModule_p.h"

using namespace dmdetail;

namespace {

// Isc code and SQL code of "generator is not defined", for a name the database does not know.
constexpr int kGeneratorNotDefined = 335544463;
constexpr int kSqlCodeUnknownObject = -204;

} // namespace

namespace {

// Runs a counting statement and answers whether the count is above zero. A database error is
// reported and also gives false, so false can mean "not there" or "could not be asked"; other
// exceptions pass on. An empty param2 means the statement has one parameter.
bool existence(TDM& dm, const QString& sql, const QString& param, const QString& value,
               const QString& place, const QString& message, const QString& param2 = QString(),
               const QString& value2 = QString()) {
    // This is the data module's own query object, so whatever statement it held before is
    // replaced.
    platform::ibx::TIBQuery& q = dm.IBQACC1;
    try {
        q.SetSQL(sql);
        q.ParamByName(param).setString(value);
        if (!param2.isEmpty()) q.ParamByName(param2).setString(value2);
        // Opened before Prepare and Open because both need a running transaction.
        TransactionScope scope(dm.IBTransactionDAT);
        if (!q.Prepared()) q.Prepare();
        q.Open();
        const bool found = q.Fields(0).AsInteger() > 0;
        q.Close();
        scope.Commit();
        return found;
    } catch (const EIBError& e) {
        // The query is shared, so it must not stay open for its next user after a failure.
        q.Close();
        HandleDbError(e, place, message, true);
        return false;
    } catch (...) {
        q.Close();
        throw;
    }
}

} // namespace

// Counts the columns listed under the name, so a table with five columns counts 5. Views have rows
// in this system table too and therefore also give true. The name is compared as passed, and the
// database stores unquoted names in upper case.
bool TDM::fnExistence_Table(const QString& __TableName) {
    return existence(*this,
                     QStringLiteral("SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:Table_NAME"),
                     QStringLiteral("Table_NAME"), __TableName, QStringLiteral("TDM.fnExistence_Table"),
                     QStringLiteral("テーブルの存在情報の取得に失敗しました。"));
}

// Both names must match exactly as the database stores them. A column name occurs once per table,
// so the count is 0 or 1.
bool TDM::fnExistence_Field(const QString& __TableName, const QString& __FieldName) {
    return existence(*this,
                     QStringLiteral("SELECT count(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME=:TABLE_NAME) "
                                    "AND (RDB$FIELD_NAME=:FIELD_NAME )"),
                     QStringLiteral("TABLE_NAME"), __TableName, QStringLiteral("TDM.fnExistence_Field"),
                     QStringLiteral("テーブル項目の存在情報の取得に失敗しました。"), QStringLiteral("FIELD_NAME"),
                     __FieldName);
}

// The system table holds a row for each relation a view draws on, so a view over three tables
// counts 3; only "above zero" matters.
bool TDM::fnExistence_VIEW(const QString& __VIEWName) {
    return existence(*this,
                     QStringLiteral("SELECT Count(*) FROM RDB$VIEW_RELATIONS WHERE( RDB$VIEW_NAME= :VIEW_NAME )"),
                     QStringLiteral("VIEW_NAME"), __VIEWName, QStringLiteral("TDM.fnExistence_VIEW"),
                     QStringLiteral("ビューの存在情報の取得に失敗しました。"));
}

// Same test against the stored procedures, again with the name in its stored form.
bool TDM::fnExistence_Procedure(const QString& __ProcName) {
    return existence(*this,
                     QStringLiteral("SELECT Count(*) FROM RDB$PROCEDURES WHERE (RDB$PROCEDURE_NAME= :PROCEDURE_NAME) "),
                     QStringLiteral("PROCEDURE_NAME"), __ProcName, QStringLiteral("TDM.fnExistence_Procedure"),
                     QStringLiteral("ストアドプロシジャーの存在情報の取得に失敗しました。"));
}

// Asks by trigger name alone, whatever table the trigger belongs to.
bool TDM::fnExistence_Trigger(const QString& __TriggerName) {
    return existence(*this,
                     QStringLiteral("SELECT Count(*) FROM RDB$TRIGGERS WHERE (RDB$TRIGGER_NAME= :TRIGGER_NAME) "),
                     QStringLiteral("TRIGGER_NAME"), __TriggerName, QStringLiteral("TDM.fnExistence_Trigger"),
                     QStringLiteral("トリガーの存在情報の取得に失敗しました。"));
}

namespace {

// The generator's name as the database stores it, quoted for the statement text. A generator
// name has to be pasted into the statement, so only a name the database itself lists is used;
// anything else raises the engine's own "not defined" error.
QString checkedGeneratorName(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr,
                             const QString& name) {
    // Admits a letter followed by letters, digits, "_" or "$", so quotes, blanks and semicolons
    // never get as far as the lookup. Static, so the pattern is compiled once.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    const QString wanted = name.trimmed();
    if (plain.match(wanted).hasMatch()) {
        platform::ibx::TIBSQL q(&db, &tr);
        q.SetSQL(QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                "WHERE RDB$GENERATOR_NAME=:NAME"));
        // Unquoted names are stored in upper case, so "gen_no" finds GEN_NO. A generator created
        // under a quoted name with small letters is not found.
        q.ParamByName(QStringLiteral("NAME")).setString(wanted.toUpper());
        q.ExecQuery();
        if (!q.Eof()) {
            const QString stored = q.Fields(0).AsString();
            // The quotes make the name exact, which is why the query trims it: system name columns
            // are padded with blanks, and those would become part of the quoted name.
            return QLatin1Char('"') + stored + QLatin1Char('"');
        }
    }
    // Reached both by a name that fails the pattern and by one without a row, so callers handle a
    // single kind of error.
    throw EIBError(kGeneratorNotDefined, kSqlCodeUnknownObject,
                   QStringLiteral("generator %1 is not defined").arg(name));
}

} // namespace

// Sets the generator's current value, not the next one: after setting 100, a step of 1 delivers
// 101. Database errors are reported and then thrown again, so the caller cannot mistake a failure
// for success.
void TDM::SetGeneratorValue(const QString& AGenName, Integer AValue) {
    try {
        TransactionScope scope(IBTransactionDAT);
        const QString gen = checkedGeneratorName(IBDatabaseDAT, IBTransactionDAT, AGenName);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        // The name and the number are already in the text, so there are no parameters to look for.
        q.ParamCheck = false;
        q.SetSQL(QStringLiteral("SET GENERATOR %1 TO %2").arg(gen).arg(AValue));
        q.ExecQuery();
        scope.Commit();
        q.Close();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TDM.SetGeneratorValue"), QString(), true);
        throw;
    } catch (...) {
        throw;
    }
}

// Reads the current value without using up a number, since GEN_ID with step 0 leaves the generator
// where it is. RDB$DATABASE has exactly one row, which makes the result one row as well.
Integer TDM::GetGeneratorValue(const QString& AGenName) {
    try {
        TransactionScope scope(IBTransactionDAT);
        const QString gen = checkedGeneratorName(IBDatabaseDAT, IBTransactionDAT, AGenName);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT GEN_ID(%1, 0) AS GENID FROM RDB$DATABASE").arg(gen));
        q.ExecQuery();
        const Integer result = q.FieldByName(QStringLiteral("GENID")).AsInteger();
        q.Close();
        scope.Commit();
        return result;
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TDM.GetGeneratorValue"), QString(), true);
        throw;
    } catch (...) {
        throw;
    }
}

// Does nothing on a transaction that is not active, so callers need not check first.
void TDM::SendCommit(TIBTransaction& AIBTransaction) {
    if (AIBTransaction.Active()) AIBTransaction.Commit();
}

// Counterpart of SendCommit with the same tolerance for an inactive transaction.
void TDM::SendRollBack(TIBTransaction& AIBTransaction) {
    if (AIBTransaction.Active()) AIBTransaction.Rollback();
}

// Finds the account assigned to a system name and returns its internal and user codes. Both are
// cleared first, so they come back empty when the name is unknown or its account has no master
// row.
void TDM::SetSystemCode(const QString& AName, QString& AKCODE, QString& AUSERCODE) {
    AKCODE.clear();
    AUSERCODE.clear();
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT A.KCODE,K.USERCODE FROM ACCDEF2 A\n"
                                "INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)\n"
                                "WHERE A.KNAME=:NAME"));
        q.ParamByName(QStringLiteral("NAME")).setString(AName);
        q.ExecQuery();
        if (!q.Eof()) {
            AKCODE = q.FieldByName(QStringLiteral("KCODE")).AsString();
            AUSERCODE = q.FieldByName(QStringLiteral("USERCODE")).AsString();
        }
        q.Close();
        scope.Commit();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TDM.SetSystemCode"), QString(), true);
        throw;
    } catch (...) {
        throw;
    }
}

namespace {

// Shared by the two code conversions. A blank code returns empty without touching the database,
// and an unknown code also returns empty, so callers cannot tell the two apart. Errors pass on
// unreported.
QString lookupCode(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr,
                   const QString& sql, const QString& param, const QString& code) {
    if (code.trimmed().isEmpty()) return QString();
    try {
        TransactionScope scope(tr);
        QString result;
        platform::ibx::TIBSQL q(&db, &tr);
        q.SetSQL(sql);
        q.ParamByName(param).setString(code);
        q.ExecQuery();
        // If several accounts share the code, the first row delivered is used.
        if (!q.Eof()) result = q.Fields(0).AsString();
        q.Close();
        scope.Commit();
        return result;
    } catch (...) {
        throw;
    }
}

} // namespace

// Translates the code users type into the internal account code.
QString TDM::UserKcodeToKCode(const QString& AUKCode) {
    return lookupCode(IBDatabaseDAT, IBTransactionDAT,
                      QStringLiteral("SELECT KCODE FROM KAMOKUMST\nWHERE USERCODE=:USERCODE"),
                      QStringLiteral("USERCODE"), AUKCode);
}

// The opposite direction of UserKcodeToKCode, with the same empty result for blank or unknown
// codes.
QString TDM::KCodeToUserKcode(const QString& AKCode) {
    return lookupCode(IBDatabaseDAT, IBTransactionDAT,
                      QStringLiteral("SELECT USERCODE FROM KAMOKUMST\nWHERE KCODE=:KCODE"),
                      QStringLiteral("KCODE"), AKCode);
}

// Builds two lists that run in step: AOperatorList receives the codes, and the returned text has
// one display line per code. The position of a chosen line is therefore the index of its code.
// Operator codes below 10 are left out, and the order is whatever the database delivers.
QString TDM::GetOperatorList(QStringList& AOperatorList, Integer AGroup, const QString& ATopItem) {
    AOperatorList.clear();
    QStringList display;
    try {
        TransactionScope scope(IBTransactionDEF);
        if (!ATopItem.isEmpty()) {
            // The top item takes an empty code so that both lists keep the same length.
            AOperatorList << QString();
            display << ATopItem;
        }
        IBSQLDEF.SetSQL(QStringLiteral("SELECT OPCODE,OPNAME FROM OPERATOR\n"
                                       "WHERE GROUPID=:GROUPID AND OPCODE>=10"));
        IBSQLDEF.ParamByName(QStringLiteral("GROUPID")).setInteger(AGroup);
        IBSQLDEF.ExecQuery();
        while (!IBSQLDEF.Eof()) {
            const QString code = QString::number(IBSQLDEF.FieldByName(QStringLiteral("OPCODE")).AsInteger());
            AOperatorList << code;
            // Operator 12 named "ABC" becomes "12:ABC". The width of -2 would pad a shorter code
            // on the right.
            display << QStringLiteral("%1:%2").arg(code, -2).arg(
                IBSQLDEF.FieldByName(QStringLiteral("OPNAME")).AsString());
            IBSQLDEF.Next();
        }
        scope.Commit();
        IBSQLDEF.Close();
    } catch (...) {
        // The statement object belongs to the data module and must be closed before the error
        // moves on.
        IBSQLDEF.Close();
        throw;
    }
    return display.join(QStringLiteral("\r\n"));
}
