// The era table, the definition database's version, data-list keys from a data path and the
// data password prompt.
#include "core/DataModule.h"

#include "core/DataModule_p.h"
#include "core/VemmerWarekiLib.h"
#include "core/uAccClasses.h"

using namespace dmdetail;

// Eras come from GENGO in the definition database; an empty table or any failure ends in
// SetDefaultGengo instead. The combo's items are rebuilt last, after GengoArray is settled.
void TDM::SetGengoRecord() {
    // The table is built aside and installed whole: an error part-way leaves the built-in eras,
    // never a half-filled table.
    TGengoArray loaded;
    try {
        TransactionScope scope(IBTransactionDEF);
        IBSQLDEF.SetSQL(QStringLiteral("SELECT COUNT(*) AS RECCNT FROM GENGO"));
        IBSQLDEF.ExecQuery();
        // The count only sizes the buffer. The loop below runs to Eof, so it does not depend on
        // this number.
        loaded.reserve(IBSQLDEF.FieldByName(QStringLiteral("RECCNT")).AsInteger());
        IBSQLDEF.Close();
        IBSQLDEF.SetSQL(QStringLiteral("SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO\n"
                                       "ORDER BY YEAROFFSET DESC"));
        IBSQLDEF.ExecQuery();
        while (!IBSQLDEF.Eof()) {
            TGengoRec rec;
            rec.Name = IBSQLDEF.FieldByName(QStringLiteral("GNAME")).AsString();
            rec.Sign = IBSQLDEF.FieldByName(QStringLiteral("GSIGN")).AsString();
            rec.StartDate = IBSQLDEF.FieldByName(QStringLiteral("STARTDATE")).AsTDateTime();
            rec.YearOffSet = IBSQLDEF.FieldByName(QStringLiteral("YEAROFFSET")).AsInteger();
            loaded.append(rec);
            IBSQLDEF.Next();
        }
        IBSQLDEF.Close();
        scope.Commit();
    } catch (...) {
        // IBSQLDEF is shared by several methods, and a throw may have skipped the Close above.
        // Emptying the partial list is what selects the built-in eras below.
        IBSQLDEF.Close();
        loaded.clear();
    }
    if (loaded.isEmpty()) SetDefaultGengo();
    else GengoArray = loaded;

    QStringList signs = GetGengoList(1).split(QLatin1Char('\r'));
    // A text ending in a carriage return splits into one empty part too many, which would show as
    // a blank choice: "A\rB\r" gives "A", "B" and "", and only the first two stay.
    if (!signs.isEmpty() && signs.last().isEmpty()) signs.removeLast();
    cxEditRepo_Combo_Gengo.Items = signs;
}

// The descending sort puts the highest version first, so one row is enough: of 5.1.9 and 5.2.0 it
// takes 5.2.0. A table without rows leaves the SysDef fields as they were, while a failure sets
// all three to 0.
void TDM::SetSystemDBVersion() {
    try {
        TransactionScope scope(IBTransactionDEF);
        IBSQLDEF.SetSQL(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM VERSION\n"
                                       "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        IBSQLDEF.ExecQuery();
        if (!IBSQLDEF.Eof()) {
            SysDef.SystemDBVerMajor = IBSQLDEF.FieldByName(QStringLiteral("MAJOR")).AsInteger();
            SysDef.SystemDBVerMinor = IBSQLDEF.FieldByName(QStringLiteral("MINOR1")).AsInteger();
            SysDef.SystemDBVerRev = IBSQLDEF.FieldByName(QStringLiteral("MINOR2")).AsInteger();
        }
        IBSQLDEF.Close();
        scope.Commit();
    } catch (...) {
        IBSQLDEF.Close();
        SysDef.SystemDBVerMajor = 0;
        SysDef.SystemDBVerMinor = 0;
        SysDef.SystemDBVerRev = 0;
    }
}

void TDM::LocalPathToDataDirName(const QString& ALocalPath, QString& ADirName, QString& AChildDirName) {
    ADirName.clear();
    AChildDirName.clear();
    TMojiBunkatu parts;
    parts.Delimiter = QLatin1Char('/');
    parts.Execute(fnDelSpace(ALocalPath));
    for (Integer i = 0; i < parts.ItemCount(); ++i) {
        // Only the comparison is upper-cased; the names handed back keep their own case. The first
        // match wins: "x/Data/0012/0003" gives "0012" and "0003". Without a match both names stay
        // empty.
        const QString part = parts.Item(i).toUpper();
        if (part == QLatin1String("DATA") || part == QLatin1String("CB_DATA")) {
            ADirName = parts.Item(i + 1);
            AChildDirName = parts.Item(i + 2);
            return;
        }
    }
}

void TDM::LocalPathToDataListRecNo(const QString& ALocalPath, Integer& ARec, Integer& AChildRec) {
    ARec = 0;
    AChildRec = 0;
    if (ALocalPath.trimmed().isEmpty()) return;
    if (AppType == mqatSA) {
        QString dir, child;
        LocalPathToDataDirName(ALocalPath, dir, child);
        bool ok = false;
        // The directory names themselves are the record numbers here: "0012" becomes 12, and a
        // name that is not a number becomes 0.
        const int rec = dir.toInt(&ok);
        ARec = ok ? rec : 0;
        const int childRec = child.toInt(&ok);
        AChildRec = ok ? childRec : 0;
        return;
    }
    try {
        TransactionScope scope(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SetSQL(QStringLiteral("SELECT REC FROM DATALIST\n"
                                "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        // Both sides are upper-cased, so letter case does not matter. AChildRec stays 0 on this
        // route, and if several rows match, the last one read wins.
        q.ParamByName(QStringLiteral("PASNAME")).setString(ALocalPath.toUpper());
        q.ExecQuery();
        while (!q.Eof()) {
            ARec = q.FieldByName(QStringLiteral("REC")).AsInteger();
            q.Next();
        }
        q.Close();
        scope.Commit();
    } catch (...) {
    }
}

bool TDM::IsDataPassword(Integer) {
    if (ProductKind == 1 || ProductKind == 3 || AccInf.DataPassword.isEmpty()) return true;

    return AskPasswordThreeTimes(
        QStringLiteral("パスワードの確認"), QStringLiteral("パスワードを入力して下さい。"),
        QStringLiteral("パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると「データ選択」画面に戻ります。"),
        AccInf.DataPassword);
}
