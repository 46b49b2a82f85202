// Operations of the data-selection dialog around a command that changes a data set: children
// carried over or removed, the consolidation settings of the company database, the shared status
// and the lock of a row, the reload that finds a data set again, and the connection switch of the
// take-out.
#include "datamgmt/z5DataSentaku.h"

#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/WorkFolderSwap.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/files/data_root.h"
#include "platform/win/drive_table.h"

namespace {

// A folder as this machine names it (a share folder is kept in the peers' drive form).
QString localFolder(const QString& APath) { return platform::resolveDrivePath(APath); }

} // namespace

void TDataSentakuBox::DataListRecUpdate(const TDataListRec& AData) {
    TDataListRec copy = AData;
    if (fnTrimZenkaku(copy.DataPath).isEmpty())
        throw std::runtime_error(QStringLiteral("データフォルダパスが不正です。\r処理を中止します。").toStdString());
    FDataSentakuList->UpdateDataListRecord(copy, 0, true);
}

void TDataSentakuBox::ChildDataListCopy(Integer ARow) {
    if (ARow < 0 || ARow >= FGrid->rowCount()) return;
    if (FGrid->number(ARow, dscol::GassanKbn) == 10) return;
    const Integer B = FGrid->number(ARow, dscol::ParentIndex);
    const Integer T = FCopyData.TempKey;
    if (B < 0 || B >= FDataList.size()) return;
    TDataSentakuRec& target = FDataList[B];
    if (!isParentKind(target.Data.GassanDataKbn)) {
        target.ChildDataCnt = 0;
        target.ChildData.clear();
        return;
    }
    if (T < 0 || T >= FDataList.size() || !isParentKind(FDataList[T].Data.GassanDataKbn)) return;
    const TDataSentakuRec source = FDataList[T];
    target.ChildDataCnt = source.ChildDataCnt;
    target.ChildData.clear();
    for (TDataListRec child : source.ChildData) {
        child.Rec = target.Data.Rec;
        child.DataPath.replace(source.Data.DataPath, target.Data.DataPath, Qt::CaseInsensitive);
        target.ChildData.append(child);
        FDataSentakuList->UpdateDataListChildRecord(child, 0, true);
    }
}

void TDataSentakuBox::ChildDataRemove(Integer ARow, Integer AAll, bool AOwnFolders) {
    if (ARow < 0 || ARow >= FGrid->rowCount()) return;
    const Integer parent = FGrid->number(ARow, dscol::ParentIndex);
    if (parent < 0 || parent >= FDataList.size()) return;
    TDataSentakuRec& P = FDataList[parent];
    if (AAll == 0) {
        FDataSentakuList->DeleteChildData(&P, FGrid->number(ARow, dscol::ChildIndex));
        return;
    }
    const TDataListArray children = P.ChildData;
    P.ChildDataCnt = 0;
    P.ChildData.clear();
    if (isParentKind(P.Data.GassanDataKbn)) {
        for (const TDataListRec& child : children) {
            TDataListRec row = child;
            row.GassanDataKbn = 10;
            FDataSentakuList->DeleteDataListChildRecord(row, true);
        }
        // Each child folder by the door of its data root: a link put in the way is never followed.
        // The row's own folder (the data set's, or the working folder of shared data) keeps its
        // sub-folders when it was replaced whole with them.
        const bool onShare = P.Data.NetDrive == 1;
        if (AOwnFolders || onShare) removeDataFolder(P.Data.DataPath, true);
        if (AOwnFolders && onShare && P.Data.KyoyuLock == 1) {
            if (P.Data.LocalPath.isEmpty()) P.Data.LocalPath = GetRowDataPath(GetParentRow(ARow));
            removeDataFolder(P.Data.LocalPath, true);
        }
    }
    const TDataListGrid::Update update(*FGrid);
    for (int r = FGrid->rowCount() - 1; r >= ARow; --r) {
        if (FGrid->number(r, dscol::GassanKbn) == 10 &&
            FGrid->number(r, dscol::ParentIndex) == parent &&
            FGrid->number(r, dscol::ChildIndex) >= 0)
            FGrid->removeRow(r);
    }
}

