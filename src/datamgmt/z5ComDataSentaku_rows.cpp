// Single rows of the data list, local data folders and the child rows of consolidated data.
#include "datamgmt/z5ComDataSentaku.h"

#include <stdexcept>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/z5ComDataSentaku_p.h"
#include "platform/win/drive_table.h"

using namespace dsdetail;

namespace {

// The constant 0 gives main-list rows the same ROWNO column as child rows, so one reader serves
// both. The trailing comma is needed because columnLines() continues the list.
const QString kSingleColumns = QStringLiteral("REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,"
                                              "NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,\n");
const QString kChildColumns = QStringLiteral("REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,"
                                             "KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,\n");

// An area without a data set: no trade name and no period.
bool isEmptiedArea(const TDataListRec& AData) {
    // UpdateDataListRecord uses this to decide whether the child rows of an area must go as well.
    return AData.Shougou.isEmpty() && AData.Kishu == 0 && AData.Kimatu == 0;
}

// Callers use this to refuse a path before any SQL runs; text that is empty after fnTrimZenkaku
// counts as no path.
bool isBlank(const QString& AText) { return fnTrimZenkaku(AText).isEmpty(); }

// The shared SET lines of the local tables' updates.
QString localSetLines(bool ACloud, bool AReadOnly) {
    // The main and the child update share this text, so a new column has to be added here once and
    // also in both INSERT lists. CLOUD and READ_ONLY are named only when the flags say that the
    // database has them, since an unknown column would make the whole statement fail.
    return QStringLiteral("SET PASNAME=:PASNAME,ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU,NETDRIVE=:NETDRIVE,\n"
                          "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,\n"
                          "DATALOCK=:DATALOCK,KYOYULOCK=:KYOYULOCK,TANTOU=:TANTOU,\n"
                          "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,\n"
                          "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,"
                          "YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3") +
           (ACloud ? QStringLiteral("\n,CLOUD=:CLOUD") : QString()) +
           (AReadOnly ? QStringLiteral("\n,READ_ONLY=:READ_ONLY") : QString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------------------------

void TDataSentakuListCtl::GetDataListRecord(TMqReadKey AReadKey, TDataListRec& AData, bool AErrorTrap) {
    // AData stays untouched in this mode, so a caller sees whatever it passed in.
    if (FDataListMode == mqdlKyoyuList) return;
    QString remembered;
    if (AReadKey == mqrkPath) {
        // Taken before GetLocalPathToData, which may replace DataPath by the share folder; the
        // loop below needs the folder originally asked for.
        remembered = AData.DataPath;
        // A working copy's row is stored under its share folder.
        if (!GetLocalPathToData(AData.DataPath, AData)) {
            // A failed translation hands back a freshly initialized row, so no values of an
            // earlier one are taken for a result.
            InitDataListRecord(AData, QString());
            return;
        }
    }
    // Kind 10 selects CHILD_DATALIST, kinds 0 to 2 the main list. The caller must therefore set
    // the kind before the call, not expect it from the read.
    const bool child = AData.GassanDataKbn == 10;
    if (!child && AData.GassanDataKbn > 2) return; // no such rows are kept
    runInTransaction(tr(), kRead, AErrorTrap, kClass + QStringLiteral("GetDataListRecord"),
                            QStringLiteral("データリストの取得に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        // Both column constants end in a comma and columnLines() completes them, so the order of
        // these pieces is fixed.
        QString sql = QStringLiteral("SELECT ") + (child ? kChildColumns : kSingleColumns) + columnLines() +
                      QStringLiteral("FROM ") + (child ? QStringLiteral("CHILD_DATALIST") : FDataListTableNM);
        // A child shares REC with its parent and its siblings, so its key needs ROWNO too. A
        // search by path compares upper-case text on both sides and so ignores case.
        if (AReadKey == mqrkRec)
            sql += child ? QStringLiteral("\nWHERE (REC=:REC) AND (ROWNO=:ROWNO) AND (GROUPID=:GROUPID)")
                         : QStringLiteral("\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)");
        else
            sql += QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)");
        // The condition added here and the bindPlace call below belong together: both are left out
        // for the child table.
        if (!child) sql += placeLine();
        q.SetSQL(sql);
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        if (AReadKey == mqrkRec) {
            q.ParamByName(QStringLiteral("REC")).setInteger(AData.Rec);
            if (child) q.ParamByName(QStringLiteral("ROWNO")).setInteger(AData.RowNo);
        } else {
            q.ParamByName(QStringLiteral("PASNAME")).setString(AData.DataPath.toUpper());
        }
        if (!child) bindPlace(q);
        q.ExecQuery();
        // Without a match on the working folder the loop runs to its end and the last row read
        // stays in AData. When no row is found AData is left as it was passed in, which is why
        // callers initialize it and test Rec afterwards.
        for (; !q.Eof(); q.Next()) {
            readRow(q, AData, RowSource::Single);
            // Two areas can hold the same share: the one whose working folder was asked for wins.
            if (!remembered.isEmpty() && AData.LocalPath == remembered) break;
        }
        q.Close();
        // The value is not used, but runInTransaction stores the result of the work and so can't
        // take one that returns nothing.
        return true;
    });
}

// True also covers the cases where nothing is inserted, the shared-list mode and the stand-alone
// type; false stands for a blank path or a reported error.
bool TDataSentakuListCtl::InsertDataListRecord(TDataListRec& AData, bool AErrorTrap) {
    if (FDataListMode == mqdlKyoyuList) return true;
    if (isBlank(AData.DataPath)) return false;
    if (FAppType == mqatSA) return true; // the stand-alone list has its fixed areas only
    return runInTransaction(tr(), kListWrite, AErrorTrap, kClass + QStringLiteral("InsertDataListRecord"),
                            QStringLiteral("データリストの追加に失敗しました。"), [&] {
        // Written into the caller's record, which thereby learns the number of its new row. It has
        // to be set before bindRow.
        AData.Rec = GetRecMax(1);
        // The optional columns and their parameters are built from the same flags in the same
        // order; if the two lists drift apart, the INSERT fails or fills the wrong columns.
        const QString optCols = QString(FDB_V1101_CloudShare ? QStringLiteral(",CLOUD") : QString()) +
                                (FDB_V1200_ReadOnly ? QStringLiteral(",READ_ONLY") : QString());
        const QString optVals = QString(FDB_V1101_CloudShare ? QStringLiteral(",:CLOUD") : QString()) +
                                (FDB_V1200_ReadOnly ? QStringLiteral(",:READ_ONLY") : QString());
        // Decides on the column and its parameter together, so a list without a data place never
        // names DATAPLACEREC.
        const bool place = FDataPlaceRec > 0;
        TIBSQL& q = *FIBSQL1;
        q.SetSQL(QStringLiteral("INSERT INTO ") + FDataListTableNM + QLatin1Char('(') +
                 (place ? QStringLiteral("DATAPLACEREC,") : QString()) +
                 QStringLiteral("REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
                                "DATALOCK,KYOYULOCK,TANTOU,\n"
                                "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,"
                                "YOBI3,UPDATE_LOCK") +
                 optCols + QStringLiteral(")\nVALUES(") + (place ? QStringLiteral(":DATAPLACEREC,") : QString()) +
                 QStringLiteral(":REC,:GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,"
                                ":KISHU,:KIMATU,:DATALOCK,\n"
                                ":KYOYULOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:GASSAN,:DATACODE,"
                                ":DATA_STATUS,:YOBI1,:YOBI2,:YOBI3,:UPDATE_LOCK") +
                 optVals + QLatin1Char(')'));
        bindRow(q, AData);
        q.ExecQuery();
        q.Close();
        return true;
    });
}

// Checks and updates the main row, then removes the children of an emptied area and passes the
// change to the server list, all in one piece of work. Child rows are handed to
// UpdateDataListChildRecord.
bool TDataSentakuListCtl::UpdateDataListRecord(const TDataListRec& AData, Integer AKyoyuDataNameUpdate,
                                               bool AErrorTrap) {
    if (FDataListMode == mqdlKyoyuList) return true;
    // Number 0 stands for a row that was never found, so there is nothing to update.
    if (AData.Rec == 0 || isBlank(AData.DataPath)) return false;
    // The child path runs under kWrite, so unlike a main-list write it does not commit a
    // transaction the caller has open.
    if (AData.GassanDataKbn == 10) return UpdateDataListChildRecord(AData, AKyoyuDataNameUpdate, AErrorTrap);
    return runInTransaction(tr(), kListWrite, AErrorTrap, kClass + QStringLiteral("UpdateDataListRecord"),
                            QStringLiteral("データリストの更新に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        // Every write names the group as well as the number: the numbers repeat between groups.
        const QString key = QStringLiteral("\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)") + placeLine();
        if (FAppType != mqatSA) {
            // Another PC may have given the area to another folder meanwhile: then nothing is written.
            q.SetSQL(QStringLiteral("SELECT PASNAME FROM ") + FDataListTableNM + key);
            // The same bindRow call fills this two-key query and the long UPDATE below; it has to
            // be repeated after each SetSQL, because the parameters belong to the new statement.
            bindRow(q, AData);
            q.ExecQuery();
            bool found = false;
            QString folder;
            for (; !q.Eof(); q.Next()) {
                found = true;
                folder = q.FieldByName(QStringLiteral("PASNAME")).AsString();
            }
            q.Close();
            // Letter case is ignored, so c:/data and C:/DATA count as the same folder.
            if (!found || folder.toUpper() != AData.DataPath.toUpper()) {
                // The result is true although the row was left alone: true says that no error
                // occurred, not that the values were stored.
                return true;
            }
        }
        q.SetSQL(QStringLiteral("UPDATE ") + FDataListTableNM + QLatin1Char('\n') +
                 localSetLines(FDB_V1101_CloudShare, FDB_V1200_ReadOnly) + key);
        bindRow(q, AData);
        q.ExecQuery();
        q.Close();
        // The child rows hang on the area's number only. If they stayed, the next data set stored
        // under that number would appear to own them.
        if (isEmptiedArea(AData)) {
            q.SetSQL(QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND GROUPID=:GROUPID"));
            bindRow(q, AData);
            q.ExecQuery();
            q.Close();
        }
        if (AData.NetDrive == 1) {
            // A copy, because AData is const and the server method takes a record it may change.
            TDataListRec server = AData;
            // Errors are not trapped inside, so they reach the enclosing runInTransaction. It
            // rolls back the local update as well when it started the transaction, and the user
            // gets one message instead of two.
            UpdateServerDataListRecord(server, AKyoyuDataNameUpdate, false);
        }
        return true;
    });
}

// Removes the row of an extra area and, for the stand-alone type, its child rows; a child itself
// is passed to DeleteDataListChildRecord.
bool TDataSentakuListCtl::DeleteDataListRecord(const TDataListRec& AData, bool AErrorTrap) {
    if (FDataListMode == mqdlKyoyuList) return true;
    if (isBlank(AData.DataPath)) return false;
    if (FAppType == mqatSA && AData.GassanDataKbn == 10) return DeleteDataListChildRecord(AData, AErrorTrap);
    return runInTransaction(tr(), kListWrite, AErrorTrap, kClass + QStringLiteral("DeleteDataListRecord"),
                            QStringLiteral("データリストの削除に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        // Only extra areas lose their row; a fixed area keeps it.
        q.SetSQL(QStringLiteral("DELETE FROM ") + FDataListTableNM +
                 QStringLiteral("\nWHERE (PASNAME=:PASNAME) AND (REC>:REC)") + placeLine());
        bindRow(q, AData);
        // Must come after bindRow, which fills REC with the row's own number. Here the parameter
        // is the limit of the fixed areas, so the row is found by its path and a fixed area simply
        // matches nothing.
        q.ParamByName(QStringLiteral("REC")).setInteger(DataListMax);
        q.ExecQuery();
        q.Close();
        // Runs even when no main row was deleted, so a fixed area loses its children too. With
        // error trapping off, a failure here undoes the deletion above if the transaction was
        // started for it.
        DeleteDataListChildRecord(AData, false);
        return true;
    });
}

// Copies the describing fields of one row to the existing row of another folder. Both rows are
// looked up by path, and the target is then written through UpdateDataListRecord with its checks
// and its server update.
bool TDataSentakuListCtl::CopyDataListRecord(const QString& ACopyMotoPath, const QString& ACopySakiPath,
                                             Integer AKyoyu) {
    try {
        // Only the stand-alone type passes a share lock on; for the others the lock of the target
        // becomes 0.
        if (FAppType != mqatSA) AKyoyu = 0;
        TDataListRec moto, saki;
        InitDataListRecord(moto, QString());
        moto.DataPath = ACopyMotoPath;
        GetDataListRecord(mqrkPath, moto, true);
        InitDataListRecord(saki, QString());
        saki.DataPath = ACopySakiPath;
        GetDataListRecord(mqrkPath, saki, true);
        // The fields not listed here, such as Rec, DataPath, NetDrive and CloudShare, describe the
        // place rather than the content and stay those of the target. A new content field has to
        // be added to this list or the copy will lack it.
        saki.Group = moto.Group;
        saki.DataCode = moto.DataCode;
        saki.DataListName = moto.DataListName;
        saki.Shougou = moto.Shougou;
        saki.Nendo = moto.Nendo;
        saki.Kikan = moto.Kikan;
        saki.Kishu = moto.Kishu;
        saki.Kimatu = moto.Kimatu;
        saki.DataKbn = moto.DataKbn;
        saki.CodeKbn = moto.CodeKbn;
        saki.DataLock = moto.DataLock;
        saki.Tanto = moto.Tanto;
        saki.VerMajor = moto.VerMajor;
        saki.VerMinor = moto.VerMinor;
        saki.VerRevision = moto.VerRevision;
        saki.VerText = moto.VerText;
        saki.Data_Status = moto.Data_Status;
        saki.Yobi1 = moto.Yobi1;
        saki.Yobi2 = moto.Yobi2;
        saki.Yobi3 = moto.Yobi3;
        saki.Display_DataListName = moto.Display_DataListName;
        saki.KyoyuLock = AKyoyu;
        // Worked out from the target record itself, since the source's working folder belongs to
        // another area.
        saki.LocalPath = MakeDataLocalPath(saki);
        UpdateDataListRecord(saki, AKyoyu, true);
        return true;
    } catch (const std::exception& e) {
        reportError(e, kClass + QStringLiteral("CopyDataListRecord"), QStringLiteral("データリストのコピーに失敗しました。"),
                    true);
        return false;
    }
}

// Closes the gaps that deleted extra areas leave in the numbering. If DataListMax were 100, the
// numbers 101, 103 and 104 would become 101, 102 and 103. There is no handler here, so an error
// reaches the caller.
void TDataSentakuListCtl::RestoreDataRecNo() {
    if (FDataListMode == mqdlKyoyuList || FAppType == mqatSA) return;
    TransactionScope scope(tr());
    // The extra areas of the operator's group (and data place), read whole before any moves.
    TIBSQL& sel = *FIBSQL2;
    // The ascending order is essential. Each row moves down to a number that is free or was just
    // vacated; in any other order a row could land on a number still in use.
    sel.SetSQL(QStringLiteral("SELECT REC FROM ") + FDataListTableNM +
               QStringLiteral("\nWHERE (REC>:REC) AND (GROUPID=:GROUPID)") + placeLine() +
               QStringLiteral("\nORDER BY REC"));
    sel.ParamByName(QStringLiteral("REC")).setInteger(DataListMax);
    sel.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
    bindPlace(sel);
    QList<Integer> numbers;
    for (sel.ExecQuery(); !sel.Eof(); sel.Next())
        numbers.append(sel.FieldByName(QStringLiteral("REC")).AsInteger());
    sel.Close();
    TIBSQL& upd = *FIBSQL1;
    // Prepared once; the loop changes only the parameters and closes the statement after each run
    // so that it can be executed again.
    upd.SetSQL(QStringLiteral("UPDATE ") + FDataListTableNM +
               QStringLiteral(" SET REC=:NEWREC\nWHERE (REC=:OLDREC) AND (GROUPID=:GROUPID)") + placeLine());
    Integer expected = DataListMax + 1;
    for (const Integer rec : numbers) {
        // A row already in its place is not written, so a list without gaps causes no update at
        // all.
        if (rec != expected) {
            upd.ParamByName(QStringLiteral("NEWREC")).setInteger(expected);
            upd.ParamByName(QStringLiteral("OLDREC")).setInteger(rec);
            upd.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
            bindPlace(upd);
            upd.ExecQuery();
            upd.Close();
        }
        // Advances for unmoved rows too, because it counts positions and not changes.
        ++expected;
    }
    scope.Commit();
}

// ---------------------------------------------------------------------------------------------
// Local data folders
// ---------------------------------------------------------------------------------------------

void TDataSentakuListCtl::LocalPathToDataDirName(const QString& ALocalPath, QString& ADirName,
                                                 QString& AChildDirName) const {
    DM->LocalPathToDataDirName(ALocalPath, ADirName, AChildDirName);
}

// The stand-alone type reads the number from the folder name without touching the database; the
// other types look up the row by its path. Zero means that no area was found.
void TDataSentakuListCtl::LocalPathToDataListRecNo(const QString& ALocalPath, Integer& ARec) {
    ARec = 0;
    if (isBlank(ALocalPath)) return;
    if (FAppType == mqatSA) {
        ARec = areaNumberOf(ALocalPath);
        return;
    }
    TDataListRec row;
    InitDataListRecord(row, ALocalPath);
    GetDataListRecord(mqrkPath, row, true);
    ARec = row.Rec;
}

Integer TDataSentakuListCtl::areaNumberOf(const QString& ALocalPath) const {
    QString dir, child;
    LocalPathToDataDirName(ALocalPath, dir, child);
    bool ok = false;
    // The number is read as decimal and leading zeros don't matter: folder 0012 gives 12. A name
    // that is not a number gives 0.
    const int rec = dir.toInt(&ok);
    return ok ? rec : 0;
}

bool TDataSentakuListCtl::isLocalFolder(const QString& APath) const {
    // A folder on a network drive is the share itself, never a working copy.
    return fnGetUNCPath(APath) == APath && !platform::isDrivePath(APath);
}

// Translates a working folder into the share folder it was taken from. Unless a matching area is
// found, the path comes back unchanged with both flags 0, so callers can use the outputs without a
// special case. In the shared-list mode the outputs are not set at all.
bool TDataSentakuListCtl::ConvLocalPathToSharePath(const QString& ALocalPath, QString& AKyoyuPath,
                                                   Integer& ANetDrive, Integer& AKyoyuLock) {
    if (FDataListMode == mqdlKyoyuList) return true;
    AKyoyuPath = ALocalPath;
    ANetDrive = 0;
    AKyoyuLock = 0;
    if (isBlank(ALocalPath)) return false;
    if (FAppType != mqatSA) return true;
    try {
        TransactionScope scope(tr());
        TIBSQL& q = *FIBSQL1;
        // UNION merges equal rows, so one hit in each table yields a single row with 1 and not a
        // total of 2. That is enough, because only zero matters: it appears alone exactly when
        // neither table holds the path.
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST\n"
                                "WHERE (GROUPID=:GROUPID1) AND (UPPER(PASNAME)=:PASNAME1)\n"
                                "UNION\n"
                                "SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST\n"
                                "WHERE (GROUPID=:GROUPID2) AND (UPPER(PASNAME)=:PASNAME2)"));
        q.ParamByName(QStringLiteral("GROUPID1")).setInteger(SysDef.GROUPID);
        q.ParamByName(QStringLiteral("GROUPID2")).setInteger(SysDef.GROUPID);
        q.ParamByName(QStringLiteral("PASNAME1")).setString(ALocalPath.toUpper());
        q.ParamByName(QStringLiteral("PASNAME2")).setString(ALocalPath.toUpper());
        Integer held = 0;
        for (q.ExecQuery(); !q.Eof(); q.Next()) held += q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        // A path stored in either table is already the registered one and must not be translated
        // again.
        if (held == 0 && isLocalFolder(ALocalPath)) {
            QString dir, child;
            LocalPathToDataDirName(ALocalPath, dir, child);
            q.SetSQL(QStringLiteral("SELECT REC,PASNAME,NETDRIVE,KYOYULOCK FROM DATALIST\nWHERE REC=:REC"));
            // A folder name without a number asks for REC 0; if no such row exists the defaults
            // set above remain.
            q.ParamByName(QStringLiteral("REC")).setInteger(areaNumberOf(ALocalPath));
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                AKyoyuPath = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                // Only the parent's folder is stored in DATALIST, so the child's folder name is
                // put back behind it: area folder S:/data with child 0003 gives S:/data/0003.
                if (!child.isEmpty()) AKyoyuPath += QLatin1Char('/') + child;
                ANetDrive = q.FieldByName(QStringLiteral("NETDRIVE")).AsInteger();
                AKyoyuLock = q.FieldByName(QStringLiteral("KYOYULOCK")).AsInteger();
            }
            q.Close();
        }
        scope.Commit();
        return true;
    } catch (const platform::ibx::EIBError& e) {
        // Only database errors end here with a report and false; other exceptions pass on to the
        // caller.
        HandleDbError(e, kClass + QStringLiteral("ConvLocalPathToSharePath"), QString(), true);
        return false;
    }
}

