/*
 * Supplies the focus moves, key translation and number cutting that data-entry controls share. A
 * key event is turned into a character by keyEventChar, and a key that moves the focus ends in
 * sendNextDlgCtl, which walks Qt's focus chain inside the control's top-level window.
 * handleKeyStyleKeyPress ties these together for simple controls and runs their handlers and own
 * handling before the move. The numeric helpers stand apart and keep no state.
 */
#include "controls/VemmerEditLib.h"

#include "controls/ControlTypes.h"
#include "platform/codec/codec.h"

#include <QKeyEvent>
#include <QWidget>

#include <cmath>

QWidget* findParentForm(const QWidget* control) {
    if (!control) return nullptr;
    QWidget* form = control->window();
    // window() returns the widget itself when it is a window, which would make a lone control its
    // own form.
    return form == control ? nullptr : form;
}

namespace {

// Whether Tab would stop at `w` inside `form` (the rules of the platform's dialog navigation).
bool isTabStop(QWidget* w, QWidget* form) {
    if (w->window() != form) return false;
    if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return false;
    if (w->focusProxy()) return false; // its proxy stands in the chain itself
    // isVisibleTo asks whether the field would show if the form did, so the test also works while
    // the form is still hidden.
    return w->isEnabled() && w->isVisibleTo(form);
}

} // namespace

bool sendNextDlgCtl(QWidget* control, TNextDlgCtl direction) {
    QWidget* form = findParentForm(control);
    if (!form) return false;
    // The walk starts at the widget that really holds the focus, which is the last proxy when the
    // control delegates it.
    QWidget* start = control;
    while (start->focusProxy()) start = start->focusProxy();
    QWidget* w = start;
    for (;;) {
        w = direction == dcNext ? w->nextInFocusChain() : w->previousInFocusChain();
        // The focus chain is a ring, so arriving back at the start means that no other field
        // qualifies; the focus stays and the result is still true.
        if (!w || w == start) break;
        if (w == control || control->isAncestorOf(w)) continue;
        if (!isTabStop(w, form)) continue;
        // The Tab reasons matter to the receiver: a QLineEdit, for example, selects its whole text
        // when it is entered this way.
        w->setFocus(direction == dcNext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        break;
    }
    return true;
}

bool keyStyleArrowMove(QWidget* control, TKeyStyles styles, const QKeyEvent* event) {
    if (modifierKeys(event->modifiers()) != Qt::NoModifier) return false;
    TKeyStyle style;
    TNextDlgCtl direction;
    switch (event->key()) {
    case Qt::Key_Left: style = ksLeft; direction = dcPrevious; break;
    case Qt::Key_Up: style = ksUp; direction = dcPrevious; break;
    case Qt::Key_Right: style = ksRight; direction = dcNext; break;
    case Qt::Key_Down: style = ksDown; direction = dcNext; break;
    default: return false;
    }
    if (!styles.contains(style)) return false;
    sendNextDlgCtl(control, direction);
    return true;
}

bool isEnterChar(const QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
    return (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == Qt::NoModifier;
}

TShiftState keyShiftState(const QKeyEvent* event) {
    return shiftState(event->modifiers());
}

QChar keyEventChar(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    // Enter with Ctrl or Alt types nothing, so it yields the null character instead of a carriage
    // return.
    case Qt::Key_Enter: return isEnterChar(event) ? QChar(u'\r') : QChar();
    case Qt::Key_Backspace: return QChar(u'\b');
    case Qt::Key_Tab: return QChar(u'\t');
    case Qt::Key_Escape: return QChar(u'\x1b');
    default: break;
    }
    const QString text = event->text();
    if (text.isEmpty()) return QChar();
    // Shortcuts (Ctrl with a letter) are commands of the control, not typed characters.
    if (text.at(0).unicode() < 0x20) return QChar();
    return text.at(0);
}

void handleKeyStyleKeyPress(QWidget* control, TKeyStyles styles, QKeyEvent* event,
                            const TKeyEvent& onKeyDown, const TKeyPressEvent& onKeyPress,
                            bool baseSeesStyleKeys, const std::function<void(QKeyEvent*)>& base) {
    // Both style tests are made before the handlers run, because a handler may set the key to 0
    // and the focus has to move even then.
    const bool enter = isEnterChar(event) && styles.contains(ksEnter);
    bool arrow = false;
    if (modifierKeys(event->modifiers()) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left: arrow = styles.contains(ksLeft); break;
        case Qt::Key_Up: arrow = styles.contains(ksUp); break;
        case Qt::Key_Right: arrow = styles.contains(ksRight); break;
        case Qt::Key_Down: arrow = styles.contains(ksDown); break;
        default: break;
        }
    }
    int key = event->key();
    if (onKeyDown) onKeyDown(control, key, keyShiftState(event));
    const QChar typed = keyEventChar(event);
    QChar ch = typed;
    if (!typed.isNull() && onKeyPress) onKeyPress(control, ch);
    // A handler swallows the event by zeroing the key or clearing the character. A key that typed
    // nothing has a null character from the start, so that alone does not count.
    const bool swallowed = key == 0 || (!typed.isNull() && ch.isNull());
    // The control's own handling comes before the move, while it still has the focus.
    if (!swallowed && (baseSeesStyleKeys || !(enter || arrow))) base(event);
    if (enter) {
        sendNextDlgCtl(control, dcNext);
        event->accept();
    } else if (arrow) {
        keyStyleArrowMove(control, styles, event);
        event->accept();
    } else if (swallowed) {
        // A swallowed key is accepted so that it does not travel on to the parent widget.
        event->accept();
    }
}

namespace VemmerEditLib {

Integer fnAnsiByteLength(const QString& S) {
    return S.isEmpty() ? 0 : Integer(platform::codec::cp932Length(S));
}

long double fnPower(long double Base, long double Exponent) {
    // The logarithm of 0 is minus infinity, so this base is answered directly. Base must not be
    // negative, as it has no real logarithm.
    if (Base == 0) return 0;
    return std::exp(Exponent * std::log(Base));
}

long double fnFloorDecimal(std::int16_t Digits, long double Value) {
    // Digits is one more than the decimals kept: 3 scales by 100, so 1.239 becomes 123.9, is cut
    // to 123 and returns as 1.23.
    long double y = Value * fnPower(10, Digits - 1);
    // The bias makes up for binary fractions: 1.15 may scale to just under 115 and would otherwise
    // be cut to 1.14. For negative values it keeps exact steps in place: -123 is cut to -122 and
    // the - 1 restores it, while -123.9 goes to -124.
    if (y > 0) y = std::trunc(y + 0.000001L);
    else if (y < 0) y = std::trunc(y + 0.000001L) - 1;
    return y * fnPower(10, 1 - Digits);
}

} // namespace VemmerEditLib
