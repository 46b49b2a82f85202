// Operator rights: data-access limits, menu processes allowed per level, the operator's default
// branch (facility of medical data), access to every branch, and the extension values of a
// branch.
#include "core/DataModule.h"

#include "core/DataModule_p.h"
#include "core/uAccClasses.h"

using namespace dmdetail;

namespace {

// Fallback colour in GetSitenExInfoValue for a branch whose COLOR entry is absent, unreadable,
// zero or negative.
constexpr TColor kDefaultSitenColor = 0xFFAF80;

// An integer as the platform reads one: decimal, or hexadecimal after "$" or "0x".
bool parseInteger(const QString& text, int& value) {
    // The prefix picks the base and is cut off before conversion: "$1F" and "0x1F" both give 31,
    // "31" is read as decimal. On text that is no number, or one too large for an int, the result
    // is false and value has been overwritten with 0, so callers must test the result.
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(QLatin1Char('$'))) value = t.mid(1).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) value = t.mid(2).toInt(&ok, 16);
    else value = t.toInt(&ok, 10);
    return ok;
}

} // namespace

// True means the operator is not limited to particular branches; any one of the three conditions
// is enough. DataSeigenNasi is filled by fnGetSYSDEF, so the answer depends on that load having
// run first.
bool TDM::IsDataAccessSeigenNasi() {
    return SysDef.DataSeigenNasi == 1 || SysDef.OPAccount || SysDef.OPLevel == 9;
}

// Asks twice: first whether the level has any control rows at all, then whether one of them names
// this menu. A level without rows may use everything, while a failure refuses. The level combines
// data type and operator level, so type 0 with level 5 looks up 5 and type 1 with level 5 looks up
// 1005.
bool TDM::IsUseMenu(const QString& AMenuID, const QString& AOption) {
    // The medical layout has its own levels from 1000 up.
    const Word level = Word(Integer(AccInf.ZaimuDataType) * 1000 + SysDef.OPLevel);
    bool result = false;
    // Declared outside the try because the handler needs it after the scope object is gone.
    bool started = false;
    try {
        TransactionScope scope(IBTransactionDEF);
        started = scope.Started();
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SetSQL(QStringLiteral("SELECT COUNT(PROC_ID) AS REC_CNT FROM JOBCONTROL2\nWHERE LEVELNO=:LEVELNO"));
        q.ParamByName(QStringLiteral("LEVELNO")).setInteger(level);
        Integer count = 0;
        // COUNT returns one row even when nothing matches, so this loop runs once and count is 0
        // for an unknown level.
        for (q.ExecQuery(); !q.Eof(); q.Next()) count = q.FieldByName(QStringLiteral("REC_CNT")).AsInteger();
        q.Close();
        if (count == 0) {
            result = true; // no control rows: the level may use every menu
        } else {
            QString sql = QStringLiteral("SELECT PROC_ID,PROC_OPTION FROM JOBCONTROL2\n"
                                         "WHERE (LEVELNO=:LEVELNO) AND (PROC_ID=:PROC_ID)");
            // An option of blanks counts as no option, and then the menu ID alone decides.
            const bool withOption = !AOption.trimmed().isEmpty();
            // The option is matched as a part of PROC_OPTION: AOption "B" finds a row holding
            // "ABC". The parameter may be bound below only when this condition was added, hence
            // the second test of withOption.
            if (withOption) sql += QStringLiteral("\nAND (PROC_OPTION LIKE :PROC_OPTION)");
            q.SetSQL(sql);
            q.ParamByName(QStringLiteral("LEVELNO")).setInteger(level);
            q.ParamByName(QStringLiteral("PROC_ID")).setString(AMenuID);
            if (withOption)
                q.ParamByName(QStringLiteral("PROC_OPTION")).setString(QLatin1Char('%') + AOption + QLatin1Char('%'));
            q.ExecQuery();
            // One matching row is enough, so no column is read.
            result = !q.Eof();
            q.Close();
        }
        scope.Commit();
    } catch (const std::exception& e) {
        // Inside a caller's transaction the caller reports; the answer is "not allowed" either way.
        if (started)
            reportError(e, QStringLiteral("TDM.SetJobControl"),
                        QStringLiteral("メニュー制御情報の取得に失敗しました。"), true);
        // Needed because result may already be true when the commit is what fails.
        result = false;
    }
    return result;
}

// Counts the level's rows for menus 201 and 211 and answers true unless there are at least two.
// With one row per menu, having only 201 gives 1 and so true, having both gives 2 and so false.
// Unlike IsUseMenu it reads JOBCONTROL with the plain operator level, and errors reach the caller
// unreported.
bool TDM::fnJobRestrict() {
    try {
        TransactionScope scope(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SetSQL(QStringLiteral(
            "SELECT count(*) FROM JOBCONTROL WHERE LEVELNO=:LEVELNO AND ( MENUNO=201 OR MENUNO=211 )"));
        q.ParamByName(QStringLiteral("LEVELNO")).setInteger(SysDef.OPLevel);
        q.ExecQuery();
        const Integer count = q.Fields(0).AsInteger();
        q.Close();
        scope.Commit();
        return count < 2;
    } catch (...) {
        throw;
    }
}

// An unlimited operator gets true without a query. For the others a default branch counts only
// when the operator also has a licence row, because the inner join drops it otherwise. A failure
// is reported and answered with false.
bool TDM::fnGetExistsOpeDefSisetu() {
    if (IsDataAccessSeigenNasi()) return true;
    bool result = false;
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD\n"
                                "INNER JOIN OPLICENSE OL ON (OD.OPCODE=OL.OPCODE)\n"
                                "WHERE OD.OPCODE=:OPCODE"));
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
        q.ExecQuery();
        result = !q.Eof();
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.fnGetExistsOpeDefSisetu"),
                    QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。"), true);
        result = false;
    }
    return result;
}

