// Copy and paste of a company data set (F2 twice): the first press takes the focused row as the
// source, the second pastes it over the row focused then. Stand-alone use copies the folder's
// files; client/server and server-based use copy the database on the server by backup and
// restore through the worker.
#include "datamgmt/z5DataSentaku.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/uAccClasses_worker.h"
#include "platform/files/data_root.h"

namespace {

using dmdetail::joinPath;

// The list name of a copy: "～コピー" appended, kept to 40 characters (a surrogate pair counting
// as one) and trimmed of blanks.
QString copyListName(const QString& AName) {
    const QString full = AName + QStringLiteral("～コピー");
    QString out;
    int chars = 0;
    for (int i = 0; i < full.size() && chars < 40; ++i, ++chars) {
        out += full[i];
        if (full[i].isHighSurrogate() && i + 1 < full.size()) out += full[++i];
    }
    return fnTrimZenkaku(out);
}

} // namespace


bool TDataSentakuBox::DataCopyPaste() {
    const Integer row = focusedRow();
    const TDataListRec* d = GetRowDataListRec(row);
    if (!d) return true;
    TDataListRec D = *d;
    const Integer index = GetRowDataListRecIndex(row);
    const Integer kind = FGrid->number(row, dscol::GassanKbn);
    const QString path = GetRowDataPath(row);

    if (FCopy) {
        auto stop = [&](bool ARelist) {
            FCopy = false;
            if (ARelist) DataListRelocate(FGrid->topRow(), D);
            return true;
        };
        // Not even the copy status is written behind a link or out of the data folder.
        auto plain = [&] {
            if (writableDataFolder(path)) return true;
            ShowMessageText(2, QStringLiteral("コピー元のフォルダがリンクか、データフォルダの外を指しているため、コピーは行えません。"));
            return false;
        };
        if (!plain()) return stop(false);
        if (cloudShareRow(D) && !cloudReceiveBeforeUse(row, path)) return stop(true);
        if (DM->ValidateFbDataBase(SysDef.SERVERNAME, path, 0, 0) == 0) return stop(true);
        if ((kind == 1 || kind == 2) && index >= 0) {
            for (const TDataListRec& c : std::as_const(FDataList[index].ChildData)) {
                if (c.Data_Status != mqdbHason) continue;
                ShowMessageText(2, QStringLiteral("合算・分散データに破損したデータが存在するため、データのコピーを中止します。\r"
                                                  "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                                  "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"));
                return stop(false);
            }
        }
        const Integer s = CheckDataStatus(path, true, true);
        if (!(s == mqdsNone || (AppType != mqatSA && s == mqdsExec))) return stop(true);
        if (!FDataInfomation.IsDataSiyouKengen(path)) return stop(true);
        if (AppType != mqatSA && s == mqdsExec &&
            ShowMessageText(3, QStringLiteral("このデータは他のオペレータが使用中です。コピーしますか？")) != mrOk)
            return stop(true);
        // The boxes above gave time to change the folder: asked again right before the write.
        if (!plain()) return stop(false);
        // Copy mode starts once the source carries its status.
        FCopy = false;
        FCopySource.start(statusFolders(), path);
        FCopy = true;
        FCopyDataPath = path;
        FCopyData = D;
        FCopyData.GassanDataKbn = Byte(kind);
        FCopyData.DataListName = copyListName(D.DataListName);
        FCopyData.Display_DataListName = FCopyData.DataListName;
        FCopyData.TempKey = index;
        SetFuncKeyCaption();
        return true;
    }

    // The paste half: the focused row receives the copy. The source's copy status and the
    // target's paste status go back to none on every way out, an error's included.
    const QString source = FCopyDataPath;
    const auto copySource = FCopySource.take(statusFolders(), source);
    StatusGuard statuses(*this);
    if (path.compare(source, Qt::CaseInsensitive) == 0) {
        DataListRelocate(FGrid->topRow(), D);
        return true;
    }
    // Neither end may have a link in its path or lead out of the data folder, and a folder may not
    // receive a copy of a folder above it: refused before anything is written (a source that turned
    // into a link meanwhile does not even get its status back).
    datamgmt::FolderPaste paste(statuses, statusFolders(), source, path);
    if (!paste.endsPlain()) return true;
    if (AppType == mqatSA && kind != 10 && paste.targetInsideSource()) return true;
    if (cloudShareRow(D)) {
        ShowMessageText(2, QStringLiteral("クラウドシェアデータのため貼り付け処理は行えません。"));
        return true;
    }
    if (FCopyData.GassanDataKbn == 10 && D.Rec == FCopyData.Rec) {
        ShowMessageText(2, QStringLiteral("同ブロックの分散入力データからの貼り付けは行えません。"));
        return true;
    }
    const Integer s = CheckDataStatus(path, false, true);
    const bool targetDamaged = s == mqdsHason;
    if (s != mqdsNone && !targetDamaged) {
        if (AppType != mqatSA && s == mqdsExec)
            ShowMessageText(2, QStringLiteral("このデータは他のオペレータが使用中のため貼り付けは行えません。"));
        return true;
    }
    if (targetDamaged) {
        DM->fnAccDatDisConnected(path, false, false, false);
    } else if (!FDataInfomation.IsDataSiyouKengen(path)) {
        return true;
    }

    showProgress(QStringLiteral("コピー中"), QStringLiteral("データのコピー中…"));
    bool result = true;
    auto finish = [&] {
        hideProgress();
        return result;
    };
    TDataInfomationRec sourceInfo;
    FDataInfomation.ReadIniFile(source, sourceInfo);
    const QString held = targetDamaged ? QString() : heldDatabaseFolder(row);
    // An empty row's folder is made by the check below; a paste that does not fill it takes it away.
    bool targetMade = false;
    if (AppType == mqatSA) {
        bool below = false;
        QString last;
        const platform::DataRoot above = platform::DataRoots::reach(path, &below, false, &last);
        // EINVAL: the data folder itself, never a row's.
        targetMade = below && !(above.isValid() && above.exists(last)) && above.error() != EINVAL;
    }
    bool go = false;
    try {
        go = targetDamaged
            ? ShowMessageText(3, QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに貼り付けを行います。\rよろしいですか？")) == mrOk
            : CheckPasteTarget(QStringLiteral("貼り付け"), sourceInfo, held.isEmpty() ? path : held);
    } catch (const EFileError& e) {
        // The comparison writes the target's information file anew: one that cannot be written
        // stops the paste before anything of the data changed.
        paste.sayFailed(e.message());
    }
    if (targetMade) statuses.made(path);
    if (!go) {
        DataListRelocate(FGrid->topRow(), D);
        return finish();
    }
    // The comparison's box gave time to change the folders: asked again right before the writes
    // (the copy itself checks the target's folder once more as it puts the copy in place).
    if (!paste.endsPlain()) {
        DataListRelocate(FGrid->topRow(), D);
        return finish();
    }
    if (!paste.markTarget()) {
        DataListRelocate(FGrid->topRow(), D);
        return finish();
    }
    showProgress(QStringLiteral("コピー中"), QStringLiteral("データのコピー中…"));

    // What the pasted data set is to be: its consolidation settings, no cloud-share line, the
    // copy's list name, update lock and read-only flag, in its database and its information file.
    // Stand-alone it is done on the working copy before it takes the target's place (AFolder a
    // descriptor's path), so that nothing of it is left to a name a link may be put on after; a
    // copy that cannot be finished so does not take the target's place. `facts`: 1 read and
    // written, 0 the database does not open (damaged), -1 a link kept it out of reach (said).
    Integer facts = 0;
    TDataInfomationRec info;
    // Answers whether every write was done.
    auto finishCopy = [&](const QString& AFolder, Integer AChildCount) {
        bool written = GassanSettingsUpdate(row, AFolder, AChildCount);
        {
            // The database's line alone: the information file is written whole from it below.
            TCloudShareIO cloud;
            written = cloud.ClearCloudShareLine(SysDef.SERVERNAME, AFolder, false) && written;
        }
        facts = FDataInfomation.GetDataInfoRec(AFolder, info);
        if (facts != 1) return false;
        info.DataListName = FCopyData.DataListName;
        info.UpdateLock = FCopyData.UpdateLock;
        info.ReadOnly = FCopyData.ReadOnly;
        written = FDataInfomation.UpdateDataInfomation(SysDef.SERVERNAME, AFolder, &info) && written;
        writeInDataFolder(AFolder, [&](const QString& AIn) { FDataInfomation.WriteIniFile(AIn, QStringLiteral("DATAINFO"), info); });
        return written;
    };

    if (AppType != mqatSA) {
        ProgressDialog()->SetInfoLabel(QStringLiteral("データをコピー中…"));
        setOperatorLock(D, true);
        if (!DM->AccDirectoryExists(SysDef.SERVER_TEMP, AppType)) DM->AccMakeDirectory(SysDef.SERVER_TEMP, AppType);
        const QString leftover = joinPath(workFolder(), DataBackupFile);
        if (QFileInfo::exists(leftover)) QFile::remove(leftover); // check-sources: outside data roots
        TBackupRestoreThread w(true);
        w.SenderName = QStringLiteral("データ選択");
        w.ProcType = 2;
        w.ToolType = mqttIBComp;
        w.ServerName = SysDef.SERVERNAME;
        w.DataBaseName = joinPath(source, DataFile);
        w.RecvDataBaseName = joinPath(path, DataFile);
        w.FileName = joinPath(SysDef.SERVER_TEMP, QFileInfo(DataBackupFile).completeBaseName() + QLatin1Char('.') +
                                                    QString::number(SysDef.OPCODE));
        w.RestoreIndex = true;
        w.Resume();
        while (!w.TerminatedFlg()) fnWaitMilliSec(500);
        w.wait();
        result = w.Result();
        setOperatorLock(D, false);
        statuses.release(path);
        if (result) finishCopy(path, -1);
    } else {
        // A consolidated target's children go with its old folder (their rows only after the
        // swap): its settings count none of them. The copy of a sound source that does not open
        // is no damaged data set but one the engine could not be given: the paste is not done.
        result = paste.copy(source, kind == 10, [&](const QString& AWork, const platform::DataRoot&) { return finishCopy(AWork, isParentKind(kind) ? 0 : -1); });
        if (result && isParentKind(kind)) ChildDataRemove(row, 1, false);
    }
    if (!result) {
        DataListRelocate(FGrid->topRow(), D);
        return finish();
    }

    if (facts == 1) {
        FDataSentakuList->DataInfoRecToDataListRec(info, D);
        D.DataListName = FCopyData.DataListName;
        D.Display_DataListName = D.DataListName;
        D.UpdateLock = FCopyData.UpdateLock;
        D.ReadOnly = FCopyData.ReadOnly;
        D.Data_Status = mqdbOK;
        DataListRecUpdate(D);
        ChildDataListCopy(row);
    } else if (facts == 0) {
        D.Data_Status = mqdbHason;
        DataListRecUpdate(D);
    }
    // A link that kept the pasted database out of reach (facts < 0, finished by name on the server)
    // was said: the copy is in place and not damaged, and the list shows it as it finds it.
    DataListRelocate(FGrid->topRow(), D);
    storeBackIfTaken(focusedRow(), index);
    return finish();
}
