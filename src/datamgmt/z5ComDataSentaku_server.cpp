// Rows of the shared data servers' lists, the look-ups of the local list by number and folder, the
// data place, and the paths between a share and its working folders.
#include "datamgmt/z5ComDataSentaku.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/z5ComDataSentaku_p.h"
#include "platform/win/drive_table.h"

using namespace dsdetail;

namespace {

// Picks a folder's row by its path within one group and drive, not by its number, so it serves
// while REC is still unknown. The leading line break keeps it apart from the table name put in
// front of it. All three parameters need binding.
const QString kServerKey = QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME=:PASNAME)");

// The column list both server tables share in an UPDATE. GROUPID, DRIVELETTER, REC and ROWNO are
// absent because the callers' WHERE clauses select by them. With ANames false, ENTTEXT and SHOUGOU
// are left out and the names already stored on the server stay. ANames has to match the AWithNames
// given to bindServerRow, which fills those two parameters exactly when told to.
QString serverSetLines(bool ANames, bool ACloud, bool AReadOnly) {
    return QStringLiteral("SET PASNAME=:PASNAME,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,\n"
                          "NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,DATALOCK=:DATALOCK,TANTOU=:TANTOU,\n"
                          "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,\n"
                          "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,"
                          "YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3") +
           (ANames ? QStringLiteral("\n,ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU") : QString()) +
           (ACloud ? QStringLiteral("\n,CLOUD=:CLOUD") : QString()) +
           (AReadOnly ? QStringLiteral("\n,READ_ONLY=:READ_ONLY") : QString());
}

// Columns and values are matched by position, so a column added to one half must be added at the
// same place in the other. AChild puts ROWNO straight after REC in both. The names are part of
// every insert, so the binding must be done with AWithNames true.
QString serverInsert(const QString& ATable, bool AChild, bool ACloud, bool AReadOnly) {
    // The optional columns stand last, in the same order as in optVals: first CLOUD, then
    // READ_ONLY.
    const QString optCols = QString(ACloud ? QStringLiteral(",CLOUD") : QString()) +
                            (AReadOnly ? QStringLiteral(",READ_ONLY") : QString());
    const QString optVals = QString(ACloud ? QStringLiteral(",:CLOUD") : QString()) +
                            (AReadOnly ? QStringLiteral(",:READ_ONLY") : QString());
    return QStringLiteral("INSERT INTO ") + ATable +
           (AChild ? QStringLiteral("(GROUPID,DRIVELETTER,REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,\n")
                   : QStringLiteral("(GROUPID,DRIVELETTER,REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,\n")) +
           QStringLiteral("NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,"
                          "GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3") +
           optCols +
           (AChild ? QStringLiteral(")\nVALUES(:GROUPID,:DRIVELETTER,:REC,:ROWNO,:ENTTEXT,:SHOUGOU,:PASNAME,:DATATYPE,:CODETYPE,\n")
                   : QStringLiteral(")\nVALUES(:GROUPID,:DRIVELETTER,:REC,:ENTTEXT,:SHOUGOU,:PASNAME,:DATATYPE,:CODETYPE,\n")) +
           QStringLiteral(":NENDO,:KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,"
                          ":UPDATE_LOCK,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3") +
           optVals + QLatin1Char(')');
}

} // namespace

// The server row of a folder: its number, 0 when it has none. A folder registered twice (two PCs
// added it at once) loses both rows and is written again as a new one.
static Integer serverRowNumber(platform::ibx::TIBSQL& q, const QString& ATable, const std::function<void()>& ABind) {
    // The binding comes as a callback because up to two statements run here, and each needs its
    // parameters filled after its own text is set. It has to supply GROUPID, DRIVELETTER and
    // PASNAME.
    q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + ATable + kServerKey);
    ABind();
    q.ExecQuery();
    const Integer counted = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    q.Close();
    // Only a single match gives a usable number; the count is taken first so that duplicates are
    // noticed rather than the first of them being picked.
    if (counted == 1) {
        q.SetSQL(QStringLiteral("SELECT REC FROM ") + ATable + kServerKey);
        ABind();
        q.ExecQuery();
        const Integer rec = q.Eof() ? 0 : q.FieldByName(QStringLiteral("REC")).AsInteger();
        q.Close();
        return rec;
    }
    // With two rows for one path, both go and 0 is returned, so the caller takes the same way as
    // for a folder never registered.
    if (counted > 1) {
        q.SetSQL(QStringLiteral("DELETE FROM ") + ATable + kServerKey);
        ABind();
        q.ExecQuery();
        q.Close();
    }
    return 0;
}

