/*
 * Implements a push button that paints itself: background or gradation, picture, two caption
 * lines, frame and focus mark. Setters store a value and ask for a repaint; positions of centred
 * parts are worked out during painting and written back to the fields. Mouse, Enter and Esc input
 * ends in Click, which hands the modal result to the surrounding dialog, runs OnClick and then
 * closes the dialog if a result remains. A Cancel button also filters the key events of its
 * window, and that filter has to follow the button whenever its parent changes. The rounded styles
 * additionally need their window mask renewed on each change of size, style or diameter.
 */
#include "controls/xPlButton.h"

#include "controls/VemmerEditLib.h"

#include <QApplication>
#include <QBitmap>
#include <QDialog>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

// ---------------------------------------------------------------------------------------------
// Caption line and picture
// ---------------------------------------------------------------------------------------------

void TxPlBtnCaption::refresh() {
    if (FplBtn) FplBtn->update();
}

void TxPlBtnCaption::setCaption(const QString& value) {
    if (FCaption == value) return;
    FCaption = value;
    refresh();
}

void TxPlBtnCaption::setAlignment(TxPlBtnAlignment value) {
    if (FAlignment == value) return;
    FAlignment = value;
    refresh();
}

void TxPlBtnCaption::setLeft(int value) {
    if (FLeft == value) return;
    FLeft = value;
    refresh();
}

void TxPlBtnCaption::setRight(int value) {
    if (FRight == value) return;
    FRight = value;
    refresh();
}

// Copies text and placement but not FplBtn, so the line goes on repainting the button it belongs
// to.
void TxPlBtnCaption::Assign(const TxPlBtnCaption& source) {
    if (&source == this) return;
    FAlignment = source.FAlignment;
    FCaption = source.FCaption;
    FLeft = source.FLeft;
    FRight = source.FRight;
    refresh();
}

// The bitmap wins when both are set. An icon that lists no sizes counts as 32 x 32, and an empty
// picture gives an invalid size.
QSize TPicture::size() const {
    if (!Bitmap.isNull()) return Bitmap.size();
    if (!Icon.isNull()) {
        const QList<QSize> sizes = Icon.availableSizes();
        return sizes.isEmpty() ? QSize(32, 32) : sizes.first();
    }
    return QSize();
}

void TxPlBtnImage::refresh() {
    if (FplBtn) FplBtn->update();
}

void TxPlBtnImage::setPicture(const TPicture& value) {
    FPicture = value;
    if (!FPicture.isEmpty()) refresh();
}

void TxPlBtnImage::setLeft(int value) {
    if (FLeft == value) return;
    FLeft = value;
    // With centring still on, the next DrawPlImage would overwrite the position just set.
    FHorzCenter = false;
    refresh();
}

void TxPlBtnImage::setTop(int value) {
    if (FTop == value) return;
    FTop = value;
    FVertCenter = false;
    refresh();
}

void TxPlBtnImage::setVisible(bool value) {
    if (FVisible == value) return;
    FVisible = value;
    refresh();
}

void TxPlBtnImage::setTransParent(bool value) {
    if (FTransParent == value) return;
    FTransParent = value;
    refresh();
}

void TxPlBtnImage::setVertCenter(bool value) {
    if (FVertCenter == value) return;
    FVertCenter = value;
    // Switching centring off needs no repaint: FTop still holds the value the last painting
    // computed.
    if (value) refresh();
}

void TxPlBtnImage::setHorzCenter(bool value) {
    if (FHorzCenter == value) return;
    FHorzCenter = value;
    if (value) refresh();
}

void TxPlBtnImage::Assign(const TxPlBtnImage& source) {
    if (&source == this) return;
    FPicture = source.FPicture;
    FLeft = source.FLeft;
    FTop = source.FTop;
    FTransParent = source.FTransParent;
    FVisible = source.FVisible;
    FVertCenter = source.FVertCenter;
    FHorzCenter = source.FHorzCenter;
}

