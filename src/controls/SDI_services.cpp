// Services of the base form: the operation-history row, typed settings of the company data
// (ACCREG, with a cache of one group) and of a branch (SISETREG), system accounts, audited dates,
// the key filter, text at the caret, and the saved screen values.
#include <QLineEdit>

#include <functional>

#include "controls/SDI.h"
#include "controls/uAccClasses_gamenvalue.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

namespace {

// Gives the text under which a value is stored for its type code. False means the type has no
// stored form and out must not be used: the two writers then return before any statement, while
// fnGetSisetuItem falls back to the value's own text.
bool typedText(const QVariant& v, const QString& type, QString& out) {
    return fnTypedValueText(v, type, true, out);
}

// The way back from stored text to a value. The type is the one the caller asks for, not the one
// kept in the row, so a setting should be read under the type it was written with.
QVariant typedValue(const QString& text, const QString& type) {
    return fnTypedTextValue(text, type, TBoolTextRule::UpperTrue, true);
}

// The text of a settings row, or, when there is none, the row inserted with the default text.
// The two statements bind their own parameters.
QString readOrInsert(TIBSQL& q, const QString& select, const QString& insert,
                     const std::function<void(TIBSQL&)>& bind, const QString& defaultText) {
    // bind runs once per statement and sees different parameter sets: the SELECT has only the key
    // parameters, the INSERT also the type and the text. A bind function therefore has to test for
    // the extra ones before setting them.
    q.SetSQL(select);
    bind(q);
    q.ExecQuery();
    if (!q.Eof()) {
        // The value has to be the last column of the SELECT. With ATYPE,ATEXT the index is 2 - 1 =
        // 1; with RTEXT alone it is 1 - 1 = 0.
        const QString text = q.Fields(q.FieldCount() - 1).AsString();
        q.Close();
        return text;
    }
    q.Close();
    // Storing the default here gives the matching writer, which only runs an UPDATE, a row to
    // change later.
    q.SetSQL(insert);
    bind(q);
    q.ExecQuery();
    q.Close();
    return defaultText;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Operation history
// ---------------------------------------------------------------------------------------------

void TBSDI::PutProcRirekiInfo(Integer AState) {
    // Without a data module there is no database to log to, so the call does nothing. Otherwise
    // every state runs OPINF_DELETE, and state 0 also adds a row with the PC name and the opening
    // time.
    if (!DM) return;
    try {
        TransactionScope step(IBTransactionDAT);
        TIBSQL q(&DM->IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("EXECUTE PROCEDURE OPINF_DELETE(:OPCODE,:JOBNAME,:STATE)"));
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
        // The job is identified by the window title at the moment of the call. A dialog that
        // changes its title between two calls passes two different job names.
        q.ParamByName(QStringLiteral("JOBNAME")).setString(windowTitle());
        q.ParamByName(QStringLiteral("STATE"))
            .setString(AState == 0   ? QStringLiteral("エラー終了")
                       : AState == 1 ? QStringLiteral("正常終了")
                                     : QString());
        q.ExecQuery();
        q.Close();
        // The new row carries the same operator and title as the procedure call above and shares
        // its transaction, so one commit covers both statements.
        if (AState == 0) {
            q.SetSQL(QStringLiteral("INSERT INTO OPINF(OPCODE,JOBNAME,PCNAME,OPENTIME) "
                                    "VALUES(:OPCODE,:JOBNAME,:PCNAME,:OPENTIME)"));
            q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
            q.ParamByName(QStringLiteral("JOBNAME")).setString(windowTitle());
            q.ParamByName(QStringLiteral("PCNAME")).setString(SysDef.PCNAME);
            q.ParamByName(QStringLiteral("OPENTIME")).setTDateTime(Now());
            q.ExecQuery();
            q.Close();
        }
        step.Commit();
    } catch (const EIBError& e) {
        // The transaction scope was declared inside the try block, so it has already ended when
        // this handler runs. The error is reported and then still passed on, so callers must
        // expect the exception.
        HandleDbError(e, QStringLiteral("TBSDI.PutProcRirekiInfo"),
                      QStringLiteral("処理履歴の登録に失敗しました。"), true);
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// ACCREG
// ---------------------------------------------------------------------------------------------

QVariant TBSDI::fnGetAccReg(const QString& _GROUP, const QString& _Field, const QString& _TYPE,
                            const QString& _Val) {
    // The group loaded by SetRegGroup is answered from memory, without a transaction. A field
    // missing from the lists falls through to the table, where its default row is inserted; that
    // row is not added to the lists.
    if (_GROUP == FREGGROUP && !REGLIST1.isEmpty()) {
        const int i = REGLIST1.indexOf(_Field);
        if (i >= 0) return typedValue(REGLIST2.value(i), _TYPE);
    }
    // Declared outside the try block so that the handler below can still reach it to roll back.
    TransactionScope step(IBTransactionDAT);
    try {
        TIBSQL q(&DM->IBDatabaseDAT, &IBTransactionDAT);
        const QString text = readOrInsert(
            q, QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE"),
            QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) "
                           "VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT )"),
            [&](TIBSQL& s) {
                s.ParamByName(QStringLiteral("AGROUP")).setString(_GROUP);
                s.ParamByName(QStringLiteral("ACODE")).setString(_Field);
                // Only the INSERT has ATYPE and ATEXT as parameters; in the SELECT they are column
                // names. Setting them there would address parameters that do not exist.
                if (s.HasParam(QStringLiteral("ATYPE"))) {
                    s.ParamByName(QStringLiteral("ATYPE")).setString(_TYPE);
                    s.ParamByName(QStringLiteral("ATEXT")).setString(_Val);
                }
            },
            _Val);
        // The commit matters even for a read, because readOrInsert may have just written the
        // default row.
        step.Commit();
        return typedValue(text, _TYPE);
    } catch (...) {
        step.Rollback();
        throw;
    }
}

// Changes the text of an existing row and leaves its ATYPE as it was. When no row matches, the
// UPDATE changes nothing and raises no error; rows come into being through fnGetAccReg, which
// inserts the default on a first read.
void TBSDI::pcPutAccReg(const QString& _GROUP, const QString& _Field, const QString& _Type,
                        const QVariant& _Val) {
    QString text;
    // An unknown type has no stored form; writing it would put an unset value over the text.
    if (!typedText(_Val, _Type, text)) return;
    TransactionScope step(IBTransactionDAT);
    try {
        TIBSQL q(&DM->IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
        q.ParamByName(QStringLiteral("ATEXT")).setString(text);
        q.ParamByName(QStringLiteral("AGROUP")).setString(_GROUP);
        q.ParamByName(QStringLiteral("ACODE")).setString(_Field);
        q.ExecQuery();
        q.Close();
        step.Commit();
    } catch (...) {
        step.Rollback();
        throw;
    }
}

// Loads all fields of one group into REGLIST1 (codes) and REGLIST2 (texts), which fnGetAccReg then
// searches. Setting the group that is already current returns at once and does not read the table
// again.
void TBSDI::SetRegGroup(const QString& Value) {
    if (Value == FREGGROUP) return;
    FREGGROUP = Value;
    REGLIST1.clear();
    REGLIST2.clear();
    // An empty group just drops the cache; with empty lists fnGetAccReg goes to the table for
    // every field.
    if (Value.isEmpty()) return;
    TransactionScope step(IBTransactionDAT);
    try {
        TIBSQL q(&DM->IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT ACODE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP"));
        q.ParamByName(QStringLiteral("AGROUP")).setString(Value);
        q.ExecQuery();
        // Both lists grow together, so an index found in REGLIST1 is the index of its text in
        // REGLIST2. Anything that edits one list must edit the other.
        while (!q.Eof()) {
            REGLIST1.append(q.FieldByName(QStringLiteral("ACODE")).AsString());
            REGLIST2.append(q.FieldByName(QStringLiteral("ATEXT")).AsString());
            q.Next();
        }
        q.Close();
        step.Commit();
    } catch (...) {
        step.Rollback();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// SISETREG
// ---------------------------------------------------------------------------------------------

QVariant TBSDI::fnGetSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                                const QString& _Type, const QVariant& _Val) {
    QString defaultText;
    // Unlike the writer, a read goes on when the type has no stored form and uses the value's
    // plain text as the default.
    if (!typedText(_Val, _Type, defaultText)) defaultText = _Val.toString();
    TransactionScope step(IBTransactionDAT);
    try {
        TIBSQL q(&DM->IBDatabaseDAT, &IBTransactionDAT);
        const QString text = readOrInsert(
            q, QStringLiteral("SELECT RTEXT FROM SISETREG "
                              "WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"),
            QStringLiteral("INSERT INTO SISETREG(SCODE,RGROUP,RCODE,RTYPE,RTEXT) "
                           "VALUES(:SCODE,:RGROUP,:RCODE,:RTYPE,:RTEXT)"),
            [&](TIBSQL& s) {
                s.ParamByName(QStringLiteral("SCODE")).setString(_SCODE);
                s.ParamByName(QStringLiteral("RGROUP")).setString(_GROUP);
                s.ParamByName(QStringLiteral("RCODE")).setString(_Field);
                // As in fnGetAccReg, this is true only for the INSERT.
                if (s.HasParam(QStringLiteral("RTYPE"))) {
                    s.ParamByName(QStringLiteral("RTYPE")).setString(_Type);
                    s.ParamByName(QStringLiteral("RTEXT")).setString(defaultText);
                }
            },
            defaultText);
        step.Commit();
        return typedValue(text, _Type);
    } catch (const EIBError& e) {
        // The rollback comes before the report, so the transaction is not held while the error is
        // handled.
        step.Rollback();
        HandleDbError(e, QStringLiteral("TBSDI.fnGetSisetuItem"),
                      QStringLiteral("施設別保存項目の参照に失敗しました。"), true);
        // The caller gets the default rather than an unset value.
        return typedValue(defaultText, _Type);
    }
}

// The counterpart of pcPutAccReg for one branch: it too only updates, so the row must already
// exist, normally from an earlier fnGetSisetuItem.
void TBSDI::pcPutSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                            const QString& _Type, const QVariant& _Val) {
    QString text;
    if (!typedText(_Val, _Type, text)) return;
    TransactionScope step(IBTransactionDAT);
    try {
        TIBSQL q(&DM->IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("UPDATE SISETREG SET RTEXT=:RTEXT "
                                "WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"));
        q.ParamByName(QStringLiteral("RTEXT")).setString(text);
        q.ParamByName(QStringLiteral("SCODE")).setString(_SCODE);
        q.ParamByName(QStringLiteral("RGROUP")).setString(_GROUP);
        q.ParamByName(QStringLiteral("RCODE")).setString(_Field);
        q.ExecQuery();
        q.Close();
        step.Commit();
    } catch (const EIBError& e) {
        // A database error ends here after the report and the rollback. The caller gets no
        // exception, whereas other exceptions are passed on below.
        HandleDbError(e, QStringLiteral("TBSDI.pcPutSisetuItem"),
                      QStringLiteral("施設別保存項目の登録に失敗しました。"), true);
        step.Rollback();
    } catch (...) {
        step.Rollback();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// System accounts
// ---------------------------------------------------------------------------------------------

namespace {
// One column of the system account whose other column is `par`, in a transaction of its own when
// none is running.
QString readSystemAccount(TIBTransaction& tr, const QString& sql, const QString& par,
                          const std::function<void(const EIBError&)>& onDbError = {}) {
    TransactionScope step(tr);
    try {
        TIBSQL q(&DM->IBDatabaseDAT, &tr);
        q.SetSQL(sql);
        // Both SELECTs that use this function must name their parameter ST.
        q.ParamByName(QStringLiteral("ST")).setString(par);
        q.ExecQuery();
        // No matching account gives an empty string, not an error; with several matches the first
        // row returned counts.
        const QString r = q.Eof() ? QString() : q.Fields(0).AsString();
        q.Close();
        step.Commit();
        return r;
    } catch (const EIBError& e) {
        // The callback only reports. The exception is thrown again afterwards whether or not there
        // is one.
        if (onDbError)
            onDbError(e);
        step.Rollback();
        throw;
    } catch (...) {
        step.Rollback();
        throw;
    }
}
} // namespace

// Finds the code for a name. No callback is given, so a database error reaches the caller without
// a report from here.
QString TBSDI::fnGetSysKCODE(const QString& Par) {
    return readSystemAccount(IBTransactionDAT, QStringLiteral("SELECT KCODE FROM ACCDEF2 WHERE KNAME=:ST"), Par);
}

QString TBSDI::fnGetSysKNAME(const QString& Par) {
    return readSystemAccount(IBTransactionDAT, QStringLiteral("SELECT KNAME FROM ACCDEF2 WHERE KCODE=:ST"), Par,
                             [](const EIBError& e) {
                                 HandleDbError(e, QStringLiteral("fnGetSysKname"),
                                               QStringLiteral("システム科目の取得に失敗しました。"), true);
                             });
}

// ---------------------------------------------------------------------------------------------
// Audited dates, keys, text at the caret, running numbers
// ---------------------------------------------------------------------------------------------

Integer TBSDI::IsKansaZumiHizuke(Integer AProcType, TDateTime AHizuke, Integer AKessan,
                                 Integer AShowMessage) {
    // Returns 1 for a date or entry closed by the audit and 0 otherwise; without a data module
    // nothing counts as audited. The message below does not affect the result.
    if (!DM || !DM->IsKansaZumiHizuke(AHizuke, AKessan)) return 0;
    if (AShowMessage != 1) return 1;
    static const char* const texts[] = {
        "%s以前の日付は監査処理が終了しているため、入力が禁止されています。",
        "この仕訳は監査処理が終了しているため、修正は禁止されています。",
        "この仕訳は監査処理が終了しているため、削除は禁止されています。",
        "この仕訳は監査処理が終了しているため、削除取消は禁止されています。",
        "%s以前の日付は監査処理が終了しているため、転送が禁止されています。",
        "%s以前の日付は監査処理が終了しているため、削除は禁止されています。",
        "%s以前の日付は監査処理が終了しているため、作成が禁止されています。"};
    // AProcType is the index into the seven texts. Outside 0 to 6 the answer is still 1, but no
    // message appears.
    if (AProcType < 0 || AProcType > 6) return 1;
    QString text = QString::fromUtf8(texts[AProcType]);
    // Texts 1 to 3 have no placeholder and stay as they are. With a fixed date of 31 March 2024,
    // text 0 begins "2024/03/31以前の日付は".
    text.replace(QStringLiteral("%s"), FormatDateTime(QStringLiteral("yyyy/mm/dd"), AccInf.KANSA_FIXDATE));
    // MessageInfoRec is a field of the form, so this overwrites whatever a dialog had prepared in
    // it.
    InitMessage2InfoRec(0, MessageInfoRec);
    MessageInfoRec.DlgButtons = TMsgDlgButtons{mbOK};
    MessageInfoRec.Caption[0].Text = text;
    ShowMessageBox2(MessageInfoRec);
    return 1;
}

// Returns the key to accept it, or the null character to drop it. Backspace (8), Enter (13) and
// the digits pass in every mode; the modes differ only in the other keys.
QChar TBSDI::fnKeyRestrict(Integer Mode, QChar Key, const QString& buff) {
    if (Key == QChar(8) || Key == QChar(13) || (Key >= QLatin1Char('0') && Key <= QLatin1Char('9')))
        return Key;
    switch (Mode) {
    case 1: return QChar(0);
    case 2: return Key == QLatin1Char('-') ? Key : QChar(0);
    case 3:
        if (Key == QLatin1Char('-')) return Key;
        // With "12" in buff a point passes; with "12.5" it is dropped, since one is already there.
        if (Key == QLatin1Char('.') && !buff.contains(QLatin1Char('.'))) return Key;
        return QChar(0);
    case 4: return Key == QLatin1Char('/') ? Key : QChar(0);
    default: return Key;
    }
}

// Returns the text the edit would have and leaves the edit itself unchanged, so the caller has to
// set it. A sender that is not a QLineEdit gives an empty string.
QString TBSDI::CaretPosAddText(QObject* ASender, const QString& AText) {
    auto* edit = qobject_cast<QLineEdit*>(ASender);
    if (!edit) return QString();
    const QString text = edit->text();
    if (text.isEmpty()) return AText;
    QString result;
    if (edit->hasSelectedText()) {
        // Only the selection is replaced, not other places that hold the same text.
        const int start = edit->selectionStart();
        // For "ABCD" with "BC" selected (start 1, length 2) and "X" to add, this joins "A", "X"
        // and "D" into "AXD".
        result = text.left(start) + AText + text.mid(start + edit->selectedText().size());
    } else {
        const int at = edit->cursorPosition();
        result = text.left(at) + AText + text.mid(at);
    }
    // The edit's own limit in characters; "MaxLength" 0 means none.
    const QVariant own = edit->property("MaxLength");
    // Qt property names are case-sensitive, so "MaxLength" is separate from the line edit's
    // built-in maxLength, which serves only when the property is not set. The limit applies to the
    // joined text, not to AText alone.
    const int maxLength = own.isValid() ? own.toInt() : edit->maxLength();
    if (maxLength > 0 && fnCharCount(result) > maxLength)
        result = fnCopyLeftChars(result, maxLength, 0);
    return fnTrimZenkaku(result);
}

// Maps 11 to 47 onto 1 to 37 (11 gives 1, 47 gives 37) and 99 onto the next number, 38. Any other
// code, such as 10 or 48, gives 0.
Integer TBSDI::fnGetFinNo(Integer Code) {
    if (Code >= 11 && Code <= 47) return Code - 10;
    if (Code == 99) return 38;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Saved screen values
// ---------------------------------------------------------------------------------------------

void TBSDI::ZenkaiGamenValueFukugen() {
    // The values are kept under the form's object name, so restoring finds them only if
    // GamenValueHozon ran under the same name. Without the key-value store GamenValue keeps its
    // present content.
    if (FGamenKeyValue) GamenValue = FGamenKeyValue->ValueFukugen(objectName());
}

void TBSDI::GamenValueHozon() {
    // Saves what GamenValue holds now, so a dialog has to fill it before this call.
    if (FGamenKeyValue) FGamenKeyValue->ValueHozon(objectName(), GamenValue);
}