bool TDataSentakuBox::removeDataFolder(const QString& APath, bool AChildrenOnly, QString* AError) {
    if (AppType != mqatSA) {
        if (!AChildrenOnly) return DM->AccDeleteDirectory(APath, AppType, false);
        QStringList folders;
        TDataSentakuRec parent;
        parent.Data.DataPath = APath;
        FDataSentakuList->DirChildDataList(&parent, folders);
        bool ok = true;
        for (const QString& folder : std::as_const(folders)) ok = DM->AccDeleteDirectory(folder, AppType, false) && ok;
        return ok;
    }
    const bool shared = platform::isDrivePath(APath);
    const QString path = shared ? localFolder(APath) : APath;
    // Through the enrolled root's door, opened once: a root opened again by name now would go where
    // a link put above it leads. A root no command holds is enrolled for this removal by its own
    // name (the data folder's or the drive's, never the data set's).
    platform::DataRoots::Token own;
    if (!platform::DataRoots::find(path, nullptr))
        own = platform::DataRoots::enroll(shared ? platform::driveFolder(APath.at(0)) : FDataPlacePath);
    const auto root = platform::DataRoots::find(path, nullptr);
    bool below = false;
    QString last;
    platform::DataRoot parent =
        root && root->isValid() ? platform::DataRoots::reach(path, &below, false, &last) : platform::DataRoot();
    // EINVAL: the root itself, which is no data set's folder.
    if (!below || (!parent.isValid() && parent.error() == EINVAL)) {
        if (AError) *AError = platform::linkRefusal(APath);
        return false;
    }
    if (!AChildrenOnly) {
        // Whole or not at all: a link put in its place half way would leave it emptied but listed.
        if (!parent.isValid()) {
            if (parent.error() == ENOENT) return true;
            if (AError) *AError = platform::doorErrorText(parent.error(), APath, QStringLiteral("削除できません"));
            return false;
        }
        return datamgmt::removeFolderWhole(parent, last, APath, AError);
    }
    const platform::DataRoot folder = parent.isValid() ? parent.sub(last) : std::move(parent);
    QList<platform::DataRoot::Entry> entries;
    if (!folder.isValid() || !folder.list(QString(), &entries, AError)) {
        if (AError && AError->isEmpty()) *AError = platform::doorErrorText(folder.error(), APath, QStringLiteral("開けません"));
        return !folder.isValid() && folder.error() == ENOENT;
    }
    bool ok = true;
    // The child data sets are the folders; a link there is no child and stays.
    for (const platform::DataRoot::Entry& e : std::as_const(entries))
        if (e.kind == platform::DataRoot::Kind::Folder && !platform::isHiddenName(e.name))
            ok = datamgmt::removeFolderWhole(folder, e.name, APath + QLatin1Char('/') + e.name, AError) && ok;
    return ok;
}

bool TDataSentakuBox::GassanSettingsUpdate(Integer ARow, const QString& AFolder, Integer AChildCount) {
    const TDataListRec* D = GetRowDataListRec(ARow);
    if (!D) return true;
    const QString P = AFolder.isEmpty() ? GetRowDataPath(ARow) : AFolder;
    const Integer I = FGrid->number(ARow, dscol::ParentIndex);
    if (AppType != mqatSA) return WriteGassanSettings(P, 0, 0);
    const Integer K = FCopyData.GassanDataKbn;
    const Integer target = D->GassanDataKbn;
    if (isParentKind(K) && isParentKind(target)) return WriteGassanSettings(P, target, AChildCount >= 0 ? AChildCount : FDataList[I].ChildDataCnt);
    if (isParentKind(K) && target == 10) return WriteGassanSettings(P, 10, 0);
    if (K == 10 && (target == 0 || isParentKind(target))) return WriteGassanSettings(P, 0, 0);
    if (K == 0 && target == 10) return WriteGassanSettings(P, 10, 0);
    return true;
}

bool TDataSentakuBox::WriteGassanSettings(const QString& APath, Integer AKbn, Integer ACnt) {
    if (!DM->fnAccDatConnected(SysDef.SERVERNAME, APath, false)) return false;
    // The database is closed again (its row brought up to date) also when a write fails. Its
    // information file is left to the caller, which writes it whole from the facts afterwards (a
    // paste's working copy, a restored data set): a second write here could only fail on its own.
    struct Disconnect {
        QString path;
        ~Disconnect() { DM->fnAccDatDisConnected(path, false, true, false); }
    } disconnect{APath};
    if (AKbn == 0 || AKbn == 10) ACnt = 0;
    const QString group = QStringLiteral("基本設定");
    WriteAccReg(group, QStringLiteral("合算データ区分"), QStringLiteral("整数"), QString::number(AKbn));
    WriteAccReg(group, QStringLiteral("合算データ数"), QStringLiteral("整数"), QString::number(ACnt));
    return true;
}