// ---------------------------------------------------------------------------------------------
// Button
// ---------------------------------------------------------------------------------------------

TxPlButton::TxPlButton(QWidget* parent) : QWidget(parent) {
    resize(75, 26);
    // Moves have to arrive without a pressed button too, since mouseMoveEvent reports them to
    // OnMouseMove.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    updateFocusPolicy();
    if (parent) {
        fgParent = true;
        FCaptionA.setCaption(objectName());
    }
}

TxPlButton::~TxPlButton() {
    if (FEscapeWindow) FEscapeWindow->removeEventFilter(this);
}

void TxPlButton::setButtonStyle(TxPlButtonStyle value) {
    FButtonStyle = value;
    // Sets the mask for a rounded style and drops it for a square one, whose corners would
    // otherwise stay cut off.
    updateRegion();
    update();
}

void TxPlButton::setCancel(bool value) {
    if (FCancel == value) return;
    FCancel = value;
    watchWindowForEscape();
    update();
}

void TxPlButton::setCaptionLineSpace(int value) {
    if (FCaptionLineSpace == value) return;
    FCaptionLineSpace = value;
    update();
}

void TxPlButton::setCaptionTop(int value) {
    if (FCaptionTop == value) return;
    FCaptionTop = value;
    // layoutCaptionTops recomputes FCaptionTop while centring is on, so an explicit position has
    // to end it.
    FCaptionVertCenter = false;
    update();
}

void TxPlButton::setCaptionVertCenter(bool value) {
    if (FCaptionVertCenter == value) return;
    FCaptionVertCenter = value;
    if (value) update();
}

void TxPlButton::setFlatFrameType(TxPlBtnFrameType value) {
    if (FFlatFrameType == value) return;
    FFlatFrameType = value;
    update();
}

void TxPlButton::setGradation(bool value) {
    if (FGradation == value) return;
    FGradation = value;
    // Ends the use of the parent's colour, so after gradation is switched off again the background
    // comes from FColor, unless setParentColor is called meanwhile.
    if (value) FParentColor = false;
    update();
}

void TxPlButton::setGradBeginColor(TColor value) {
    if (FGradBeginColor == value) return;
    FGradBeginColor = value;
    update();
}

void TxPlButton::setGradEndColor(TColor value) {
    if (FGradEndColor == value) return;
    FGradEndColor = value;
    update();
}

void TxPlButton::setHasFocus(bool value) {
    if (FHasFocus == value) return;
    FHasFocus = value;
    update();
}

void TxPlButton::setModalResult(Integer value) {
    if (FModalResult == value) return;
    FModalResult = value;
    update();
}

void TxPlButton::setRoundDiameter(int value) {
    if (FRoundDiameter == value) return;
    FRoundDiameter = value;
    // The square styles never read the diameter, so for them the new value is just stored.
    if (FButtonStyle == bsRoundRect || FButtonStyle == bsRoundRectNoFrame) {
        updateRegion();
        update();
    }
}

void TxPlButton::setColor(TColor value) {
    // An equal colour still counts as a change while the parent's colour is in use, because
    // setting it makes the button stop following the parent.
    if (FColor == value && !FParentColor) return;
    FColor = value;
    FParentColor = false;
    update();
}

void TxPlButton::setParentColor(bool value) {
    if (FParentColor == value) return;
    FParentColor = value;
    update();
}

void TxPlButton::setTabStop(bool value) {
    if (FTabStop == value) return;
    FTabStop = value;
    updateFocusPolicy();
}

void TxPlButton::updateFocusPolicy() {
    // A mouse press focuses the button itself (when HasFocus is on), so Qt only handles Tab.
    setFocusPolicy(FTabStop ? Qt::TabFocus : Qt::NoFocus);
}

