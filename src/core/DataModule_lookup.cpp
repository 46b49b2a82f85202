// Typed named values of the definition database (SYSREG) and of a branch (SISETREG), counts and
// removal of journal rows, branch lookups and the company database's version text.
#include "core/DataModule.h"

#include "core/DataModule_p.h"
#include "core/uAccServices.h"

using namespace dmdetail;

namespace {

} // namespace

// ---------------------------------------------------------------------------------------------
// Typed values as stored texts
// ---------------------------------------------------------------------------------------------

namespace {

// These words are what callers pass as the type and what the inserts below write to STYPE and
// RTYPE. The stored type is not read back: the caller's type alone decides how a text is
// interpreted, so reading and writing must name the same one.
const QString kTypeText = QStringLiteral("文字");
const QString kTypeBool = QStringLiteral("論理");
const QString kTypeDate = QStringLiteral("日付");
const QString kTypeInt = QStringLiteral("整数");
const QString kTypeAmount = QStringLiteral("金額");
const QString kTypeDateTime = QStringLiteral("日時");

Currency toCurrency(const QVariant& v) {
    // A Currency held in the variant is taken out as it is, and whole numbers and texts have
    // routes of their own. Only what remains goes through double, where decimal fractions can lose
    // exactness.
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return Currency(v.toLongLong());
    case QMetaType::QString: return Currency::fromString(v.toString());
    default: return Currency::fromDouble(v.toDouble());
    }
}

} // namespace

// Turns a value into its stored text. For an unknown type it returns false and leaves out
// untouched, so callers must test the result. Without withDateTime the date-and-time type counts
// as unknown too.
bool fnTypedValueText(const QVariant& v, const QString& type, bool withDateTime, QString& out) {
    if (type == kTypeText) out = v.toString();
    else if (type == kTypeBool) out = v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    else if (type == kTypeDate) out = fnDateTimeText(4, v.toDouble());
    else if (type == kTypeInt) out = QString::number(v.toLongLong());
    else if (type == kTypeAmount) out = toCurrency(v).toString();
    else if (withDateTime && type == kTypeDateTime)
        out = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), v.toDouble());
    else return false;
    return true;
}

// Counterpart of fnTypedValueText. Unreadable numbers do not raise an error but become a zero
// value, so a damaged text looks like a stored 0.
QVariant fnTypedTextValue(const QString& text, const QString& type, TBoolTextRule rule,
                          bool withDateTime) {
    if (type == kTypeText) return text;
    if (type == kTypeBool) {
        // The rules differ on texts other than "TRUE" and "FALSE". For "true", ExactTrue gives
        // false while the other two give true; for a single space only NotFalse gives true.
        switch (rule) {
        case TBoolTextRule::ExactTrue: return text == QLatin1String("TRUE");
        case TBoolTextRule::NotFalse: return text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0;
        case TBoolTextRule::UpperTrue: return text.toUpper() == QLatin1String("TRUE");
        }
    }
    if (type == kTypeDate) return fnStrToDateDef0(text);
    if (type == kTypeInt) {
        bool ok = false;
        // Surrounding blanks are accepted, but the rest must be a whole number: " 42 " gives 42,
        // and "12a" gives 0.
        const qint64 n = text.trimmed().toLongLong(&ok);
        return ok ? n : qint64(0);
    }
    if (type == kTypeAmount) return QVariant::fromValue(fnStrToCurrDef0(text));
    if (withDateTime && type == kTypeDateTime) return fnStrToDateTimeDef0(text);
    // An unknown type yields this text as an ordinary, valid value, so a caller cannot detect the
    // case by testing the variant for validity.
    return QStringLiteral("Data Type Error");
}

// An unknown type falls back to the variant's plain text, so a first insert always has something
// to store. pcPutSisetuItem makes the other choice and writes nothing.
QString TDM::sisetuText(const QVariant& AValue, const QString& AType) {
    QString text;
    if (!fnTypedValueText(AValue, AType, true, text)) text = AValue.toString();
    return text;
}