// Adds to bindRow what only server statements carry. The drive letter is taken from DataPath, so
// that must hold the share path and not the local one. The letter is bound only if the statement
// asks for it, while the names are bound without such a check: pass AWithNames true only for a
// statement that contains both ENTTEXT and SHOUGOU.
void TDataSentakuListCtl::bindServerRow(TIBSQL& q, const TDataListRec& AData, bool AWithNames) const {
    bindRow(q, AData);
    if (q.HasParam(QStringLiteral("DRIVELETTER")))
        q.ParamByName(QStringLiteral("DRIVELETTER")).setString(driveLetter(AData.DataPath));
    if (!AWithNames) return;
    q.ParamByName(QStringLiteral("ENTTEXT")).setString(AData.DataListName);
    q.ParamByName(QStringLiteral("SHOUGOU")).setString(AData.Shougou);
}

// ---------------------------------------------------------------------------------------------
// Look-ups of the local list
// ---------------------------------------------------------------------------------------------

Integer TDataSentakuListCtl::GetRecMax(Integer AInc) {
    // The shared list is not numbered here: the answer is a plain 0, without AInc added and
    // without a query.
    if (FDataListMode == mqdlKyoyuList) return 0;
    return runInTransaction(tr(), kRead, true, kClass + QStringLiteral("GetDataFolderName"),
                            QStringLiteral("最大のレコー番号の取得に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        // The maximum is taken within the group and the current place, so two places may use the
        // same numbers. With a highest REC of 7, AInc 1 gives 8 as the next free number, and AInc
        // 0 gives 7 itself.
        q.SetSQL(QStringLiteral("SELECT MAX(REC) AS RECMAX FROM ") + FDataListTableNM +
                 QStringLiteral("\nWHERE (GROUPID=:GROUPID)") + placeLine());
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        bindPlace(q);
        q.ExecQuery();
        const Integer max = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECMAX")).AsInteger();
        q.Close();
        // Nothing is reserved by this: the number is taken only once a row with it has been
        // written.
        return max + AInc;
    });
}

// In shared list mode each path counts as registered, without a query. Otherwise both sides of the
// comparison are put in upper case, so a path differing only in case is found here, whereas
// GetRecNo compares the path as it is written.
bool TDataSentakuListCtl::IsExistDataPath(const QString& APath) {
    if (FDataListMode == mqdlKyoyuList) return true;
    return runInTransaction(tr(), kRead, true, kClass + QStringLiteral("IsDataPathToroku"),
                            QStringLiteral("データリストの登録チェックに失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + FDataListTableNM +
                 QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)") + placeLine());
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        q.ParamByName(QStringLiteral("PASNAME")).setString(APath.toUpper());
        bindPlace(q);
        q.ExecQuery();
        const Integer counted = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        return counted > 0;
    });
}

// Gives the number of the first row with exactly this path in the current place. A result of 0
// stands for both no such row and a failed query, so callers cannot tell the two apart.
Integer TDataSentakuListCtl::GetRecNo(const QString& ADataPath) {
    try {
        TransactionScope scope(tr());
        TIBSQL& q = *FIBSQL1;
        q.SetSQL(QStringLiteral("SELECT REC FROM ") + FDataListTableNM + QStringLiteral("\nWHERE (PASNAME=:PASNAME)") +
                 placeLine());
        q.ParamByName(QStringLiteral("PASNAME")).setString(ADataPath);
        bindPlace(q);
        q.ExecQuery();
        const Integer rec = q.Eof() ? 0 : q.FieldByName(QStringLiteral("REC")).AsInteger();
        q.Close();
        scope.Commit();
        return rec;
    } catch (...) {
        return 0;
    }
}

