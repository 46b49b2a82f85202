// Saving the focused data set into a backup file with its summary block (F6), and restoring a
// backup into the focused row (F7), through the backup worker.
#include "datamgmt/z5DataSentaku.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "controls/xAnimeProgressDialog.h"
#include "controls/z5FileOperationDlgEx1.h"
#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/WorkFolderSwap.h"
#include "datamgmt/uAccClasses_worker.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/signals/ending_signals.h"

namespace {

const QString kSender = QStringLiteral("データ選択");
const QString kHistoryFile = QStringLiteral("history.ini");
const QString kHistorySection = QStringLiteral("DataBackFolder");
const QString kForbidden = QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。");

using dmdetail::joinPath;

bool sameFolder(const QString& A, const QString& B) {
    return !A.isEmpty() && !B.isEmpty() && QDir::cleanPath(A) == QDir::cleanPath(B);
}

void runWorker(TBackupRestoreThread& AWorker) {
    AWorker.Resume();
    while (!AWorker.TerminatedFlg()) fnWaitMilliSec(300);
    AWorker.wait();
}

void showWorkerFailure(const TBackupRestoreThread& AWorker) {
    // A worker the program's end stopped did not fail: nothing is said on the way out.
    if (platform::endingSignal() != 0) return;
    ShowMessageText(0, AWorker.ErrInfomation().ErrMessage1 + QLatin1Char('\r') + AWorker.ErrInfomation().ErrMessage2, {mbYes});
}

} // namespace

QString TDataSentakuBox::chooseSaveFolder() {
    if (!FFileOperationBox) {
        FFileOperationBox = std::make_unique<TFileOperationBox>(this);
        FFileOperationBox->ManualFree = true;
    }
    TFileOperationBox& b = *FFileOperationBox;
    b.SetProcType(3);
    b.SetIniRead(true);
    b.SetIniWrite(true);
    b.SetIniFolder(SysDef.INI);
    b.SetIniFile(kHistoryFile);
    b.SetIniSection(kHistorySection);
    b.SetWindowTitle(QStringLiteral("データの保存"));
    b.SetMainCaption(QStringLiteral("選択中のデータを保存します。"));
    b.SetMainCaptionColor(clRed);
    b.SetFileCaption(QStringLiteral("保存先の場所:"));
    b.SetDefaultFolder(SysDef.USER);
    b.SetDefaultFile(QString());
    b.SetDefaultExt(QString());
    b.SetDefaultFileFilter(QString());
    b.SetFolderHint(QStringLiteral(
        "ﾃﾞｰﾀを保存する場所を選択します。変更する場合は［参照］を押してください。|ﾃﾞｰﾀを保存する場所を選択します。\r\n"
        "前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定する場合は［参照］を押してください。\r\n"
        "［OK］を押すと処理を実行します。"));
    for (;;) {
        b.SetPrepare(true);
        if (b.exec() != mrOk) return QString();
        const QString folder = fnExcludeBackslash(b.ResultFilePath());
        if (!sameFolder(folder, ForbiddenBackupFolder())) return folder;
        ShowMessageText(2, kForbidden);
    }
}

Integer TDataSentakuBox::DataSave(const QString& AFolder) {
    const Integer row = focusedRow();
    const TDataListRec* d = GetRowDataListRec(row);
    if (!d) return 0;
    const TDataListRec D = *d;
    const QString path = GetRowDataPath(row);
    if (!writableDataFolder(path)) {
        ShowMessageText(2, QStringLiteral("保存元のフォルダがリンクか、データフォルダの外を指しているため、保存は行えません。"));
        return 0;
    }
    if (AppType == mqatSA && D.NetDrive == 1 && D.KyoyuLock == 0 && !CloudShareKyoyuSync()) return 0;
    if (cloudShareRow(D) && !cloudReceiveBeforeUse(row, path)) {
        DataListRelocate(FGrid->topRow(), D);
        return 0;
    }
    if (DM->ValidateFbDataBase(SysDef.SERVERNAME, path, 0, 0) == 0) {
        DataListRelocate(FGrid->topRow(), D);
        return 0;
    }
    const Integer s = CheckDataStatus(path, true, true);
    if (s != mqdsNone) {
        if (AppType == mqatSA || s != mqdsExec) return 0;
        if (ShowMessageText(3, QStringLiteral("このデータは他のオペレータが使用中です。保存しますか？")) != mrOk) return 0;
    }
    if (!FDataInfomation.IsDataSiyouKengen(path)) {
        DataListRelocate(FGrid->topRow(), D);
        return 0;
    }
    QString folder;
    if (!AFolder.isEmpty()) {
        folder = fnExcludeBackslash(AFolder);
        // The temporary folder is refused for a caller's folder too; asking again would only
        // repeat the refusal, so the save ends.
        if (sameFolder(folder, ForbiddenBackupFolder())) {
            ShowMessageText(2, kForbidden);
            return 0;
        }
    } else {
        folder = chooseSaveFolder();
        if (folder.isEmpty()) return 0;
    }
    return saveInto(row, path, folder, AFolder.isEmpty());
}

