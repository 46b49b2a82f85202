// The data-selection dialog: bringing rows up to date from their data folders (one row or the whole
// list), rebuilding the child data of a consolidated parent from its sub-folders, removing child
// data, reloading with the focus back on a data set, and the version gate of the update lock.
#include "datamgmt/z5DataSentaku.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/FolderPaste.h"
#include "datamgmt/WorkFolderSwap.h"
#include "platform/files/data_root.h"
#include "platform/win/drive_table.h"

namespace {

const QString kRefreshPlace = QStringLiteral("TDataSentakuBox.DataListRefresh");
const QString kRefreshFailed = QStringLiteral("データリストの更新に失敗しました。");
const QString kDamagedName = QStringLiteral("破損データ");

using dmdetail::joinPath;

// Writes the three values that live in the data-status and data-information sections as well as in
// the database, and the facts of the database, into a folder's information file.
void writeFacts(TDataInfomation& info, const QString& folder, const TDataInfomationRec& rec) {
    info.WriteIniValue(folder, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), rec.UpdateLock, false);
    info.WriteIniValue(folder, QStringLiteral("DATASTS"), QStringLiteral("READ_ONLY"), rec.ReadOnly, false);
    info.WriteIniFile(folder, QStringLiteral("DATAINFO"), rec);
}

} // namespace

Integer TDataSentakuBox::ReadDatabaseFacts(TDataInfomation& info, const QString& folder, TDataInfomationRec& rec) {
    TDataInfomationRec facts;
    TDataInfomation::InitRecord(facts);
    if (const Integer read = info.GetDataInfoRec(folder, facts); read != 1) return read;
    facts.Status = rec.Status;
    facts.OpCode = rec.OpCode;
    facts.OpName = rec.OpName;
    facts.KyoyuStatus = rec.KyoyuStatus;
    facts.KyoyuOpCode = rec.KyoyuOpCode;
    facts.KyoyuOpName = rec.KyoyuOpName;
    rec = facts;
    return 1;
}

namespace {

// A shared row is judged by its folder on the share: only a share that can be read and holds no
// company database lets the row become an empty area. The local folder of data not taken to this
// PC is empty by design.
bool shareFolderEmpty(const TDataListRec& AData) {
    const QString share = platform::resolveDrivePath(AData.DataPath);
    if (share.isEmpty()) return false;
    bool below = false;
    const platform::DataRoot door = platform::DataRoots::reach(share, &below);
    if (below) {
        QList<platform::DataRoot::Entry> entries;
        return door.isValid() && door.list(QString(), &entries) && !door.exists(DataFile);
    }
    const QFileInfo folder(share); // check-sources: outside data roots (a share not enrolled)
    if (!folder.isDir() || !folder.isReadable()) return false;
    return !QFileInfo::exists(joinPath(share, DataFile)); // check-sources: outside data roots (a share not enrolled)
}

} // namespace

void TDataSentakuBox::SetDataListRecFromInfo(TDataListRec& D, Integer AClear) {
    if (AClear == 1) {
        D.RowNo = 0;
        D.Group = SysDef.GROUPID;
        D.DataCode.clear();
        D.DataListName.clear();
        D.Shougou.clear();
        D.Kikan.clear();
        D.VerText.clear();
        D.Nendo = 1;
        D.Kishu = D.Kimatu = 0;
        D.DataKbn = D.CodeKbn = D.Tanto = D.DataLock = D.KyoyuLock = 0;
        D.VerMajor = D.VerMinor = D.VerRevision = 0;
        D.UpdateLock = 0;
        D.GassanDataKbn = 0;
        D.CloudShare = mqcsUnUse;
        D.ReadOnly = 0;
        if (D.NetDrive == 1) {
            D.DataListName = kAkiRyouiki;
            D.KyoyuLock = 1;
        }
        D.Display_DataListName = D.DataListName;
        return;
    }
    const TDataInfomationRec& I = FDataInfomationRec;
    // The facts, the lock holder and the shared state as the controller reads them; the row keeps
    // its own name unless it has none (or, shared, only that of an empty area).
    const QString name = D.DataListName;
    FDataSentakuList->DataInfoRecToDataListRec(I, D);
    D.DataListName = name;
    if (D.Kishu <= 0 || D.Kimatu <= 0) D.Kikan.clear();
    if (D.RowNo == 0) D.GassanDataKbn = I.GassanDataKbn;
    if (D.DataListName.isEmpty() ||
        (D.NetDrive != 0 && isAreaMarker(D.DataListName)))
        D.DataListName = I.Shougou;
    D.Display_DataListName = D.DataListName;
}