// True when no row has both ENTTEXT and SHOUGOU filled; a row with just one of them does not
// count. The whole table is looked at, without a group or place condition. An error gives false,
// the same answer as when a complete row exists.
bool TDataSentakuListCtl::IsDataListNameMitouroku() {
    try {
        TransactionScope scope(tr());
        TIBSQL& q = *FIBSQL1;
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + FDataListTableNM +
                 QStringLiteral("\nWHERE (ENTTEXT<>'') AND (SHOUGOU<>'')"));
        q.ExecQuery();
        const Integer counted = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        scope.Commit();
        return counted == 0;
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Server rows
// ---------------------------------------------------------------------------------------------

bool TDataSentakuListCtl::UpdateServerDataListRecord(TDataListRec& AData, Integer AKyoyuDataNameUpdate,
                                                     bool AErrorTrap, bool AFolderKnown) {
    // A row that is on no share has nothing to write on the server, which counts as success.
    if (AData.NetDrive == 0) return true;
    // Child rows live in their own table. They are handed over before a transaction is opened
    // here, as the child method runs its own.
    if (AData.GassanDataKbn == 10) return UpdateServerDataListChildRecord(AData, AKyoyuDataNameUpdate, AErrorTrap);
    return runInTransaction(tr(), kWrite, AErrorTrap, kClass + QStringLiteral("UpdateServerDataListRecord"),
                            QStringLiteral("共有データリストの更新に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        // Rec is overwritten with the server's number, so the caller's record no longer carries
        // the one it came in with. The search goes by path and needs no valid Rec beforehand.
        AData.Rec = serverRowNumber(q, QStringLiteral("SERVERDATALIST"), [&] { bindServerRow(q, AData, false); });
        const QString folder = platform::resolveDrivePath(AData.DataPath);
        bool below = false;
        // Three ways to accept the folder: the caller vouches for it, it is reached through a data
        // root, or it lies outside the roots and the plain disk check finds it. The order matters,
        // since reach sets below before it is tested. A path below a root that cannot be reached
        // is not tried again by the plain check.
        const bool isFolder = AFolderKnown || (!folder.isEmpty() && (platform::DataRoots::reach(folder, &below).isValid() ||
                                                     (!below && QFileInfo(folder).isDir()))); // check-sources: outside data roots
        if (isFolder) {
            if (AData.Rec != 0) {
                // Only the value 1 lets an existing row's names be replaced; a new row gets its
                // names in any case.
                const bool names = AKyoyuDataNameUpdate == 1;
                q.SetSQL(QStringLiteral("UPDATE SERVERDATALIST\n") +
                         serverSetLines(names, FDB_V1101_CloudShare, FDB_V1200_ReadOnly) +
                         QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
                bindServerRow(q, AData, names);
            } else {
                // A new number is the highest of this group and drive plus one: 12 gives 13, and
                // an empty drive starts at 1.
                q.SetSQL(QStringLiteral("SELECT MAX(REC) AS RECMAX FROM SERVERDATALIST\n"
                                        "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"));
                bindServerRow(q, AData, false);
                q.ExecQuery();
                AData.Rec = (q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECMAX")).AsInteger()) + 1;
                q.Close();
                q.SetSQL(serverInsert(QStringLiteral("SERVERDATALIST"), false, FDB_V1101_CloudShare, FDB_V1200_ReadOnly));
                // Bound again after Rec was set, so that the insert carries the new number.
                bindServerRow(q, AData, true);
            }
            // Runs whichever of the two statements was prepared above, the update or the insert.
            q.ExecQuery();
            q.Close();
        }
        // A folder that holds no data set keeps no server row, unless it is marked as an area.
        if (!isAreaMarker(AData.DataListName) && AData.Kishu == 0 &&
            AData.Kimatu == 0) {
            // This comes after the write and uses the number found or given there, so even a row
            // inserted a moment ago is taken out again.
            q.SetSQL(QStringLiteral("DELETE FROM SERVERDATALIST\n"
                                    "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
            bindServerRow(q, AData, false);
            q.ExecQuery();
            q.Close();
        }
        // Every local row of this share takes its data lock.
        q.SetSQL(QStringLiteral("UPDATE DATALIST\nSET DATALOCK=:DATALOCK\nWHERE PASNAME=:PASNAME"));
        // bindRow is enough here, as the statement has no drive letter. The step also runs when no
        // server row was written, so the local lock follows AData either way.
        bindRow(q, AData);
        q.ExecQuery();
        q.Close();
        return true;
    });
}

// The counterpart for a child data set. Its row carries the parent's REC, and ROWNO tells the
// children of one parent apart. Unlike for a parent, the folder is not looked up on disk before
// writing.
bool TDataSentakuListCtl::UpdateServerDataListChildRecord(TDataListRec& AData, Integer AKyoyuDataNameUpdate,
                                                          bool AErrorTrap) {
    if (AData.NetDrive == 0) return true;
    return runInTransaction(tr(), kWrite, AErrorTrap, kClass + QStringLiteral("UpdateServerDataListChildRecord"),
                            QStringLiteral("共有(子)データリストの更新に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        // The child is found by its own path, but the number that comes back is the one it shares
        // with its parent and siblings.
        AData.Rec = serverRowNumber(q, QStringLiteral("CHILD_SERVERDATALIST"), [&] { bindServerRow(q, AData, false); });
        bool write = true;
        if (AData.Rec != 0) {
            const bool names = AKyoyuDataNameUpdate == 1;
            // REC alone would hit all children of the parent, so ROWNO is needed too. It is not
            // among the columns set, and AData.RowNo must therefore be the number the row was
            // stored with.
            q.SetSQL(QStringLiteral("UPDATE CHILD_SERVERDATALIST\n") +
                     serverSetLines(names, FDB_V1101_CloudShare, FDB_V1200_ReadOnly) +
                     QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC) AND "
                                    "(ROWNO=:ROWNO)"));
            bindServerRow(q, AData, names);
        } else {
            // The parent's server number; a child whose parent has no server row gets none.
            TDataListRec parent = AData;
            parent.DataPath = parentFolder(AData.DataPath);
            q.SetSQL(QStringLiteral("SELECT REC FROM SERVERDATALIST") + kServerKey);
            bindServerRow(q, parent, false);
            q.ExecQuery();
            AData.Rec = q.Eof() ? 0 : q.FieldByName(QStringLiteral("REC")).AsInteger();
            q.Close();
            // Without a parent number the child row could not be tied to anything, so the insert
            // is left out; the method still goes on to the local lock.
            write = AData.Rec > 0;
            if (write) {
                q.SetSQL(serverInsert(QStringLiteral("CHILD_SERVERDATALIST"), true, FDB_V1101_CloudShare,
                                      FDB_V1200_ReadOnly));
                bindServerRow(q, AData, true);
            }
        }
        // When write is false, q still holds the look-up of the parent, which must not be run
        // again as if it were the write.
        if (write) {
            q.ExecQuery();
            q.Close();
        }
        // The local child rows with this path take the lock even if the server got no row.
        q.SetSQL(QStringLiteral("UPDATE CHILD_DATALIST\nSET DATALOCK=:DATALOCK\nWHERE PASNAME=:PASNAME"));
        bindRow(q, AData);
        q.ExecQuery();
        q.Close();
        return true;
    });
}

// Removes one child when GassanDataKbn is 10, and otherwise all children under the number. Nothing
// is looked up by path here: AData.Rec must already be the server's REC, and for a single child
// RowNo must be right as well.
bool TDataSentakuListCtl::DeleteServerDataListChildRecord(TDataListRec AData, bool AErrorTrap) {
    if (AData.NetDrive == 0) return true;
    // A blank path is the one refusal among these checks; a record with a NetDrive other than 1 is
    // passed over as done.
    if (fnTrimZenkaku(AData.DataPath).isEmpty()) return false;
    if (AData.NetDrive != 1) return true;
    return runInTransaction(tr(), kWrite, AErrorTrap, kClass + QStringLiteral("DeleteServerDataListChildRecord"),
                            QStringLiteral("共有(子)データリストの削除に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        q.SetSQL(AData.GassanDataKbn == 10
                     ? QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\n"
                                      "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC AND ROWNO=:ROWNO")
                     : QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\n"
                                      "WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC"));
        bindServerRow(q, AData, false);
        q.ExecQuery();
        q.Close();
        return true;
    });
}

