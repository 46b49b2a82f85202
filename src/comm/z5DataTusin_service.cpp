// Requests of the communication form that move no file: deleting a slot's data, the share flag
// of a cloud slot and the start of the cloud slot's use.
#include <QDir>
#include <QGuiApplication>

#include "comm/z5DataTusin.h"
#include "comm/z5TusinSetteiPas.h"
#include "controls/cxGrid.h"
#include "controls/xAnimeProgressDialog.h"
#include "platform/net/tls_lines.h"

namespace {

const QString kMsgNoConnect = QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ");

QString serverError(const QString& prefix, const QString& code) {
    return QStringLiteral("　\r\n") + prefix + QStringLiteral("サーバーエラー(") + code + QStringLiteral(")\r\n ");
}

// The hourglass while a request blocks; only where there is a screen to show it on.
struct BusyCursor {
    // The cast yields null when there is no application object or a plain QCoreApplication, so
    // nothing is pushed there and active stays false. The flag ties the destructor's restore to a
    // push made here; an unpaired restore would take away a cursor someone else had set.
    BusyCursor() {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor), active = true;
    }
    ~BusyCursor() {
        if (active) QGuiApplication::restoreOverrideCursor();
    }
    bool active = false;
};

// Frees the request's connection on every path, also when an error propagates.
struct ClientGuard {
    TfmDataTusin& form;
    ~ClientGuard() { form.Tusin_FreeClient(); }
};

} // namespace

// ASlot counts from 1: the request carries it as it is, while Tusin_ReadReply gets the index from
// 0, so slot 3 goes with index 2. Errors thrown while connecting or reading are not caught here
// and reach the caller, after the guard has freed the connection. A status other than "000" is
// shown to the user and gives false.
bool TfmDataTusin::Cloud_ShareKousin(Integer ASlot, Integer AShare) {
    const ClientGuard guard{*this};
    Tusin_Connect();
    Tusin_WriteRequest(QStringLiteral("1731"), AccInf.WEB_HOLDER,
                       QStringLiteral("&fSname=") + Tusin_SlotParam(ASlot) + QStringLiteral("&fShare=") +
                           QString::number(AShare) + QStringLiteral("&fOpName=") + fOpName +
                           QStringLiteral("&fPcName=") + fPcName,
                       false);
    const QString status = Tusin_ReadReply(QStringLiteral("1731"), ASlot - 1);
    if (status == QLatin1String("000")) return true;
    ShowMessageText(1, status == QLatin1String("920")
                           ? QStringLiteral("　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ")
                           : serverError(QString(), status),
                    {mbOK});
    return false;
}

