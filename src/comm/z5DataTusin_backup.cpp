// The transfers' backup of the open data before a send and restore of a received backup, both on
// the backup worker while this thread waits in message-processing pauses.
#include <QDir>
#include <QFileInfo>

#include <optional>

#include "comm/z5DataTusin.h"
#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "comm/z5DataTusin_transfer.h"
#include "datamgmt/uAccClasses_worker.h"

using tusin_transfer::joined;

namespace {

// Server for restores into work folders: the trial restore and the kinds 4, 6, 10 and 22. A
// restore over the data folder itself goes to SysDef.SERVERNAME.
const QString kLoopbackServer = QStringLiteral("127.0.0.1");


// The summary's date form, such as "2024/04/01" for 1 April 2024.
QString dateText(TDateTime ADate) { return DateTimeToQDate(ADate).toString(QStringLiteral("yyyy/MM/dd")); }

TMqToolType transferToolType() { return AppType == mqatSA ? mqttIBComp : mqttGBak; }

// Starts the prepared worker and polls its end flag in 300 ms pauses, so the window keeps handling
// messages meanwhile. The closing wait() lets the thread finish, so callers read Result() and
// destroy the worker only afterwards. Every property must be set before this call.
void runWorker(TBackupRestoreThread& AWorker) {
    AWorker.Resume();
    while (!AWorker.TerminatedFlg()) fnWaitMilliSec(300);
    AWorker.wait();
}

void showWorkerFailure(const TBackupRestoreThread& AWorker) {
    ShowMessageText(0, AWorker.ErrInfomation().ErrMessage1 + QLatin1Char('\r') + AWorker.ErrInfomation().ErrMessage2,
                    {mbYes});
}

// An unknown kind gives an empty text, which gassanRefusal takes as "no refusal".
QString gassanKindName(Integer AKind) {
    switch (AKind) {
    case 0: return QStringLiteral("通常データ");
    case 1: return QStringLiteral("合算データ");
    case 2: return QStringLiteral("合算本支店データ");
    case 10: return QStringLiteral("分散データ");
    default: return QString();
    }
}

// A consolidated data set (1) or a consolidated head-office and branch data set (2) must not be
// replaced by data of another of the four kinds: the refusal's text, empty when it may.
QString gassanRefusal(Integer ALocal, Integer AReceived) {
    // With local 1, received 0 or 2 is refused and received 1 passes. Local 0 or 10 passes
    // whatever arrives, and a received kind without a name, say 7, passes too.
    if ((ALocal != 1 && ALocal != 2) || ALocal == AReceived || gassanKindName(AReceived).isEmpty()) return QString();
    return QStringLiteral("現在の処理データは、%1ですが、受信したデータは、%2なので、復元出来ません。")
        .arg(gassanKindName(ALocal), gassanKindName(AReceived));
}

} // namespace

QString TfmDataTusin::Tusin_DataFolder() const { return FProcType < 20 ? SysDef.IBPATHDAT : HIBPATHDAT; }

QString TfmDataTusin::Tusin_SendFolder() { return joined(SysDef.TEMP, QStringLiteral("ComS")); }

QString TfmDataTusin::Tusin_RecvFolder() { return joined(SysDef.TEMP, QStringLiteral("ComR")); }

void TfmDataTusin::Tusin_DataStatus(const QString& ADataPath, Integer AStatus) {
    FDataInfomation->WriteIniFileDataStatus(ADataPath, TMqDataStatus(AStatus));
}

bool TfmDataTusin::Tusin_LeaveTopmost(bool AShowAgain) {
    const bool visible = isVisible();
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // Changing the flags hides a shown window; it comes back where it was.
    if (AShowAgain && visible && !isVisible()) show();
    // The answer is the visibility from before the flag change, so a caller that passed False
    // knows whether it has to show the form again itself.
    return visible;
}