void TDataSentakuBox::SetKyoyuLockStatus(Integer ALock, TDataSentakuRec& AData) {
    const TMqKyoyuStatus S = ALock == 1 ? mqksExec : mqksNone;
    auto mark = [&](TDataListRec& R) {
        R.KyoyuLock = ALock;
        DataListRecUpdate(R);
        if (!R.LocalPath.isEmpty()) FDataInfomation.WriteIniFileKyoyuDataStatus(R.LocalPath, S);
        ServerSentakuBox()->SetKyouyuStatus(R.DataPath, S);
    };
    mark(AData.Data);
    if (!isParentKind(AData.Data.GassanDataKbn)) return;
    for (TDataListRec& child : AData.ChildData) mark(child);
}

void TDataSentakuBox::SetDataLockUser(Integer ARow, Integer ALock, Integer AOpCode) {
    if (ARow < 0 || ARow >= FGrid->rowCount()) return;
    if (ALock == 0) AOpCode = 0;
    else if (ALock == 1 && AOpCode == 0) AOpCode = SysDef.OPCODE2;
    {
        const TDataListGrid::Update update(*FGrid);
        FGrid->setText(ARow, dscol::Lock, QString::number(ALock));
        FGrid->setText(ARow, dscol::DataLockUser, QString::number(AOpCode));
    }
    TDataListRec* D = GetRowDataListRec(FGrid->currentRow());
    if (!D) return;
    D->DataLock = AOpCode;
    DataListRecUpdate(*D);
}

bool TDataSentakuBox::CloudShareKyoyuSync() {
    if (AppType != mqatSA) return true;
    if (GetKyoyuState(0, FGrid->currentRow()) != 1) return true;
    if (KyoyuDataDownLoad(1) <= 0) return false;
    return KyoyuDataUpLoad(1) > 0;
}

void TDataSentakuBox::DataListRelocate(Integer ATop, const TDataListRec& R) {
    DataListLoad();
    DataListDisplay();
    if (ATop < 0) ATop = 0;
    const int rows = FGrid->rowCount();
    if (rows > 0 && ATop < rows)
        FGrid->setTopRow(ATop);
    const QString path = displayedFolder(R).toUpper();
    int found = -1;
    for (int r = 0; r < rows && found < 0; ++r) {
        if (FGrid->number(r, dscol::Rec) != R.Rec) continue;
        if (!R.DataPath.isEmpty() && FGrid->text(r, dscol::Folder).toUpper() != path) continue;
        found = r;
    }
    if (found < 0 && rows > 0) found = ATop == 0 ? 0 : rows - 1;
    if (found >= 0) FGrid->setCurrentCell(found, dscol::Code);
}

void TDataSentakuBox::SwitchConnectionSettings(const QString& AMode) {
    TSavedConnection& S = FSavedConnection;
    if (AMode == QLatin1String("backup")) {
        S.AppType = AppType;
        S.SERVERNAME = SysDef.SERVERNAME;
        S.IBPATHDEF = SysDef.IBPATHDEF;
        S.IBPATHDAT = SysDef.IBPATHDAT;
        S.DataSeigenNasi = SysDef.DataSeigenNasi;
        S.SystemDBVerMajor = SysDef.SystemDBVerMajor;
        S.SystemDBVerMinor = SysDef.SystemDBVerMinor;
        S.SystemDBVerRev = SysDef.SystemDBVerRev;
    } else if (AMode == QLatin1String("local")) {
        AppType = mqatSA;
        SysDef.SERVERNAME.clear();
        const QString F = fnExcludeBackslash(fnGetAppDataFolder(1));
        if (F.isEmpty())
            throw std::runtime_error(QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\r"
                                                    "データフォルダの取得に失敗しました。")
                                         .arg(SysDef.AppName)
                                         .toStdString());
        SysDef.IBPATHDEF = F + QLatin1Char('/') + HomeDir + QStringLiteral("/data");
        SysDef.DataSeigenNasi = 1;
    } else if (AMode == QLatin1String("server")) {
        AppType = S.AppType;
        SysDef.SERVERNAME = S.SERVERNAME;
        SysDef.IBPATHDEF = S.IBPATHDEF;
        SysDef.IBPATHDAT = S.IBPATHDAT;
        SysDef.DataSeigenNasi = S.DataSeigenNasi;
        SysDef.SystemDBVerMajor = S.SystemDBVerMajor;
        SysDef.SystemDBVerMinor = S.SystemDBVerMinor;
        SysDef.SystemDBVerRev = S.SystemDBVerRev;
    }
}