// The path is taken by value on purpose: GetDataListRecord passes AData.DataPath itself, and this
// method overwrites that field while it still needs the original text.
bool TDataSentakuListCtl::GetLocalPathToData(QString ALocalPath, TDataListRec& AData) {
    if (FDataListMode == mqdlKyoyuList) return true;
    AData.DataPath = ALocalPath;
    if (isBlank(ALocalPath)) return false;
    if (FAppType != mqatSA) return true;
    // The caller sets the kind beforehand; it decides which table is searched and how the folder
    // name is taken apart.
    const bool child = AData.GassanDataKbn == 10;
    try {
        TransactionScope scope(tr());
        TIBSQL& q = *FIBSQL1;
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") +
                 (child ? QStringLiteral("CHILD_DATALIST") : QStringLiteral("DATALIST")) +
                 QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        q.ParamByName(QStringLiteral("PASNAME")).setString(ALocalPath.toUpper());
        q.ExecQuery();
        // A count above 0 means that the path is stored as it stands, so DataPath already fits the
        // lookup that follows.
        const Integer held = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        if (held == 0 && isLocalFolder(ALocalPath) && AData.GassanDataKbn <= 2) {
            bool ok = false;
            // The last folder of a working copy is its area number, so a path ending in 0012 looks
            // up REC 12.
            const int rec = lastFolderName(ALocalPath).toInt(&ok);
            q.SetSQL(QStringLiteral("SELECT PASNAME FROM DATALIST\nWHERE (REC=:REC)"));
            q.ParamByName(QStringLiteral("REC")).setInteger(ok ? rec : 0);
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                AData.DataPath = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                // Set together with DataPath, as GetDataListRecord later compares a row's
                // LocalPath with the folder asked for.
                AData.LocalPath = MakeDataLocalPath(AData);
            }
            q.Close();
        } else if (held == 0 && isLocalFolder(ALocalPath) && child) {
            TMojiBunkatu parts;
            parts.Delimiter = QLatin1Char('/');
            parts.Execute(fnExcludeBackslash(ALocalPath));
            Integer rec = 0;
            if (parts.ItemCount() >= 2) {
                bool ok = false;
                // A child's folder lies inside its parent's area, so the number is the last part
                // but one: in C:/work/0012/0003 it is 0012, giving 12. With fewer than two parts
                // the number stays 0.
                rec = parts.Item(parts.ItemCount() - 2).toInt(&ok);
                if (!ok) rec = 0;
            }
            const QString name = lastFolderName(ALocalPath);
            q.SetSQL(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST\nWHERE (REC=:REC)"));
            q.ParamByName(QStringLiteral("REC")).setInteger(rec);
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                const QString folder = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                // All children of an area share REC, so the folder name is the only thing that
                // tells them apart. This comparison respects letter case, unlike the path searches
                // in SQL.
                if (lastFolderName(folder) != name) continue;
                AData.DataPath = folder;
                AData.LocalPath = MakeDataLocalPath(AData);
            }
            q.Close();
        }
        scope.Commit();
        // Also true when no area matched; DataPath then still holds the given path and the
        // caller's lookup decides whether a row exists.
        return true;
    } catch (const platform::ibx::EIBError& e) {
        HandleDbError(e, kClass + QStringLiteral("GetLocalPathToData"), QString(), true);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Child rows
// ---------------------------------------------------------------------------------------------

void TDataSentakuListCtl::GetDataListChildRecord(TDataSentakuRec& ASelData, bool AErrorTrap) {
    if (FAppType != mqatSA || FDataListMode == mqdlKyoyuList) return;
    // Emptied before the kind is tested, so a record that is reused for an area without children
    // doesn't keep the old ones.
    ASelData.ChildDataCnt = 0;
    ASelData.ChildData.clear();
    const Byte kind = ASelData.Data.GassanDataKbn;
    // Only kinds 1 and 2 have child rows to load; for the rest the empty list is the answer.
    if (kind != 1 && kind != 2) return;
    runInTransaction(tr(), kRead, AErrorTrap, kClass + QStringLiteral("GetDataListChildRecord"),
                            QStringLiteral("(子)データリストの取得に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        const QString where = QStringLiteral("\nWHERE (REC=:REC) AND (GROUPID=:GROUPID)");
        // Counted first so that rows added by someone else between the two queries can be noticed
        // below.
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST") + where);
        bindRow(q, ASelData.Data);
        q.ExecQuery();
        const Integer counted = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        q.SetSQL(QStringLiteral("SELECT ") + kChildColumns + columnLines() + QStringLiteral("FROM CHILD_DATALIST") +
                 where + QStringLiteral("\nORDER BY PASNAME"));
        bindRow(q, ASelData.Data);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            TDataListRec child;
            readRow(q, child, RowSource::Single);
            ASelData.ChildData.append(child);
            // Kept equal to the list's size after every append, so the two agree even if a later
            // row fails to read.
            ASelData.ChildDataCnt = Integer(ASelData.ChildData.size());
        }
        q.Close();
        // Counting 3 rows and then reading 4 ends in an error, while reading fewer is accepted.
        // The exception is reported or raised by runInTransaction according to AErrorTrap.
        if (ASelData.ChildDataCnt > counted)
            throw std::runtime_error(QStringLiteral("読み込み中に分散データの一覧が変更されました。").toStdString());
        return true;
    });
}

