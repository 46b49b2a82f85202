#pragma once
// Vocabulary shared by the program's own controls: event handler types in the style the forms
// bind them (one handler per event, arguments the handler may change), the shift state, and the
// conversion of stored colour values ($00BBGGRR, system colours with the high byte set).
#include <QColor>
#include <QFlags>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

#include "core/uAccRecord.h"

class QWidget;
class QInputEvent;
class QFocusEvent;

enum TShiftStateFlag {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

// The shift state of the given modifiers and mouse buttons.
TShiftState shiftState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton);
// The keyboard modifiers and mouse buttons held right now.
TShiftState currentShiftState();
// Only Shift, Ctrl and Alt of a key event (the keypad flag is not a modifier here).
Qt::KeyboardModifiers modifierKeys(Qt::KeyboardModifiers mods);

using TNotifyEvent = std::function<void(QObject* Sender)>;
// Key is the character typed; setting it to a null QChar swallows it.
using TKeyPressEvent = std::function<void(QObject* Sender, QChar& Key)>;
// Key is the Qt key code; setting it to 0 swallows the key.
using TKeyEvent = std::function<void(QObject* Sender, int& Key, TShiftState Shift)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, TShiftState Shift,
                                       int X, int Y)>;

// True when a focus event moves the focus between fields (not the window or a pop-up menu
// taking or giving it back): entering and leaving a field happen only then.
bool isFieldFocusChange(const QFocusEvent* event);

// A stored colour value as a QColor; system colours resolve through the application palette.
QColor colorFromTColor(TColor color);
TColor tcolorFromColor(const QColor& color);