// ---------------------------------------------------------------------------------------------
// SYSREG
// ---------------------------------------------------------------------------------------------

QVariant TDM::funcGetSysReg(const QString& _Field, const QString& _TYPE, const QString& _Val,
                            Integer AOPCODE) {
    // Reading also creates: if the operator has no row for the code, the default is inserted and
    // returned, and later calls find that row even when they pass another default. After a failure
    // before the conversion the result is an invalid variant.
    QVariant result;
    try {
        TransactionScope scope(IBTransactionDEF);
        QueryDef.SetSQL(QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
        QueryDef.ParamByName(QStringLiteral("OPCODE")).setInteger(AOPCODE);
        QueryDef.ParamByName(QStringLiteral("SCODE")).setString(_Field);
        QueryDef.Open();
        QString text;
        if (!QueryDef.Eof()) {
            text = QueryDef.FieldByName(QStringLiteral("STEXT")).AsString();
            QueryDef.Close();
        } else {
            // QueryDef is one shared query, so the finished SELECT is closed before the INSERT
            // takes it over.
            QueryDef.Close();
            QueryDef.SetSQL(QStringLiteral(
                "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
            QueryDef.ParamByName(QStringLiteral("OPCODE")).setInteger(AOPCODE);
            QueryDef.ParamByName(QStringLiteral("SCODE")).setString(_Field);
            QueryDef.ParamByName(QStringLiteral("STYPE")).setString(_TYPE);
            QueryDef.ParamByName(QStringLiteral("STEXT")).setString(_Val);
            QueryDef.ExecSQL();
            QueryDef.Close();
            text = _Val;
        }
        // An empty stored text is returned as one space, so a caller asking for the text type gets
        // " " and should trim before testing for empty. The integer type still gives 0. The row
        // itself is not changed.
        if (text.isEmpty()) text = QStringLiteral(" ");
        // The date-and-time type is not supported in SYSREG: with the last argument false, it
        // comes back as the error text, just as funcPutSysReg refuses to write it.
        result = fnTypedTextValue(text, _TYPE, TBoolTextRule::ExactTrue, false);
        scope.Commit();
    } catch (const std::exception& e) {
        QueryDef.Close();
        reportError(e, QStringLiteral("TDM.funcGetSysReg"),
                    QStringLiteral("システム共通変数の取得に失敗しました。"), true);
    }
    return result;
}

// Values are kept per operator; this form uses the one in SysDef.OPCODE at the time of the call.
QVariant TDM::funcGetSysReg(const QString& _Field, const QString& _TYPE, const QString& _Val) {
    return funcGetSysReg(_Field, _TYPE, _Val, SysDef.OPCODE);
}

void TDM::funcPutSysReg(const QString& _Field, const QString& _Type, const QVariant& _Val,
                        Integer AOPCODE) {
    QString text;
    // A type without a stored form writes nothing (an update would otherwise empty the value).
    if (!fnTypedValueText(_Val, _Type, false, text)) return;
    try {
        TransactionScope scope(IBTransactionDEF);
        QueryDef.SetSQL(QStringLiteral(
            "SELECT COUNT(OPCODE) AS RECCNT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE"));
        QueryDef.ParamByName(QStringLiteral("OPCODE")).setInteger(AOPCODE);
        QueryDef.ParamByName(QStringLiteral("SCODE")).setString(_Field);
        QueryDef.Open();
        // A COUNT always returns exactly one row, so no Eof test is needed before the field is
        // read.
        const bool found = QueryDef.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
        QueryDef.Close();
        if (found) {
            // Only STEXT changes, so an existing row keeps the STYPE it was inserted with even
            // when _Type differs now.
            QueryDef.SetSQL(QStringLiteral(
                "UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE "));
        } else {
            QueryDef.SetSQL(QStringLiteral(
                "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )"));
            QueryDef.ParamByName(QStringLiteral("STYPE")).setString(_Type);
        }
        // These three parameters occur in both statements and are bound once for either; STYPE
        // exists in the INSERT alone and is bound in that branch.
        QueryDef.ParamByName(QStringLiteral("OPCODE")).setInteger(AOPCODE);
        QueryDef.ParamByName(QStringLiteral("SCODE")).setString(_Field);
        QueryDef.ParamByName(QStringLiteral("STEXT")).setString(text);
        QueryDef.ExecSQL();
        QueryDef.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        QueryDef.Close();
        reportError(e, QStringLiteral("TDM.funcPutSysReg"),
                    QStringLiteral("システム共通変数の保存に失敗しました。"), true);
    }
}

void TDM::funcPutSysReg(const QString& _Field, const QString& _Type, const QVariant& _Val) {
    funcPutSysReg(_Field, _Type, _Val, SysDef.OPCODE);
}

// ---------------------------------------------------------------------------------------------
// SISETREG
// ---------------------------------------------------------------------------------------------

QVariant TDM::fnGetSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                              const QString& _Type, const QVariant& _Val) {
    // Works like funcGetSysReg on the branch table of the data database: a missing row is created
    // from the default. The key has three parts, so the same field name can hold one value per
    // branch and group.
    QVariant result;
    try {
        TransactionScope scope(IBTransactionDAT);
        IBQACC1.SetSQL(QStringLiteral("SELECT RTEXT FROM SISETREG "
                                      "WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"));
        IBQACC1.ParamByName(QStringLiteral("SCODE")).setString(_SCODE);
        IBQACC1.ParamByName(QStringLiteral("RGROUP")).setString(_GROUP);
        IBQACC1.ParamByName(QStringLiteral("RCODE")).setString(_Field);
        IBQACC1.Open();
        QString text;
        if (!IBQACC1.Eof()) {
            text = IBQACC1.FieldByName(QStringLiteral("RTEXT")).AsString();
            IBQACC1.Close();
        } else {
            IBQACC1.Close();
            // The default is turned into text first and read back through the same conversion as a
            // stored row, so the first call and later ones return the same kind of value.
            text = sisetuText(_Val, _Type);
            IBQACC1.SetSQL(QStringLiteral("INSERT INTO SISETREG(SCODE,RGROUP,RCODE,RTYPE,RTEXT) "
                                          "VALUES(:SCODE,:RGROUP,:RCODE,:RTYPE,:RTEXT)"));
            IBQACC1.ParamByName(QStringLiteral("SCODE")).setString(_SCODE);
            IBQACC1.ParamByName(QStringLiteral("RGROUP")).setString(_GROUP);
            IBQACC1.ParamByName(QStringLiteral("RCODE")).setString(_Field);
            IBQACC1.ParamByName(QStringLiteral("RTYPE")).setString(_Type);
            IBQACC1.ParamByName(QStringLiteral("RTEXT")).setString(text);
            IBQACC1.ExecSQL();
            IBQACC1.Close();
        }
        scope.Commit();
        // Under the NotFalse rule anything but "FALSE", in any letter case, counts as true, so an
        // empty stored text is true here where SYSREG gives false. The conversion follows the
        // commit, so a failed commit returns an invalid variant.
        result = fnTypedTextValue(text, _Type, TBoolTextRule::NotFalse, true);
    } catch (const std::exception& e) {
        IBQACC1.Close();
        reportError(e, QStringLiteral("TDM.fnGetSisetuItem"),
                    QStringLiteral("施設別保存項目の参照に失敗しました。"), true);
    }
    return result;
}

// Updates only. If the row does not exist, no row changes and no error is raised; fnGetSisetuItem
// creates it on the first read, so that has to come before the first write.
void TDM::pcPutSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                          const QString& _Type, const QVariant& _Val) {
    QString text;
    // A type without a stored form leaves the row alone and shows no message.
    if (!fnTypedValueText(_Val, _Type, true, text)) return;
    try {
        TransactionScope scope(IBTransactionDAT);
        IBQACC1.SetSQL(QStringLiteral("UPDATE SISETREG SET RTEXT=:RTEXT "
                                      "WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"));
        IBQACC1.ParamByName(QStringLiteral("RTEXT")).setString(text);
        IBQACC1.ParamByName(QStringLiteral("SCODE")).setString(_SCODE);
        IBQACC1.ParamByName(QStringLiteral("RGROUP")).setString(_GROUP);
        IBQACC1.ParamByName(QStringLiteral("RCODE")).setString(_Field);
        IBQACC1.ExecSQL();
        IBQACC1.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        IBQACC1.Close();
        reportError(e, QStringLiteral("TDM.pcPutSisetuItem"),
                    QStringLiteral("施設別保存項目の登録に失敗しました。"), true);
    }
}

// ---------------------------------------------------------------------------------------------
// Counts and journal rows
// ---------------------------------------------------------------------------------------------

Integer TDM::fnGetKamokuCount() {
    // Counts for the branch in SysDef.OPSCODE. The caller must tell 0, no rows, from -1, a failed
    // query that has already been reported.
    try {
        // A fresh transaction, so that the count sees what other stations committed; a caller's
        // transaction is committed and handed back fresh.
        if (IBTransactionDAT.Active()) {
            IBTransactionDAT.Commit();
            IBTransactionDAT.StartTransaction();
        }
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_SZ WHERE SCODE=:SCODE "));
        q.ParamByName(QStringLiteral("SCODE")).setString(SysDef.OPSCODE);
        q.ExecQuery();
        const Integer result = q.Fields(0).AsInteger();
        q.Close();
        scope.Commit();
        return result;
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.fnGetKamokuCount"),
                    QStringLiteral("処理施設の使用科目設定状態の取得に失敗しました。"), true);
        return -1;
    }
}