Integer TDataSentakuBox::saveInto(Integer ARow, const QString& APath, const QString& AFolder, bool AChosen) {
    TDataListRec D = *GetRowDataListRec(ARow);
    const TDataInfomationRec info = FDataInfomationRec;
    if (!fnForceDirectory(AFolder)) { // check-sources: outside data roots
        ShowMessageText(2, QStringLiteral("バックアップフォルダの作成に失敗しました。"));
        return 0;
    }
    const QString file = joinPath(AFolder, DataBackupFile);
    if (AChosen && QFileInfo::exists(file) && // check-sources: outside data roots
        ShowMessageText(3, QStringLiteral("この場所には、同じ名前のバックアップファイルが既に存在します。\r上書きしますか？")) != mrOk)
        return 0;
    // The saved data set is free again on every way out of the save.
    StatusGuard statuses(*this);
    statuses.mark(APath, mqdsBack);
    showProgress(QStringLiteral("保存中"), QStringLiteral("保存中、しばらくお待ちください…"));
    DataListRelocate(FGrid->topRow(), D);
    Integer result = -1;
    // The backup goes under a working name first, so that an earlier backup there is replaced
    // only by a complete one.
    const QString work = file + QStringLiteral(".~wk");
    QFile::remove(work); // check-sources: outside data roots
    {
        TBackupRestoreThread w(true);
        w.SenderName = kSender;
        w.ProcType = 0;
        w.ToolType = AppType == mqatSA ? mqttIBComp : mqttGBak;
        w.ServerName = SysDef.SERVERNAME;
        w.DataBaseName = joinPath(APath, DataFile);
        w.FileName = work;
        w.RestoreIndex = true;
        w.AddZaimuInf = true;
        w.SetSummary(info);
        w.Inf_DataVersion = QStringLiteral("%1.%2.%3").arg(info.VerMajor).arg(info.VerMinor).arg(info.VerRevision);
        w.MyNumberKakunin = true;
        w.MyNumberLogAdd = true;
        runWorker(w);
        if (w.Result() && QFileInfo::exists(work)) { // check-sources: outside data roots
            // The complete backup takes the old one's name in one step: until then the old backup
            // stays whole under it, whatever fails or stops the program.
            result = platform::moveFinishedFile(work, file) ? 1 : -1; // check-sources: outside data roots (the backup)
            if (result != 1) ShowMessageText(0, QStringLiteral("バックアップファイル(%1)を作成できませんでした。").arg(file), {mbYes});
        } else {
            showWorkerFailure(w);
        }
    }
    QFile::remove(work); // check-sources: outside data roots
    hideProgress();
    statuses.release(APath);
    DataListRelocate(FGrid->topRow(), D);
    return result;
}

void TDataSentakuBox::clearWorkFiles(const QString& AFolder) {
    for (const QString& name : {DataBackupFile, DataFile, DataIniFile}) {
        const QString f = joinPath(AFolder, name);
        if (QFileInfo::exists(f)) QFile::remove(f); // check-sources: outside data roots
    }
}

