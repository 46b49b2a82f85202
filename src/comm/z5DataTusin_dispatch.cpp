// The relay dispatcher: the preconditions of each kind of relay and cash-book work, the slot
// list, and the comparison of the data in use with a slot before it is overwritten or received.
#include <QApplication>

#include <memory>
#include <typeinfo>

#include "comm/z5DataTusin.h"
#include "comm/z5HikakuMess2.h"
#include "comm/z5WaitMess.h"
#include "controls/xPlButton.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "platform/net/ftp_client.h"

namespace {

struct TKindScreen {
    QString caption, help;
};

// The caption and help page the form shows for a kind of relay work.
TKindScreen kindScreen(Integer AKind) {
    switch (AKind) {
    case 1: return {QStringLiteral("データ送信"), QStringLiteral("tsusin01.html")};
    case 2: return {QStringLiteral("データ受信"), QStringLiteral("tsusin02.html")};
    case 3: return {QStringLiteral("現金出納帳送信"), QStringLiteral("tsusin06.html")};
    case 4: return {QStringLiteral("現金出納帳受信"), QStringLiteral("tsusin07.html")};
    case 5: return {QStringLiteral("マスター送信"), QStringLiteral("tsusin10.html")};
    case 8: return {QStringLiteral("サーバー確認"), QStringLiteral("tsusin09.html")};
    default: return {QStringLiteral("データ通信"), QString()};
    }
}

// The fixed width matters: the first ten characters of a slot's period text are compared with this
// as plain strings, so 1 April 2024 must be "2024/04/01".
QString ymd(TDateTime ADate) { return DateTimeToQDate(ADate).toString(QStringLiteral("yyyy/MM/dd")); }

void warning(const QString& AText) { ShowMessageText(0, AText, {mbOK}); }

bool windowTitled(const QString& ATitle) {
    // The title must match exactly. Qt lists hidden top-level widgets too, so a window that exists
    // but is not visible also counts.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == ATitle) return true;
    return false;
}

const QString kMsgNoId = QStringLiteral("　\r\n通信IDが設定されてません。通信設定で設定して下さい。\r\n ");
const QString kMsgNoPassword = QStringLiteral("　\r\nパスワードが設定されてません。通信設定で設定して下さい。\r\n ");

} // namespace

// Compares the data in use with an occupied slot. It answers 2 when password, name and start date
// agree, 1 when the operator accepts the differences, and -1 for a refusal or an index outside the
// slots. Callers test for -1 or 1 depending on whether 2 can occur.
Integer TfmDataTusin::Chukei_SousinHikaku(int AIndex) {
    if (AIndex < 0 || AIndex >= SlotCount) return -1;
    const std::size_t i = std::size_t(AIndex);
    const bool password = AccInf.PASWORD2[1] != Pas_Word[i];
    const bool name = AccInf.SHOUGOU != Data_Name[i];
    // Only the start of the accounting period decides. The end dates appear in the box but never
    // count as a difference by themselves.
    const bool period = ymd(AccInf.KISHU) != Sta_Kikan[i].left(10);
    if (!password && !name && !period) return 2;
    // Full agreement has already returned, so the password is the only difference left here, and a
    // simple question replaces the comparison box.
    if (!name && !period) {
        return ShowMessageText(3,
                               QStringLiteral("中継サーバーに下記相違点のあるデータが存在します。このまま送信して上書きしてもいいですか？\r\n\r\nパスワードが違います。"),
                               {mbYes, mbNo}) == mrYes
                   ? 1
                   : -1;
    }
    auto box = std::make_unique<TfmHikakuMess2>(this);
    // Only the lines of items that really differ stay visible. Visibility and texts are all set
    // before StackLines, which arranges the lines for display.
    box->Label3->setVisible(password);
    for (QLabel* l : {box->Label4, box->Label5, box->Label6}) l->setVisible(name);
    for (QLabel* l : {box->Label7, box->Label8, box->Label9}) l->setVisible(period);
    box->Label5->setText(QStringLiteral("現在利用中の商号　：　") + AccInf.SHOUGOU);
    box->Label6->setText(QStringLiteral("中継サーバーの商号：　") + Data_Name[i]);
    // The slot keeps its period in two forms, so the own dates are formatted to match the one
    // shown and the operator compares like with like.
    const bool era = SysDef.NengoSwitch != 0;
    const QString own = era ? fnDateToText(QStringLiteral("yy/mm/dd"), 2, AccInf.KISHU) + QStringLiteral(" ～ ") +
                                  fnDateToText(QStringLiteral("yy/mm/dd"), 2, AccInf.KIMATU)
                            : ymd(AccInf.KISHU) + QStringLiteral(" ～ ") + ymd(AccInf.KIMATU);
    const QString slot = era ? Sta_Kikan2[i] + QStringLiteral(" ～ ") + End_Kikan2[i]
                             : Sta_Kikan[i].left(10) + QStringLiteral(" ～ ") + End_Kikan[i].left(10);
    box->Label8->setText(QStringLiteral("現在利用中の会計期間　：　") + own);
    box->Label9->setText(QStringLiteral("中継サーバーの会計期間：　") + slot);
    box->StackLines();
    box->exec();
    // The box leaves its answer in HikakuMess2Answer, so it has to be read right after exec,
    // before another such box can replace it.
    return HikakuMess2Answer ? 1 : -1;
}