// The result depends on Mode: a number of rows for 1, 2, 3 and 5, and for 4 when no branch is
// given; otherwise the highest SWKREC. An empty Scode drops the branch condition and covers all
// branches, and -1 reports a failure.
Integer TDM::fnGetSiwakeCount(Integer Mode, const QString& Scode, const QString& KCODE,
                              const QString& HCODE) {
    const bool withScode = !Scode.isEmpty();
    QString sql;
    switch (Mode) {
    case 1:
    case 2:
    case 3: {
        // Modes 1 and 2 count the rows with that same DELFLG, while mode 3 counts those with 0.
        // For instance, mode 3 with branch "01" counts rows of "01" with DELFLG 0 and TAISHAKU 1.
        const int delflg = Mode == 1 ? 1 : Mode == 2 ? 2 : 0;
        sql = QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE %1(DELFLG=%2) AND (TAISHAKU=1) ")
                  .arg(withScode ? QStringLiteral("(SCODE=:SCODE) AND ") : QString())
                  .arg(delflg);
        break;
    }
    case 5:
        sql = QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE %1(KCODE=:KCODE) AND (HCODE=:HCODE) "
                             "AND (DELFLG=0) ")
                  .arg(withScode ? QStringLiteral("(SCODE=:SCODE) AND ") : QString());
        break;
    default:
        // Mode 4 has a statement of its own only without a branch; with one it falls through to
        // the highest number, which is not a count.
        if (Mode == 4 && !withScode) {
            sql = QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE (DELFLG=0) AND ( MNUM>16 ) ");
        } else {
            // The other modes answer the highest journal number (of the branch), 0 for none.
            sql = withScode ? QStringLiteral("SELECT MAX(SWKREC) FROM SIWAKE WHERE (SCODE=:SCODE)")
                            : QStringLiteral("SELECT MAX(SWKREC) FROM SIWAKE ");
        }
        break;
    }
    try {
        // Committing first gives the query a fresh view, but it also makes the caller's pending
        // changes permanent. Do not call this in the middle of work that may still have to be
        // rolled back.
        if (IBTransactionDAT.Active()) IBTransactionDAT.Commit();
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(sql);
        // The statements differ in their parameters, so each one is bound only if the chosen text
        // contains it.
        if (q.HasParam(QStringLiteral("SCODE"))) q.ParamByName(QStringLiteral("SCODE")).setString(Scode);
        if (q.HasParam(QStringLiteral("KCODE"))) q.ParamByName(QStringLiteral("KCODE")).setString(KCODE);
        if (q.HasParam(QStringLiteral("HCODE"))) q.ParamByName(QStringLiteral("HCODE")).setString(HCODE);
        q.ExecQuery();
        const Integer result = q.Fields(0).AsInteger();
        q.Close();
        scope.Commit();
        return result;
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.GetSiwakeCount"),
                    QStringLiteral("仕訳の現在件数の取得に失敗しました。"), true);
        return -1;
    }
}

