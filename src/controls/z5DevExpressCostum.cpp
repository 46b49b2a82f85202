/*
 * Draws and places a bubble window around one adopted control. Popup first lets
 * PrepareCalloutWindow set the window flags and FActivate, then sizes the window, lines the
 * pointer up with the anchor and shows it; the modal variant changes only that preparation step.
 */
#include "controls/z5DevExpressCostum.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int Pointer = 8; // height of the pointer above the body
constexpr int Margin = 6;
} // namespace

TdxCustomCalloutPopup::TdxCustomCalloutPopup(QWidget* AParent)
    : QFrame(AParent, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

void TdxCustomCalloutPopup::SetPopupControl(QWidget* AControl) {
    FPopupControl = AControl;
    // Reparenting hides the control, so Popup shows it again.
    if (AControl) AControl->setParent(this);
}

void TdxCustomCalloutPopup::PrepareCalloutWindow() {
    // The library's window takes the activation when shown and is not modal.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setWindowModality(Qt::NonModal);
    FActivate = true;
}

void TdxCalloutPopup_Modal::PrepareCalloutWindow() {
    // The base goes first, because its flags, attribute and FActivate are overwritten below.
    TdxCustomCalloutPopup::PrepareCalloutWindow();
    // Shown without activation: the typing stays in the window under it. A tool-tip window is
    // one no platform activates.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    FActivate = false;
}

void TdxCustomCalloutPopup::Popup(QWidget* AOwner, const QRect& ARect) {
    // Must run before show, as changing window flags hides a visible window.
    PrepareCalloutWindow();
    QSize body(120, 28);
    if (FPopupControl) {
        body = FPopupControl->sizeHint()
                   .boundedTo(FPopupControl->maximumSize())
                   .expandedTo(FPopupControl->minimumSize());
        FPopupControl->resize(body);
        FPopupControl->move(Margin, Pointer + Margin);
        FPopupControl->show();
    }
    // A 120 by 28 body gives a window of 132 by 48: a margin on each side plus the pointer's
    // height on top.
    resize(body.width() + 2 * Margin, body.height() + 2 * Margin + Pointer);
    const QPoint anchor = AOwner ? AOwner->mapToGlobal(QPoint(ARect.center().x(), ARect.bottom()))
                                 : ARect.bottomLeft();
    // Half the width goes to the left, so the arrow tip drawn at the middle meets the anchor.
    move(anchor.x() - width() / 2, anchor.y());
    if (FActivate) {
        show();
        raise();
        activateWindow();
    } else {
        show();
    }
}

void TdxCustomCalloutPopup::ClosePopup() { hide(); }

void TdxCustomCalloutPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel offsets centre the one pixel pen on whole pixels.
    const QRectF body(0.5, Pointer + 0.5, width() - 1.0, height() - Pointer - 1.0);
    QPainterPath path;
    path.addRoundedRect(body, 4, 4);
    QPainterPath arrow;
    const double cx = width() / 2.0;
    arrow.moveTo(cx - Pointer, Pointer + 0.5);
    arrow.lineTo(cx, 0.5);
    arrow.lineTo(cx + Pointer, Pointer + 0.5);
    arrow.closeSubpath();
    // Joined into one path, so arrow and body share a single outline.
    path = path.united(arrow);
    p.setPen(QPen(QColor(90, 110, 140), 1));
    p.setBrush(QColor(255, 255, 240));
    p.drawPath(path);
}