QColor TxPlButton::backgroundColor() const {
    // A button without a parent falls back to FColor even when FParentColor is on.
    if (FParentColor && parentWidget()) return parentWidget()->palette().color(QPalette::Window);
    return colorFromTColor(FColor);
}

// The rounded styles clip the window to their shape; the square ones take the whole rectangle.
void TxPlButton::updateRegion() {
    if (FButtonStyle == bsRoundRect || FButtonStyle == bsRoundRectNoFrame) {
        QPainterPath path;
        const qreal r = FRoundDiameter / 2.0;
        path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), r, r);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else if (!mask().isEmpty()) {
        clearMask();
    }
}

// The Cancel button answers Esc for the whole window: Esc that no field took reaches the window.
void TxPlButton::watchWindowForEscape() {
    // With Cancel off the form is null, so the steps below only take the old filter away. Repeated
    // calls for the same window change nothing, which lets setCancel, ParentChange and Show all
    // call this freely.
    QWidget* form = FCancel ? findParentForm(this) : nullptr;
    if (form == FEscapeWindow) return;
    if (FEscapeWindow) FEscapeWindow->removeEventFilter(this);
    FEscapeWindow = form;
    if (FEscapeWindow) FEscapeWindow->installEventFilter(this);
}

bool TxPlButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FEscapeWindow && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // FHasFocus is the setting that lets the button take focus, not its present focus state,
        // so Esc works while another control has the focus. Returning true keeps the key from the
        // window itself; a QDialog would otherwise reject on Esc.
        if (key->key() == Qt::Key_Escape && FCancel && FHasFocus &&
            modifierKeys(key->modifiers()) == Qt::NoModifier && isEnabled() && isVisible()) {
            Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TxPlButton::Click() {
    fgMouseDown = false;
    // The dialog takes the result first; the handler may still set it back to none.
    auto* dialog = qobject_cast<QDialog*>(findParentForm(this));
    // Written even when FModalResult is mrNone: that clears a result left from earlier, and the
    // dialog then stays open unless OnClick sets one.
    if (dialog) dialog->setResult(FModalResult);
    if (OnClick) OnClick(this);
    update();
    if (dialog && dialog->result() != mrNone) dialog->done(dialog->result());
}

// Gives the top of each caption line. Centred example with height 40, font height 12 and line
// space 2: two lines start at (40 - 24 - 2) / 2 = 7 and 7 + 12 + 2 = 21; line A alone starts at
// (40 - 12) / 2 + 1 = 15. Without centring both follow from FCaptionTop.
TxPlButton::CaptionTops TxPlButton::layoutCaptionTops() {
    const QFontMetrics fm(font());
    const int h = fm.height();
    CaptionTops tops;
    if (FCaptionVertCenter) {
        if (!FCaptionB.Caption().isEmpty()) tops.TopA = (height() - 2 * h - FCaptionLineSpace) / 2;
        else tops.TopA = (height() - h) / 2 + 1;
        FCaptionTop = tops.TopA;
    } else {
        tops.TopA = FCaptionTop;
    }
    if (FCaptionVertCenter && !FCaptionA.Caption().isEmpty()) {
        tops.TopB = tops.TopA + h + FCaptionLineSpace;
    } else if (FCaptionVertCenter) {
        tops.TopB = (height() - fm.height()) / 2;
        // Line B stands alone here. Storing its top keeps it in place when centring is switched
        // off later, since the formula below then adds nothing for the empty line A.
        FCaptionTop = tops.TopB;
    } else {
        tops.TopB = FCaptionTop + (FCaptionA.Caption().isEmpty() ? 0 : h + FCaptionLineSpace);
    }
    return tops;
}

// Answers the x positions for drawing a caption: a single one for the whole text, or one per
// character for taEven. DrawPlCaption tells the two cases apart by the length of the list.
QList<int> TxPlButton::captionCharLefts(const TxPlBtnCaption& caption) const {
    const QString& text = caption.Caption();
    if (text.isEmpty()) return {};
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(text);
    const int n = int(text.size());
    TxPlBtnAlignment align = caption.Alignment();
    // Even spacing divides by n - 1, so a single character has to be centred instead.
    if (align == taEven && n == 1) align = taCenter;
    switch (align) {
    case taCenter: return {width() / 2 - tw / 2};
    case taLeft: return {caption.Left() + 2};
    case taRight: return {width() - caption.Right() - 2 - tw};
    case taEven: break;
    }
    const int span = width() - caption.Left() - caption.Right() - 4;
    const int gap = (span - tw) / (n - 1);
    // Division leaves pixels over, and the loop hands them out one per gap from the left. Width
    // 75, no margins and four characters of 10 pixels: span 71, gap 31 / 3 = 10, rest 1, so the
    // characters start at 2, 23, 43 and 63 and the last ends 2 pixels before the edge. Text wider
    // than the span makes gap and rest negative, and the characters move together.
    int rest = (span - tw) % (n - 1);
    int x = caption.Left() + 2;
    QList<int> lefts;
    for (int i = 0; i < n; ++i) {
        lefts.append(x);
        x += fm.horizontalAdvance(text.at(i)) + gap;
        if (rest > 0) {
            ++x;
            --rest;
        } else if (rest < 0) {
            --x;
            ++rest;
        }
    }
    return lefts;
}

void TxPlButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintPlButton(p);
}