Integer TDataSentakuBox::GetOutputIndex(Integer ARow) {
    const Integer index = FGrid->number(ARow, dscol::ParentIndex);
    // Without a filter the output list is the data list itself; the search gives the same answer.
    for (int i = 0; i < FOutputDataList.size(); ++i)
        if (FOutputDataList[i].Index == index) return i;
    return 0;
}

void TDataSentakuBox::DataListDisplay(Integer AIndex) {
    if (AIndex < 0) {
        DataListDisplay();
        return;
    }
    if (AIndex >= FOutputDataList.size()) return;
    const Integer index = FOutputDataList[AIndex].Index;
    TDataSentakuRec& R = FDataList[index];
    if (R.Data.GassanDataKbn > 2) return;
    if (FSelRow < 0 || FSelRow >= FGrid->rowCount()) return;
    const TDataListGrid::Update update(*FGrid);
    fillRow(FSelRow, R.Data, index, -1);
    // The rows of the earlier children of this entry go (they follow it directly), also when it is
    // no longer a parent.
    const QString parent = QString::number(index);
    while (FSelRow + 1 < FGrid->rowCount() && FGrid->number(FSelRow + 1, dscol::GassanKbn) == 10 &&
           FGrid->text(FSelRow + 1, dscol::ParentIndex) == parent)
        FGrid->removeRow(FSelRow + 1);
    if (isParentKind(R.Data.GassanDataKbn)) FDataSentakuList->SetChildData_DisplayDataListName(&R);
    for (int j = 0; j < R.ChildData.size(); ++j) {
        FSelRow = FGrid->insertRow(FSelRow + 1);
        fillRow(FSelRow, R.ChildData[j], index, j);
    }
}

bool TDataSentakuBox::DbUpdateCheck(Integer ARow, bool AExecute) {
    if (ARow < 0 || ARow >= FGrid->rowCount()) return false;
    const QString version = FGrid->text(ARow, dscol::DataVersion);
    if (version.isEmpty()) return false;
    const Integer lock = FGrid->number(ARow, dscol::UpdateLock);
    if (!AExecute || lock != 1) return lock == 1;
    if (!FDbUpdateBox) FDbUpdateBox = std::make_unique<TDbUpdateBox>(this);
    FDbUpdateBox->DbUpdateInit(1, version);
    const bool needed = FDbUpdateBox->DataUpdateJikkoFlg();
    FGrid->setText(ARow, dscol::UpdateLock, needed ? QStringLiteral("1") : QStringLiteral("0"));
    return needed;
}

void TDataSentakuBox::SetChildDisplayNames(Integer ARow) {
    const Integer index = FGrid->number(ARow, dscol::ParentIndex);
    if (index >= 0 && index < FDataList.size()) FDataSentakuList->SetChildData_DisplayDataListName(&FDataList[index]);
}

Integer TDataSentakuBox::versionGate(const TDataListRec& AData) {
    if (!FDbUpdateBox) FDbUpdateBox = std::make_unique<TDbUpdateBox>(this);
    FDbUpdateBox->DbUpdateInit(1, QStringLiteral("%1.%2.%3").arg(AData.VerMajor).arg(AData.VerMinor).arg(AData.VerRevision));
    return FDbUpdateBox->DataUpdateJikkoFlg() ? 1 : 0;
}