Integer TDataSentakuBox::DataRestore(const QString& AFolder) {
    const Integer row = focusedRow();
    const TDataListRec* d = GetRowDataListRec(row);
    if (!d) return 0;
    TDataListRec D = *d;
    const Integer index = GetRowDataListRecIndex(row);
    const QString path = GetRowDataPath(row);
    // Nothing is read, checked or written behind a link or out of the data folder.
    if (!writableDataFolder(path)) {
        ShowMessageText(2, QStringLiteral("復元先のフォルダがリンクか、データフォルダの外を指しているため、復元は行えません。"));
        return 0;
    }
    // Data another program has open is in use, not damaged: nothing is tried on it.
    if (AppType == mqatSA && TBackupRestoreThread::OpenElsewhere(joinPath(path, DataFile))) {
        ShowMessageText(2, QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。"));
        return 0;
    }
    bool damaged = D.Data_Status == mqdbHason;
    if (damaged) DM->fnAccDatDisConnected(path, false, false, false);
    if (!damaged && (D.Kishu > 0 || D.Kimatu > 0) && DM->ValidateFbDataBase(SysDef.SERVERNAME, path, 0, 0) == 0) {
        D.Data_Status = mqdbHason;
        DataListRelocate(FGrid->topRow(), D);
        damaged = true;
    }
    if (!damaged) {
        // Cloud-share data is never restored.
        if (cloudShareRow(D)) {
            ShowMessageText(2, QStringLiteral("クラウドシェアデータのため復元処理は行えません。"));
            return 0;
        }
        const Integer s = CheckDataStatus(path, false, true);
        if (s != mqdsNone) {
            if (AppType != mqatSA && s == mqdsExec)
                ShowMessageText(2, QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。"));
            return 0;
        }
        if (!FDataInfomation.IsDataSiyouKengen(path)) return 0;
    }

    // Where the backup lies.
    QString folder;
    bool onServer = false;
    if (!AFolder.isEmpty()) {
        folder = fnExcludeBackslash(AFolder);
    } else {
        if (!FFileOperationBoxEx1) {
            FFileOperationBoxEx1 = std::make_unique<TFileOperationBoxEx1>(this);
            FFileOperationBoxEx1->ManualFree = true;
        }
        TFileOperationBoxEx1& b = *FFileOperationBoxEx1;
        b.SetProcType(2);
        b.SetIniRead(true);
        b.SetIniWrite(true);
        b.SetIniFolder(SysDef.INI);
        b.SetIniFile(kHistoryFile);
        b.SetIniSection(kHistorySection);
        b.SetWindowTitle(QStringLiteral("データの復元"));
        b.SetMainCaption(QStringLiteral("指定された保存先の場所にバックアップファイルがある場合は、商号、会計期間および仕訳数をチェックし、条件が満たされれば復元されます。"));
        b.SetMainCaptionColor(clRed);
        b.SetFileCaption(QStringLiteral("保存先の場所:"));
        b.SetDefaultFolder(SysDef.USER);
        b.SetFolderHint(QStringLiteral(
            "ﾃﾞｰﾀが保存されている場所を選択します。変更する場合は［参照］を押してください。|ﾃﾞｰﾀが保存されている場所を選択します。\r\n"
            "前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定する場合は［参照］を押してください。\r\n"
            "［OK］を押すと処理を実行します。"));
        b.SetBtnCaption1(QStringLiteral("保存先の場所を選択して復元する"));
        b.SetBtnCaption2(QStringLiteral("プログラムの既定の保存先の場所より復元する"));
        b.SetCheckedBtn(1);
        for (;;) {
            b.SetPrepare(true);
            if (b.exec() != mrOk) return 0;
            if (b.CheckedBtn() == 2) {
                folder = path;
                onServer = AppType != mqatSA;
                break;
            }
            folder = fnExcludeBackslash(b.ResultFilePath());
            if (!sameFolder(folder, ForbiddenBackupFolder())) break;
            ShowMessageText(2, kForbidden);
        }
    }
    const Integer s2 = CheckDataStatus(path, false, true);
    if (s2 != mqdsNone && s2 != mqdsHason) {
        if (AppType != mqatSA && s2 == mqdsExec)
            ShowMessageText(2, QStringLiteral("このデータは他のオペレータが使用中のため復元処理は行えません。"));
        return 0;
    }
    const QString backup = joinPath(folder, DataBackupFile);
    if (!DM->AccFileExists(backup, onServer ? AppType : mqatSA)) {
        ShowMessageText(2, QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(DataBackupFile));
        return 0;
    }

    showProgress(QStringLiteral("復元中"), QStringLiteral("復元中、しばらくお待ちください…"));
    // The target is free again on every way out of the restore (a folder that is gone is left so).
    StatusGuard statuses(*this);
    statuses.hold(path);
    setOperatorLock(D, true);
    const QString temp = workFolder();
    fnForceDirectory(temp); // check-sources: outside data roots
    clearWorkFiles(temp);
    // The backup's working copy (as large as the backup) goes also when the display does.
    const platform::LostDisplayStep lostDisplay([this, temp] { clearWorkFiles(temp); });
    Integer result = 0;
    bool passed = false;
    TDataInfomationRec summary;
    QString serverWork;
    // Whatever happens from here on ends in the same clean-up.
    auto finish = [&]() {
        clearWorkFiles(temp);
        if (!serverWork.isEmpty() && DM->AccDirectoryExists(serverWork, AppType)) DM->AccDeleteDirectory(serverWork, AppType, false);
        setOperatorLock(D, false);
        hideProgress();
        statuses.release(path);
        DataListRelocate(FGrid->topRow(), D);
        return result;
    };

    QString source = backup;
    bool haveSummary = false;
    if (onServer) {
        serverWork = joinPath(SysDef.SERVER_TEMP, QString::number(SysDef.OPCODE));
        if (!DM->AccDirectoryExists(serverWork, AppType)) DM->AccMakeDirectory(serverWork, AppType);
    } else {
        const QString copy = joinPath(temp, DataBackupFile);
        bool copied = false;
        try {
            // A large backup takes its time: the program's end stops the copy, which leaves none.
            const platform::EndingStopsStep step;
            copied = DM->AccCopyFile(backup, copy, mqatSA);
        } catch (const platform::EndedBySignal&) {
            return finish();
        }
        if (!copied) {
            ShowMessageText(2, QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。"));
            return finish();
        }
        // The block goes before the server gets the file, and the worker then checks only the
        // stream: a block cut short is seen here.
        if (AppType != mqatSA && !TBackupRestoreThread::ZaimuInfWhole(copy)) {
            ShowMessageText(0, TDM::TruncatedBackupText() + QStringLiteral("\rデータベースの復元処理を中止しました。"), {mbYes});
            result = -1;
            return finish();
        }
        TBackupRestoreThread reader(true);
        haveSummary = reader.GetZaimuInfFromBackupFile(copy, true) == 1;
        if (haveSummary) summary = reader.Summary();
        source = copy;
    }

    const QString held = heldDatabaseFolder(row);
    const bool hadDatabase = !held.isEmpty();
    FDataSentakuList->InitDataListRecord(FCopyData, QString());
    if (!damaged) {
        if (hadDatabase) {
            ProgressDialog()->SetInfoLabel(QStringLiteral("照合チェック中、しばらくお待ちください…"));
            if (haveSummary) {
                passed = CheckPasteTarget(QStringLiteral("復元"), summary, held);
            } else {
                // Without a summary the backup is restored on trial into the work folder, and
                // that copy's facts are compared.
                const QString trialFolder = onServer ? serverWork : temp;
                TBackupRestoreThread w(true);
                w.SenderName = kSender;
                w.ProcType = 1;
                w.ToolType = onServer || AppType == mqatSA ? mqttIBComp : mqttGBak;
                w.ServerName = onServer ? SysDef.SERVERNAME : QStringLiteral("127.0.0.1");
                w.DataBaseName = joinPath(trialFolder, DataFile);
                w.FileName = source;
                w.RestoreIndex = false;
                runWorker(w);
                if (!w.Result()) {
                    showWorkerFailure(w);
                } else {
                    TDataInfomationRec trial;
                    TDataInfomation reader;
                    reader.SetAppType(onServer ? AppType : mqatSA);
                    reader.GetDataInfoRec(trialFolder, trial);
                    summary = trial;
                    haveSummary = !trial.Shougou.isEmpty();
                    passed = CheckPasteTarget(QStringLiteral("復元"), trial, held);
                }
                if (!onServer) {
                    QFile::remove(joinPath(temp, DataFile)); // check-sources: outside data roots
                    QFile::remove(joinPath(temp, DataIniFile)); // check-sources: outside data roots
                }
            }
        } else {
            passed = true;
        }
    } else {
        passed = ShowMessageText(3, QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに復元を行います。\rよろしいですか？")) == mrOk;
    }
    if (!passed) {
        result = hadDatabase && !damaged ? -1 : 0;
        return finish();
    }

    // The boxes of the check gave time to change the folders: asked again right before the writes
    // (the worker asks once more as it puts the restored database in place).
    auto refuseLink = [&] {
        ShowMessageText(2, QStringLiteral("復元先のフォルダがリンクか、データフォルダの外を指しているため、復元は行えません。"));
        result = -1;
        return finish();
    };
    if (!writableDataFolder(path)) return refuseLink();
    showProgress(QStringLiteral("復元中"), QStringLiteral("復元中、しばらくお待ちください…"));
    const bool folderExisted = DM->AccDirectoryExists(path, AppType);
    const bool iniExisted = DM->AccFileExists(TDataInfomation::IniFileName(path), AppType);
    if (AppType != mqatSA) DM->AccMakeDirectory(path, AppType);
    else if (!writeInDataFolder(path, [](const QString&) {}, true)) return refuseLink();
    // The folder the restore fills, held from here on: once the restored database is in place, the
    // steps after it reach the database and its information file through this door, whatever is
    // put on the way meanwhile (the worker puts the database into this very folder or refuses).
    bool below = false;
    const platform::DataRoot target = AppType == mqatSA ? platform::DataRoots::reach(path, &below) : platform::DataRoot();
    if (below && !target.isValid()) return refuseLink();
    const QString at = below ? target.procPath() : path;
    statuses.mark(path, mqdsRest);
    bool restored = false;
    {
        TBackupRestoreThread w(true);
        if (haveSummary && !summary.Shougou.isEmpty()) w.SetSummary(summary);
        w.SenderName = kSender;
        w.ProcType = 1;
        w.ToolType = AppType == mqatSA || onServer ? mqttIBComp : mqttGBak;
        w.ServerName = SysDef.SERVERNAME;
        w.DataBaseName = joinPath(path, DataFile);
        w.FileName = source;
        w.RestoreIndex = true;
        w.MyNumberKakunin = true;
        w.MyNumberLogAdd = true;
        w.TargetDamaged = damaged;
        w.DataRoot = FDataPlacePath;
        runWorker(w);
        restored = w.Result();
        if (!restored && w.RefusedLink()) refuseLink();
        else if (!restored) showWorkerFailure(w);
    }
    if (!restored) {
        result = -1;
        finish();
        // A failed restore into an empty area leaves it as empty as it was.
        if (!writableDataFolder(path)) return result;
        if (!folderExisted) removeInDataFolder(path, false);
        else if (!iniExisted) removeInDataFolder(path, true);
        return result;
    }
    // A consolidated target of another company loses its children only now that the restore
    // has succeeded.
    if (AppType == mqatSA && index >= 0 && (D.GassanDataKbn == 1 || D.GassanDataKbn == 2) && !summary.Shougou.isEmpty() &&
        summary.Shougou != D.Shougou)
        ChildDataRemove(row, 1);

    TDataInfomationRec after;
    FDataInfomation.GetDataInfoRec(at, after);
    if (!hadDatabase || damaged) {
        FCopyData.Shougou = after.Shougou;
        FCopyData.Kishu = fnStrToDateDef0(after.Kishu);
        FCopyData.Kimatu = fnStrToDateDef0(after.Kimatu);
        FCopyData.VerText = after.VerText;
        FCopyData.GassanDataKbn = after.GassanDataKbn;
    }
    GassanSettingsUpdate(row, at);
    {
        // The database's line alone: the information file is written whole from it below.
        TCloudShareIO cloud;
        cloud.ClearCloudShareLine(SysDef.SERVERNAME, at, false);
    }
    if (FDataInfomation.GetDataInfoRec(at, after) == 1) {
        FDataInfomation.UpdateDataInfomation(SysDef.SERVERNAME, at, &after);
        FDataSentakuList->DataInfoRecToDataListRec(after, D);
        D.Display_DataListName = D.DataListName;
        D.Data_Status = mqdbOK;
        // The row is the list's (a database row): written before the information file, which a
        // link in its place refuses. The database is restored by then: that is said, with what
        // was left undone.
        DataListRecUpdate(D);
        try {
            FDataInfomation.WriteIniFile(at, QString(), after);
        } catch (const EFileError& e) {
            ShowMessageText(2, QStringLiteral("データを復元しました。ただし、データ情報ファイルは更新していません。\r") +
                                   QString::fromUtf8(e.what()));
        }
    }
    result = 1;
    if (cloudShareRow(D)) {
        setPanelsEnabled(false);
        const Integer sent = cloudCall([&](ICloudShareService& c) { return c.Cloud_Sousin(path, QString(), 0); });
        setPanelsEnabled(true);
        if (sent >= 1 && sent <= 9) return finish();
    }
    storeBackIfTaken(row, index);
    return finish();
}