// Returns the branch name and, as a side effect, sets the operator's branch codes, business class
// and branch colour in SysDef. When no row is found those fields keep their earlier values and the
// name is empty.
QString TDM::GetOpeDefSisetu() {
    QString result;
    try {
        TransactionScope scope(IBTransactionDAT);
        const bool medical = AccInf.ZaimuDataType == mqztTessivo;
        const bool limited = !IsDataAccessSeigenNasi();
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        if (!limited && !medical) {
            // With branch management the lowest non-empty branch code is taken. Without it the
            // company itself stands in, under an empty code and with its trade name; the constants
            // supply the columns that takeRows reads.
            if (AccInf.SITEN_KANRI != 0)
                q.SetSQL(QStringLiteral("SELECT SCODE,SNAME,1 AS JIGYOKBN,XSTR FROM SISETUMST\n"
                                        "WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE SCODE<>'')"));
            else
                q.SetSQL(QStringLiteral("SELECT '' AS SCODE,SHOUGOU AS SNAME,1 AS JIGYOKBN,0 AS XSTR FROM ACCDEF1"));
        } else if (!limited) {
            // The exception is caught by this method's own handler, so the user sees the message
            // and the caller gets an empty name.
            if (AccInf.SITEN_KANRI == 0)
                throw std::runtime_error(
                    QStringLiteral("このデータは医療法人データですが、施設管理がおこなわれていません。\r"
                                   "データが損傷している可能性があります。")
                        .toStdString());
            q.SetSQL(QStringLiteral("SELECT SCODE,SNAME,QM_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST\n"
                                    "WHERE SCODE=(SELECT MIN(SCODE) FROM SISETUMST WHERE (SCODE<>'') AND (SCODE<>'00'))"));
        } else {
            // A limited operator gets the branch stored for the operator code. The join drops a
            // stored code that no longer has a row in SISETUMST.
            q.SetSQL((medical ? QStringLiteral("SELECT O.SCODE,S.SNAME,S.QM_JIGYOU AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O\n")
                              : QStringLiteral("SELECT O.SCODE,S.SNAME,1 AS JIGYOKBN,S.XSTR FROM OPDEFSISETU O\n")) +
                     QStringLiteral("INNER JOIN SISETUMST S ON (O.SCODE=S.SCODE)\n"
                                    "WHERE OPCODE=:OPCODE"));
            q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
        }

        // Shared by the first query and the medical fallback, so both must deliver SCODE, SNAME,
        // JIGYOKBN and XSTR. The return value tells whether there was a row; with several rows the
        // last one stands.
        auto takeRows = [&]() {
            bool any = false;
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                any = true;
                const QString code = q.FieldByName(QStringLiteral("SCODE")).AsString();
                // An empty code is kept as a single blank, so "" from the company row becomes " "
                // in both code fields.
                SysDef.DEFOPSCODE = code.isEmpty() ? QStringLiteral(" ") : code;
                SysDef.OPSCODE = SysDef.DEFOPSCODE;
                SysDef.ACCCLAS = q.FieldByName(QStringLiteral("JIGYOKBN")).AsInteger();
                SysDef.OPSitenColor =
                    GetSitenExInfoValue(q.FieldByName(QStringLiteral("XSTR")).AsString(), QStringLiteral("COLOR")).toInt();
                result = q.FieldByName(QStringLiteral("SNAME")).AsString();
            }
            q.Close();
            return any;
        };
        if (!takeRows() && medical) {
            // No default facility: the corporation-wide facility.
            q.SetSQL(QStringLiteral("SELECT SCODE,SNAME,QM_JIGYOU AS JIGYOKBN,XSTR FROM SISETUMST\n"
                                    "WHERE SCODE='00'"));
            takeRows();
        }
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.GetOpeDefSisetu"),
                    QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。"), true);
    }
    return result;
}

bool TDM::IsAuthSitenZentai(Integer AOPCODE) {
    // The branch list's single branches, loaded once for everybody and once with the operator's
    // licences: the operator may use every branch when both loads give as many rows. A failing
    // load is reported by the list and passes on.
    if (AccInf.SITEN_KANRI == 0) return true;
    TSitenList list;
    list.SetTransaction(&IBTransactionDAT);
    // The set is a bit mask, and this one has just the bit of mqslSiten.
    list.SetReadType(TMqSitenListSet(1u << mqslSiten));
    list.Execute(-1);
    // The count has to be copied here because the next Execute reloads the same list. With 5
    // branches in all, a licence for 5 gives true and a licence for 3 gives false.
    const Integer all = list.ItemCount();
    list.Execute(AOPCODE);
    return list.ItemCount() == all;
}

// The key is raised to upper case before the lookup. COLOR comes back as an integer, any other key
// as the text found.
QVariant TDM::GetSitenExInfoValue(const QString& AKeyValueList, const QString& AKey) {
    const QString key = AKey.toUpper();
    const QString value = GetExField_Value(AKeyValueList, key);
    if (key == QLatin1String("COLOR")) {
        int colour = 0;
        // Blank text skips the parser and leaves 0, which the next step turns into the default.
        // "$80" gives 128, while "abc" ends at the default colour.
        if (!value.trimmed().isEmpty() && !parseInteger(value, colour)) colour = 0;
        if (colour <= 0) colour = kDefaultSitenColor;
        return QVariant(colour);
    }
    return QVariant(value);
}
