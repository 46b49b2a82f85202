// Screens of the transfers: the step list of a relay receive at its last step, with the longest
// captions the receive shows.
#include "Screens.h"

#include "comm/z5DataTusin_transfer.h"
#include "controls/xAnimeProgressDialog.h"
#include "core/uAccRecord.h"

namespace {

using namespace screens;

QImage receiveSteps(ScreenContext&) {
    // The first caption already says that its step is running, because nextStep is only called on
    // the change from one step to the next. The form belongs to the unique_ptr and is freed on
    // return.
    std::unique_ptr<TfmWaitMess> steps = tusin_transfer::makeStepForm(
        nullptr, 194,
        {QStringLiteral("中継サーバーからデータ受信　実行中"), QStringLiteral("受信データ暗号解読"),
         QStringLiteral("受信データ圧縮解凍"), QStringLiteral("受信データ復元・照合")});
    // Each call finishes one step and starts the following one, so three calls take the four steps
    // to the end: 1 to 3 finished, 4 running. The box started by one call must be the box finished
    // by the next.
    tusin_transfer::nextStep(*steps, steps->CheckBox1, QStringLiteral("中継サーバーからデータ受信　終了"), steps->CheckBox2,
                             QStringLiteral("受信データ暗号解読　実行中"));
    tusin_transfer::nextStep(*steps, steps->CheckBox2, QStringLiteral("受信データ暗号解読　終了"), steps->CheckBox3,
                             QStringLiteral("受信データ圧縮解凍　実行中"));
    tusin_transfer::nextStep(*steps, steps->CheckBox3, QStringLiteral("受信データ圧縮解凍　終了"), steps->CheckBox4,
                             QStringLiteral("受信データ復元・照合　実行中"));
    QImage image = grabWindow(steps.get());
    steps->hide();
    return image;
}

} // namespace

void registerCommScreensTransfer(ScreenRegistry& registry) {
    registry.add(QStringLiteral("comm-transfer-receive-steps"), receiveSteps);
}
