#pragma once
// The step list shown while data is sent or received: up to five steps as check boxes beside a
// running animation. The form holds no transfer logic; its caller names, ticks and colours the
// steps as they progress, shows the form and frees it at the end.
#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "controls/WaitWindows.h"
#include "controls/xAnimeProgressDialog.h"
#include "controls/xCheckBox.h"
#include "platform/progress/progress_pump.h"

// The window the next step list belongs to; the caller sets it to its own window before it
// creates the form (none: a free-standing window).
extern QPointer<QWidget> WaitMessOwner;

// How a step looks: not begun (black, not ticked), running (blue, ticked, focused), done (grey).
enum TWaitStepState { wsPending, wsRunning, wsDone };

// The look of one step box; shared by both step lists.
void SetWaitStep(QCheckBox* ABox, const QString& ACaption, TWaitStepState AState);
// The frame both step lists share: a plain window without border icons, centred on the screen,
// the animation on the left at half the height, restarted every 100 ms while the loop runs (the
// network waits keep it running), and not closed by the operator (the caller ends it). It is
// modal to the window that started the wait, so that window neither takes input nor comes above
// it while the wait lasts. A box that opens over it (an error, a question) ends the wait it shows:
// the form gives way first (controls/WaitWindows.h), and the next Refresh of a step that goes on
// shows it again.
class TWaitMessFrame : public QDialog {
public:
    explicit TWaitMessFrame(QWidget* AOwner);
    ~TWaitMessFrame() override;

    QTimer Timer1; // restarts the animation
    TxAnimate* FAnimate1;
    TCommonAVI FCommonAVI = aviNone;
    QString AviFile;
    int FOldScale = 100, FNewScale = 100;

    void SetStep(QCheckBox* ABox, const QString& ACaption, TWaitStepState AState) {
        SetWaitStep(ABox, ACaption, AState);
    }
    // Paints the form now, the window system's pending paint included: the steps between two
    // network waits run without processing messages.
    void Refresh();
    // The window that started the wait, which the form stays above.
    QWidget* startedBy() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void reject() override {}

private:
    // While the form shows, the waits of the transfer (their progress points) let the event loop
    // run its paints, timers and the ending signal; the operator's input waits for the end.
    void startPump();
    void stopPump();
    bool FPumping = false;
    platform::ProgressPump FPreviousPump;
    WaitWindow* FWait; // the form's own: it gives way to boxes
};

class TfmWaitMess : public TWaitMessFrame {
public:
    explicit TfmWaitMess(QWidget* AOwner = nullptr);

    TxCheckBox* CheckBox1; // "送信用データ保存"
    TxCheckBox* CheckBox2; // "送信用データ圧縮"
    TxCheckBox* CheckBox3; // "送信用データ暗号化"
    TxCheckBox* CheckBox4; // "中継サーバーへデータ送信"
    TxCheckBox* CheckBox5; // hidden: a send to the management-analysis cloud
};
