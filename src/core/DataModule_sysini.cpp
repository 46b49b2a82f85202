// Numbered system settings (SYSTEMINI), the relay-server identities of a data set (TUSIN_ID)
// and the company definition row's free text.
#include "core/DataModule.h"

#include <stdexcept>

#include "core/DataModule_p.h"

using namespace dmdetail;

// Fills the record from the SYSTEMINI row whose number the caller has put in ASysIni.Rec. Returns
// true once the query has run, even when no such row exists; the caller then holds the defaults
// set at the top and cannot tell them from a stored row of zeros.
bool TDM::GetSysIni(TSystemIniRec& ASysIni) {
    ASysIni.Info1 = ASysIni.Info2 = ASysIni.Info3 = ASysIni.Info4 = ASysIni.Info5 = QStringLiteral("0");
    ASysIni.InfoText.clear();
    // Has to be read before the scope below is created. It separates a call nested in the caller's
    // transaction from a stand-alone one, and the error handler depends on that.
    const bool wasActive = IBTransactionDEF.Active();
    try {
        TransactionScope scope(IBTransactionDEF);
        IBQSysDefGet.SetSQL(QStringLiteral("SELECT RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI\n"
                                           "WHERE REC=:REC"));
        IBQSysDefGet.ParamByName(QStringLiteral("REC")).setInteger(ASysIni.Rec);
        IBQSysDefGet.Open();
        // Any count other than one leaves the defaults in place and is not treated as an error.
        if (IBQSysDefGet.RecordCount() == 1) {
            IBQSysDefGet.First();
            QString* infos[] = {&ASysIni.Info1, &ASysIni.Info2, &ASysIni.Info3, &ASysIni.Info4, &ASysIni.Info5};
            // Array position i maps to column RESERVE(i+1), so Info1 comes from RESERVE1 and Info5
            // from RESERVE5. The columns are read as integers and handed out as decimal text.
            for (int i = 0; i < 5; ++i)
                *infos[i] = QString::number(
                    IBQSysDefGet.FieldByName(QStringLiteral("RESERVE%1").arg(i + 1)).AsInteger());
            ASysIni.InfoText = IBQSysDefGet.FieldByName(QStringLiteral("SSTR")).AsString();
        }
        IBQSysDefGet.Close();
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        // The query object outlives this call, so it is closed on the error path too. The scope
        // has already been destroyed by the time this handler runs.
        IBQSysDefGet.Close();
        // Inside the caller's transaction the caller decides what an error means.
        if (wasActive) throw;
        reportError(e, QStringLiteral("TDM.GetSysIni"),
                    QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。"), true);
        return false;
    }
}

// Writes the row numbered ASysIni.Rec, updating it if present and inserting it otherwise. Errors
// follow the same split as in GetSysIni: rethrown inside a caller's transaction, reported with a
// false result otherwise.
bool TDM::SetSysIni(const TSystemIniRec& ASysIni) {
    const bool wasActive = IBTransactionDEF.Active();
    try {
        TransactionScope scope(IBTransactionDEF);
        IBQSysDefPut.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SYSTEMINI\nWHERE REC=:REC"));
        IBQSysDefPut.ParamByName(QStringLiteral("REC")).setInteger(ASysIni.Rec);
        IBQSysDefPut.Open();
        // COUNT returns one row even when nothing matches, so the value decides here, not the
        // presence of a row. The result must be taken before the Close, because the same query
        // object then receives the write statement.
        const bool found = IBQSysDefPut.FieldByName(QStringLiteral("RECCNT")).AsInteger() != 0;
        IBQSysDefPut.Close();
        if (found)
            IBQSysDefPut.SetSQL(QStringLiteral(
                "UPDATE SYSTEMINI SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,RESERVE3=:RESERVE3,"
                "RESERVE4=:RESERVE4,RESERVE5=:RESERVE5,SSTR=:SSTR\nWHERE REC=:REC"));
        else
            IBQSysDefPut.SetSQL(QStringLiteral(
                "INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR)\n"
                "VALUES(:REC,:RESERVE1,:RESERVE2,:RESERVE3,:RESERVE4,:RESERVE5,:SSTR)"));
        // Both statements use the same seven parameter names, so one block of assignments serves
        // the update and the insert.
        IBQSysDefPut.ParamByName(QStringLiteral("REC")).setInteger(ASysIni.Rec);
        const QString infos[] = {ASysIni.Info1, ASysIni.Info2, ASysIni.Info3, ASysIni.Info4, ASysIni.Info5};
        // The texts are stored as integers: " 12 " becomes 12, while an empty or non-numeric text
        // becomes 0 without an error.
        for (int i = 0; i < 5; ++i)
            IBQSysDefPut.ParamByName(QStringLiteral("RESERVE%1").arg(i + 1)).setInteger(infos[i].trimmed().toInt());
        IBQSysDefPut.ParamByName(QStringLiteral("SSTR")).setString(ASysIni.InfoText);
        IBQSysDefPut.ExecSQL();
        IBQSysDefPut.Close();
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        IBQSysDefPut.Close();
        if (wasActive) throw;
        reportError(e, QStringLiteral("TDM.SetSysIni"),
                    QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。"),
                    true);
        return false;
    }
}

namespace {

// Guards the slot arrays in AccInf; indexes 0 to 5 pass, anything else throws before an array is
// touched.
void checkSlot(Integer AIndex) {
    if (AIndex < 0 || AIndex > 5)
        throw std::out_of_range("relay-server slot index out of range 0..5");
}

} // namespace

// Loads row ARec into slot AIndex of AccInf. Row number and slot are independent, so the caller
// chooses the pairing.
void TDM::SetRelayServerInfo(Integer ARec, Integer AIndex) {
    checkSlot(AIndex);
    // Clearing first means that a missing table or a missing row leaves the slot empty and not
    // filled with the previous data set's values.
    AccInf.WEB_HOLDER2[AIndex].clear();
    AccInf.PASWORD2[AIndex].clear();
    if (!fnExistence_Table(QStringLiteral("TUSIN_ID"))) return;
    // Errors here go to the caller unreported, unlike in GetSysIni.
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT REC,HOLDER,PASWORD FROM TUSIN_ID\nWHERE REC=:REC"));
        q.ParamByName(QStringLiteral("REC")).setInteger(ARec);
        q.ExecQuery();
        while (!q.Eof()) {
            AccInf.WEB_HOLDER2[AIndex] = q.FieldByName(QStringLiteral("HOLDER")).AsString();
            AccInf.PASWORD2[AIndex] = q.FieldByName(QStringLiteral("PASWORD")).AsString();
            q.Next();
        }
        q.Close();
        scope.Commit();
    } catch (...) {
        throw;
    }
}