void TDataSentakuBox::UpdateSharedServerRow(const TDataListRec& AData) {
    TDataListRec copy = AData;
    try {
        const bool child = copy.GassanDataKbn == 10;
        const bool written = child ? FDataSentakuList->UpdateServerDataListChildRecord(copy, 1, false)
                                   : FDataSentakuList->UpdateServerDataListRecord(copy, 1, false);
        const QString share = platform::resolveDrivePath(copy.DataPath);
        if (!written || (child && !DM->AccDirectoryExists(share, mqatSA))) return;
        TDataInfomation info;
        info.SetAppType(AppType);
        info.WriteIniValue(share, QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), copy.DataListName, false);
        info.WriteIniValue(share, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), copy.UpdateLock, false);
        info.WriteIniValue(share, QStringLiteral("DATASTS"), QStringLiteral("READ_ONLY"), copy.ReadOnly, false);
    } catch (...) {
        // The shared list is brought up to date again by the next store; this refresh goes on.
    }
}

bool TDataSentakuBox::DataListRefresh(Integer ARow) {
    if (ARow < 0) {
        refreshWholeList();
        return false;
    }
    TDataListRec* D = GetRowDataListRec(ARow);
    if (!D) return false;
    if (D->Data_Status == mqdbHason) {
        FGrid->setText(ARow, dscol::DataStatus, QStringLiteral("1"));
        return false;
    }
    const Integer C = FGrid->number(ARow, dscol::ParentIndex);
    const Integer kind = FGrid->number(ARow, dscol::GassanKbn);
    const QString P = GetRowDataPath(ARow);
    const QString F = joinPath(P, DataFile);
    if (kind >= 0 && kind <= 2) FSelRow = ARow;
    else if (kind == 10) FSelRow = GetParentRow(ARow);
    else return false;
    FSelOutIndex = GetOutputIndex(FSelRow);
    const bool named = !FGrid->text(ARow, dscol::Name).isEmpty();

    if (AppType != mqatSA) {
        if (DM->ServerFileOperation(QStringLiteral("FExist"), F, QString())) {
            FDataInfomation.ReadIniFile(P, FDataInfomationRec);
            SetDataListRecFromInfo(*D, 0);
            DataListRecUpdate(*D);
            DataListDisplay(FSelOutIndex);
        } else if (named && (D->NetDrive != 1 || shareFolderEmpty(*D))) {
            TDataListRec& entry = FDataList[C].Data;
            SetDataListRecFromInfo(entry, 1);
            DataListRecUpdate(entry);
            DataListDisplay(FSelOutIndex);
        }
        return false;
    }

    // A folder with a link on its way below the data folder (to another data set's folder, or out
    // of the data folder) is not read: nothing behind the link is read or written, and the row
    // stays as it is, with the link sentence (the link may be gone a moment later; the row's
    // own name is not lost to it). A folder outside the data folder is no data set: its row is
    // left empty. A shared data set lives on the share: its row stays as it is. The folder is held
    // by its descriptor from here on, and read and written through it, so a link put on the way
    // meanwhile leads nowhere.
    bool below = false;
    const platform::DataRoot folder = platform::DataRoots::reach(P, &below);
    const bool linked = below ? !folder.isValid() && folder.error() != ENOENT
                              : !datamgmt::isPlainDataFolder(P, FDataPlacePath);
    if (linked) {
        if (D->NetDrive == 1) return false;
        if (below && (folder.error() == ELOOP || folder.error() == EXDEV)) throw EFileError(platform::linkRefusal(P));
        emptyRow(ARow, C, kind, named);
        return false;
    }
    const QString held = below && folder.isValid() ? folder.procPath() : P;
    const bool hasDatabase = below ? folder.isValid() && folder.isFile(DataFile)
                                   : QFileInfo::exists(F); // check-sources: outside data roots
    bool childRemoved = false;
    if (hasDatabase) {
        FDataInfomation.ReadIniFile(held, FDataInfomationRec);
        const Integer facts = ReadDatabaseFacts(FDataInfomation, held, FDataInfomationRec);
        if (facts == 1) {
            // A row with its own name keeps it (see SetDataListRecFromInfo): the information file
            // says the same, not the name the database had before a rename.
            const QString own = D->DataListName;
            if (named && !own.isEmpty() &&
                !(D->NetDrive != 0 && isAreaMarker(own)))
                FDataInfomationRec.DataListName = own;
            writeFacts(FDataInfomation, held, FDataInfomationRec);
            SetDataListRecFromInfo(*D, 0);
            // A child stays a child whatever its database says, or its facts would be written over
            // its parent's row.
            if (kind == 10) D->GassanDataKbn = 10;
            DataListRecUpdate(*D);
            ChildDataRebuild(ARow);
        } else if (facts == 0 && SysDef.DataHasonFlg == 1) {
            // A database a link kept out of reach (said already) is not damaged.
            D->Data_Status = mqdbHason;
        }
        DataListDisplay(FSelOutIndex);
    } else if (D->NetDrive == 1 && !shareFolderEmpty(*D)) {
        // The data set lives on the share (or the share cannot be read): the row stays as it is.
        return false;
    } else {
        if (D->NetDrive == 0) {
            const QString ini = TDataInfomation::IniFileName(P);
            QString error;
            if (below && folder.isValid() && !folder.removeFile(QFileInfo(ini).fileName(), &error))
                throw EFileError(error);
            if (!below && QFileInfo::exists(ini)) fnSafeDeleteFile(ini, 3, false, false); // check-sources: outside data roots
        }
        childRemoved = emptyRow(ARow, C, kind, named);
    }
    if (!childRemoved) {
        const TDataListRec* now = GetRowDataListRec(ARow);
        if (now && now->NetDrive == 1 && now->KyoyuLock == 1) UpdateSharedServerRow(*now);
    }
    return false;
}

