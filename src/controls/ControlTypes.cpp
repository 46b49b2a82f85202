/*
 * Converts Qt's keyboard, mouse, focus and colour values to and from the forms' own types. Shift
 * states are built as a set of flags from Qt's modifier and button masks. A TColor holds either a
 * palette index or plain RGB, and its top byte decides which way it is resolved.
 */
#include "controls/ControlTypes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPalette>

TShiftState shiftState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    TShiftState s;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

TShiftState currentShiftState() {
    // The modifiers are queried from the window system at this moment, while the buttons are those
    // Qt knows from the events it has received.
    return shiftState(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

Qt::KeyboardModifiers modifierKeys(Qt::KeyboardModifiers mods) {
    // Other bits, such as the keypad flag, are dropped so that a comparison with an exact key
    // combination still holds.
    return mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

// False when focus moves only because a window was activated or deactivated or a popup opened or
// closed.
bool isFieldFocusChange(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

namespace {

// The platform's system colour indexes that the forms use, mapped onto the palette.
QColor systemColor(int index) {
    const QPalette pal = QApplication::palette();
    switch (index) {
    case 5: return pal.color(QPalette::Base);             // window
    case 6: return pal.color(QPalette::Shadow);           // window frame
    case 8: return pal.color(QPalette::Text);             // window text
    case 13: return pal.color(QPalette::Highlight);
    case 14: return pal.color(QPalette::HighlightedText);
    case 15: return pal.color(QPalette::Button);          // button face
    case 16: return pal.color(QPalette::Dark);            // button shadow
    case 17: return pal.color(QPalette::Disabled, QPalette::Text); // gray text
    case 18: return pal.color(QPalette::ButtonText);
    case 20: return pal.color(QPalette::Light);           // button highlight
    case 21: return pal.color(QPalette::Shadow);          // 3D dark shadow
    case 22: return pal.color(QPalette::Midlight);        // 3D light
    case 23: return pal.color(QPalette::ToolTipText);     // info text
    case 24: return pal.color(QPalette::ToolTipBase);     // info background
    default: return pal.color(QPalette::Window);
    }
}

} // namespace

QColor colorFromTColor(TColor color) {
    const quint32 v = quint32(color);
    // A top byte of 0xFF marks a system colour with its index in the low byte: 0xFF00000F gives
    // index 15, the button face.
    if ((v & 0xFF000000u) == 0xFF000000u) return systemColor(int(v & 0xFFu));
    // Red sits in the lowest byte, so 0x00FF8000 becomes red 0, green 128, blue 255.
    return QColor(int(v & 0xFFu), int((v >> 8) & 0xFFu), int((v >> 16) & 0xFFu));
}

// Alpha is lost and the top byte stays zero, so a system colour passed through colorFromTColor
// comes back as fixed RGB, no longer following the palette.
TColor tcolorFromColor(const QColor& color) {
    return TColor(quint32(color.red()) | (quint32(color.green()) << 8) |
                  (quint32(color.blue()) << 16));
}