// KCODE selects the kind of deletion. When it is empty, Mode and Scode choose the rows; when it is
// given, both are ignored and the deletion covers every branch. All three statements spare rows
// whose DELFLG is 0.
void TDM::pcSiwakeDEL(Integer Mode, const QString& Scode, const QString& KCODE, const QString& HCODE) {
    QString sql;
    if (KCODE.isEmpty()) {
        // With other modes the statement stays empty and the method returns without touching the
        // database or the caller's transaction.
        if (Mode == 1 || Mode == 2)
            sql = QStringLiteral("DELETE FROM SIWAKE WHERE (SCODE=:SCODE) AND (DELFLG=%1) ").arg(Mode);
    } else if (!HCODE.isEmpty()) {
        // A row qualifies if the pair stands together on either side. With KCODE "101" and HCODE
        // "2", a row having 101 on one side and 2 only on the other is kept.
        sql = QStringLiteral("DELETE FROM SIWAKE WHERE (DELFLG<>0) AND( ((KCODE=:KCODE) AND (HCODE=:HCODE)) "
                             "OR ((R_KCODE=:R_KCODE) AND (R_HCODE=:R_HCODE)) ) ");
    } else {
        sql = QStringLiteral("DELETE FROM SIWAKE WHERE (DELFLG<>0) AND ((KCODE=:KCODE) OR (R_KCODE=:R_KCODE)) ");
    }
    // No statement of its own: nothing to run.
    if (sql.isEmpty()) return;
    try {
        // Any transaction the caller has open is committed before the delete, so its earlier
        // changes can no longer be rolled back together with it.
        if (IBTransactionDAT.Active()) IBTransactionDAT.Commit();
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(sql);
        if (q.HasParam(QStringLiteral("SCODE"))) q.ParamByName(QStringLiteral("SCODE")).setString(Scode.trimmed());
        // The two sides have separate parameter names but receive the same code.
        for (const char* name : {"KCODE", "R_KCODE"})
            if (q.HasParam(QLatin1String(name))) q.ParamByName(QLatin1String(name)).setString(KCODE);
        for (const char* name : {"HCODE", "R_HCODE"})
            if (q.HasParam(QLatin1String(name))) q.ParamByName(QLatin1String(name)).setString(HCODE);
        q.ExecQuery();
        q.Close();
        scope.Commit();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TDM.pcSiwakeDEL"), QString(), true);
        ShowMessageText(1, QStringLiteral("仕訳の削除に失敗しました。"), {mbOK});
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("仕訳の削除に失敗しました。"), errorText(e), mtError);
    }
}