bool TDataSentakuBox::emptyRow(Integer ARow, Integer AIndex, Integer AKind, bool ANamed) {
    bool childRemoved = false;
    if (ANamed) {
        if (AKind <= 2) {
            TDataSentakuRec& entry = FDataList[AIndex];
            SetDataListRecFromInfo(entry.Data, 1);
            entry.ChildDataCnt = 0;
            entry.ChildData.clear();
            DataListRecUpdate(entry.Data);
        } else {
            ChildDataRemove(ARow, 0);
            childRemoved = true;
        }
    }
    DataListDisplay(FSelOutIndex);
    return childRemoved;
}

void TDataSentakuBox::refreshWholeList() {
    if (AppType != mqatSA) {
        if (FListProgress) FListProgress->SetInfoLabel(QStringLiteral("データリストの更新中…"));
        try {
            FDataSentakuList->RestoreDataRecNo();
            TDataListRec first;
            if (const TDataListRec* d = GetRowDataListRec(0)) first = *d;
            DataListRelocate(0, first);
        } catch (const EIBError& e) {
            HandleDbError(e, kRefreshPlace, kRefreshFailed, true);
        } catch (const std::exception& e) {
            pcShowErrorDetail(kRefreshFailed, QString::fromUtf8(e.what()), mtError);
        }
        return;
    }
    // One update of the grid for the whole list; its painting waits until the end.
    const int rows = FGrid->rowCount();
    const TDataListGrid::Update update(*FGrid);
    for (int r = 0; r < rows; ++r) {
        // The progress window's cancel button is looked at between rows.
        QCoreApplication::processEvents();
        if (FListProgress && FListProgress->Cancel()) break;
        if ((r + 1) % 5 == 0 && FListProgress)
            FListProgress->SetInfoLabel(QStringLiteral("データリスト（%1行目）の更新中…").arg(r + 1));
        // A link met on a row's way stops the refresh with its sentence; the rows so far stay
        // refreshed (the refresh also runs at start-up, outside any command).
        try {
            DataListRefresh(r);
        } catch (const EFileError& e) {
            ShowMessageText(1, QString::fromUtf8(e.what()));
            break;
        }
    }
}

