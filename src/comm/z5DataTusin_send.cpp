// Sending the open data to a relay or cloud slot: backup, archive, transfer copy, verified
// upload, and the service told of the start (cloud) and the end of the send.
#include "comm/z5DataTusin.h"
#include "comm/z5DataTusin_transfer.h"
#include "controls/cxGrid.h"
#include "core/uAccFunction2.h"
#include "comm/CkTusinWrap.h"
#include "platform/net/tls_lines.h"

using namespace tusin_transfer;

namespace {

const QString kRun = QStringLiteral("　実行中");
const QString kEnd = QStringLiteral("　終了");

QString slotKeys(Integer ASlot) { return QStringLiteral("&fSname=") + TfmDataTusin::Tusin_SlotParam(ASlot); }

// "yyyy/mm/dd hh:nn" of a send time "yyyymmddhhnn...".
QString sendTimeText(const QString& AValue) {
    // Made for the packed form that the 1821 reply leaves in Up_Day: "202403051407" gives
    // "2024/03/05 14:07". The times of the slot list have separators and need slotTime's positions
    // instead.
    return AValue.mid(0, 4) + QLatin1Char('/') + AValue.mid(4, 2) + QLatin1Char('/') + AValue.mid(6, 2) +
           QLatin1Char(' ') + AValue.mid(8, 2) + QLatin1Char(':') + AValue.mid(10, 2);
}

} // namespace