// Removes a folder's server row together with its children. The children are stored under the
// parent's number, so the numbers must be read before the parent rows go.
bool TDataSentakuListCtl::DeleteServerDataListRecord(const TDataListRec& AData, bool AErrorTrap) {
    if (fnTrimZenkaku(AData.DataPath).isEmpty()) return false;
    return runInTransaction(tr(), kWrite, AErrorTrap, kClass + QStringLiteral("DeleteServerDataListRecord"),
                            QStringLiteral("共有データリストの削除に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        q.SetSQL(QStringLiteral("SELECT REC FROM SERVERDATALIST") + kServerKey);
        bindServerRow(q, AData, false);
        q.ExecQuery();
        // The numbers are collected first because the deletes below reuse the same query object,
        // which would end the reading. A list is used since a path may have more than one row.
        QList<Integer> recs;
        for (; !q.Eof(); q.Next()) recs << q.FieldByName(QStringLiteral("REC")).AsInteger();
        q.Close();
        for (const Integer rec : std::as_const(recs)) {
            q.SetSQL(QStringLiteral("DELETE FROM CHILD_SERVERDATALIST\n"
                                    "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
            // AData is constant and its Rec may be a local number, so a copy carries the server's
            // number into the binding.
            TDataListRec row = AData;
            row.Rec = rec;
            bindServerRow(q, row, false);
            q.ExecQuery();
            q.Close();
        }
        // The parents go last and by path, which takes all rows read above in one statement.
        q.SetSQL(QStringLiteral("DELETE FROM SERVERDATALIST") + kServerKey);
        bindServerRow(q, AData, false);
        q.ExecQuery();
        q.Close();
        return true;
    });
}

// Proposes a folder name of the form sv plus four digits, counted on from the highest one
// registered below APath. With ".../sv0012" as the highest path and AInc 1 the answer is sv0013;
// with none registered, counting starts from 0. The rows are asked, not the disk. If the query
// fails, the answer is sv0001 whatever AInc is.
QString TDataSentakuListCtl::GetServerMaxDirName(const QString& APath, Integer AInc) {
    try {
        TransactionScope scope(tr());
        TIBSQL& q = *FIBSQL1;
        // MAX compares text here, which agrees with the order of the numbers because they are
        // padded with zeros to the same width.
        q.SetSQL(QStringLiteral("SELECT MAX(PASNAME) AS MAXPATH FROM SERVERDATALIST\n"
                                "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND "
                                "(PASNAME LIKE :PASNAME ESCAPE '!')"));
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        q.ParamByName(QStringLiteral("DRIVELETTER")).setString(driveLetter(APath));
        q.ParamByName(QStringLiteral("PASNAME")).setString(likePrefixPattern(fnExcludeBackslash(APath) + QStringLiteral("/sv")));
        q.ExecQuery();
        const QString max = q.Eof() ? QString() : q.FieldByName(QStringLiteral("MAXPATH")).AsString();
        q.Close();
        scope.Commit();
        // Only the last four characters count (blank-padded when shorter).
        QString tail = max.right(4);
        // A character outside the basic plane takes two UTF-16 units, so a fifth unit is needed to
        // still have four characters when the last one is of that kind.
        if (tail.size() >= 2 && tail.at(tail.size() - 1).isLowSurrogate()) tail = max.right(5);
        bool ok = false;
        // An ending that is not a number counts as 0, so the result is then AInc alone.
        const int number = tail.trimmed().toInt(&ok);
        return QStringLiteral("sv%1").arg((ok ? number : 0) + AInc, 4, 10, QLatin1Char('0'));
    } catch (...) {
        return QStringLiteral("sv0001");
    }
}

// ---------------------------------------------------------------------------------------------
// Folders
// ---------------------------------------------------------------------------------------------

namespace dsdetail {

// Enrolls the folder of the whole drive, not just the share folder named in the path. A path that
// is not a drive path enrolls nothing and gives an empty token.
platform::DataRoots::Token enrollShareRoot(const QString& AKyoyuPath) {
    if (!platform::isDrivePath(AKyoyuPath)) return {};
    return platform::DataRoots::enroll(platform::driveFolder(AKyoyuPath.at(0)));
}

// Gives bare folder names, not paths. An empty result may mean no subfolders, a blank path or a
// folder that could not be listed, so nothing should be deleted on the strength of it;
// ServerRebuild lists the share itself for that reason.
QStringList dataSubFolders(const QString& AFolder) {
    QStringList out;
    if (AFolder.trimmed().isEmpty()) return out;
    bool below = false;
    const platform::DataRoot folder = platform::DataRoots::reach(AFolder, &below);
    // The flag below, not the validity of folder, decides the way taken: a folder under a data
    // root that cannot be opened ends in an empty list and is not read by the plain route.
    if (!below) {
        pcGetSubFolders(AFolder, 1, out); // check-sources: outside data roots
    } else {
        QList<platform::DataRoot::Entry> entries;
        if (!folder.isValid() || !folder.list(QString(), &entries)) return out;
        // Links and files have other kinds and drop out here.
        for (const platform::DataRoot::Entry& e : std::as_const(entries))
            if (e.kind == platform::DataRoot::Kind::Folder) out << e.name;
    }
    // What a run keeps to itself there (its working folder, the engine's private name) is no data set.
    out.removeIf(platform::isHiddenName);
    return out;
}

// Tells whether DataFile lies directly in the folder. Below a data root the test goes through the
// opened root only, so an unreachable folder gives false without a second try by path.
bool holdsDataFile(const QString& AFolder) {
    if (AFolder.isEmpty()) return false;
    bool below = false;
    const platform::DataRoot folder = platform::DataRoots::reach(AFolder, &below);
    if (!below) return QFileInfo(dmdetail::joinPath(AFolder, DataFile)).isFile(); // check-sources: outside data roots
    return folder.isValid() && folder.isFile(DataFile);
}

// Deletes a folder with its contents, but only below a data root. On refusal or failure the reason
// goes to AError, which may be null where it is filled here.
bool removeDataTree(const QString& AFolder, QString* AError) {
    bool below = false;
    QString last;
    // Asks for the folder above and gets the final name in last, so that the removal names an
    // entry inside a parent already reached.
    const platform::DataRoot above = platform::DataRoots::reach(AFolder, &below, false, &last);
    // Neither a folder outside the data roots nor a data root itself is removed here.
    if (!below || (!above.isValid() && above.error() == EINVAL)) {
        if (AError) *AError = platform::linkRefusal(AFolder);
        return false;
    }
    if (!above.isValid()) {
        // If the way to the folder does not exist, the folder does not either, and the wish is
        // already fulfilled.
        if (above.error() == ENOENT) return true;
        if (AError) *AError = platform::doorErrorText(above.error(), AFolder, QStringLiteral("削除できません"));
        return false;
    }
    return above.removeTree(last, AError);
}

} // namespace dsdetail

namespace {

// The backup folder a share keeps beside its data folders: no data folder.
bool isShareBackupFolder(const QString& AName) {
    // The whole name has to match, without regard to case; a folder whose name merely begins this
    // way remains a data folder.
    const QString name = AName.toUpper();
    return name == QLatin1String("VEMMERZAIMU_BACKUP") || name == QLatin1String("QUORVIXZAIMU_BACKUP");
}

} // namespace

// Replaces ADirList with bare names, while the DirChildDataList methods give full paths.
void TDataSentakuListCtl::DirKyoyuDataList(const QString& APath, QStringList& ADirList) const {
    ADirList = dataSubFolders(platform::resolveDrivePath(APath));
    ADirList.removeIf(isShareBackupFolder);
}

// Reads the share into the item lists, then clears the drive's server rows so that the caller can
// write them from those lists. Folders that could not be read are neither listed nor cleared.
// False means the share could not be listed; the lists are empty by then, but no row has been
// touched.
bool TDataSentakuListCtl::ServerRebuild(const platform::DataRoot& AShare, const QString& AKyoyuPath,
                                        const ShareFolderReader& ARead) {
    using Entry = platform::DataRoot::Entry;
    using Kind = platform::DataRoot::Kind;
    Clear();
    if (FDataListMode == mqdlDataList) return true;
    // Listed before any row goes: a share that cannot be listed is no empty share.
    QList<Entry> entries;
    if (!AShare.isValid() || !AShare.list(QString(), &entries)) return false;
    // Each folder starts as an empty area on the share, and the reader fills in what it finds. A
    // parent folder without data thus still appears in the list.
    const auto emptyArea = [this](TDataListRec& r, const QString& path) {
        InitDataListRecord(r, QString());
        r.DataListName = kAkiRyouiki;
        r.Nendo = 0;
        r.Kikan = QStringLiteral("～");
        r.NetDrive = 1;
        r.DataPath = path;
    };
    // An unreachable folder is Unsafe before the reader is even asked. Without a reader each
    // reachable folder counts as a Row.
    const auto read = [&](const platform::DataRoot& AFolder, TDataListRec& r) {
        if (!AFolder.isValid()) return ShareFolderRead::Unsafe;
        return ARead ? ARead(AFolder, r) : ShareFolderRead::Row;
    };
    const QString share = fnExcludeBackslash(AKyoyuPath);
    QStringList kept; // the folders whose rows stay as they were
    for (const Entry& e : std::as_const(entries)) {
        if (platform::isHiddenName(e.name) || isShareBackupFolder(e.name)) continue;
        // The path is built in the form PASNAME is compared with below; another form would make
        // the kept folders look gone.
        const QString path = share + QLatin1Char('/') + e.name;
        // A link in a folder's place is read nowhere: what the folder's rows say stays.
        if (e.kind == Kind::Link) kept << path;
        if (e.kind != Kind::Folder) continue;
        const platform::DataRoot folder = AShare.sub(e.name);
        TDataSentakuRec item;
        emptyArea(item.Data, path);
        QList<Entry> inside;
        // The checks run from left to right, so the reader sees only a folder that was opened and
        // listed. One failure keeps the old rows and leaves the folder out of the lists, so that
        // an unread folder does not replace known data with an empty area.
        if (!folder.isValid() || !folder.list(QString(), &inside) || read(folder, item.Data) == ShareFolderRead::Unsafe) {
            kept << path;
            continue;
        }
        // A link in a child's place is no child data set, as a file is not.
        for (const Entry& c : std::as_const(inside)) {
            if (c.kind != Kind::Folder || platform::isHiddenName(c.name) || isShareBackupFolder(c.name)) continue;
            TDataListRec child;
            emptyArea(child, path + QLatin1Char('/') + c.name);
            // The same value sends the record to the child table in UpdateServerDataListRecord.
            child.GassanDataKbn = 10;
            // Stricter than for the parent: a child is taken only when the reader reports a Row,
            // so empty child folders do not appear.
            if (read(folder.sub(c.name), child) != ShareFolderRead::Row) continue;
            // Counts the accepted children, not the folders: if the second of three is passed
            // over, the other two get 1 and 2.
            child.RowNo = Integer(item.ChildData.size()) + 1;
            // The child is stored twice, under its parent and in the flat list; these are separate
            // copies, and a later change to one does not reach the other.
            item.ChildData.append(child);
            FItemChildList.append(child);
        }
        item.ChildDataCnt = Integer(item.ChildData.size());
        FItemList.append(item);
    }
    FItemCount = Integer(FItemList.size());
    FItemChildCount = Integer(FItemChildList.size());
    // The rows of the drive go but those kept; the caller writes the others again.
    runInTransaction(tr(), kWrite, true, kClass + QStringLiteral("ServerRebuild"),
                     QStringLiteral("共有データリストの取得に失敗しました。"), [&] {
        TIBSQL& q = *FIBSQL1;
        const auto bindKey = [&] {
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
            q.ParamByName(QStringLiteral("DRIVELETTER")).setString(driveLetter(AKyoyuPath));
        };
        const QString where = QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)");
        q.SetSQL(QStringLiteral("SELECT REC, PASNAME FROM SERVERDATALIST") + where);
        bindKey();
        q.ExecQuery();
        // Numbers are gathered before deleting, since q serves both. The comparison with kept
        // ignores case.
        QList<Integer> gone;
        for (; !q.Eof(); q.Next())
            if (!kept.contains(q.FieldByName(QStringLiteral("PASNAME")).AsString(), Qt::CaseInsensitive))
                gone << q.FieldByName(QStringLiteral("REC")).AsInteger();
        q.Close();
        for (const Integer rec : std::as_const(gone)) {
            q.SetSQL(QStringLiteral("DELETE FROM SERVERDATALIST") + where + QStringLiteral(" AND (REC=:REC)"));
            bindKey();
            q.ParamByName(QStringLiteral("REC")).setInteger(rec);
            q.ExecQuery();
            q.Close();
        }
        // Child rows whose parent row is gone (or never was) go with it.
        q.SetSQL(QStringLiteral("DELETE FROM CHILD_SERVERDATALIST C") + where +
                 QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM SERVERDATALIST S WHERE S.GROUPID=C.GROUPID AND "
                                "S.DRIVELETTER=C.DRIVELETTER AND S.REC=C.REC)"));
        bindKey();
        q.ExecQuery();
        q.Close();
        return true;
    });
    return true;
}