// Writes a child row whether or not it exists yet, unlike the main-list update, which never
// inserts.
bool TDataSentakuListCtl::UpdateDataListChildRecord(const TDataListRec& AData, Integer, bool AErrorTrap) {
    if (FAppType != mqatSA || FDataListMode == mqdlKyoyuList) return true;
    if (isBlank(AData.DataPath)) return false;
    return runInTransaction(tr(), kWrite, AErrorTrap, kClass + QStringLiteral("UpdateDataListChildRecord"),
                            QStringLiteral("(子)データリストの更新に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        const QString key = QStringLiteral("\nWHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID");
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST") + key);
        bindRow(q, AData);
        q.ExecQuery();
        const Integer counted = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        // The full key with ROWNO decides: a count of 0 leads to the INSERT, anything else to the
        // UPDATE. Both statements take their values from the one bindRow call after the branch, so
        // their parameter names must stay the same.
        if (counted != 0) {
            q.SetSQL(QStringLiteral("UPDATE CHILD_DATALIST\n") + localSetLines(FDB_V1101_CloudShare, FDB_V1200_ReadOnly) +
                     key);
        } else {
            const QString optCols = QString(FDB_V1101_CloudShare ? QStringLiteral(",CLOUD") : QString()) +
                                    (FDB_V1200_ReadOnly ? QStringLiteral(",READ_ONLY") : QString());
            const QString optVals = QString(FDB_V1101_CloudShare ? QStringLiteral(",:CLOUD") : QString()) +
                                    (FDB_V1200_ReadOnly ? QStringLiteral(",:READ_ONLY") : QString());
            q.SetSQL(QStringLiteral("INSERT INTO CHILD_DATALIST(REC,ROWNO,GROUPID,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,"
                                    "DATATYPE,CODETYPE,NENDO,\n"
                                    "KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,KYOYULOCK,"
                                    "UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3") +
                     optCols +
                     QStringLiteral(")\nVALUES(:REC,:ROWNO,:GROUPID,:ENTTEXT,:SHOUGOU,:PASNAME,:NETDRIVE,:DATATYPE,"
                                    ":CODETYPE,:NENDO,\n"
                                    ":KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,"
                                    ":KYOYULOCK,:UPDATE_LOCK,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3") +
                     optVals + QLatin1Char(')'));
        }
        bindRow(q, AData);
        q.ExecQuery();
        q.Close();
        if (AData.NetDrive == 1) {
            TDataListRec server = AData;
            // Errors are left to the enclosing runInTransaction, so a failed server write does not
            // pass as a stored child row.
            UpdateServerDataListChildRecord(server, 1, false);
        }
        return true;
    });
}

