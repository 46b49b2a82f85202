// The cash-book and master send into the fixed folders of the relay server: the four steps of a
// relay send without its questions, under the cash-book communication ID, ended by request 1810.
#include "comm/z5DataTusin.h"
#include "comm/z5DataTusin_transfer.h"
#include "core/uAccFunction2.h"

using namespace tusin_transfer;

namespace {

const QString kRun = QStringLiteral("　実行中");
const QString kEnd = QStringLiteral("　終了");

// The relay folder of a kind of cash-book work; 0 for a kind that sends nothing.
Integer genkinFolder(Integer AProcType) {
    switch (AProcType) {
    case 3: return 2;
    case 5: return 3;
    case 7:
    case 9: return 1;
    default: return 0;
    }
}

} // namespace

// False after any failure (already shown to the user), so that nobody is told the send finished.
bool TfmDataTusin::Chukei_SousinGenkin() {
    const Integer slot = genkinFolder(FProcType);
    if (slot == 0) return false;
    const QString cashId = AccInf.WEB_HOLDER2[1];
    _DataBackupFile_2 = DataBackupFile;
    const QString folder = Tusin_SendFolder();
    const QString backup = joined(folder, _DataBackupFile_2);
    const QString archive = joined(folder, QStringLiteral("vmacc.lzh"));
    const QString transferName = QStringLiteral("vmacc.wen3");
    const QString transfer = joined(folder, transferName);
    const QString step4 = QStringLiteral("中継サーバーへデータ送信");

    Hourglass cursor;
    cursor.wait();
    std::unique_ptr<TfmWaitMess> steps =
        makeStepForm(this, 194,
                     {QStringLiteral("送信用データ保存") + kRun, QStringLiteral("送信用データ圧縮"),
                      QStringLiteral("送信用データ暗号化"), step4});
    steps->show();
    steps->Refresh();
    Tusin_Pause();
    setEnabled(false);

    const auto commonEnd = [&] {
        setEnabled(true);
        cursor.normal();
        steps.reset();
        Tusin_FreeClient();
        freeFtp();
        removeQuietly({archive, backup, transfer});
    };
    const auto fail = [&](const QString& AText, TMsgDlgButtons AButtons) {
        hideProgress();
        errorBox(AText, AButtons);
    };

    bool sent = false;
    try {
        [&] {
            if (!fnForceDirectory(folder)) { // check-sources: outside data roots
                fail(QStringLiteral("　\r\n送信用フォルダの作成に失敗しました。\r\n "), {mbYes});
                return;
            }
            if (!removeOld(backup)) {
                fail(QStringLiteral("旧バックアップファイルが削除出来ません。"), {mbYes});
                return;
            }

            if (!Tusin_SousinSteps(*steps, backup, archive, transfer, transferName, step4, slot, cashId, false, true))
                return;

            // The end of the send, told to the service with the trade name and the cash-book
            // password.
            Verwork = Tusin_VersionParam(SharedDataVer[0], SharedDataVer[1]);
            const QString keys = QStringLiteral("&fSname=") + Tusin_SlotParam(slot) + QStringLiteral("&fSg=") +
                                 Tusin_NameParam(AccInf.SHOUGOU) + QStringLiteral("&fNe=") +
                                 QString::number(AccInf.NENDO) + QStringLiteral("&fKis=") +
                                 Tusin_DateParam(AccInf.KISHU) + QStringLiteral("&fKie=") +
                                 Tusin_DateParam(AccInf.KIMATU) + QStringLiteral("&fPa=") + AccInf.PASWORD2[1] +
                                 QStringLiteral("&fYobi=") + Verwork;
            try {
                Tusin_Connect();
            } catch (const std::exception&) {
                fail(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), {mbOK});
                return;
            }
            try {
                Tusin_WriteRequest(QStringLiteral("1810"), cashId, keys, true);
                const QString status = Tusin_ReadReply(QStringLiteral("1810"), 0);
                Tusin_FreeClient();
                if (status != QLatin1String("000")) {
                    fail(QStringLiteral("　\r\nサーバーエラー(") + status + QStringLiteral(")\r\n "), {mbOK});
                    return;
                }
            } catch (const std::exception&) {
                fail(QStringLiteral("　\r\n送信エラー\r\n "), {mbOK});
                return;
            }
            steps->SetStep(steps->CheckBox4, step4 + kEnd, wsDone);
            hideProgress();
            steps.reset();
            sent = true;
        }();
    } catch (...) {
        try {
            commonEnd();
        } catch (...) {
        }
        throw;
    }
    commonEnd();
    return sent;
}

bool TfmDataTusin::Chukei_JyusinGenkin(Integer) { return false; }