void TDataSentakuBox::ChildDataRebuild(Integer ARow) {
    if (FGrid->number(ARow, dscol::GassanKbn) == 10) return;
    const Integer index = FGrid->number(ARow, dscol::ParentIndex);
    if (index < 0 || index >= FDataList.size()) return;
    TDataSentakuRec& entry = FDataList[index];
    TDataListRec& parent = entry.Data;
    if (parent.NetDrive == 1 && parent.KyoyuLock != 1) return;
    for (const TDataListRec& child : std::as_const(entry.ChildData))
        if (child.Data_Status != mqdbOK) return;

    for (const TDataListRec& child : std::as_const(entry.ChildData)) FDataSentakuList->DeleteDataListChildRecord(child, true);
    entry.ChildDataCnt = 0;
    entry.ChildData.clear();
    if (!isParentKind(parent.GassanDataKbn)) return;

    const QString localRoot = parent.LocalPath.isEmpty() ? GetRowDataPath(ARow) : parent.LocalPath;
    // The sub-folders as the parent's folder holds them, through its door: a linked sub-folder is
    // no child, nor is a hidden one (a run's working folder, the engine's private name), and
    // nothing behind them is listed or written.
    bool below = false;
    const platform::DataRoot parentFolder = platform::DataRoots::reach(localRoot, &below);
    TDataSentakuRec listed;
    listed.Data.LocalPath = localRoot;
    QStringList names;
    FDataSentakuList->DirChildDataList_Local(&listed, names);
    for (QString& name : names) name = QFileInfo(name).fileName();
    // The listing order of the folder (by name, as the data folders' file system gives it).
    std::sort(names.begin(), names.end());
    for (int n = 0; n < names.size(); ++n) {
        const QString L = joinPath(localRoot, names[n]);
        const bool isChild = below ? parentFolder.sub(names[n]).isFile(DataFile)
                                   : datamgmt::isPlainDataFolder(L, FDataPlacePath) &&
                                         QFileInfo::exists(joinPath(L, DataFile)); // check-sources: outside data roots
        if (!isChild) continue;
        entry.ChildData.append(childRowOf(parent, names[n], L, n + 1));
        entry.ChildDataCnt = Integer(entry.ChildData.size());
    }
}

TDataListRec TDataSentakuBox::childRowOf(const TDataListRec& AParent, const QString& AName, const QString& AFolder, Integer ARowNo) {
    TDataListRec child;
    FDataSentakuList->InitDataListRecord(child, joinPath(AParent.DataPath, AName));
    child.Rec = AParent.Rec;
    child.RowNo = ARowNo;
    child.NetDrive = AParent.NetDrive;
    child.KyoyuLock = AParent.KyoyuLock;
    child.GassanDataKbn = 10;
    child.LocalPath = AFolder;
    TDataInfomationRec info;
    TDataInfomation::InitRecord(info);
    const Integer facts = FDataInfomation.GetDataInfoRec(AFolder, info);
    if (facts == 1) {
        FDataSentakuList->DataInfoRecToDataListRec(info, child);
        FDataSentakuList->UpdateDataListChildRecord(child, 0, true);
        writeFacts(FDataInfomation, AFolder, info);
    } else if (facts < 0) {
        // A link kept the database out of reach (said already): the child is listed from its
        // information file, not as damaged.
        FDataInfomation.ReadIniFile(AFolder, info);
        FDataSentakuList->DataInfoRecToDataListRec(info, child);
        FDataSentakuList->UpdateDataListChildRecord(child, 0, true);
    } else {
        FDataInfomation.ReadIniFile(AFolder, info);
        FDataSentakuList->DataInfoRecToDataListRec(info, child);
        if (child.DataListName.isEmpty()) {
            child.DataListName = kDamagedName;
            child.Shougou = AParent.Shougou;
            child.Nendo = AParent.Nendo;
            child.Kikan = AParent.Kikan;
            child.Kishu = AParent.Kishu;
            child.Kimatu = AParent.Kimatu;
            child.DataKbn = AParent.DataKbn;
            child.CodeKbn = AParent.CodeKbn;
            child.Tanto = AParent.Tanto;
            child.VerMajor = AParent.VerMajor;
            child.VerMinor = AParent.VerMinor;
            child.VerRevision = AParent.VerRevision;
            child.VerText = AParent.VerText;
            child.Display_DataListName = AParent.DataListName;
        }
        child.Data_Status = mqdbHason;
        FDataSentakuList->UpdateDataListChildRecord(child, 0, true);
    }
    return child;
}