void TDataSentakuListCtl::DirChildDataList(PDataSentakuRec AData, QStringList& ADirList) const {
    // Full paths in the form the row keeps (a share folder stays a drive path).
    ADirList = dataSubFolders(platform::resolveDrivePath(AData->Data.DataPath));
    // The disk is read through the resolved path, but the results are built on DataPath so that
    // they can be compared with and stored in rows.
    const QString base = fnExcludeBackslash(AData->Data.DataPath);
    for (QString& name : ADirList) name = base + QLatin1Char('/') + name;
}

// The same for the working folder: LocalPath is used as it stands, without resolving a drive, and
// the results are again full paths.
void TDataSentakuListCtl::DirChildDataList_Local(PDataSentakuRec AData, QStringList& ADirList) const {
    const QString base = fnExcludeBackslash(AData->Data.LocalPath);
    ADirList = dataSubFolders(base);
    for (QString& name : ADirList) name = base + QLatin1Char('/') + name;
}

// Numbers the children by position from 1, with two digits: the first child "ABC" is shown as "01
// ABC". The prefix is not updated by itself, so this has to run again after children were added,
// removed or moved.
void TDataSentakuListCtl::SetChildData_DisplayDataListName(PDataSentakuRec AData) const {
    for (qsizetype i = 0; i < AData->ChildData.size(); ++i) {
        TDataListRec& child = AData->ChildData[i];
        child.Display_DataListName =
            QStringLiteral("%1 ").arg(int(i + 1), 2, 10, QLatin1Char('0')) + child.DataListName;
    }
}

