// The step list of a send or receive.
#include "comm/z5WaitMess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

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

TWaitMessFrame::TWaitMessFrame(QWidget* AOwner) : QDialog(AOwner) {
    // No border icons: a window manager may keep its buttons on any title bar (openbox does,
    // whatever the hints say), so the form has none. Nor a caption: an empty title would be
    // named after the program instead.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Modal to the window that started the wait: else a click raises that window over the form,
    // where it looks idle (its input waits) until the network answers.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral(" "));
    FWait = new WaitWindow(this);
    resize(419, 175);
    FAnimate1 = new TxAnimate(this);
    const int scale = FNewScale * 100 / FOldScale;
    const auto scaled = [scale](int v) { return v * scale / 100; };
    FAnimate1->setGeometry(scaled(40), scaled(16), scaled(32), scaled(32));
    FAnimate1->move(FAnimate1->x(), height() / 2 - scaled(20));
    // The animation is installed with the program, not kept among the settings.
    FAnimate1->SetFileName(LocateAnimationFile(ProgressAnimationFile()));
    AviFile = FAnimate1->FileName();
    Timer1.setInterval(100);
    QObject::connect(&Timer1, &QTimer::timeout, this, [this]() {
        if (!FAnimate1->Active()) FAnimate1->SetActive(true);
        FAnimate1->repaint();
    });
}

TWaitMessFrame::~TWaitMessFrame() {
    Timer1.stop();
    stopPump();
}

void TWaitMessFrame::Refresh() {
    // A step goes on after the boxes that hid the form.
    FWait->comeBack();
    // The window manager maps a new window a moment after it is shown: painted before that, the
    // steps would stand on the screen only after the network wait that follows.
    QElapsedTimer mapped;
    mapped.start();
    while (isVisible() && mapped.elapsed() < 500 && !(windowHandle() && windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    repaint();
    if (isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QWidget* TWaitMessFrame::startedBy() const {
    // The caller's own window when it shows; a hidden communication form serves the window the
    // operator works in (the cloud-share settings, the data selection).
    QWidget* own = parentWidget() ? parentWidget()->window() : nullptr;
    if (own && own->isVisible()) return own;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active != this) return active;
    return own;
}

void TWaitMessFrame::startPump() {
    if (FPumping) return;
    FPreviousPump = platform::setProgressPump(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50); });
    FPumping = true;
}

void TWaitMessFrame::stopPump() {
    if (!FPumping) return;
    FPumping = false;
    platform::setProgressPump(std::move(FPreviousPump));
    FPreviousPump = nullptr;
}

void TWaitMessFrame::hideEvent(QHideEvent* e) {
    stopPump();
    QDialog::hideEvent(e);
}

void TWaitMessFrame::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    // Without a frame of the window manager's, its own edge sets it apart from the window below.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TWaitMessFrame::showEvent(QShowEvent* e) {
    // The window system's owner is the window that started the wait, so the window manager keeps
    // the form above it (above a modal dialog too); set before the window is mapped.
    if (QWidget* starter = startedBy(); starter && windowHandle() && starter->windowHandle())
        windowHandle()->setTransientParent(starter->windowHandle());
    QDialog::showEvent(e);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    FAnimate1->SetActive(true);
    Timer1.start();
    startPump();
}

namespace {

TxCheckBox* stepBox(QDialog* form, const QString& caption, int y, bool checked) {
    auto* box = new TxCheckBox(caption, form);
    box->setGeometry(144, y, 265, 21);
    box->setChecked(checked);
    return box;
}

} // namespace

TfmWaitMess::TfmWaitMess(QWidget* AOwner) : TWaitMessFrame(AOwner ? AOwner : WaitMessOwner.data()) {
    setObjectName(QStringLiteral("fmWaitMess"));
    CheckBox1 = stepBox(this, QStringLiteral("送信用データ保存"), 16, true);
    CheckBox2 = stepBox(this, QStringLiteral("送信用データ圧縮"), 48, false);
    CheckBox3 = stepBox(this, QStringLiteral("送信用データ暗号化"), 80, false);
    CheckBox4 = stepBox(this, QStringLiteral("中継サーバーへデータ送信"), 112, false);
    CheckBox5 = stepBox(this, QString(), 140, false);
    CheckBox5->hide();
}
