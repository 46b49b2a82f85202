// Receiving a relay or cloud slot's data: download, archive, unpacking with the password, and the
// restore over the local data after the comparison; the service told of the start (cloud) or
// the end (relay) of the receive.
#include "comm/CkTusinWrap.h"
#include "comm/z5DataTusin.h"
#include "comm/z5DataTusin_transfer.h"
#include "controls/cxGrid.h"
#include "core/DataModule.h"
#include "core/uAccFunction2.h"
#include "platform/net/tls_lines.h"

using namespace tusin_transfer;

namespace {

// Suffixes for the step captions: a step carries kRun while it works and kEnd once it is done.
const QString kRun = QStringLiteral("　実行中");
const QString kEnd = QStringLiteral("　終了");

} // namespace

// Runs the checks, then the four steps inside withEnd. The result is the reverse of the usual:
// false means the receive is complete and runMainAction closes the form, true means it stopped
// early and the form stays open.
bool TfmDataTusin::Chukei_Jyusin() {
    const bool cloud = FProcType >= 20;
    const Integer row = cxgDt1Tbl1 ? cxgDt1Tbl1->FocusedRecordIndex() : 0;
    const Integer slot = cloud ? AccInf.CLOUD_LINE : row + 1;
    // Only the array index is clamped, not the slot: slot 1 gives 0, and a slot of 0 also gives 0
    // instead of reaching before the arrays.
    const std::size_t k = std::size_t(qBound(1, int(slot), int(SlotCount)) - 1);

    if (!cloud) {
        const QString name = cxgDt1Tbl1 ? VarToTextDef(cxgDt1Tbl1->Values(row, 2)).trimmed() : Data_Name[k].trimmed();
        if (name.isEmpty()) {
            ShowMessageText(2, QStringLiteral("  \r\n選択したフォルダには、データは存在しません。\r\n "), {mbYes});
            return true;
        }
        // The archive is later unpacked with a password, and the slot's data replaces the local
        // data, so both must carry the same one.
        if (Pas_Word[k] != AccInf.PASWORD) {
            ShowMessageText(0, QStringLiteral("　\r\n選択したデータと現在利用中のデータではパスワードが一致しません。\r\n "),
                            {mbYes});
            return true;
        }
        if (ShowMessageText(3,
                            QStringLiteral("　\r\n受信処理を開始します。現在利用中のデータが中継サーバーのデータで上書きされます。実行しますか？\r\n "),
                            {mbYes, mbNo}) != mrYes)
            return true;
        repaint();
        F12Enabled = false;
        F5Enabled = false;
    } else {
        if (Pas_Word[k] != AccInf.PASWORD) {
            ShowMessageText(0, QStringLiteral("　\r\nクラウドデータと現在利用中のデータではパスワードが一致しません。\r\n "),
                            {mbYes});
            return true;
        }
        // A changed name of the receiving data refuses the receive outright, whereas a different
        // name on the cloud slot below only asks for agreement.
        if (HENTTEXT != AccInf.ENTTEXT) {
            errorBox(QStringLiteral("受信先データ名が変更されたので受信出来ません。"), {mbYes});
            return true;
        }
        if (AccInf.ENTTEXT != Data_Name[k]) {
            if (!Tusin_AgreeBox(QStringLiteral("受信データチェックの結果"), QStringLiteral("受信"),
                                {QStringLiteral("データリスト名に違いがありました。"), QString(),
                                 QStringLiteral("【受信先データのデータ名】：") + AccInf.ENTTEXT,
                                 QStringLiteral("【クラウドシェアデータ名】：") + Data_Name[k], QString()},
                                poMainFormCenter))
                return true;
        }
    }

    // This member names both the work file and the one entry extracted from the archive, so it
    // must be set before the paths are built.
    _DataBackupFile_2 = cloud ? QStringLiteral("zuvor.fbk3") : DataBackupFile;
    const QString folder = Tusin_RecvFolder();
    const QString remoteName = cloud ? QStringLiteral("zuvor.wen3") : QStringLiteral("vmacc.wen3");
    const QString downloaded = joined(folder, remoteName);
    const QString archive = joined(folder, cloud ? QStringLiteral("zuvor.lzh") : QStringLiteral("vmacc.lzh"));
    const QString backup = joined(folder, _DataBackupFile_2);
    const QString step1 = cloud ? QStringLiteral("クラウドからデータ受信") : QStringLiteral("中継サーバーからデータ受信");

    Hourglass cursor;
    cursor.wait();
    // Reads the local consolidation settings now, because the restore overwrites them; they are
    // compared and written back after step 4.
    if (AppType == mqatSA) {
        gassanKb.clear();
        gassanSu.clear();
        ReadBunsanGassanKbn();
    }
    std::unique_ptr<TfmWaitMess> steps = makeStepForm(
        this, 194,
        {step1 + kRun, QStringLiteral("受信データ暗号解読"), QStringLiteral("受信データ圧縮解凍"), QStringLiteral("受信データ復元・照合")});
    steps->show();
    steps->Refresh();
    Tusin_Pause();
    // Blocks input to the form while messages are processed during the steps; commonEnd enables it
    // again on every way out.
    setEnabled(false);
    F12Enabled = false;
    F5Enabled = false;

    // Stays true through every early return in the work below, so only a complete receive closes
    // the form.
    bool result = true;
    // An escaping error leaves the cloud slot as it is; the caller reports it.
    const auto commonEnd = [&](bool AErrorPassing) {
        // Clearing the result here also prevents the release request at the end of this lambda.
        if (AErrorPassing) result = false;
        Tusin_FreeClient();
        freeFtp();
        setEnabled(true);
        F12Enabled = true;
        F5Enabled = true;
        cursor.normal();
        steps.reset();
        // All three work files go, whether the receive succeeded or not.
        removeQuietly({downloaded, archive, backup});
        // Last, so that a failing release request still finds the form usable again.
        if (cloud && result) {
            Cloud_ShareKousin(AccInf.CLOUD_LINE, 1);
            Tusin_FreeClient();
        }
    };
    const auto fail = [&](const QString& AText, TMsgDlgButtons AButtons) {
        hideProgress();
        errorBox(AText, AButtons);
    };

    // A return inside the work leaves only this lambda, not the method, so each failure can simply
    // return and leave the cleaning up to commonEnd.
    withEnd(
        [&] {
            if (!fnForceDirectory(folder)) { // check-sources: outside data roots
                fail(QStringLiteral("　\r\n受信用フォルダの作成に失敗しました。\r\n "), {mbYes});
                return;
            }
            // The cloud service is told of the start before anything is downloaded; a refusal ends
            // the receive with the local data untouched.
            if (cloud) {
                try {
                    Tusin_Connect();
                } catch (const std::exception&) {
                    fail(QStringLiteral("　\r\nサーバーに接続出来ません。(受信開始処理)\r\n "), {mbOK});
                    return;
                }
                try {
                    bool timeless = false;
                    const QString status = Tusin_Request1834(slot, false, &timeless);
                    // A reply without a time is no start of use.
                    if (timeless) return;
                    Tusin_FreeClient();
                    if (status != QLatin1String("000")) {
                        fail(QStringLiteral("　\r\n受信開始処理サーバーエラー(") + status + QStringLiteral(")\r\n "), {mbOK});
                        return;
                    }
                } catch (const std::exception&) {
                    fail(QStringLiteral("　\r\n受信開始処理エラー\r\n "), {mbOK});
                    return;
                }
            }
            // An old copy must be gone first, or the next step could take it for the file of this
            // receive.
            if (!removeOld(downloaded)) {
                fail(QStringLiteral("旧ワークファイルが削除出来ません。"), {mbYes});
                return;
            }
            // For a relay slot, a 0 from Chukei_Jyouhou ends the receive before the download.
            if (!cloud && Chukei_Jyouhou() == 0) return;

            // Step 1: the download.
            if (!Ftp_Download(SlotFolder(slot), remoteName, downloaded, AccInf.WEB_HOLDER)) return;
            freeFtp();

            // Step 2: the archive.
            nextStep(*steps, steps->CheckBox1, step1 + kEnd, steps->CheckBox2, QStringLiteral("受信データ暗号解読") + kRun);
            Tusin_Pause();
            // copyStep returns the text to show, and an empty text means the archive is ready.
            QString failure = copyStep(downloaded, archive, QStringLiteral("　\r\n受信ファイルが見つかりません。\r\n "),
                                       QStringLiteral("旧圧縮ファイルが削除出来ません。"),
                                       QStringLiteral("　\r\n暗号解読失敗\r\n "));
            if (!failure.isEmpty()) {
                fail(failure, {mbYes});
                return;
            }

            // Step 3: unpacking with the password; Esc could otherwise break it off.
            nextStep(*steps, steps->CheckBox2, QStringLiteral("受信データ暗号解読") + kEnd, steps->CheckBox3,
                     QStringLiteral("受信データ圧縮解凍") + kRun);
            Tusin_Pause();
            if (!KeyHookInstalled()) KeyHookInstall();
            bool unpacked = false;
            try {
                if (!QFileInfo::exists(archive)) { // check-sources: outside data roots
                    failure = QStringLiteral("　\r\n解読ファイルが見つかりません。\r\n ");
                } else if (!removeOld(backup)) {
                    failure = QStringLiteral("旧復元ファイルが削除出来ません。");
                } else {
                    try {
                        unpacked = TusinZipExtract(archive, folder + QLatin1Char('/'), TusinArchivePassword(),
                                                   {_DataBackupFile_2}, TusinUnpackLimit(folder));
                    } catch (const std::exception&) {
                        failure = QStringLiteral("　\r\n解凍失敗\r\n ");
                    }
                }
            } catch (...) {
                KeyHookRemove();
                throw;
            }
            // Removed before a message is shown, so that Esc works again in the message box.
            KeyHookRemove();
            if (!failure.isEmpty()) {
                fail(failure, {mbYes});
                return;
            }
            // Unpacking can also end false without an exception; then nothing more is shown here
            // and the restore is not reached.
            if (!unpacked) return;

            // Step 4: comparison and restore.
            cursor.wait();
            nextStep(*steps, steps->CheckBox3, QStringLiteral("受信データ圧縮解凍") + kEnd, steps->CheckBox4,
                     QStringLiteral("受信データ復元・照合") + kRun);
            Tusin_Pause();
            if (!QFileInfo::exists(backup)) { // check-sources: outside data roots
                fail(QStringLiteral("　\r\n解凍ファイルが見つかりません。\r\n "), {mbYes});
                return;
            }
            // The turning point: up to here only work files have changed, while later failures
            // leave the restored data in place.
            if (!Tusin_DataFukugen(true)) return;

            cursor.wait();
            steps->SetStep(steps->CheckBox4, QStringLiteral("受信データ復元　終了"), wsDone);
            steps->Refresh();
            Tusin_Pause();
            Tusin_LeaveTopmost(false);
            activateWindow();
            hideProgress();

            // The restore brought the sender's consolidation settings; the local ones stay.
            if (AppType != mqatSA) {
                gassanKb = QStringLiteral("0");
                gassanSu = QStringLiteral("0");
                WriteBunsanGassanKbn();
            } else if (!gassanKb.isEmpty()) {
                if (gassanKb == QLatin1String("1") || gassanKb == QLatin1String("2") || gassanKb == QLatin1String("10")) {
                    WriteBunsanGassanKbn();
                } else if (gassanKb == QLatin1String("0")) {
                    ReadBunsanGassanKbn();
                    if (gassanKb == QLatin1String("10")) {
                        gassanKb = QStringLiteral("0");
                        gassanSu = QStringLiteral("0");
                        WriteBunsanGassanKbn();
                    }
                }
            }
            // Commits before the service is told of the end, so a failing completion request
            // cannot take the restored data with it.
            if (DM && DM->IBTransactionDEF.Active()) DM->IBTransactionDEF.Commit();
            steps.reset();

            if (cloud) {
                // Only type 21 sets the local update time. If that fails the result is still true,
                // so commonEnd releases the slot and the form stays open.
                if (FProcType == 21 && !Cloud_Time(tHizuke)) {
                    errorBox(QStringLiteral("ローカルデータの最終更新日付更新エラー"), {mbOK});
                    return;
                }
            } else {
                try {
                    Tusin_Connect();
                } catch (const std::exception&) {
                    fail(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), {mbOK});
                    return;
                }
                try {
                    // Request 1831 reports the end of a relay receive. An error here comes after
                    // the commit: the local data is already replaced, but the form stays open.
                    Tusin_WriteRequest(QStringLiteral("1831"), AccInf.WEB_HOLDER,
                                       QStringLiteral("&fSname=") + Tusin_SlotParam(slot), true);
                    // The request names the slot counted from 1, while the reply is read with the
                    // index counted from 0.
                    const QString status = Tusin_ReadReply(QStringLiteral("1831"), int(k));
                    Tusin_FreeClient();
                    if (status != QLatin1String("000")) {
                        fail(QStringLiteral("　\r\n完了処理サーバーエラー(") + status + QStringLiteral(")\r\n "), {mbOK});
                        return;
                    }
                } catch (const std::exception&) {
                    fail(QStringLiteral("　\r\n受信完了処理エラー\r\n "), {mbOK});
                    return;
                }
                ShowMessageText(2, QStringLiteral("　\r\nデータ受信処理が終了しました。\r\n "), {mbYes});
            }
            // Reached only when every step and the closing work succeeded.
            result = false;
        },
        commonEnd);
    return result;
}