// The order matters: the frame comes after picture and captions so that it covers whatever reaches
// the edge, and the focus mark lies on top of everything.
void TxPlButton::PaintPlButton(QPainter& p) {
    const QRect btnRect = rect();
    if (FGradation) DrawPlGradation(p);
    else p.fillRect(btnRect, backgroundColor());
    DrawPlImage(p);
    p.setFont(font());
    const CaptionTops tops = layoutCaptionTops();
    DrawPlCaption(p, FCaptionA, tops.TopA);
    DrawPlCaption(p, FCaptionB, tops.TopB);
    DrawPlFrame(p);
    // Needs both the real keyboard focus and the setting: Tab can focus a button whose FHasFocus
    // is off, and that one shows no mark.
    if (hasFocus() && FHasFocus) DrawPlFocus(p);
}

void TxPlButton::DrawPlGradation(QPainter& p) {
    const QColor b = colorFromTColor(FGradBeginColor);
    const QColor e = colorFromTColor(FGradEndColor);
    const int h = height();
    for (int y = 0; y < h; ++y) {
        QColor c = b;
        // A single row would divide by zero and keeps the begin colour. Otherwise the last row
        // hits the end colour exactly: at height 26, red going from 0 to 250 is 250 * 10 / 25 =
        // 100 in row 10.
        if (h > 1) {
            c = QColor(b.red() + (e.red() - b.red()) * y / (h - 1),
                       b.green() + (e.green() - b.green()) * y / (h - 1),
                       b.blue() + (e.blue() - b.blue()) * y / (h - 1));
        }
        p.fillRect(QRect(0, y, width(), 1), c);
    }
}

void TxPlButton::DrawPlImage(QPainter& p) {
    if (!FImage.FVisible || FImage.FPicture.isEmpty()) return;
    const QSize ps = FImage.FPicture.size();
    // Writes the fields directly, because setTop and setLeft would switch centring off and ask for
    // another repaint from inside this one.
    if (FImage.FVertCenter) FImage.FTop = (height() - ps.height()) / 2;
    if (FImage.FHorzCenter) FImage.FLeft = (width() - ps.width()) / 2;
    const int off = pressedOffset();
    const bool embossed = !isEnabled() && FHasFocus;
    if (!FImage.FPicture.Bitmap.isNull()) {
        // Works on a copy, so the mask set below does not alter the stored picture.
        QPixmap bmp = FImage.FPicture.Bitmap;
        if (FImage.FTransParent) {
            // The transparent colour is the bitmap's bottom-left pixel.
            const QImage img = bmp.toImage();
            bmp.setMask(bmp.createMaskFromColor(img.pixelColor(0, img.height() - 1)));
            p.drawPixmap(FImage.FLeft, FImage.FTop, bmp);
            return;
        }
        if (embossed) bmp = QIcon(bmp).pixmap(bmp.size(), QIcon::Disabled);
        p.drawPixmap(FImage.FLeft + off, FImage.FTop + off, bmp);
        return;
    }
    const QPixmap icon = FImage.FPicture.Icon.pixmap(ps, embossed ? QIcon::Disabled : QIcon::Normal);
    p.drawPixmap(FImage.FLeft + off, FImage.FTop + off, icon);
}