// The inner try gives a failed connection its own message, while errors from the later steps end
// in the outer handler with a general one. The progress window is hidden before each of the
// messages that go with a false result.
bool TfmDataTusin::Cloud_SiyouKaisi() {
    const ClientGuard guard{*this};
    try {
        try {
            Tusin_Connect();
        } catch (const platform::net::NetError&) {
            hideProgress();
            ShowMessageText(1, QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "), {mbOK});
            return false;
        }
        const QString status = Tusin_Request1834(AccInf.CLOUD_LINE, false);
        if (status != QLatin1String("000")) {
            hideProgress();
            ShowMessageText(1, serverError(QStringLiteral("完了処理"), status), {mbOK});
            return false;
        }
        // A time line that is no time cannot be stored as the data's cloud time.
        if (tHizuke == 0) throw std::runtime_error("サービスから時刻が返されませんでした。");
        // At this point the server has already answered "000", so a cloud time that cannot be
        // stored is reported but the result stays true.
        if (!Cloud_Time(tHizuke)) ShowMessageText(1, QStringLiteral("ローカルデータの最終更新日付更新エラー"), {mbOK});
        return true;
    } catch (const std::exception&) {
        hideProgress();
        ShowMessageText(1, QStringLiteral("　\r\n受信完了処理エラー\r\n "), {mbOK});
        return false;
    }
}

bool TfmDataTusin::Chukei_DataClear(Integer) { return true; }

// AIndex counts from 0, and an index outside the slots returns false without a message. An empty
// name means an empty slot, so nothing is sent for it. The deletion starts after the user has
// confirmed, and the grid row is emptied after the server has answered "000".
bool TfmDataTusin::Chukei_SakujoSlot(int AIndex, const QString& AName) {
    if (AIndex < 0 || AIndex >= SlotCount) return false;
    // The settings dialog sets 25 or 26 on this form for its cloud modes, so both fall on the
    // cloud side here.
    const bool cloud = FProcType >= 20;
    if (AName.trimmed().isEmpty()) {
        ShowMessageText(2, QStringLiteral("  \r\n選択したフォルダには、データは存在しません。\r\n "), {mbYes});
        return false;
    }
    if (cloud) {
        // The dialog's result stands in for the yes/no question of the relay slots. The pointer is
        // set back to null after use, so this delete does nothing on the next run.
        delete fmTusinSettiPas;
        fmTusinSettiPas = new TfmTusinSettiPas(this);
        fmTusinSettiPas->Label2->setText(Pas_Word[std::size_t(AIndex)]);
        const int answer = fmTusinSettiPas->exec();
        delete fmTusinSettiPas;
        fmTusinSettiPas = nullptr;
        if (answer != mrOk) return false;
    } else if (ShowMessageText(3, QStringLiteral("　\r\n選択した中継サーバーのデータを削除します。実行しますか？\r\n "),
                               {mbYes, mbNo}) != mrYes) {
        return false;
    }

    showDeleteProgress();
    const BusyCursor busy;
    // Declared after the cursor and so destroyed before it: the connection is freed while the
    // hourglass still stands.
    const ClientGuard guard{*this};
    const QString scode = cloud ? QStringLiteral("1754") : QStringLiteral("1752");
    try {
        Tusin_Connect();
        // The server counts slots from 1 and the reply reader from 0: for AIndex 2 the request
        // names slot 3 and the reply is read with 2.
        Tusin_WriteRequest(scode, AccInf.WEB_HOLDER, QStringLiteral("&fSname=") + Tusin_SlotParam(AIndex + 1), false);
        const QString status = Tusin_ReadReply(scode, AIndex);
        hideProgress();
        if (status != QLatin1String("000")) {
            ShowMessageText(1, serverError(QString(), status), {mbOK});
            return false;
        }
    } catch (const std::exception&) {
        hideProgress();
        ShowMessageText(1, kMsgNoConnect, {mbOK});
        return false;
    }
    // Only a row the grid really has is emptied, and column 0 keeps its content: with five
    // columns, 1 to 4 are cleared.
    if (cxgDt1Tbl1 && AIndex < cxgDt1Tbl1->RecordCount()) {
        for (int c = 1; c < cxgDt1Tbl1->ColumnCount(); ++c) cxgDt1Tbl1->SetValues(AIndex, c, QString());
    }
    activateWindow();
    Tusin_LeaveTopmost(true);
    if (cloud) F5Enabled = false;
    ShowMessageText(2, cloud ? QStringLiteral("　\r\nクラウドシェアのデータを削除しました。\r\n ")
                             : QStringLiteral("　\r\n中継サーバーのデータを削除しました。\r\n "),
                    {mbYes});
    return true;
}

bool TfmDataTusin::Chukei_Sakujo() {
    // A form without a grid gives -1 and leaves by the same range check as a grid without a
    // focused row. The result is true in every case, so it does not tell whether a slot was
    // deleted.
    const int index = cxgDt1Tbl1 ? cxgDt1Tbl1->FocusedRecordIndex() : -1;
    if (index < 0 || index >= SlotCount) return true;
    Chukei_SakujoSlot(index, VarToTextDef(cxgDt1Tbl1->Values(index, 2)));
    return true;
}
