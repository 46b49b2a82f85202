// The commands that create or remove data areas of the data-selection dialog: new data (F3),
// unassigning shared data (F4, stand-alone), deleting data (F5) and adding an empty area (F4,
// client/server and server-based).
#include "datamgmt/z5DataSentaku.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccServices.h"
#include "datamgmt/FolderPaste.h"
#include "datamgmt/WorkFolderSwap.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

const Integer kAreaLimit = 2000;

// The lines of the boxes that name a row: its data name, accounting period and folder.
QStringList rowLines(const TDataListGrid& g, Integer row, const QString& AFolderHeading) {
    return {QStringLiteral("【データ名】"), QStringLiteral("　") + g.text(row, dscol::Name), QString(),
            QStringLiteral("【会計期間】"), QStringLiteral("　") + g.text(row, dscol::Kikan), QString(),
            AFolderHeading, QStringLiteral("　") + g.text(row, dscol::Folder)};
}

// A plain folder name: no separator, no way out of the data place.
bool isPlainFolderName(const QString& AName) {
    return !AName.isEmpty() && AName != QLatin1String(".") && AName != QLatin1String("..") &&
           !AName.contains(QLatin1Char('/')) && !AName.contains(QLatin1Char('\\'));
}

} // namespace

bool TDataSentakuBox::NewData() {
    const Integer row = focusedRow();
    const TDataListRec* d = GetRowDataListRec(row);
    if (!d) return false;
    TDataListRec D = *d;
    const Integer index = GetRowDataListRecIndex(row);
    const QString path = GetRowDataPath(row);
    auto refuseLink = [] {
        ShowMessageText(2, QStringLiteral("選択したフォルダがリンクか、データフォルダの外を指しているため、新規作成は行えません。"));
        return false;
    };
    auto plain = [&] { return writableDataFolder(path) || refuseLink(); };
    if (!plain()) return false;
    if (CheckDataStatus(path, false, true) != mqdsNone) return false;
    // New data never goes over a company database, whatever the list says of the row.
    if (!heldDatabaseFolder(row).isEmpty()) {
        ShowMessageText(2, QStringLiteral("選択したフォルダには既にデータが登録されています。"));
        return false;
    }
    // Asked again right before the first write: the boxes above gave time to change the folders.
    if (!plain()) return false;
    const bool folderExisted = DM->AccDirectoryExists(path, AppType);
    const bool iniExisted = AppType == mqatSA && DM->AccFileExists(TDataInfomation::IniFileName(path), mqatSA);
    TDataInfomationRec status = FDataInfomationRec;
    status.Status = mqdsInit;
    status.OpCode = SysDef.OPCODE;
    status.OpName = SysDef.OPNAME;
    // Stand-alone, the folder and the folder above it are held by their descriptors from the first
    // write to the last, each folder on the way opened without following a link: what this command
    // writes or removes stays in the folder it made, whatever is put on the way meanwhile.
    const QFileInfo where(QDir::cleanPath(path)); // check-sources: names only
    platform::DataRoot above, made;
    if (AppType == mqatSA) {
        above = platform::DataRoots::reachBelow(FDataPlacePath, where.absolutePath(), true);
        made = above.sub(where.fileName(), true);
        if (!made.isValid()) return refuseLink();
    } else {
        DM->AccMakeDirectory(path, AppType);
    }
    const QString folder = AppType == mqatSA ? made.procPath() : path;
    // The creation status is this run's while it lives: a listing frees it once the run is gone.
    std::optional<datamgmt::CreationLock> creating;
    if (AppType == mqatSA) {
        const platform::DataRoot madeDoor = platform::DataRoot::held(made.fd());
        creating.emplace(&madeDoor);
        if (!creating->isValid()) {
            if (!folderExisted && above.holds(where.fileName(), made))
                datamgmt::removeEntryNoFollow(above, where.fileName());
            ShowMessageText(2, datamgmt::CreationLock::refusal(QStringLiteral("新規作成")));
            return false;
        }
    }
    FDataInfomation.WriteIniFile(folder, QStringLiteral("DATASTS"), status);
    setOperatorLock(D, true);

    const QString options = QStringLiteral("DataPath=%1\rDataListRec=%2\rPHandle=%3").arg(path).arg(D.Rec).arg(Handle());
    const Integer answer = pub_fnSyoriKidou ? pub_fnSyoriKidou(QStringLiteral("MqKihonWiz"), 1, options) : -1;

    // The wizard's time was enough to move the folder out of the data folder: then nothing more is
    // written or removed there. A folder on the way exchanged only for a moment is waited for (a
    // second at most: a busy computer may take that long to put it back), so that what this
    // command wrote does not stay behind for it.
    auto stillOurs = [&] {
        if (AppType != mqatSA) return true;
        for (int i = 0; i < 250; ++i) {
            if (made.insideTop()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return made.insideTop();
    };
    auto sayNotFreed = [&] {
        ShowMessageText(1, QStringLiteral("データの状態を元に戻せませんでした。\r%1\r%2").arg(path, platform::linkRefusal(path)));
    };
    if (answer == 1) {
        FDataSentakuList->GetDataListRecord(mqrkRec, D, true);
        if (index >= 0 && index < FDataList.size() && D.GassanDataKbn != 10) {
            TDataSentakuRec& entry = FDataList[index];
            entry.Data = D;
            FDataSentakuList->GetDataListChildRecord(entry, true);
            if (D.NetDrive == 1) {
                for (TDataListRec& c : entry.ChildData) {
                    c.NetDrive = 1;
                    c.DataPath.replace(path, D.DataPath, Qt::CaseInsensitive);
                    DataListRecUpdate(c);
                }
            }
        }
        if (stillOurs()) FDataInfomation.WriteIniFileDataStatus(folder, mqdsNone);
        else sayNotFreed();
    } else if (!stillOurs()) {
        // The folder was moved out of the data folder meanwhile: what lies there is not this
        // command's to write, and its creation status stays; the operator is told.
        sayNotFreed();
    } else if (D.NetDrive != 1 && !folderExisted) {
        // Nothing was created: the folder this command made goes again (only that very folder),
        // its lock with it.
        creating.reset();
        if (AppType != mqatSA) DM->AccDeleteDirectory(path, AppType, false);
        else if (above.holds(where.fileName(), made)) datamgmt::removeEntryNoFollow(above, where.fileName());
    } else if (iniExisted) {
        // The folder was there before (or is shared data): it keeps no creation status.
        FDataInfomation.WriteIniFileDataStatus(folder, mqdsNone);
    } else if (AppType == mqatSA) {
        ::unlinkat(made.fd(), QFile::encodeName(QFileInfo(TDataInfomation::IniFileName(path)).fileName()).constData(), 0);
    } else {
        QFile::remove(TDataInfomation::IniFileName(path)); // check-sources: outside data roots (a server's path)
    }
    setOperatorLock(D, false);
    if (answer == 1) storeBackIfTaken(row, index);
    DataListRelocate(FGrid->topRow(), D);
    return answer == 1;
}

bool TDataSentakuBox::UnassignSharedData() {
    const Integer row = focusedRow();
    const TDataListRec* d = GetRowDataListRec(row);
    if (!d) return true;
    TDataListRec D = *d;
    const QString share = D.DataPath;
    const bool taken = D.KyoyuLock == 1;
    TMessageInfoRec m;
    InitMessageBoxRec(m);
    m.MessageType = 0;
    m.WindowTitle = QStringLiteral("共有データの割当解除");
    m.MainCaption = QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？");
    m.MessageCaption = rowLines(*FGrid, row, QStringLiteral("【共有データフォルダ】"));
    if (ShowMessageBox(m) != mrOk) return true;
    const QString local = GetRowDataPath(row);
    // The share's status first, then the working folder, each by its own door: a link met on either
    // way stops the command with its sentence and leaves both as they were.
    const QString refused = QStringLiteral("共有データの割り当てを解除できませんでした。\r");
    bool freed = false;
    if (taken) {
        try {
            freed = ServerSentakuBox()->SetKyouyuStatus(share, mqksNone) == 1;
        } catch (const std::exception& e) {
            ShowMessageText(2, refused + QString::fromUtf8(e.what()));
            return false;
        }
    }
    QString cause;
    if (!removeDataFolder(local, false, &cause)) {
        QString back;
        try {
            if (freed) ServerSentakuBox()->SetKyouyuStatus(share, mqksExec);
        } catch (const std::exception& e) {
            back = QStringLiteral("\r共有データの状態を元に戻せませんでした。\r") + QString::fromUtf8(e.what());
        }
        ShowMessageText(2, refused + cause + back);
        return false;
    }
    // The row becomes this PC's own empty area again.
    TDataListRec E;
    FDataSentakuList->InitDataListRecord(E, local);
    E.Rec = D.Rec;
    FDataSentakuList->UpdateDataListRecord(E, 0, true);
    DataListRelocate(FGrid->topRow(), E);
    return true;
}

bool TDataSentakuBox::DataDelete(bool AShowFailure) {
    const Integer row = focusedRow();
    const TDataListRec* d = GetRowDataListRec(row);
    if (!d) return true;
    const TDataListRec D = *d;
    const Integer index = GetRowDataListRecIndex(row);
    const Integer kind = FGrid->number(row, dscol::GassanKbn);
    const QString path = GetRowDataPath(row);
    const bool damaged = D.Data_Status == mqdbHason;
    if (damaged) {
        DM->fnAccDatDisConnected(path, false, false, false);
    } else {
        if (DM->ValidateFbDataBase(SysDef.SERVERNAME, path, 0, 0) == 0) {
            DataListRelocate(FGrid->topRow(), D);
            return true;
        }
        if ((D.GassanDataKbn == 1 || D.GassanDataKbn == 2) && index >= 0) {
            for (const TDataListRec& c : std::as_const(FDataList[index].ChildData)) {
                if (c.Data_Status != mqdbHason) continue;
                FCopy = false;
                ShowMessageText(2, QStringLiteral("合算・分散データに破損したデータが存在するため、データの削除を中止します。\r"
                                                  "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                                  "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"));
                SetFuncKeyCaption();
                return true;
            }
        }
        if (D.NetDrive == 1 && kind != 10) {
            ShowMessageText(2, QStringLiteral("共有データの削除は行えません。\r"
                                              "[F4:割当解除]後に「共有データの選択」ウィンドウを表示して削除を行って下さい。"));
            return true;
        }
        if (cloudShareRow(D)) {
            ShowMessageText(2, QStringLiteral("クラウドシェアデータのため削除処理は行えません。"));
            return true;
        }
        if (!SysDef.IBPATHDAT.isEmpty() && path.compare(fnExcludeBackslash(SysDef.IBPATHDAT), Qt::CaseInsensitive) == 0) {
            ShowMessageText(2, FProcType == dsptNendoKosinCall ? QStringLiteral("このデータは現在選択中のデータのため削除は行えません。")
                                                               : QStringLiteral("このデータは前回起動データのため削除は行えません。"));
            return true;
        }
        const Integer s = CheckDataStatus(path, true, true);
        if (AppType != mqatSA && s == mqdsExec) {
            ShowMessageText(2, QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。"));
            return true;
        }
        if (s != mqdsNone || !FDataInfomation.IsDataSiyouKengen(path)) return true;
    }
    // Deleting a child lowers its parent's child count; without the consolidation controller
    // nothing is deleted.
    IGassanDataCtl* gassan = nullptr;
    if (AppType == mqatSA && kind == 10) {
        gassan = gassanDataCtl();
        if (!gassan) return true;
    }
    TMessageInfoRec m;
    InitMessageBoxRec(m);
    m.MessageType = 2;
    m.WindowTitle = QStringLiteral("データの削除");
    m.MainCaption = QStringLiteral("選択したデータを削除します。");
    m.MessageCaption = rowLines(*FGrid, row, QStringLiteral("【データフォルダ】"));
    m.AgreeCaption = QStringLiteral("データの削除に同意します");
    if (ShowMessageBox(m) != mrOk) return true;

    TDataListRec R = D;
    R.Data_Status = mqdbOK;
    if (AppType == mqatSA) {
        // By the data folder's door: a link put on the way is never followed; a folder that cannot
        // be removed keeps its row.
        QString cause;
        if (!removeDataFolder(path, false, &cause)) {
            if (AShowFailure) ShowMessageText(2, QStringLiteral("データの削除に失敗しました。\r") + cause);
            DataListRelocate(FGrid->topRow(), D);
            return false;
        }
        if (kind == 10) {
            const TDataSentakuRec& parent = FDataList[index];
            gassan->SetParentAccDataPath(GetRowDataPath(GetParentRow(row)));
            gassan->SetParentDataRec(parent.Data.Rec);
            gassan->SetPrepare(true);
            gassan->SetGassanDataKbn(parent.Data.GassanDataKbn, Integer(parent.ChildData.size()) - 1);
        }
    } else {
        if (!damaged) DM->AccDatDropDatabase(SysDef.SERVERNAME, path);
        removeDataFolder(path, false);
    }
    if (kind == 10) R.GassanDataKbn = 10;
    bool result = FDataSentakuList->DeleteDataListRecord(R, true);
    if (result && kind != 10) {
        // A fixed area keeps its row: it becomes empty.
        TDataListRec E;
        FDataSentakuList->InitDataListRecord(E, R.DataPath);
        E.Rec = R.Rec;
        E.NetDrive = R.NetDrive;
        FDataSentakuList->UpdateDataListRecord(E, 0, false);
    }
    const Integer top = FGrid->topRow();
    DataListRelocate(top, R);
    if (!result && AShowFailure) ShowMessageText(2, QStringLiteral("データの削除に失敗しました。"));
    return result;
}

bool TDataSentakuBox::AddEmptyArea() {
    if (FDataList.size() >= kAreaLimit) {
        ShowMessageText(2, QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(kAreaLimit));
        return true;
    }
    TInputDlgRequest q;
    q.ProcType = 0;
    q.WindowTitle = QStringLiteral("データの領域追加");
    q.MainCaption = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    q.MainCaptionColor = clWindowText;
    q.InputText = QStringLiteral("%1").arg(FDataSentakuList->GetRecMax(1), 4, 10, QLatin1Char('0'));
    q.InputMaxLength = 8;
    q.InputImeMode = imClose;
    q.InputType = 40;
    q.InputHint = QStringLiteral("新しく作成するフォルダ名を入力します。");
    if (ShowInputDlg(q) != mrOk) return true;
    const QString name = fnTrimZenkaku(q.InputText);
    if (name.isEmpty()) return true;
    if (!isPlainFolderName(name)) {
        ShowMessageText(2, QStringLiteral("\"%1\"はフォルダ名として使用できません。").arg(name));
        return true;
    }
    const QString folder = FDataPlacePath + QLatin1Char('/') + name;
    if (FDataSentakuList->IsExistDataPath(folder)) {
        ShowMessageText(2, QStringLiteral("\"%1\"は既にデータリスト上に作成されています。").arg(folder));
        return true;
    }
    if (DM->AccDirectoryExists(folder, AppType)) {
        ShowMessageText(2, QStringLiteral("\"%1\"に会計データが作成されています。").arg(folder));
        return true;
    }
    TDataListRec R;
    FDataSentakuList->InitDataListRecord(R, folder);
    R.DataListName.clear();
    R.Display_DataListName.clear();
    FDataSentakuList->InsertDataListRecord(R, true);
    DataListRelocate(FGrid->topRow() + 1, R);
    return true;
}