void TxPlButton::DrawPlCaption(QPainter& p, const TxPlBtnCaption& caption, int y) {
    const QString& text = caption.Caption();
    if (text.isEmpty()) return;
    const QFontMetrics fm(font());
    const QList<int> lefts = captionCharLefts(caption);
    const int off = pressedOffset();
    const bool even = lefts.size() > 1;
    auto drawAt = [&](int dx, int dy, const QColor& color) {
        p.setPen(color);
        // y is the top of the line while drawText expects the baseline, hence the added ascent.
        const int baseline = y + off + dy + fm.ascent();
        if (!even) {
            p.drawText(lefts.first() + off + dx, baseline, text);
            return;
        }
        for (int i = 0; i < lefts.size(); ++i)
            p.drawText(lefts.at(i) + off + dx, baseline, QString(text.at(i)));
    };
    // A disabled button that may take focus gets an engraved caption: a light copy one pixel right
    // and down, then the dark one over it. In the reverse order the light copy would cover the
    // dark text. With FHasFocus off, one pass in the disabled text colour is enough.
    if (!isEnabled() && FHasFocus) {
        // The system's highlight and shadow colours, not the dimmed ones of a disabled widget.
        drawAt(1, 1, palette().color(QPalette::Active, QPalette::Light));
        drawAt(0, 0, palette().color(QPalette::Active, QPalette::Dark));
    } else if (!isEnabled()) {
        drawAt(0, 0, palette().color(QPalette::Disabled, QPalette::WindowText));
    } else {
        drawAt(0, 0, palette().color(QPalette::Active, QPalette::WindowText));
    }
}

namespace {

// Colours of the platform's three-dimensional edges.
struct EdgeColors {
    QColor light, highlight, shadow, darkShadow;
};

// Takes the Active group throughout, so the edges keep their colours when the button is disabled
// or its window is inactive.
EdgeColors edgeColors(const QPalette& pal) {
    return {pal.color(QPalette::Active, QPalette::Midlight), pal.color(QPalette::Active, QPalette::Light),
            pal.color(QPalette::Active, QPalette::Dark), pal.color(QPalette::Active, QPalette::Shadow)};
}

// One ring of an edge: top and left in one colour, bottom and right in the other.
void drawRing(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // QRect's right() and bottom() are the last pixels inside, so the ring stays within r. The
    // second pair of lines is drawn last and owns the bottom-left and top-right corners.
    p.setPen(topLeft);
    p.drawLine(r.left(), r.bottom(), r.left(), r.top());
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.setPen(bottomRight);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.right(), r.bottom(), r.left(), r.bottom());
}

} // namespace

