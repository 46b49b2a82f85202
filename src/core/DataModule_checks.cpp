// Checks the screens ask before they let the operator change data: the audit lock, generated,
// transfer and approved journals, other operators' year-end jobs, tax modes of outputs, cost
// departments and the partner edition's default codes, column titles, the operator check, the
// database server's clock, clearing the in-use rows after a restore, and rewriting the
// daily-report link keys when a department code changes.
#include "core/DataModule.h"

#include <array>
#include <functional>
#include <stdexcept>

#include "core/DataModule_p.h"

using namespace dmdetail;

// ---------------------------------------------------------------------------------------------
// Audit lock
// ---------------------------------------------------------------------------------------------

bool TDM::IsKansaZumiHizuke(TDateTime AHizuke, Integer AKessan) {
    // A zero entry date, a zero audit date or a lock switch at 0 all mean "not locked", so the
    // comparisons below only ever see dates that are set.
    if (AHizuke == 0 || AccInf.KANSA_DATE == 0 || AccInf.KANSA_FIXDATE == 0 || AccInf.KANSA_LOCK == 0)
        return false;
    // Accountants and the top level may change audited periods; the cash book locks them all.
    if ((SysDef.OPAccount || SysDef.OPLevel == 9) && ProductKind != 3) return false;
    // Both sides lose their time of day here. Without this, an entry stamped in the afternoon of
    // the fix date would compare as later than the fix date and escape the lock.
    const TDateTime day = DateOf(AHizuke);
    const TDateTime fix = DateOf(AccInf.KANSA_FIXDATE);
    // With this flag the fix date is locked whatever AKessan is. Take a fix date of 31 March: an
    // entry of 31 March with AKessan 1 is locked here but stays open under the rule below, while
    // 30 March is locked under both.
    if (AccInf.KANSA_FIXKessanSiwake) return day <= fix;
    // On the fix date itself only ordinary entries are locked; its settlement entries are not.
    return day < fix || (day == fix && AKessan == 0);
}

// ---------------------------------------------------------------------------------------------
// Journals of a kind
// ---------------------------------------------------------------------------------------------

namespace {

// A count on the company transaction; any error answers `onError`.
Integer quietCount(TDM& dm, const QString& sql, const std::function<void(TIBSQL&)>& bind,
                   Integer onError) {
    // The scope and the query live inside the try, so both are destroyed before the catch answers.
    // Callers cannot tell a failed count from a real one; the value they pass as onError decides
    // which way their check falls.
    try {
        TransactionScope scope(dm.IBTransactionDAT);
        TIBSQL q(&dm.IBDatabaseDAT, &dm.IBTransactionDAT);
        q.SetSQL(sql);
        // Statements without parameters pass {}, an empty std::function, which tests false here;
        // calling it would throw.
        if (bind) bind(q);
        q.ExecQuery();
        const Integer n = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        scope.Commit();
        return n;
    } catch (...) {
        return onError;
    }
}

} // namespace

bool TDM::IsKimatuZeinukiSeiseiZumi(Integer AType, Integer ASiwakeTable) {
    static const QString kViews[] = {QStringLiteral("SIWAKE_VIEW"), QStringLiteral("KAKOSIWAKE1_VIEW"),
                                     QStringLiteral("KAKOSIWAKE2_VIEW")};
    // ASiwakeTable indexes kViews directly, so this range test has to come before the SQL is
    // built.
    if (ASiwakeTable < 0 || ASiwakeTable > 2) return false;
    QString sql = QStringLiteral("SELECT COUNT(SWKREC) AS RECCNT FROM ") + kViews[ASiwakeTable] +
                  QStringLiteral("\nWHERE (DELFLG=0) AND (TAISHAKU=1) AND (LINKKUB=:LINKKUB)");
    // AType 1 narrows the count to rows with MNUM 16; other values count every row that meets the
    // conditions above.
    if (AType == 1) sql += QStringLiteral("\nAND (MNUM=16)");
    return quietCount(*this, sql, [](TIBSQL& q) { q.ParamByName(QStringLiteral("LINKKUB")).setInteger(9); }, 0) > 0;
}

Integer TDM::GetSyuukeiZeikbn(Integer AZeikbn, Integer /*AType*/, Integer /*ASiwakeTable*/) { return AZeikbn; }

Integer TDM::GetOutputZeikbn(Integer AZeikbn, Integer /*AType*/, Integer /*ASiwakeTable*/) { return AZeikbn; }

