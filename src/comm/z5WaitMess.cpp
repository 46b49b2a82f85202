// The step list of a send or receive.
#include "comm/z5WaitMess.h"

#include <QDir>
#include <QScreen>
#include <QShowEvent>

#include "controls/ControlTypes.h"
#include "core/uAccRecord.h"

QPointer<QWidget> WaitMessOwner;

namespace {

const QColor kRunning(0, 0, 255);
const QColor kDone(128, 128, 128);

} // namespace

void SetWaitStep(QCheckBox* ABox, const QString& ACaption, TWaitStepState AState) {
    if (!ABox) return;
    if (!ACaption.isEmpty()) ABox->setText(ACaption);
    QPalette pal = ABox->palette();
    const QColor colour = AState == wsRunning ? kRunning : AState == wsDone ? kDone : QColor(Qt::black);
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::ButtonText, colour);
    ABox->setPalette(pal);
    ABox->setChecked(AState != wsPending);
    if (AState == wsRunning) ABox->setFocus();
    ABox->repaint();
}

void BuildWaitFrame(QDialog* AForm, TxAnimate*& AAnimate, QTimer& ATimer, int AScale) {
    AForm->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    AForm->resize(419, 175);
    AAnimate = new TxAnimate(AForm);
    const auto scaled = [AScale](int v) { return v * AScale / 100; };
    AAnimate->setGeometry(scaled(40), scaled(16), scaled(32), scaled(32));
    AAnimate->move(AAnimate->x(), AForm->height() / 2 - scaled(20));
    AAnimate->SetFileName(QDir(SysDef.EXEPATH).filePath(QStringLiteral("progress.avi")));
    ATimer.setInterval(100);
    QObject::connect(&ATimer, &QTimer::timeout, AForm, [AAnimate]() {
        if (!AAnimate->Active()) AAnimate->SetActive(true);
        AAnimate->repaint();
    });
}

void CentreWaitFrame(QDialog* AForm) {
    if (const QScreen* screen = AForm->screen()) {
        const QRect area = screen->availableGeometry();
        AForm->move(area.center() - QPoint(AForm->width() / 2, AForm->height() / 2));
    }
}

namespace {

TxCheckBox* stepBox(QDialog* form, const QString& caption, int y, bool checked) {
    auto* box = new TxCheckBox(caption, form);
    box->setGeometry(144, y, 265, 21);
    box->setChecked(checked);
    return box;
}

} // namespace

TfmWaitMess::TfmWaitMess(QWidget* AOwner) : QDialog(AOwner ? AOwner : WaitMessOwner.data()) {
    setObjectName(QStringLiteral("fmWaitMess"));
    BuildWaitFrame(this, FAnimate1, Timer1, FNewScale * 100 / FOldScale);
    CheckBox1 = stepBox(this, QStringLiteral("送信用データ保存"), 16, true);
    CheckBox2 = stepBox(this, QStringLiteral("送信用データ圧縮"), 48, false);
    CheckBox3 = stepBox(this, QStringLiteral("送信用データ暗号化"), 80, false);
    CheckBox4 = stepBox(this, QStringLiteral("中継サーバーへデータ送信"), 112, false);
    CheckBox5 = stepBox(this, QString(), 140, false);
    CheckBox5->hide();
    AviFile = FAnimate1->FileName();
}

TfmWaitMess::~TfmWaitMess() { Timer1.stop(); }

void TfmWaitMess::Refresh() { repaint(); }

void TfmWaitMess::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    CentreWaitFrame(this);
    FAnimate1->SetActive(true);
    Timer1.start();
}