// The result reads the other way round from what one might expect: false means the data was sent,
// true means it was refused, cancelled or failed. FProcType 20 sends to the cloud slot of the open
// data, any other kind to the relay slot focused in the table.
bool TfmDataTusin::Chukei_Sousin() {
    const bool cloud = FProcType == 20;
    // Slots count from 1 and table rows from 0, hence the + 1, which applies to the relay case
    // only. Without a table the relay slot is 1.
    const Integer slot = cloud ? AccInf.CLOUD_LINE : (cxgDt1Tbl1 ? cxgDt1Tbl1->FocusedRecordIndex() : 0) + 1;
    // The array index is the slot less one, held within the arrays: slot 3 gives 2, and slot 0
    // gives 0. The slot number itself goes into the requests unclamped.
    const std::size_t k = std::size_t(qBound(1, int(slot), int(SlotCount)) - 1);
    if (!cloud &&
        ShowMessageText(3, QStringLiteral("　\r\n中継サーバーの No.") + QString::number(slot) +
                               QStringLiteral(" フォルダに、現在利用中のデータを送信します。実行しますか？") +
                               QStringLiteral("\r\n "),
                        {mbYes, mbNo}) != mrYes)
        return true;

    _DataBackupFile_2 = cloud ? QStringLiteral("zuvor.fbk3") : DataBackupFile;
    const QString folder = Tusin_SendFolder();
    const QString backup = joined(folder, _DataBackupFile_2);
    const QString archive = joined(folder, cloud ? QStringLiteral("zuvor.lzh") : QStringLiteral("vmacc.lzh"));
    const QString transferName = cloud ? QStringLiteral("zuvor.wen3") : QStringLiteral("vmacc.wen3");
    const QString transfer = joined(folder, transferName);
    const QString step4 = cloud ? QStringLiteral("クラウドへデータ送信") : QStringLiteral("中継サーバーへデータ送信");
    // A relay send with this switch on has one more stage after the upload, Tusin_CloudKbnSousin,
    // and so uses a different step form.
    const bool cloudKind = !cloud && clsousin == 1;

    repaint();
    Hourglass cursor;
    cursor.wait();
    std::unique_ptr<TfmWaitMess> steps =
        makeStepForm(this, cloudKind ? 206 : 194,
                     {QStringLiteral("送信用データ保存") + kRun, QStringLiteral("送信用データ圧縮"),
                      QStringLiteral("送信用データ暗号化"), step4});
    if (cloud && !HCAPTION.isEmpty()) steps->setWindowTitle(HCAPTION);
    steps->show();
    steps->Refresh();
    setEnabled(false);
    Tusin_Pause();

    bool result = true;
    // True while this send holds the cloud slot: set once the start is accepted and recorded
    // locally, cleared once the service has accepted the end. If it is still true at the close,
    // commonEnd gives the slot back.
    bool release = false;
    // The closing part for success and failure alike, so it must cope with whatever is already
    // gone: the step form may have been reset and the connection freed. The three work files are
    // deleted here, which is why the steps themselves leave them behind.
    const auto commonEnd = [&](bool) {
        setEnabled(true);
        cursor.normal();
        steps.reset();
        Tusin_FreeClient();
        freeFtp();
        removeQuietly({archive, backup, transfer});
        if (cloud && release) {
            // The flag is cleared before the call, so the slot is given back once at most.
            release = false;
            Cloud_ShareKousin(AccInf.CLOUD_LINE, 1);
            Tusin_FreeClient();
        }
    };
    const auto fail = [&](const QString& AText, TMsgDlgButtons AButtons) {
        hideProgress();
        errorBox(AText, AButtons);
    };

    // A return inside this body leaves only the body; result then keeps its starting value true.
    // New exits need no clean-up of their own but must leave release correct.
    withEnd(
        [&] {
            // The cloud slot is claimed before any file is made, so a refusal costs no backup or
            // upload.
            if (cloud) {
                try {
                    Tusin_Connect();
                } catch (const std::exception&) {
                    fail(QStringLiteral("　\r\nサーバーに接続出来ません。(送信開始処理)\r\n "), {mbOK});
                    return;
                }
                try {
                    const QString status = Tusin_Request1834(slot, true);
                    Tusin_FreeClient();
                    if (status != QLatin1String("000")) {
                        fail(QStringLiteral("　\r\n送信開始処理サーバーエラー(") + status + QStringLiteral(")\r\n "), {mbOK});
                        return;
                    }
                    // tHizuke was just filled from the 1834 reply, so the time recorded is the
                    // service's and not this computer's.
                    if (!Cloud_Time(tHizuke)) {
                        errorBox(QStringLiteral("ローカルデータの最終更新日付更新エラー"), {mbOK});
                        return;
                    }
                    // From here on an early exit gives the slot back through commonEnd, unless it
                    // clears the flag first.
                    release = true;
                } catch (const std::exception&) {
                    fail(QStringLiteral("　\r\n送信開始処理エラー\r\n "), {mbOK});
                    return;
                }
            }
            if (!fnForceDirectory(folder)) { // check-sources: outside data roots
                fail(QStringLiteral("送信用フォルダの作成に失敗しました。"), {mbYes});
                return;
            }
            // The old backup has to go first: Tusin_SousinSteps checks only that the file exists,
            // and a leftover from an earlier run would pass for the new one.
            if (!removeOld(backup)) {
                fail(QStringLiteral("旧バックアップファイルが削除出来ません。"), {mbYes});
                return;
            }
            if (cloud) {
                // Stops the send when the two names differ, before anything is packed. release is
                // still true here, so the slot is given back.
                if (HENTTEXT != AccInf.ENTTEXT) {
                    errorBox(QStringLiteral("送信元のデータ名が変更されたので送信出来ません。"), {mbYes});
                    return;
                }
                // An empty slot has no name to compare, so the first send into it asks nothing.
                // Otherwise the user must agree to replace data listed under a different name.
                if (AccInf.ENTTEXT != Data_Name[k] && !Data_Name[k].isEmpty()) {
                    if (!Tusin_AgreeBox(QStringLiteral("送信データチェックの結果"), QStringLiteral("送信"),
                                        {QStringLiteral("データリスト名に違いがありました。"), QString(),
                                         QStringLiteral("【送信するデータのデータ名】：") + AccInf.ENTTEXT,
                                         QStringLiteral("【クラウドシェアのデータ名】：") + Data_Name[k], QString(),
                                         QString(), QString(), QString(),
                                         QStringLiteral("「キャンセル」を選択した場合は、クラウドシェア使用中の状態で"),
                                         QStringLiteral("データ選択画面に戻るか、または終了します。")},
                                        poMainFormCenter)) {
                        // The slot stays in use by this user, as the box said.
                        release = false;
                        return;
                    }
                }
            }

            // The steps show their own messages, so a false result needs no further box. The
            // service is told of the end only after a successful upload.
            if (!Tusin_SousinSteps(*steps, backup, archive, transfer, transferName, step4, slot, AccInf.WEB_HOLDER, true,
                                   false))
                return;

            // The end of the send, told to the service.
            Verwork = cloud ? Tusin_VersionParam(itDataVerMajor, itDataVerMinor1)
                            : Tusin_VersionParam(SharedDataVer[0], SharedDataVer[1]);
            // The code also decides what Tusin_ReadReply stores: 1824 renews tHizuke, used by
            // Cloud_Time below, while 1821 puts the send time into Up_Day for the table.
            const QString code = cloud ? QStringLiteral("1824") : QStringLiteral("1821");
            QString keys = slotKeys(slot) + QStringLiteral("&fSg=") + Tusin_NameParam(AccInf.ENTTEXT) +
                           QStringLiteral("&fNe=") + QString::number(AccInf.NENDO) + QStringLiteral("&fKis=") +
                           Tusin_DateParam(AccInf.KISHU) + QStringLiteral("&fKie=") + Tusin_DateParam(AccInf.KIMATU) +
                           QStringLiteral("&fPa=") + AccInf.PASWORD + QStringLiteral("&fYobi=") + Verwork;
            // Both names were encoded by MakeOpPcName; passing them through Tusin_NameParam again
            // would encode them twice.
            if (cloud) keys += QStringLiteral("&fOpName=") + fOpName + QStringLiteral("&fPcName=") + fPcName;
            // A new connection is needed because reading the list during the steps has freed the
            // last one. If this fails the file is already uploaded, yet the send counts as failed
            // because the service was not told.
            try {
                Tusin_Connect();
            } catch (const std::exception&) {
                fail(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), {mbOK});
                return;
            }
            try {
                Tusin_WriteRequest(code, AccInf.WEB_HOLDER, keys, true);
                const QString status = Tusin_ReadReply(code, int(k));
                Tusin_FreeClient();
                if (status != QLatin1String("000")) {
                    fail(QStringLiteral("　\r\nサーバーエラー(") + status + QStringLiteral(")\r\n "), {mbOK});
                    return;
                }
                if (cloud) {
                    // tHizuke now holds the time of the 1824 reply, which replaces the start time
                    // recorded earlier.
                    if (!Cloud_Time(tHizuke)) {
                        errorBox(QStringLiteral("ローカルデータの送信時間更新エラー"), {mbOK});
                        return;
                    }
                    // The end of the send has closed the use; nothing to free.
                    release = false;
                }
            } catch (const std::exception&) {
                fail(QStringLiteral("　\r\n送信エラー\r\n "), {mbOK});
                return;
            }

            // The table is brought up to date from local values and the reply, without reading the
            // list again.
            if (!cloud && cxgDt1Tbl1) {
                const Integer row = cxgDt1Tbl1->FocusedRecordIndex();
                cxgDt1Tbl1->SetValues(row, 2, AccInf.ENTTEXT);
                cxgDt1Tbl1->SetValues(row, 3, QString::number(AccInf.NENDO) + QStringLiteral("期"));
                if (SysDef.NengoSwitch == 0) {
                    cxgDt1Tbl1->SetValues(row, 4,
                                          DateTimeToQDate(AccInf.KISHU).toString(QStringLiteral("yyyy/MM/dd")) +
                                              QStringLiteral(" ～ ") +
                                              DateTimeToQDate(AccInf.KIMATU).toString(QStringLiteral("yyyy/MM/dd")));
                    cxgDt1Tbl1->SetValues(row, 5, sendTimeText(Up_Day[k]));
                } else {
                    TDateTime d = 0;
                    // A copy is needed, as Up_Day is overwritten with the era form while its hour
                    // and minute are still to be taken. If the date can't be encoded, Up_Day keeps
                    // the raw text and the table shows that.
                    const QString raw = Up_Day[k];
                    if (TryEncodeDate(raw.mid(0, 4).toInt(), raw.mid(4, 2).toInt(), raw.mid(6, 2).toInt(), d))
                        Up_Day[k] = fnDateToText(QStringLiteral("yy/mm/dd"), 2, d) + QLatin1Char(' ') + raw.mid(8, 2) +
                                    QLatin1Char(':') + raw.mid(10, 2);
                    cxgDt1Tbl1->SetValues(row, 5, Up_Day[k]);
                }
                cxgDt1Tbl1->SetValues(row, 6, Dn_Day[k]);
                cxgDt1Tbl1->SetValues(row, 7, Tusin_VerText(SharedDataVer[0], SharedDataVer[1]));
            }

            // With the extra stage still to come, only the caption changes here; otherwise the
            // last step is marked done as well.
            if (cloudKind) {
                steps->CheckBox4->setText(step4 + kEnd);
            } else {
                steps->SetStep(steps->CheckBox4, step4 + kEnd, wsDone);
            }
            steps->Refresh();
            Tusin_Pause();
            if (cloudKind) {
                if (!Tusin_CloudKbnSousin()) {
                    hideProgress();
                    return;
                }
                Tusin_Pause();
            }

            // The step form goes and the window is enabled again before the closing message, so
            // the box doesn't appear over a disabled window. commonEnd repeats both without harm.
            steps.reset();
            Tusin_LeaveTopmost(false);
            setEnabled(true);
            activateWindow();
            hideProgress();
            if (!cloud) ShowMessageText(2, QStringLiteral("　\r\nデータ送信処理が終了しました。\r\n "), {mbYes});
            // The only place that reports success, so every exit above counts as not sent.
            result = false;
        },
        commonEnd);
    return result;
}