void TDataSentakuListCtl::DeleteChildData(PDataSentakuRec AData, Integer ACIndex) const {
    if (ACIndex >= 0 && ACIndex < AData->ChildData.size()) AData->ChildData.removeAt(ACIndex);
    // The count is lowered but not below 0, and the list is then cut so that it is no longer than
    // the count. From three children, removing index 1 leaves two and a count of 2.
    AData->ChildDataCnt = std::max<Integer>(0, AData->ChildDataCnt - 1);
    while (AData->ChildData.size() > AData->ChildDataCnt) AData->ChildData.removeLast();
}

// Builds the record of a working folder: first the share path belonging to it, then its number,
// then the stored rows for that number.
bool TDataSentakuListCtl::GetLocalPathToDataListRec(const QString& ALocalPath, TDataSentakuRec& ADataList) {
    TDataListRec& row = ADataList.Data;
    InitDataListRecord(row, QString());
    row.LocalPath = ALocalPath;
    // Fills DataPath, NetDrive and KyoyuLock from the local path, before the number is looked for.
    ConvLocalPathToSharePath(ALocalPath, row.DataPath, row.NetDrive, row.KyoyuLock);
    if (FAppType == mqatSA) {
        row.Rec = areaNumberOf(ALocalPath);
    } else {
        row.Rec = GetRecNo(ALocalPath);
    }
    // A second chance for the application type whose number comes from the folder path: if that
    // gives 0, the list is asked.
    if (row.Rec == 0) row.Rec = GetRecNo(ALocalPath);
    if (row.Rec <= 0) {
        // The fields filled so far are reset, so that the caller does not get a half-filled record
        // along with false.
        InitDataListRecord(row, QString());
        return false;
    }
    // An error while loading is swallowed, so true says that a number was found, not that both
    // records were read.
    try {
        GetDataListRecord(mqrkRec, row, false);
        GetDataListChildRecord(ADataList, false);
    } catch (...) {
    }
    return true;
}