// Runs one kind of work, taken from FProcType, in three stages: preconditions that return at once,
// steps in a lambda that share one ending, and the form itself for kinds 1, 2 and 8. The result
// starts at -1, so a step that merely returns reports that the work was not carried out.
Integer TfmDataTusin::ShowDisplay(TIShowType AShowType) {
    const Integer kind = FProcType;
    if (AppType != mqatSBC && AccInf.CLOUD_LINE != 0 && kind == 2) {
        ShowMessageText(2, QStringLiteral("クラウドシェアデータでデータ受信は実行できません。"), {mbOK});
        return -1;
    }
    Integer result = -1;
    // Takes off an override cursor left by the caller, so the messages below do not appear under a
    // wait cursor.
    QApplication::restoreOverrideCursor();
    try {
        QVariant value;
        ReadAccReg(QStringLiteral("通信設定"), QStringLiteral("クラウド区分"), QStringLiteral("整数"), value,
                   QStringLiteral("0"));
        clsousin = value.toInt();
    } catch (const std::exception&) {
        // A setting that cannot be read counts as 0, the same as the default for a missing one, so
        // the work is not stopped by it.
        clsousin = 0;
    }
    // The cloud entry points put another name in this field of the same form, so it is set again
    // on each relay run.
    _DataBackupFile_2 = QStringLiteral("vmacc2.fbk");
    syokisw = true;
    syorimei = OemEdition == 1 ? QStringLiteral("データ送受信") : QStringLiteral("データ通信");

    const bool relay = kind == 1 || kind == 2;
    // Kinds 1 and 2 log in with WEB_HOLDER and PASWORD; the others use element 1 of WEB_HOLDER2
    // and PASWORD2, tested further down. The comma in each return shows the warning first and then
    // gives -1.
    if (relay) {
        if (AccInf.WEB_HOLDER.trimmed().isEmpty()) return warning(kMsgNoId), -1;
        if (AccInf.PASWORD.trimmed().isEmpty()) return warning(kMsgNoPassword), -1;
    }
    // Kind 7 may run while other screens are open, and kinds 1 and 2 meet the same test later,
    // just before their form is shown. The query pointer may be null, in which case the test is
    // skipped.
    if (!relay && kind != 7 && pub_fnMenuQuery && pub_fnMenuQuery(10, QString()) > 0) {
        warning(QStringLiteral("　\r\n現在メニュー以外の画面を表示中なので、") + syorimei + QStringLiteral("処理は行えません。\r\n "));
        return -1;
    }
    if (!relay) {
        // Kind 6 answers 0 here instead of -1, the same value it gets when there is nothing to
        // receive.
        if (AccInf.WEB_HOLDER2[1].trimmed().isEmpty()) return warning(kMsgNoId), kind == 6 ? 0 : -1;
        if (AccInf.PASWORD2[1].trimmed().isEmpty()) return warning(kMsgNoPassword), kind == 6 ? 0 : -1;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<TfmWaitMess> wait;
    bool history = false;
    bool show = false;
    const bool consolidated = AccInf.GassanDataKbn == 1 || AccInf.GassanDataKbn == 2;
    const auto applyKind = [this, kind]() {
        const TKindScreen screen = kindScreen(kind);
        setWindowTitle(screen.caption);
        HelpFile = screen.help;
    };

    // Each return inside leaves only the steps. The cursor, progress window, caption and history
    // entry are then put right in one place below.
    [&] {
        if ((kind == 3 || kind == 4 || kind == 5 || kind == 8) && IsSyouninSiwakeAri()) {
            warning(QStringLiteral("現在ご利用中のデータは承認済み仕訳が含まれます。\r\n現金出納帳通信処理は行えません。"));
            return;
        }
        // Kinds 7 and 9 share the version-up test and the confirmation but not the refusal of
        // consolidated data, which applies to 3 and 5.
        if (kind == 3 || kind == 5 || kind == 7 || kind == 9) {
            if ((kind == 3 || kind == 5) && consolidated) {
                warning(QStringLiteral("現在選択中のデータは合算データのため、現金出納帳の送信処理は行えません。\r\n "));
                return;
            }
            // The cash-book program is being updated: it must not meet a send half-way.
            if (windowTitled(QStringLiteral("現金出納帳バージョンアップ"))) return;
            if (ShowMessageText(3, QStringLiteral("  \r\n中継サーバーにデータを送信します。\r\n "), {mbYes, mbNo}) != mrYes)
                return;
        }
        if (kind == 4 && consolidated) {
            warning(QStringLiteral("現在選択中のデータは合算データのため、現金出納帳の受信処理は行えません。\r\n "));
            return;
        }

        WaitMessOwner = this;
        wait = std::make_unique<TfmWaitMess>(this);
        wait->resize(435, 194);
        // Only boxes 2 and 3 carry steps of this work, so the other three are hidden.
        wait->CheckBox1->hide();
        wait->CheckBox4->hide();
        wait->CheckBox5->hide();
        wait->show();
        wait->SetStep(wait->CheckBox2, QStringLiteral("認証チェック　実行中"), wsRunning);
        wait->SetStep(wait->CheckBox3, QStringLiteral("中継サーバー情報確認"), wsPending);
        wait->Refresh();
        Tusin_Pause();

        // Must come before the question about other operators, which quotes the window title.
        applyKind();
        if (kind == 3 || kind == 4 || kind == 5) {
            PutProcRirekiInfo(0);
            // Set only after the starting history call, so the closing call below is made exactly
            // when a start was recorded, even if a later step returns early.
            history = true;
        }
        if (kind == 8) {
            const auto scaled = [this](int v) { return int(fnScaleDPI(v, logicalDpiX(), 96)); };
            HintArea->resize(scaled(822), HintArea->height());
            F12->move(scaled(749), F12->y());
            resize(scaled(863), height());
        }
        // Answering no leaves the result at -1. Without a data module the test is skipped and the
        // work goes on.
        if (DM && DM->AccDatInConnection(1, SysDef.SERVERNAME, SysDef.IBPATHDAT, false) &&
            ShowMessageText(3, QStringLiteral("　\r\nこのデータは他のオペレータが使用中です。") + windowTitle() +
                                   QStringLiteral("を開始しますか？\r\n "),
                            {mbYes, mbNo}) != mrYes)
            return;

        wait->SetStep(wait->CheckBox2, QStringLiteral("認証チェック　終了"), wsDone);
        wait->SetStep(wait->CheckBox3, QStringLiteral("中継サーバー情報確認　実行中"), wsRunning);
        wait->Refresh();
        Tusin_Pause();
        // Everything after this reads the slot arrays, so it must not run when the slot
        // information could not be fetched. The result is then 0.
        if (Chukei_Jyouhou() == 0) {
            result = 0;
            return;
        }
        wait.reset();
        zendatasw = false;
        const auto holds = [this](int i) { return !Data_Name[std::size_t(i)].trimmed().isEmpty(); };
        const QString kishu = ymd(AccInf.KISHU);

        if (kind == 1 || kind == 2 || kind == 8) {
            // These kinds need only the form. It is shown after the shared ending, once the wait
            // cursor and the progress window are gone.
            show = true;
            return;
        }
        const bool receive = kind == 4 || kind == 6 || kind == 10;
        try {
            if (kind == 3 || kind == 7 || kind == 9) {
                // Kind 3 sends to slot 1, kinds 7 and 9 to slot 0. Slot 2 holds the full data: if
                // it is occupied with the same start date, it has to be received before anything
                // is sent.
                const int index = kind == 3 ? 1 : 0;
                if (holds(2) && Sta_Kikan[2].left(10) == kishu) {
                    warning(QStringLiteral("　\r\n中継サーバーに未受信の全データが存在しますので送信できません。\r\n "));
                    return;
                }
                // An empty slot counts as 2, no difference, and is sent to without a question. An
                // occupied one is compared, and only -1 stops the send.
                if ((holds(index) ? Chukei_SousinHikaku(index) : 2) == -1) return;
                // A failed send has shown its own message; it is never reported as finished.
                if (!Chukei_SousinGenkin()) {
                    result = 0;
                    return;
                }
                if (kind != 7) ShowMessageText(2, QStringLiteral("　\r\n送信処理が終了しました。\r\n　"), {mbOK});
                result = 1;
            } else if (kind == 5) {
                // Slot 0 still holds data waiting to be received, so a master send is refused
                // until that has been fetched.
                if (holds(0)) {
                    warning(QStringLiteral("　\r\n受信処理を行ってから、マスター送信して下さい。\r\n "));
                    return;
                }
                // Full data of the same start date passes without a question. With another start
                // date the comparison always finds a difference, so the answer can only be 1 or
                // -1, and anything but 1 stops the send.
                if (holds(2) && Sta_Kikan[2].left(10) != kishu && Chukei_SousinHikaku(2) != 1) return;
                if (holds(1)) {
                    if (ShowMessageText(3, QStringLiteral("中継サーバーに現金出納帳データが存在します。\r\nこのままマスター送信をすると、削除されます。続行しますか？"),
                                        {mbYes, mbNo}) != mrYes)
                        return;
                    // The cash-book data is deleted only after the operator has agreed, and before
                    // the send starts.
                    Chukei_DataClear(1);
                }
                if (!Chukei_SousinGenkin()) {
                    result = 0;
                    return;
                }
                ShowMessageText(2, QStringLiteral("　\r\n送信処理が終了しました。\r\n "), {mbOK});
                result = 1;
            } else if (receive) {
                Chukei_GenkinJyusinSteps(kind, result);
            }
        } catch (const std::exception& e) {
            const QString head = receive ? QStringLiteral("受信処理中にエラーになりました。\r\n")
                                         : QStringLiteral("送信処理中にエラーになりました。\r\n");
            ShowMessageText(1, head + TusinExceptionText(e), {mbOK});
            // An error during sending or receiving ends here: the client is dropped and the result
            // keeps the value it had when the exception was thrown.
            freeFtp();
        }
    }();

    // The end steps of every kind that got this far.
    QApplication::restoreOverrideCursor();
    // An early return can leave the progress window open, so it is closed here; after a normal run
    // it is already gone and this does nothing.
    wait.reset();
    applyKind();
    if (history) PutProcRirekiInfo(1);
    if (!show) return result;

    if (AShowType == istShowModal) {
        // Kinds 1 and 2 skipped the menu test at the start and meet it here, unless MultiShow
        // allows other screens to stay open.
        if (!MultiShow && pub_fnMenuQuery && pub_fnMenuQuery(10, QString()) > 0) {
            warning(QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。"));
            return -1;
        }
        if (!InitFlg) {
            ShowMessageText(1, QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()), {mbOK});
            return result;
        }
        SetDaialogShowPlace(x(), y(), width(), height(), dsOwnerCenter);
        SetPrepare(true);
        applyKind();
        exec();
        // For the two relay kinds the outcome is known only after the dialog closes, when
        // RestoreSW decides between 1 and 0.
        if (kind == 1 || kind == 2) result = RestoreSW ? 1 : 0;
        return result;
    }
    // A non-modal form returns at once, so 0 says nothing about how the work will end.
    this->show();
    return 0;
}

// Chooses the slot, checks password, name and period, asks, receives and then empties the slot.
// AResult comes in from ShowDisplay as -1, and a return that does not set it leaves it so.
void TfmDataTusin::Chukei_GenkinJyusinSteps(Integer AKind, Integer& AResult) {
    const auto holds = [this](int i) { return !Data_Name[std::size_t(i)].trimmed().isEmpty(); };
    if (AKind == 4) {
        SyoriG = 0;
    } else {
        // Kinds other than 4 take the full data in slot 2 before the cash-book data in slot 1;
        // with neither present the value is -1.
        SyoriG = holds(2) ? 2 : holds(1) ? 1 : -1;
    }
    // The sign is tested first because holds turns its argument into an unsigned index, and -1
    // would become a huge one.
    if (SyoriG < 0 || !holds(SyoriG)) {
        // Kind 6 finds an empty slot without telling the operator; the result of 0 is all it
        // reports.
        if (AKind != 6) warning(QStringLiteral("　\r\n受信データがありません。\r\n "));
        AResult = 0;
        return;
    }
    const std::size_t i = std::size_t(SyoriG);
    zendatasw = SyoriG == 2;
    if (Pas_Word[i] != AccInf.PASWORD2[1]) {
        warning(QStringLiteral("　\r\nパスワードが違います。\r\n "));
        return;
    }
    const QString kishu = ymd(AccInf.KISHU);
    const bool name = Data_Name[i] != AccInf.SHOUGOU;
    const bool period = Sta_Kikan[i].left(10) != kishu;
    // A box that only refuses: the differing lines and one OK button.
    const auto refuse = [&](bool AName, bool APeriod) {
        TfmHikakuMess2 box(this);
        box.Label1->setText(QStringLiteral("中継サーバーのデータと下記相違点があるため受信出来ません。"));
        box.Label2->setText(QStringLiteral("データを切り換えて実行して下さい。"));
        // The advice to switch the data set appears only for kind 6.
        box.Label2->setVisible(AKind == 6);
        for (QLabel* l : {box.Label3, box.Label4, box.Label7}) l->hide();
        box.Label5->setVisible(AName);
        box.Label6->setVisible(AName);
        box.Label8->setVisible(APeriod);
        box.Label9->setVisible(APeriod);
        box.Label5->setText(QStringLiteral("現在利用中の商号　：　") + AccInf.SHOUGOU);
        box.Label6->setText(QStringLiteral("中継サーバーの商号：　") + Data_Name[i]);
        box.Label8->setText(QStringLiteral("現在利用中の会計期間　：　") + kishu + QStringLiteral(" ～ ") + ymd(AccInf.KIMATU));
        box.Label9->setText(QStringLiteral("中継サーバーの会計期間：　") + Sta_Kikan[i].left(10) + QStringLiteral(" ～ ") +
                            End_Kikan[i].left(10));
        box.Button1->setText(QStringLiteral("ＯＫ"));
        box.Button2->hide();
        box.StackLines();
        box.exec();
    };
    // Full data is judged less strictly than cash-book data: another start date is refused, but
    // another company name may be accepted by the operator. For slots 0 and 1 either difference
    // refuses the receive.
    if (zendatasw) {
        if (period) return refuse(false, true);
        if (name) {
            TfmHikakuMess2 box(this);
            box.Label1->setText(QStringLiteral("商号が違いますが、受信を続行しますか？"));
            for (QLabel* l : {box.Label2, box.Label3, box.Label4, box.Label7, box.Label8, box.Label9}) l->hide();
            box.Label5->setText(QStringLiteral("現在利用中の商号　：　") + AccInf.SHOUGOU);
            box.Label6->setText(QStringLiteral("中継サーバーの商号：　") + Data_Name[i]);
            box.StackLines();
            box.exec();
            if (!HikakuMess2Answer) return;
            AResult = 1;
        }
    } else if (name || period) {
        return refuse(name, period);
    }
    if (AKind != 6 && ShowMessageText(3, QStringLiteral("　\r\nこれよりデータを受信します。\r\n "), {mbYes, mbNo}) != mrYes) {
        AResult = 0;
        return;
    }
    // Cleared before the receive so that a set flag afterwards belongs to this run. It then
    // suppresses the general failure message below.
    LoaderError = false;
    if (Chukei_JyusinGenkin(SyoriG)) {
        // The slot is emptied only after a successful receive, so a failed one leaves the data on
        // the server for another attempt.
        Chukei_DataClear(SyoriG);
        // The caller can tell the two kinds of receive apart: 2 for full data from slot 2, 1 for
        // cash-book data.
        AResult = zendatasw ? 2 : 1;
        return;
    }
    if (!LoaderError) ShowMessageText(1, QStringLiteral("　\r\n受信処理が正常に終了していません。\r\n "), {mbOK});
    if (AKind == 6) AResult = 0;
}