// Saves the current contents of a slot under row ARec by passing them to the overload that takes
// the texts.
void TDM::UpdateRelayServerInfo(Integer ARec, Integer AIndex) {
    checkSlot(AIndex);
    UpdateRelayServerInfo(ARec, AccInf.WEB_HOLDER2[AIndex], AccInf.PASWORD2[AIndex]);
}

// Update-or-insert for one row. TUSIN_ID must already exist, since this path does not test for the
// table as SetRelayServerInfo does.
void TDM::UpdateRelayServerInfo(Integer ARec, const QString& AWeb_Holder, const QString& APassword) {
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT REC AS RECCNT FROM TUSIN_ID\nWHERE REC=:REC"));
        q.ParamByName(QStringLiteral("REC")).setInteger(ARec);
        q.ExecQuery();
        // Here the presence of a result row answers the question; the selected value itself is not
        // read. The flag is taken before Close and before the statement is replaced.
        const bool found = !q.Eof();
        q.Close();
        if (found)
            q.SetSQL(QStringLiteral("UPDATE TUSIN_ID SET HOLDER=:HOLDER,PASWORD=:PASWORD\nWHERE REC=:REC"));
        else
            q.SetSQL(QStringLiteral("INSERT INTO TUSIN_ID(REC,HOLDER,PASWORD)\nVALUES(:REC,:HOLDER,:PASWORD)"));
        q.ParamByName(QStringLiteral("REC")).setInteger(ARec);
        q.ParamByName(QStringLiteral("HOLDER")).setString(AWeb_Holder);
        q.ParamByName(QStringLiteral("PASWORD")).setString(APassword);
        q.ExecQuery();
        q.Close();
        scope.Commit();
    } catch (...) {
        throw;
    }
}

// Reads XSTR from the row with REC=1. AValue is emptied first, so it stays empty when that row is
// missing or an error is thrown.
void TDM::GetAccInfoXStrField(QString& AValue) {
    AValue.clear();
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT XSTR FROM ACCDEF1\nWHERE REC=1"));
        q.ExecQuery();
        if (!q.Eof()) AValue = q.FieldByName(QStringLiteral("XSTR")).AsString();
        q.Close();
        scope.Commit();
    } catch (...) {
        throw;
    }
}

// Counterpart of GetAccInfoXStrField. It only updates: row 1 must already exist, because an UPDATE
// that matches no row changes nothing and raises no error.
void TDM::SetAccInfoXStrField(const QString& AValue) {
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("UPDATE ACCDEF1 SET XSTR=:XSTR\nWHERE REC=1"));
        q.ParamByName(QStringLiteral("XSTR")).setString(AValue);
        q.ExecQuery();
        q.Close();
        scope.Commit();
    } catch (...) {
        throw;
    }
}