// The reverse way, from a share folder to its working folder. An empty string is returned for a
// blank path, a path that is not registered and a failed query alike.
QString TDataSentakuListCtl::GetSharePathToLocalPath(const QString& AKyoyuPath, Byte AGassanDataKbn) {
    if (fnTrimZenkaku(AKyoyuPath).isEmpty()) return QString();
    // A child's area is its parent's: the row holds the parent's share folder.
    const QString lookup = AGassanDataKbn <= 2 ? AKyoyuPath : parentFolder(AKyoyuPath);
    Integer rec = 0;
    try {
        TransactionScope scope(tr());
        TIBSQL& q = *FIBSQL1;
        // Should several rows hold the path, the order makes the lowest number win each time.
        q.SetSQL(QStringLiteral("SELECT REC FROM ") + FDataListTableNM + QStringLiteral("\nWHERE (PASNAME=:PASNAME)") +
                 placeLine() + QStringLiteral("\nORDER BY REC"));
        q.ParamByName(QStringLiteral("PASNAME")).setString(lookup);
        bindPlace(q);
        q.ExecQuery();
        if (!q.Eof()) rec = q.FieldByName(QStringLiteral("REC")).AsInteger();
        q.Close();
        scope.Commit();
    } catch (...) {
        return QString();
    }
    if (rec == 0) return QString();
    TDataListRec row;
    row.Rec = rec;
    row.NetDrive = 1;
    // The path as given goes in, not the one looked up, so a child gets its own folder within the
    // parent's area.
    row.DataPath = AKyoyuPath;
    row.GassanDataKbn = AGassanDataKbn;
    return MakeDataLocalPath(row);
}

// ARow counts from 0 and is checked against the list itself rather than FItemCount; a row outside
// it gives an empty string.
QString TDataSentakuListCtl::GetListItemLocalPath(Integer ARow) const {
    if (ARow < 0 || ARow >= FItemList.size()) return QString();
    return MakeDataLocalPath(FItemList.at(ARow).Data);
}