// A non-zero AZeikbn comes back without touching the database. Only 0 runs the count, and it turns
// into 1 when at least one matching row exists; a failed count leaves it 0.
Integer TDM::GetOutputZeikbn_TaxSinkokusyo(Integer AZeikbn, Integer AType, Integer ASiwakeTable) {
    if (AZeikbn != 0) return AZeikbn;
    return IsKimatuZeinukiSeiseiZumi(AType, ASiwakeTable) ? 1 : 0;
}

// The IN list is put together from constants as (12,13,14), so there is nothing to bind. A query
// error counts as 0 and reads as "none".
bool TDM::IsFurikaeSiwake() {
    const QString sql = QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SIWAKE_VIEW\nWHERE (LINKKUB IN ") +
                        QStringLiteral("(%1,%2,%3)").arg(12).arg(13).arg(14) + QLatin1Char(')');
    return quietCount(*this, sql, {}, 0) > 0;
}

// AJyoken is a further SQL condition joined with AND; when it is empty, the count covers the whole
// view. One row with SHONIN_HIZUKE filled in is enough for true.
bool TDM::IsSyouninZumiSiwake(const QString& AJyoken) {
    QString sql = QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SIWAKE_VIEW\n"
                                 "WHERE (DELFLG=0)\n"
                                 "AND (SHONIN_HIZUKE IS NOT NULL)");
    if (!AJyoken.isEmpty()) sql += QStringLiteral("\nAND ") + AJyoken;
    return quietCount(*this, sql, {}, 0) > 0;
}

bool TDM::IsSyokuchiHojoAri() {
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT HOJOSW FROM KAMOKUMST\nWHERE KCODE=:KCODE"));
        q.ParamByName(QStringLiteral("KCODE")).setString(AccInf.SHOKUTI);
        q.ExecQuery();
        // True needs both an existing KAMOKUMST row for the code in AccInf.SHOKUTI and exactly
        // this mark in HOJOSW. A missing row, other text or an error gives false.
        const bool result = !q.Eof() && q.FieldByName(QStringLiteral("HOJOSW")).AsString() == QStringLiteral("○");
        q.Close();
        scope.Commit();
        return result;
    } catch (...) {
        return false;
    }
}

// Other operators matter only for AType 1 outside mqatSA. The operator's own OPINF row is left out
// of the count, so their own running job does not block them, and a failed count answers 0, which
// lets the dialog open.
bool TDM::IsOpenLimitDialog_ConnectData(Integer AType) {
    if (AType != 1 || AppType == mqatSA) return true;
    const Integer others = quietCount(
        *this,
        QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM OPINF\n"
                       "WHERE (OPCODE<>:OPCODE) AND ((JOBNAME=:JOBNAME1)OR(JOBNAME=:JOBNAME2))"),
        [](TIBSQL& q) {
            q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
            q.ParamByName(QStringLiteral("JOBNAME1")).setString(QStringLiteral("翌年度更新"));
            q.ParamByName(QStringLiteral("JOBNAME2")).setString(QStringLiteral("繰越残高調整"));
        },
        0);
    return others == 0;
}

