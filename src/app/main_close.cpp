// The ways the wizard ends (Finish, the cancel button, a close request from outside) and the
// release at close: the company data sent to the cloud share, disconnected with its data-list
// row updated and stored back to the LAN share, the operator's logon record removed.
#include "app/main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include <utility>

#include "app/AppStartup.h"
#include "app/Program.h"
#include "app/main_p.h"
#include "app/main_progress.h"
#include "app/main_rules.h"
#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccFunction.h"
#include "core/uAccMessage.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "platform/signals/ending_signals.h"

namespace {

TForm1* g_closeTarget = nullptr;

void information(const QStringList& ALines) { ShowMessageLines(2, ALines); }

} // namespace

void TForm1::installCloseSignal() {
    // Another program's close request arrives as SIGTERM; one form of a process receives it.
    if (g_closeTarget) return;
    g_closeTarget = this;
    platform::installEndingSignals();
    // (A window of the program destroyed by another program comes here too.)
    platform::setCloseRequestTaker([this] { closeSignalArrived(); });
}

void TForm1::removeCloseSignal() {
    if (g_closeTarget != this) return;
    platform::setCloseRequestTaker({});
    g_closeTarget = nullptr;
}

void TForm1::closeSignalArrived() {
    // Ended as cancelled: the boxes are dismissed and the loops return, and the program does its
    // end once they have (EndRun), not inside whatever the request interrupted.
    EndState = esCancel;
    platform::requestEnd();
}

void TForm1::btnCancelClick() {
    if (ShowMessageText(2,
                        QStringLiteral("[キャンセル]ボタンが押されました。\r"
                                       "連動データの作成ウィザードを終了してもよろしいですか？\r"),
                        {mbYes, mbNo}) != mrYes)
        return;
    EndState = esCancel;
    CloseByWizard();
}

void TForm1::reject() {
    // Esc is the cancel button; a dialog's own rejection must not end the wizard unreleased.
    btnCancelClick();
}

void TForm1::HandleCloseMessage() {
    EndState = esCancel;
    close();
}

void TForm1::CloseByWizard() {
    FOwnClose = true;
    close();
    FOwnClose = false;
}

void TForm1::closeEvent(QCloseEvent* e) {
    // A close during a command waits for it: the export still uses the company data, and the
    // choice would connect the data set after the close had let it go.
    if (FCommandDepth > 0) {
        FCloseAfterCommand = true;
        e->ignore();
        return;
    }
    // Only a request from outside (the title bar, Alt+F4, another program) counts as cancel; the
    // wizard's own close keeps the end state it set.
    if (!FOwnClose) EndState = esCancel;
    EndRun();
    e->accept();
}

void TForm1::closeIfPutOff() {
    if (!std::exchange(FCloseAfterCommand, false)) return;
    if (isVisible()) close();
}

void TForm1::EndRun() {
    // The display may go while the close itself runs (the cloud send's wait, the LAN share's
    // progress, an error box): what that close has not let go of yet is let go of then.
    if (FClosed && !platform::displayLost()) return;
    FClosed = true;
    pcCloseData();
}

void TForm1::pcCloseData() {
    // Without a display this end runs under the frames of the loop the display was lost in, and
    // they may still use the attachments: the data set's status and the logon record are let go,
    // the detaching is left to the end of the process. The transfers to the cloud and LAN shares
    // (which show their progress and may wait on a peer) wait for a run that ends by its close:
    // on an end the program was asked for, or lost its display in, only what it holds is let go.
    const bool displayLost = platform::displayLost();
    const bool ending = platform::programEnding();
    // Each step reports its own problems; closing goes on in every case.
    try {
        if (FDatConnected && !SysDef.IBPATHDAT.trimmed().isEmpty() && DM) {
            Integer send = 1;
            if (ProductKind == 0 && !ending) send = fnCloudShare(1);
            if (displayLost) {
                if (DM->IBDatabaseDAT.Connected()) DM->fnAccDatRelease(QString(), true, true, false);
            } else {
                if (!DM->IBDatabaseDAT.Connected()) DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, false);
                if (DM->IBDatabaseDAT.Connected()) DM->fnAccDatDisConnected(QString(), true, true, false);
            }
            FDatConnected = false;
            if (ProductKind == 0 && send == 1 && !ending) KyoyuDataSousin(SysDef.KyoyuDataAutoCopy);
        }
    } catch (const std::exception& e) {
        pcShowErrorDetail(fnErrorText(e), QString(), mtError);
    }
    FDatConnected = false;
    try {
        if (FDefConnected && DM) {
            if (DM->IBDatabaseDEF.Connected() || (!displayLost && DM->fnAccDefConnected(SysDef.SERVERNAME, true))) {
                DeleteOwnLogonRow(*DM);
                if (!displayLost) DM->IBDatabaseDEF.Close();
            }
        }
    } catch (const std::exception& e) {
        pcShowErrorDetail(fnErrorText(e), QString(), mtError);
    }
    FDefConnected = false;
}

Integer TForm1::KyoyuDataSousin(Integer AKyoyuAuto) {
    if (ProductKind != 0 || AppType != mqatSA || SysDef.IBPATHDAT.isEmpty()) return 1;
    // Damaged data is never stored back over the share.
    if (SysDef.DataHasonFlg == 1) return 0;
    AKyoyuAuto = SysDef.KyoyuDataAutoCopy;
    if (AKyoyuAuto == 0) return 1;
    QString sharePath;
    Integer netDrive = 0, lock = 0;
    if (!fnShareState(sharePath, netDrive, lock)) {
        information({QStringLiteral("共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。")});
        return 0;
    }
    if (netDrive != 1 || lock != 1) return 1;
    if (!FDataInfomation) FDataInfomation = std::make_unique<TDataInfomation>();
    FDataInfomation->SetAppType(AppType);
    TProgressScope progress(this, xAnimeProgressDialog1, QStringLiteral("共有データ送信中"),
                            QStringLiteral("共有データへ送信中…"));
    try {
        TDataSentakuRec data;
        FDataSentakuList->GetLocalPathToDataListRec(SysDef.IBPATHDAT, data);
        bool damaged = DM->ValidateFbDataBase(SysDef.SERVERNAME, SysDef.IBPATHDAT, 1, 0) == 0;
        for (const TDataListRec& child : data.ChildData)
            if (!child.LocalPath.isEmpty() && DM->ValidateFbDataBase(SysDef.SERVERNAME, child.LocalPath, 1, 0) == 0)
                damaged = true;
        if (!damaged) return FDataSentakuList->DataUpLoad(data, 1);
        progress.stopAnimation();
        information({QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。"),
                     QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。")});
        return 0;
    } catch (const std::exception& e) {
        progress.stopAnimation();
        ShowMessageText(0, fnErrorText(e), {mbOK});
        return 0;
    }
}