// ---------------------------------------------------------------------------------------------
// Branches and version
// ---------------------------------------------------------------------------------------------

Integer TDM::fnGetJigyoukubun(const QString& pSCODE) {
    // -1 means either that the branch does not exist or that the query failed; only the failure
    // shows a message.
    Integer result = -1;
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT QM_JIGYOU FROM SISETUMST WHERE (SCODE=:SCODE)"));
        q.ParamByName(QStringLiteral("SCODE")).setString(pSCODE);
        q.ExecQuery();
        if (!q.Eof()) result = q.FieldByName(QStringLiteral("QM_JIGYOU")).AsInteger();
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.fnGetJigyoukubun"),
                    QStringLiteral("事業区分の取得に失敗しました。"), true);
        result = -1;
    }
    return result;
}

// The branch is first checked by a count, and the name is then read for either the given code or
// the default one. The result is empty if that row is missing too or the lookup fails.
QString TDM::fnGetSisetumei(const QString& pSCODE) {
    QString result;
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        // COUNT(SNAME) skips NULL, so a branch whose row exists without a name also counts as 0
        // and takes the fallback.
        QString sql = QStringLiteral("SELECT COUNT(SNAME) AS RECCNT FROM SISETUMST WHERE (SCODE=:SCODE)");
        // A code excluded by this extra condition is treated as unknown. The second query does not
        // repeat the condition.
        if (AccInf.SITEN_KANRI == 1) sql += QStringLiteral(" AND (SCODE<>'')");
        q.SetSQL(sql);
        q.ParamByName(QStringLiteral("SCODE")).setString(pSCODE);
        q.ExecQuery();
        const int count = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        QString code = pSCODE;
        if (count == 0) {
            // An unknown branch falls back to the operator's default branch.
            GetOpeDefSisetu();
            code = SysDef.OPSCODE;
        }
        q.SetSQL(QStringLiteral("SELECT SNAME FROM SISETUMST WHERE SCODE=:SCODE"));
        q.ParamByName(QStringLiteral("SCODE")).setString(code);
        q.ExecQuery();
        if (!q.Eof()) result = q.FieldByName(QStringLiteral("SNAME")).AsString();
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.fnGetSisetumei"), QStringLiteral("本・支店名の取得に失敗しました。"),
                    true);
    }
    return result;
}