// Fills the worker with the open data's facts, runs it and keeps its result. AccInf,
// _DataBackupFile_2 and, for kind 20, the itDataVer fields must already be set. The data folder is
// marked as backing up from before the run until finish marks it idle.
bool TfmDataTusin::Tusin_DataHozon(bool AShowError) {
    FDataInfomation->SetAppType(AppType);
    // The form's company transaction is started for the save when none is active, and a
    // transaction begun here ends with it.
    std::optional<platform::ibx::TransactionScope> own;
    // Without a company connection the scope stays empty, and the commit further down is skipped.
    if (IBDatabaseDAT.Connected()) own.emplace(IBTransaction1);
    const QString folder = Tusin_DataFolder();
    Tusin_DataStatus(folder, mqdsBack);
    // Closing step for success and failure alike, hence the ignored flag. It destroys the worker,
    // so the result and error texts must have been taken from it before.
    const auto finish = [&](bool) {
        FBackupRestoreThread.reset();
        Tusin_DataStatus(folder, mqdsNone);
        if (FProcType == 1) Tusin_LeaveTopmost(true);
    };
    bool result = false;
    tusin_transfer::withEnd([&] {
        if (!FBackupRestoreThread) FBackupRestoreThread = std::make_unique<TBackupRestoreThread>(true);
        TBackupRestoreThread& w = *FBackupRestoreThread;
        w.ProcType = 0;
        w.ToolType = transferToolType();
        w.ServerName = SysDef.SERVERNAME;
        w.DataBaseName = joined(folder, DataFile);
        w.FileName = joined(Tusin_SendFolder(), _DataBackupFile_2);
        w.RestoreIndex = true;
        // Adds the summary block that Tusin_DataFukugen reads from the received file. With it the
        // receiver can compare the data without a trial restore.
        w.AddZaimuInf = true;
        w.MyNumberKakunin = false;
        w.MyNumberLogAdd = true;
        w.SenderName = FProcType == 20 ? QStringLiteral("クラウドシェア送信") : QStringLiteral("データ送信");
        w.Inf_Shougou = AccInf.SHOUGOU;
        w.Inf_Kishu = dateText(AccInf.KISHU);
        w.Inf_Kimatu = dateText(AccInf.KIMATU);
        w.Inf_SiwakeCnt = DM->GetYukouSiwakeCount(QString());
        w.Inf_TotalSiwakeCnt = DM->GetSiwakeCount(QString());
        // A cloud send reports the version held in the form's fields, for example 11, 0 and 2 as
        // "11.0.2"; other sends report the shared data version.
        w.Inf_DataVersion = FProcType == 20
                                ? QStringLiteral("%1.%2.%3").arg(itDataVerMajor).arg(itDataVerMinor1).arg(itDataVerMinor2)
                                : QStringLiteral("%1.%2.%3").arg(SharedDataVer[0]).arg(SharedDataVer[1]).arg(SharedDataVer[2]);
        w.Inf_GassanKbn = AccInf.GassanDataKbn;
        w.Inf_UseMyNumberKbn = AccInf.UseMyNumberKbn;
        runWorker(w);
        result = w.Result();
        if (!result) showWorkerFailure(w);
    }, finish);
    if (own) {
        try {
            own->Commit();
        } catch (...) {
            // Nothing was written in it; the scope rolls it back.
        }
    }
    // This general message follows the worker's own error box; AShowError suppresses only this
    // one.
    if (AShowError && !result)
        ShowMessageText(1, QStringLiteral("データの保存に失敗しました。\r保存処理を中止しました。"), {mbYes});
    return result;
}

