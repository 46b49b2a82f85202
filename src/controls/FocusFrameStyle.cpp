#include "controls/FocusFrameStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

namespace {

class FocusFrameStyle final : public QProxyStyle {
public:
    explicit FocusFrameStyle(QStyle* ABase) : QProxyStyle(ABase) {}

    void drawControl(ControlElement AElement, const QStyleOption* AOption, QPainter* APainter,
                     const QWidget* AWidget) const override {
        QProxyStyle::drawControl(AElement, AOption, APainter, AWidget);
        // Only a focus reached by the keyboard is shown, as the styles do for other controls.
        if (AElement != CE_PushButton || !(AOption->state & State_HasFocus) ||
            !(AOption->state & State_KeyboardFocusChange))
            return;
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(AOption);
        if (!button || (button->features & QStyleOptionButton::Flat)) return;
        // A dotted frame inside the bevel, in the button's text colour: visible on any palette.
        const QRect r = subElementRect(SE_PushButtonFocusRect, AOption, AWidget).adjusted(1, 1, -1, -1);
        APainter->save();
        APainter->setRenderHint(QPainter::Antialiasing, false);
        APainter->setPen(QPen(AOption->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
        APainter->setBrush(Qt::NoBrush);
        APainter->drawRect(r.adjusted(0, 0, -1, -1));
        APainter->restore();
    }
};

} // namespace

void installFocusFrameStyle() {
    static QPointer<QStyle> installed;
    if (installed && QApplication::style() == installed) return;
    // The proxy owns its base; the application owns the proxy (and drops the style it had).
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    auto* style = new FocusFrameStyle(base);
    QApplication::setStyle(style);
    installed = style;
}