// Runs the four steps as a chain, each working on the file the last one made: backup, archive,
// transfer copy, upload. It stops at the first failure with false. The files are left for the
// caller to delete.
bool TfmDataTusin::Tusin_SousinSteps(TfmWaitMess& ASteps, const QString& ABackup, const QString& AArchive,
                                     const QString& ATransfer, const QString& ATransferName, const QString& AStep4,
                                     Integer ASlot, const QString& AFtpUser, bool ARefreshList, bool ACashBook) {
    const auto fail = [&](const QString& AText) {
        hideProgress();
        errorBox(AText, {mbYes});
    };

    // Step 1: the backup.
    if (!Tusin_DataHozon(true)) return false;
    nextStep(ASteps, ASteps.CheckBox1, QStringLiteral("送信用データ保存") + kEnd, ASteps.CheckBox2,
             QStringLiteral("送信用データ圧縮") + kRun);
    Tusin_Pause();

    // Step 2: the encrypted archive; Esc could otherwise break off the packing.
    if (!KeyHookInstalled()) KeyHookInstall();
    // The message is collected here and shown only after the key hook is removed, so the box
    // doesn't open while keys are being held back. An empty text means success.
    QString failure;
    try {
        if (!removeOld(AArchive)) {
            failure = QStringLiteral("旧圧縮ファイルが削除出来ません。");
        } else if (!QFileInfo::exists(ABackup)) { // check-sources: outside data roots
            failure = QStringLiteral("　\r\nバックアップファイルが見つかりません。\r\n ");
        } else {
            bool created = false;
            try {
                created = TusinZipCreate(ABackup, AArchive, TusinArchivePassword());
                if (!created) failure = ACashBook ? QStringLiteral("圧縮失敗") : QStringLiteral("圧縮エラー");
            } catch (const std::exception&) {
                failure = ACashBook ? QStringLiteral("　\r\n圧縮失敗\r\n ") : QStringLiteral("圧縮失敗");
            }
            if (created) Tusin_Pause();
        }
    } catch (...) {
        // Exceptions not handled above must still take the hook off before they travel on;
        // otherwise it would stay in place after the send has broken off.
        KeyHookRemove();
        throw;
    }
    KeyHookRemove();
    if (!failure.isEmpty()) {
        fail(failure);
        return false;
    }

    // Step 3: the transfer copy.
    nextStep(ASteps, ASteps.CheckBox2, QStringLiteral("送信用データ圧縮") + kEnd, ASteps.CheckBox3,
             QStringLiteral("送信用データ暗号化") + kRun);
    // copyStep follows the same convention: an empty text means the copy was made. The three texts
    // cover a missing source, an old target that can't be removed, and a failed conversion.
    failure = copyStep(AArchive, ATransfer, QStringLiteral("　\r\n圧縮ファイルが見つかりません。\r\n "),
                       QStringLiteral("旧ワークファイルが削除出来ません。"), QStringLiteral("　\r\n暗号失敗\r\n "));
    if (!failure.isEmpty()) {
        fail(failure);
        return false;
    }

    // Step 4: the upload.
    nextStep(ASteps, ASteps.CheckBox3, QStringLiteral("送信用データ暗号化") + kEnd, ASteps.CheckBox4, AStep4 + kRun);
    Tusin_Pause();
    // Checked before any request goes out, so a missing file is reported as such and not as a
    // transfer error.
    if (!QFileInfo::exists(ATransfer)) { // check-sources: outside data roots
        fail(QStringLiteral("　\r\n暗号化ファイルが見つかりません。\r\n "));
        return false;
    }
    // Reading the list again renews Ftp_Add and Ftp_Pass just before the upload. Chukei_Jyouhou
    // has already shown its message when it returns 0, so none is added here.
    if (ARefreshList && Chukei_Jyouhou() == 0) return false;
    return Ftp_Upload(SlotFolder(ASlot), ATransferName, ATransfer, AFtpUser);
}