void TxPlButton::DrawPlFrame(QPainter& p) {
    const QRect r = rect();
    const EdgeColors c = edgeColors(palette());
    p.setBrush(Qt::NoBrush);
    switch (FButtonStyle) {
    case bsNormal:
        // Pressed, the raised edge gives way to two plain outlines. drawRect with a one-pixel pen
        // reaches one pixel beyond the rectangle's size, so each is shrunk by 1 to stay inside.
        if (fgMouseDown) {
            p.setPen(c.shadow);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.drawRect(r.adjusted(1, 1, -2, -2));
        } else {
            drawRing(p, r, c.light, c.darkShadow);
            drawRing(p, r.adjusted(1, 1, -1, -1), c.highlight, c.shadow);
        }
        break;
    case bsFlat:
        switch (FFlatFrameType) {
        case bffFlat:
            p.setPen(c.shadow);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            break;
        case bffEtched:
            // The two rings carry opposite shading: dark outside and light inside looks like a
            // groove, while bffBump below turns this round and looks like a ridge.
            drawRing(p, r, c.shadow, c.highlight);
            drawRing(p, r.adjusted(1, 1, -1, -1), c.highlight, c.shadow);
            break;
        case bffBump:
            drawRing(p, r, c.light, c.darkShadow);
            drawRing(p, r.adjusted(1, 1, -1, -1), c.shadow, c.highlight);
            break;
        }
        break;
    case bsRoundRect: {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(117, 117, 117), 1));
        const qreal radius = FRoundDiameter / 2.0;
        p.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), radius, radius);
        break;
    }
    case bsFlatNoFrame:
    case bsRoundRectNoFrame:
        break;
    }
}

void TxPlButton::DrawPlFocus(QPainter& p) {
    p.setBrush(Qt::NoBrush);
    if (FButtonStyle == bsRoundRect || FButtonStyle == bsRoundRectNoFrame) {
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1, Qt::DotLine));
        // The mark lies 2 pixels inside the frame, so its corner radius is one less than the
        // frame's.
        const qreal radius = (FRoundDiameter - 2) / 2.0;
        p.drawRoundedRect(QRectF(2, 2, width() - 5, height() - 5), radius, radius);
        return;
    }
    // On a 75 x 26 button the dotted outline runs from 3 to 71 across and from 3 to 22 down,
    // leaving 3 pixels free on every side. A bump frame moves its right and bottom edges out by
    // one pixel, an etched frame moves them in by one.
    QRect r = rect().adjusted(3, 3, -3, -3);
    if (FButtonStyle == bsFlat && FFlatFrameType == bffBump) r.adjust(0, 0, 1, 1);
    else if (FButtonStyle == bsFlat && FFlatFrameType == bffEtched) r.adjust(0, 0, -1, -1);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TxPlButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The mask is built from the current size; left unchanged, it would clip an enlarged button to
    // its old shape.
    if (FButtonStyle == bsRoundRect || FButtonStyle == bsRoundRectNoFrame) updateRegion();
    if (OnResize) OnResize(this);
}

namespace {

TShiftState shiftOf(const QMouseEvent* event) {
    return shiftState(event->modifiers(), event->buttons());
}

} // namespace

void TxPlButton::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (FHasFocus) setFocus(Qt::MouseFocusReason);
        fgMouseDown = true;
        // fgClicking lasts from press to release, while fgMouseDown is cleared as soon as the
        // pointer leaves. Dragging out and back in before letting go therefore still clicks.
        fgClicking = true;
        fgMouseInside = true;
        update();
    }
    if (OnMouseDown) OnMouseDown(this, event->button(), shiftOf(event), pos.x(), pos.y());
}

void TxPlButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Remembered and cleared before Click, so a handler that opens a dialog does not run with
        // the press still pending. For the left button OnMouseUp follows after OnClick; a release
        // outside the button reports OnMouseUp alone.
        const bool clicking = fgClicking;
        fgClicking = false;
        fgMouseDown = false;
        update();
        if (clicking && rect().contains(pos)) Click();
    }
    if (OnMouseUp) OnMouseUp(this, event->button(), shiftOf(event), pos.x(), pos.y());
}

// Qt's default would treat the second press as an ordinary mousePressEvent. Here it does not set
// fgClicking, so a double click yields one Click and one OnDblClick, and its final release adds no
// further Click.
void TxPlButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}