// Works in stages: check that the data is free, copy the backup to the work folder, compare it
// with the local data, then restore. The local database is not replaced before the comparison has
// allowed it.
bool TfmDataTusin::Tusin_DataFukugen(bool AShowError) {
    FDataInfomation->SetAppType(AppType);
    const QString folder = Tusin_DataFolder();
    if (FProcType > 19) {
        // Loads FAllSentakuListRec, whose row 0 recordRestoredData rewrites after a restore of
        // kind 21.
        if (Tusin_DataListYomikomi() <= 0) return false;
        // Data in use by another operator stops the restore here, before any status or file has
        // been changed.
        if (DM->AccDatInConnection(1, SysDef.SERVERNAME, folder, false)) {
            ShowMessageText(0, QStringLiteral("このデータは他のオペレータが使用中です。 "), {mbOK});
            return false;
        }
    }
    const QString backup = joined(Tusin_RecvFolder(), _DataBackupFile_2);
    if (!QFileInfo::exists(backup)) { // check-sources: outside data roots
        ShowMessageText(2, QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(_DataBackupFile_2) +
                               QStringLiteral("\r"),
                        {mbYes});
        return false;
    }

    // Kind 22 restores into a separate "receive" folder, so it skips the comparison and leaves the
    // local data set as it is.
    const bool shared = FProcType == 22;
    // These kinds restore the database into the work folder instead of over the data folder.
    const bool workRestore = FProcType == 4 || FProcType == 6 || FProcType == 10;
    const QString work = fnExcludeBackslash(SysDef.APPTEMP);
    const QString receiveFolder = joined(work, QStringLiteral("receive"));
    const QString target = shared ? receiveFolder : folder;
    bool result = false;
    bool reported = false;

    // Leaves the topmost band without showing the form, closes the progress dialog, and only then
    // brings back a form that was visible before.
    const auto finish = [&](bool) {
        FBackupRestoreThread.reset();
        const bool shown = FProcType == 2 && Tusin_LeaveTopmost(false);
        hideProgress();
        Tusin_DataStatus(folder, mqdsNone);
        if (shown && !isVisible()) show();
    };
    tusin_transfer::withEnd([&] {
        // Leftovers of an earlier run go first, so that neither the copy nor a trial restore meets
        // an old file of the same name.
        for (const QString& name : {_DataBackupFile_2, DataFile, DataIniFile}) {
            const QString f = joined(work, name);
            if (DM->AccFileExists(f, mqatSA)) DM->AccDeleteFile(f, mqatSA, false);
        }
        fnForceDirectory(work); // check-sources: outside data roots
        if (!shared && !FBackupRestoreThread) FBackupRestoreThread = std::make_unique<TBackupRestoreThread>(true);
        const QString copy = joined(work, _DataBackupFile_2);
        bool summary = false;
        TDataInfomationRec received;
        TDataInfomation::InitRecord(received);
        // The restore works on this copy, not on the received file. The return leaves only the
        // lambda; "reported" then keeps the general failure message from following this one.
        if (!DM->AccCopyFile(backup, copy, mqatSA)) {
            ShowMessageText(2, QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。"), {mbYes});
            reported = true;
            return;
        }
        if (!shared) {
            TBackupRestoreThread& w = *FBackupRestoreThread;
            // A nonzero answer means the summary block was found. The facts are copied out because
            // this worker is destroyed before the restore begins.
            summary = w.GetZaimuInfFromBackupFile(copy, true) != 0;
            received = w.Summary();
        }

        bool allowed = true;
        // Without a local database there is nothing to overwrite, so "allowed" stays True and the
        // comparison is skipped.
        if (!shared && DM->AccFileExists(joined(folder, DataFile), AppType)) {
            showRestoreProgress(QStringLiteral("照合チェック中、しばらくお待ちください…"));
            if (summary) {
                // With a summary, only kinds 2 and 21 are compared here. The consolidation kind is
                // checked first, since a mismatch there ends the matter without the user being
                // asked about differences.
                if (FProcType == 2 || FProcType == 21) {
                    const QString refusal = gassanRefusal(AccInf.GassanDataKbn, received.GassanDataKbn);
                    if (!refusal.isEmpty()) {
                        ShowMessageText(0, refusal, {mbYes});
                        allowed = false;
                    } else {
                        allowed = Tusin_DataHikakuRec(QStringLiteral("復元"), received, folder);
                    }
                    reported = !allowed;
                }
            } else {
                // Without a summary the backup is restored on trial beside the copy, and that
                // database's facts are compared.
                TBackupRestoreThread& w = *FBackupRestoreThread;
                // ProcType 1 restores, where the backup before a send uses 0. The trial database
                // goes beside the copy in the work folder, so the local data stays untouched while
                // the two are compared.
                w.ProcType = 1;
                w.ToolType = mqttIBComp;
                w.ServerName = kLoopbackServer;
                w.DataBaseName = joined(work, DataFile);
                w.FileName = copy;
                w.RestoreIndex = false;
                runWorker(w);
                if (!w.Result()) {
                    showWorkerFailure(w);
                    allowed = false;
                } else {
                    allowed = Tusin_DataHikakuPath(QStringLiteral("復元"), w.ServerName, folder, work);
                }
                reported = !allowed;
            }
        }
        // Drops the worker so that the real restore starts with a new one and inherits none of the
        // trial's settings, such as RestoreIndex False.
        if (!shared) FBackupRestoreThread.reset();
        if (shared) {
            // Empties the receive folder so that nothing from a former receive mixes with the new
            // data.
            if (DM->AccDirectoryExists(receiveFolder, mqatSA)) DM->AccDeleteDirectory(receiveFolder, mqatSA, false);
            fnForceDirectory(receiveFolder); // check-sources: outside data roots
        }

        if (allowed) {
            showRestoreProgress(QStringLiteral("復元中、しばらくお待ちください…"));
            DM->AccMakeDirectory(target, mqatSA);
            Tusin_DataStatus(target, mqdsRest);
            // Nothing of this program may keep the data open while it is replaced.
            if (!workRestore && !shared) {
                IBDatabaseDAT.ForceClose();
                if (DM->IBDatabaseDAT.Connected()) DM->IBDatabaseDAT.ForceClose();
            }
            if (!FBackupRestoreThread) FBackupRestoreThread = std::make_unique<TBackupRestoreThread>(true);
            TBackupRestoreThread& w = *FBackupRestoreThread;
            w.ProcType = 1;
            w.ToolType = transferToolType();
            w.ServerName = (workRestore || shared) ? kLoopbackServer : SysDef.SERVERNAME;
            w.DataBaseName = joined(workRestore ? work : target, DataFile);
            w.FileName = copy;
            w.RestoreIndex = true;
            w.MyNumberKakunin = false;
            w.MyNumberLogAdd = true;
            w.SenderName = FProcType < 20 ? QStringLiteral("データ受信") : QStringLiteral("クラウドシェア受信");
            // Without a summary, as in kind 22 where none is read, the flag is passed as 0.
            w.Inf_UseMyNumberKbn = summary ? received.UseMyNumberKbn : 0;
            // For kind 4 this overrides the tool chosen above, and DM's own file-manager
            // connection is closed before the worker starts.
            if (FProcType == 4 && DM->fnAccFileManConnected(SysDef.SERVERNAME)) {
                w.ToolType = mqttIBComp;
                if (DM->IBFileMan.Connected()) DM->IBFileMan.ForceClose();
            }
            runWorker(w);
            if (!w.Result()) {
                showWorkerFailure(w);
                reported = true;
            } else {
                result = true;
            }
            FBackupRestoreThread.reset();
            // Only kinds 2 and 21 have their facts recorded; the other kinds restore into a work
            // folder.
            if (result && (FProcType == 2 || FProcType == 21)) recordRestoredData(folder);
        }
    }, finish);
    // Appears only for failures that no earlier box has explained.
    if (!reported && AShowError && !result)
        ShowMessageText(1, QStringLiteral("データの復元に失敗しました。\r復元処理を中止しました。"), {mbYes});
    if (result) RestoreSW = true;
    return result;
}

// Reads the facts back from the restored data, then writes them to the information file and to row
// 0 of the data list, so both describe the new data and not the replaced one.
void TfmDataTusin::recordRestoredData(const QString& AFolder) {
    TDataInfomationRec info;
    TDataInfomation::InitRecord(info);
    FDataInfomation->GetDataInfoRec(AFolder, info);
    FDataInfomation->UpdateDataInfomation(SysDef.SERVERNAME, AFolder, &info);
    // Relay work does not load the list during the restore, so it may be empty; a blank row makes
    // index 0 valid.
    if (FAllSentakuListRec.isEmpty()) FAllSentakuListRec.append(TDataSentakuRec{});
    TDataListRec& d = FAllSentakuListRec[0].Data;
    d.DataListName = info.DataListName;
    d.DataPath = AFolder;
    d.Nendo = info.Nendo;
    d.Kishu = fnStrToDateDef0(info.Kishu);
    d.Kimatu = fnStrToDateDef0(info.Kimatu);
    d.UpdateLock = info.UpdateLock;
    d.ReadOnly = info.ReadOnly;
    d.VerMajor = info.VerMajor;
    d.VerMinor = info.VerMinor;
    d.VerRevision = info.VerRevision;
    d.VerText = info.VerText;
    Tusin_DataListKousin(0);
    if (FProcType == 2) Cloud_Crear(false);
}