void TDataSentakuBox::AdoptChildFolders() {
    if (AppType != mqatSA) return;
    for (TDataSentakuRec& entry : FDataList) {
        const TDataListRec parent = entry.Data;
        // Shared data not taken to this PC keeps its children on the share.
        if (!isParentKind(parent.GassanDataKbn) || (parent.NetDrive == 1 && parent.KyoyuLock != 1)) continue;
        const QString localRoot = parent.LocalPath.isEmpty() ? localDataPath(parent, false) : parent.LocalPath;
        // Only below the data folder, through the parent's door: a linked or hidden sub-folder is
        // no child (a run's working folder is the listing's sweep's to remove).
        bool below = false;
        const platform::DataRoot parentFolder = platform::DataRoots::reach(localRoot, &below);
        if (!below || !parentFolder.isValid()) continue;
        TDataSentakuRec listed;
        listed.Data.LocalPath = localRoot;
        QStringList names;
        FDataSentakuList->DirChildDataList_Local(&listed, names);
        Integer rowNo = 0;
        QStringList rowed;
        for (const TDataListRec& c : std::as_const(entry.ChildData)) {
            rowNo = std::max(rowNo, c.RowNo);
            rowed << QFileInfo(fnExcludeBackslash(c.DataPath)).fileName();
        }
        for (const QString& path : std::as_const(names)) {
            const QString name = QFileInfo(path).fileName();
            if (rowed.contains(name)) continue;
            // Only a child whose add died after making it whole and before its row: it still carries
            // that run's creation lock, which no run holds any more. It is listed after the rows
            // there are, before its lock goes.
            const platform::DataRoot child = parentFolder.sub(name);
            if (!child.isFile(DataFile) || !datamgmt::CreationLock::lockLeft(child)) continue;
            datamgmt::CreationLock::freeWhenDead(FDataInfomation, child, [&] {
                entry.ChildData.append(childRowOf(parent, name, joinPath(localRoot, name), ++rowNo));
                entry.ChildDataCnt = Integer(entry.ChildData.size());
            });
        }
    }
}

void TDataSentakuBox::btnListUpdateClick() {
    if (!cxGrid1->isEnabled()) {
        ShowMessageText(2, QStringLiteral("データリストが応答状態ではないので処理は行えません。"));
        return;
    }
    // The button keeps no focus: the keys of the bar follow the list's focused row, so the list
    // takes the focus back whatever the answer or the refresh met (the command then sets the bar).
    struct FocusList {
        TDataSentakuBox* box;
        ~FocusList() { box->cxGrid1->setFocus(); }
    } focusList{this};
    if (ShowMessageText(3, QStringLiteral("データリストの更新を行います。\rよろしいですか？"), TMsgDlgButtons{mbYes, mbNo}) !=
        mrYes)
        return;
    TxAnimeProgressDialog progress(this);
    progress.SetCaption(QStringLiteral("更新中"));
    progress.SetInfoLabel(QStringLiteral("データリストの更新中…"));
    progress.SetAviFile(joinPath(SysDef.EXEPATH, QStringLiteral("progress.avi")));
    progress.SetCancelBtnShow(true);
    progress.Execute(this);
    FListProgress = &progress;
    {
        // The window comes back to the front whatever the refresh met.
        struct Restore {
            TDataSentakuBox* box;
            TxAnimeProgressDialog& progress;
            ~Restore() {
                box->FListProgress = nullptr;
                box->activateWindow();
                progress.Hide();
                box->show();
            }
        } restore{this, progress};
        DataListRefresh(-1);
    }
}