void TxPlButton::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // While the button holds the mouse, leaving and entering show only in the moves.
    mouseInside(rect().contains(pos), pos);
    if (OnMouseMove) OnMouseMove(this, shiftOf(event), pos.x(), pos.y());
}

void TxPlButton::enterEvent(QEnterEvent* event) {
    mouseInside(true, event->position().toPoint());
    QWidget::enterEvent(event);
}

void TxPlButton::leaveEvent(QEvent* event) {
    // A leave event carries no position, so the cursor is asked for it.
    mouseInside(false, mapFromGlobal(QCursor::pos()));
    QWidget::leaveEvent(event);
}

void TxPlButton::mouseInside(bool inside, const QPoint& pos) {
    // Moves, enter and leave events all report here and may repeat the known state; the handlers
    // run only when it changes.
    if (inside == fgMouseInside) return;
    fgMouseInside = inside;
    if (inside) {
        if (OnMouseEnter) OnMouseEnter(this, currentShiftState(), pos.x(), pos.y());
        if (fgClicking) update();
    } else {
        if (OnMouseLeave) OnMouseLeave(this, currentShiftState(), pos.x(), pos.y());
        fgMouseDown = false;
        update();
    }
}

void TxPlButton::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    const Qt::KeyboardModifiers mods = modifierKeys(event->modifiers());
    if (OnKeyDown) OnKeyDown(this, key, shiftState(mods));
    // OnKeyDown can swallow the key by setting it to 0; the event then stays accepted and goes no
    // further.
    if (key == 0) return;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter, or Esc on a Cancel button, clicks when pressed without modifiers. The event stays
    // accepted, so Esc does not travel on to the window, where eventFilter would click a second
    // time.
    if (FHasFocus && mods == Qt::NoModifier &&
        (enter || (key == Qt::Key_Escape && FCancel))) {
        Click();
        return;
    }
    if (enter && isEnabled()) {
        // Enter with a modifier still clicks, but leaves the dialog's result alone.
        if (OnClick) OnClick(this);
        return;
    }
    if (OnKeyPress && !event->text().isEmpty()) {
        QChar ch = event->text().at(0);
        OnKeyPress(this, ch);
    }
    // Passes other keys up to the parent. That is how Esc on a button without Cancel can reach the
    // window and the Cancel button watching it.
    event->ignore();
}

void TxPlButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        fgMouseDown = false;
        update();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TxPlButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // With the setting off the button may still receive focus by Tab, but OnEnter is not reported
    // and no mark needs painting.
    if (!FHasFocus) return;
    if (OnEnter) OnEnter(this);
    update();
}

void TxPlButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (!FHasFocus) return;
    if (OnExit) OnExit(this);
    update();
}

void TxPlButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change matters here because backgroundColor reads the parent's palette while
    // FParentColor is on.
    if (event->type() == QEvent::EnabledChange) update();
    else if (event->type() == QEvent::PaletteChange && FParentColor) update();
}

bool TxPlButton::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        // The object name becomes the first caption line when the button first gains a parent;
        // fgParent keeps later moves from overwriting a caption set since.
        if (parentWidget() && !fgParent) {
            fgParent = true;
            FCaptionA.setCaption(objectName());
        }
        watchWindowForEscape();
    } else if (event->type() == QEvent::Show) {
        watchWindowForEscape(); // an ancestor may have moved into another window meanwhile
        // A hidden widget gets its size change only when shown: the region follows then.
        if (FButtonStyle == bsRoundRect || FButtonStyle == bsRoundRectNoFrame) updateRegion();
    } else if (event->type() == QEvent::ParentAboutToChange && FEscapeWindow) {
        // Lets go of the old window before the move. The ParentChange that follows finds
        // FEscapeWindow null and installs the filter on the new window if Cancel is on.
        FEscapeWindow->removeEventFilter(this);
        FEscapeWindow = nullptr;
    }
    return QWidget::event(event);
}