// An unknown branch gives 1, not 0 or -1. Unlike its neighbours this method shows no message, so
// the caller has to handle the exception.
Integer TDM::fnGetBumEX(const QString& pSCODE) {
    // Errors pass on to the caller; a transaction begun here is not left open behind it.
    TransactionScope scope(IBTransactionDAT);
    TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
    q.SetSQL(QStringLiteral("SELECT BUMEX FROM SISETUMST WHERE SCODE=:SCODE "));
    q.ParamByName(QStringLiteral("SCODE")).setString(pSCODE);
    q.ExecQuery();
    const Integer result = q.Eof() ? 1 : q.FieldByName(QStringLiteral("BUMEX")).AsInteger();
    q.Close();
    scope.Commit();
    return result;
}

QString TDM::fnGetDataBaseVer() {
    // This text remains the answer when ACCVERSION has no row with REC 1 and after a reported
    // failure, so callers always get three numbers.
    QString result = QStringLiteral("0.0.0");
    try {
        // As in fnGetSiwakeCount, the caller's open transaction is committed first, even though
        // this method only reads.
        if (IBTransactionDAT.Active()) IBTransactionDAT.Commit();
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1"));
        q.ExecQuery();
        // The parts are joined without padding: 3, 1 and 20 give "3.1.20". Versions must be
        // compared number by number, since as text "3.10.0" sorts before "3.9.0".
        if (!q.Eof())
            result = QStringLiteral("%1.%2.%3")
                         .arg(q.FieldByName(QStringLiteral("MAJOR")).AsInteger())
                         .arg(q.FieldByName(QStringLiteral("MINOR1")).AsInteger())
                         .arg(q.FieldByName(QStringLiteral("MINOR2")).AsInteger());
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.fnGetDataBaseVer"),
                    QStringLiteral("データベースのバージョンの取得に失敗しました。"), true);
    }
    return result;
}
