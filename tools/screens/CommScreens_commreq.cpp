// Screens of the communication's progress and confirmation forms: the step list in the middle
// of a relay send, the cloud-share check, the difference box before a cash-book send and the
// password confirmation of a delete.
#include "Screens.h"

#include "comm/z5HikakuMess2.h"
#include "comm/z5TusinSetteiPas.h"
#include "comm/z5WaitMess.h"
#include "comm/z5WaitMess2.h"
#include "core/uAccRecord.h"

namespace {

using namespace screens;

// Nothing is sent: captions and states are set by hand to freeze the form at step three, with two
// steps done, one running and one pending. Caption and state are separate arguments, so change
// them together.
QImage waitMessSend(ScreenContext&) {
    TfmWaitMess wait;
    wait.resize(435, 194);
    wait.SetStep(wait.CheckBox1, QStringLiteral("送信用データ保存　終了"), wsDone);
    wait.SetStep(wait.CheckBox2, QStringLiteral("送信用データ圧縮　終了"), wsDone);
    wait.SetStep(wait.CheckBox3, QStringLiteral("送信用データ暗号化　実行中"), wsRunning);
    wait.SetStep(wait.CheckBox4, QStringLiteral("中継サーバーへデータ送信"), wsPending);
    QImage image = grabWindow(&wait);
    wait.hide();
    return image;
}

// The check has a single step, so only CheckBox1 is set and the other lines keep what the
// constructor gave them.
QImage waitMess2(ScreenContext&) {
    TfmWaitMess2 wait;
    wait.SetStep(wait.CheckBox1, QStringLiteral("クラウドシェア認証チェック　実行中"), wsRunning);
    QImage image = grabWindow(&wait);
    wait.hide();
    return image;
}

QImage hikakuMess2(ScreenContext&) {
    TfmHikakuMess2 box;
    box.Label5->setText(QStringLiteral("現在利用中の商号　：　東西商事株式会社"));
    box.Label6->setText(QStringLiteral("中継サーバーの商号：　東西商事"));
    box.Label8->setText(QStringLiteral("現在利用中の会計期間　：　2026/04/01 ～ 2027/03/31"));
    box.Label9->setText(QStringLiteral("中継サーバーの会計期間：　2025/04/01 ～ 2026/03/31"));
    // Comes after all four label texts, so that the lines are arranged with their final contents.
    box.StackLines();
    QImage image = grabWindow(&box);
    box.hide();
    return image;
}

// Shows the dialog halfway through typing: Label2 holds the six characters ABC123, while the
// confirmation field has only the first four, ABC1.
QImage tusinSettiPas(ScreenContext&) {
    TfmTusinSettiPas box;
    box.Label2->setText(QStringLiteral("ABC123"));
    box.CheckBox1->setChecked(true);
    box.txtConPasswd->setText(QStringLiteral("ABC1"));
    QImage image = grabWindow(&box);
    box.hide();
    return image;
}

} // namespace

void registerCommScreensCommreq(ScreenRegistry& registry) {
    registry.add(QStringLiteral("comm-wait-send-steps"), waitMessSend);
    registry.add(QStringLiteral("comm-wait-cloudshare-check"), waitMess2);
    registry.add(QStringLiteral("comm-relay-difference-box"), hikakuMess2);
    registry.add(QStringLiteral("comm-delete-password"), tusinSettiPas);
}