bool TDataSentakuListCtl::DeleteDataListChildRecord(const TDataListRec& AData, bool AErrorTrap) {
    if (FAppType != mqatSA || FDataListMode == mqdlKyoyuList) return true;
    if (isBlank(AData.DataPath)) return false;
    // Kind 10 deletes this one child; any other kind means that AData is a parent, and all
    // children under its number go.
    const bool child = AData.GassanDataKbn == 10;
    return runInTransaction(tr(), kWrite, AErrorTrap, kClass + QStringLiteral("DeleteDataListChildRecord"),
                            QStringLiteral("(子)データリストの削除に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        q.SetSQL(child ? QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID")
                       : QStringLiteral("DELETE FROM CHILD_DATALIST\nWHERE REC=:REC AND GROUPID=:GROUPID"));
        bindRow(q, AData);
        q.ExecQuery();
        q.Close();
        if (AData.NetDrive == 1) {
            if (child) {
                q.SetSQL(QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\n"
                                        "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND PASNAME=:PASNAME"));
                // A single child is found on the server by its exact path, so the text must be the
                // one stored there, letter case included.
                q.ParamByName(QStringLiteral("PASNAME")).setString(AData.DataPath);
            } else {
                // Every server child row below the parent's share folder; the folder's own
                // wildcards match only themselves.
                q.SetSQL(QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\n"
                                        "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER\n"
                                        "AND PASNAME LIKE :PATTERN ESCAPE '!'"));
                // The added slash keeps neighbouring folders out: for S:/data/0012 the pattern
                // covers S:/data/0012/0003 but not S:/data/00123/0003.
                q.ParamByName(QStringLiteral("PATTERN"))
                    .setString(likePrefixPattern(fnExcludeBackslash(AData.DataPath) + QLatin1Char('/')));
            }
            // Both statements above use these two parameters, so they are bound once after the
            // branch.
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
            q.ParamByName(QStringLiteral("DRIVELETTER")).setString(driveLetter(AData.DataPath));
            q.ExecQuery();
            q.Close();
        }
        return true;
    });
}

// Counts in the child list already held in memory and runs no query, so the result is only as
// current as FItemChildList.
Integer TDataSentakuListCtl::GetGassanChildCount(Integer ARec) const {
    Integer n = 0;
    for (const TDataListRec& child : FItemChildList)
        if (child.Rec == ARec) ++n;
    return n;
}