// The DELETE has no WHERE, so it clears the rows of all operators, including the ones
// IsOpenLimitDialog_ConnectData looks for. A database error reaches the caller as an exception.
bool TDM::DeleteOpInf() {
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("DELETE FROM OPINF"));
        q.ExecQuery();
        q.Close();
        scope.Commit();
    } catch (...) {
        throw;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Daily-report link keys
// ---------------------------------------------------------------------------------------------

namespace {

// The code as a LIKE pattern that matches only itself ("\" escapes).
QString likeLiteral(const QString& code) {
    // For example "A_1" becomes "A\_1"; unescaped, the underscore would also match "AB1". The
    // statement using the pattern must declare the same escape character.
    QString out;
    for (QChar c : code) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Every key field ended by ";" that is exactly the old code becomes the new code; a code that is
// only part of a longer field stays as it is.
QString replaceKeyFields(const QString& key, const QString& oldCode, const QString& newCode) {
    QStringList fields = key.split(QLatin1Char(';'));
    // The loop stops before the last piece, because the text after the final ";" is not an ended
    // field. With old "10" and new "20", "10;110;10;" becomes "20;110;20;". Split and join keep
    // empty fields, so positions do not shift.
    for (qsizetype i = 0; i + 1 < fields.size(); ++i)
        if (fields[i] == oldCode) fields[i] = newCode;
    return fields.join(QLatin1Char(';'));
}

} // namespace

bool TDM::UpdateSiwakeNippouLinkKey(const QString& AOLDBCODE, const QString& ANEWBCODE) {
    const QString oldCode = AOLDBCODE.trimmed();
    const QString newCode = ANEWBCODE.trimmed();
    // Codes that differ only in surrounding blanks count as the same, and the call succeeds
    // without opening a transaction.
    if (oldCode == newCode) return true;
    try {
        TransactionScope scope(IBTransactionDAT);
        // The rows are gathered and the cursor closed before any update, since the updates change
        // LINKKEY, the very column the SELECT filters on.
        QList<QPair<Integer, QString>> rows;
        {
            TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
            q.SetSQL(QStringLiteral("SELECT SWKREC,LINKKEY FROM SIWAKE_VIEW\n"
                                    "WHERE (TAISHAKU=1) AND (LINKKUB=7) AND (LINKKEY LIKE :LINKKEY ESCAPE '\\')\n"
                                    "ORDER BY SWKREC"));
            // The ";" in the pattern ends the first field: "10;%" finds "10;5;" but not "100;5;"
            // or "5;10;".
            q.ParamByName(QStringLiteral("LINKKEY")).setString(likeLiteral(oldCode) + QStringLiteral(";%"));
            for (q.ExecQuery(); !q.Eof(); q.Next())
                rows.append({q.FieldByName(QStringLiteral("SWKREC")).AsInteger(),
                             q.FieldByName(QStringLiteral("LINKKEY")).AsString()});
            q.Close();
        }
        TIBSQL u(&IBDatabaseDAT, &IBTransactionDAT);
        u.SetSQL(QStringLiteral("UPDATE SIWAKE2 SET LINKKEY=:LINKKEY\nWHERE (SWKREC=:SWKREC)"));
        for (const auto& [swkrec, key] : rows) {
            u.ParamByName(QStringLiteral("LINKKEY")).setString(replaceKeyFields(key, oldCode, newCode));
            u.ParamByName(QStringLiteral("SWKREC")).setInteger(swkrec);
            u.ExecQuery();
        }
        u.Close();
        // One commit covers all the rows. An error on any of them skips it and the method returns
        // false.
        scope.Commit();
        return true;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Codes, titles and names
// ---------------------------------------------------------------------------------------------

bool TDM::IsGenkaKeisanBCODE(const QString& ABCODE) {
    // Exactly the twenty texts "80" to "99".
    if (ABCODE.size() != 2) return false;
    // Comparing character codes admits half-width digits only; full-width "８０" is also two
    // characters long but fails.
    const char16_t tens = ABCODE[0].unicode(), ones = ABCODE[1].unicode();
    return (tens == u'8' || tens == u'9') && ones >= u'0' && ones <= u'9';
}

QString TDM::HarvoltDefaultHCode() {
    if (!IsOemEdition(OemEdition)) return QString();
    return AccInf.HCodeLenMode == mqkcLen3 ? QStringLiteral("999") : QStringLiteral("9999");
}

QString TDM::HarvoltDefaultBCode() { return IsOemEdition(OemEdition) ? QStringLiteral("00") : QString(); }

QString TDM::GetKamokuUseKbnHyoukimei(Integer AValue) {
    switch (AccInf.ZaimuDataType) {
    case mqztBasic:
        return AValue == 1 ? QStringLiteral("○") : QString();
    case mqztTessivo: {
        // The order of this table is the order of the letters. Each bit yields one character, so
        // the text is always four long: 10 is 8 + 2 and gives "病－訪－". Higher bits are ignored.
        static const std::pair<Integer, QChar> kBits[] = {
            {8, QChar(u'病')}, {4, QChar(u'老')}, {2, QChar(u'訪')}, {1, QChar(u'他')}};
        QString text;
        for (const auto& [bit, letter] : kBits) text += (AValue & bit) ? letter : QChar(u'－');
        return text;
    }
    default:
        return QString();
    }
}

bool TDM::IsJimushoNamePrintItem(Integer AValue) {
    if (SysDef.JimushoPrint != 1 || AValue < 1) return false;
    // Items 1 to 8 are bits 0 to 7 of the first mask; items from 9 up continue at bit 0 of the
    // second.
    if (AValue <= 8) return (SysDef.JimushoPrintItem >> (AValue - 1)) & 1;
    // Item 39 is the last one, at bit 30. Item 40 would shift by 31, onto the sign bit of a 32-bit
    // value, so it answers false.
    if (AValue - 9 >= 31) return false;
    return (SysDef.JimushoPrintItem02 >> (AValue - 9)) & 1;
}

QString TDM::GetShouhyouTitle(Integer AOutKbn) {
    const QString& alias = AccInf.KobetuGenkaAlias;
    std::array<QString, 3> titles;
    switch (AOutKbn) {
    case 2:
        titles = {QStringLiteral("証　憑"), QStringLiteral("仕訳番号"),
                  fnTrimZenkaku(fnCopyMidChars(alias, 1, 1) + QStringLiteral("　") + fnCopyMidChars(alias, 2, 2))};
        break;
    case 3:
        titles = {QStringLiteral("証憑番号"), QStringLiteral("仕訳番号"), alias};
        break;
    default:
        titles = {QStringLiteral("証憑"), QStringLiteral("仕訳番号"), fnCutDisplayWidthLeft(alias, 4, 1)};
        break;
    }
    // The index picks from the three titles above. Kinds 0 and 2 follow SyohyoKirikae, where 0
    // turns into 2 if KobetuGenka_Use is 1 but a setting of 1 stays 1. Kinds 1 and 3 ignore that
    // setting, and any other kind keeps 0.
    Integer index = 0;
    if (AOutKbn == 0 || AOutKbn == 2) {
        index = SysDef.SyohyoKirikae;
        if (index == 0 && AccInf.KobetuGenka_Use == 1) index = 2;
    } else if (AOutKbn == 1 || AOutKbn == 3) {
        index = AccInf.KobetuGenka_Use == 1 ? 2 : 0;
    }
    // SyohyoKirikae is the only source that can leave the range; a stored 3, say, throws here
    // instead of reading past the array.
    if (index < 0 || index > 2) throw std::out_of_range("voucher title index outside 0..2");
    return titles[std::size_t(index)];
}

// Names must match exactly, and the first matching entry wins. Check for -1 before using the
// result as a mask, because -1 has every bit set.
Integer TDM::GetIryoHojin_JigyoKbn(const QString& AJigyomei) {
    for (const TJigyoKbnRec& r : QmJigyoKbnTable)
        if (r.Name == AJigyomei) return r.Bit;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Operator check and the server's clock
// ---------------------------------------------------------------------------------------------

bool TDM::IsOpCode(Integer AOPCODE, Integer APassword) {
    // The key is group x 10000 + operator code; the code is the remainder whatever the group.
    const Integer group = AOPCODE / 10000;
    // For example 120034 splits into group 12 and code 34.
    const Integer code = AOPCODE % 10000;
    // The operator fields are reset before the lookup, so a rejected check leaves level 0, no
    // account flag and no name. IsKansaZumiHizuke reads the level and the flag, so its exemption
    // goes too. The code is kept in OPCODE2 even when the check fails.
    SysDef.OPCODE2 = code;
    SysDef.OPLevel = 0;
    SysDef.OPAccount = false;
    SysDef.OPNAME.clear();
    bool result = false;
    try {
        TransactionScope scope(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SetSQL(QStringLiteral("SELECT OPCODE,JOBLEVEL,PASWORD,JIMUSHO,OPNAME FROM OPERATOR\n"
                                "WHERE (GROUPID=:GROUPID) AND (OPCODE=:OPCODE)"));
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(group);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(code);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            // Only a password that equals the stored one is accepted (an operator without a
            // password has 0); 0 is no master key.
            const QString stored = q.FieldByName(QStringLiteral("PASWORD")).AsString().trimmed();
            // toInt returns 0 for text that is not a number. Without this flag such a stored
            // password would be matched by an entered 0.
            bool numeric = true;
            const Integer storedValue = stored.isEmpty() ? 0 : stored.toInt(&numeric);
            if (numeric && storedValue == APassword) {
                result = true;
                SysDef.OPLevel = q.FieldByName(QStringLiteral("JOBLEVEL")).AsInteger();
                SysDef.OPAccount = q.FieldByName(QStringLiteral("JIMUSHO")).AsInteger() == 1;
                SysDef.OPNAME = q.FieldByName(QStringLiteral("OPNAME")).AsString();
            }
        }
        q.Close();
        scope.Commit();
    } catch (...) {
    }
    return result;
}

TDateTime TDM::GetDBServerNow() {
    // Only mqatCS asks the database; every other type uses the local clock.
    if (AppType != mqatCS) return Now();
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT CAST('NOW' AS TIMESTAMP) SYSDATE FROM ACCDEF1\nWHERE REC=1"));
        q.ExecQuery();
        // The server's time comes with the ACCDEF1 row whose REC is 1. If that row is absent the
        // local clock stands in, whereas a database error is passed on and not replaced by local
        // time.
        const TDateTime result = q.Eof() ? Now() : q.FieldByName(QStringLiteral("SYSDATE")).AsTDateTime();
        q.Close();
        scope.Commit();
        return result;
    } catch (...) {
        // The error is the caller's; the transaction this call began ends here.
        throw;
    }
}
