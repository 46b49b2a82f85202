#pragma once
// The key styles every data-entry control shares (which of Enter and the arrow keys move the
// focus), the automatic-advance flags of the number edit, the one focus move between the fields
// of a form, and the small numeric routines of the edit library.
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "controls/ControlTypes.h"

#include "core/uAccRecord.h"

class QWidget;
class QKeyEvent;

// A set of up to eight enumerators kept in one byte (bit n for the enumerator of value n).
// Assigning a raw byte keeps only the bits of the defined enumerators.
template <class E, int Count>
class TByteSet {
public:
    constexpr TByteSet() = default;
    constexpr TByteSet(std::initializer_list<E> items) {
        for (E e : items) bits_ |= bit(e);
    }
    static constexpr TByteSet fromByte(Byte value) {
        TByteSet s;
        s.bits_ = Byte(value & mask());
        return s;
    }
    constexpr Byte toByte() const { return bits_; }
    constexpr bool contains(E e) const { return (bits_ & bit(e)) != 0; }
    constexpr void insert(E e) { bits_ |= bit(e); }
    constexpr void remove(E e) { bits_ = Byte(bits_ & ~bit(e)); }
    constexpr void clear() { bits_ = 0; }
    constexpr bool empty() const { return bits_ == 0; }
    friend constexpr bool operator==(TByteSet, TByteSet) = default;

private:
    static constexpr Byte bit(E e) { return Byte(1u << unsigned(e)); }
    static constexpr Byte mask() { return Byte((1u << Count) - 1u); }
    Byte bits_ = 0;
};

// Keys that move the focus: Enter and Right/Down to the next field, Left/Up to the previous one.
enum TKeyStyle : Byte { ksEnter, ksLeft, ksUp, ksRight, ksDown };
using TKeyStyles = TByteSet<TKeyStyle, 5>;

// Advance triggers of the number edit and what happened since it took the focus.
enum TAutoNextCtl : Byte { acMaxLength, acTabKey, acDownKey, acSendEnter };
using TAutoNextCtls = TByteSet<TAutoNextCtl, 4>;

// Direction of a focus move, as the next-dialog-control message carries it.
enum TNextDlgCtl : int { dcNext = 0, dcPrevious = 1 };

// The form that holds the control (the top-level window through every parent); nullptr when the
// control stands alone (it is its own window) or is not given.
QWidget* findParentForm(const QWidget* control);

// Moves the focus from `control` to the next or previous field in its form's tab order (visible,
// enabled fields that take the focus by Tab; the control's own children are skipped; the order
// wraps around). Answers whether the control has a form: without one nothing moves.
bool sendNextDlgCtl(QWidget* control, TNextDlgCtl direction);

// The arrow step of the common key handling: with no Shift, Ctrl or Alt held, an arrow key whose
// style is set moves the focus (Left and Up back, Right and Down forward). True when the key is
// such a style key (the caller consumes it, whether or not a form was found).
bool keyStyleArrowMove(QWidget* control, TKeyStyles styles, const QKeyEvent* event);

// True for the Enter character (Return or the keypad's Enter, without Ctrl or Alt: those give
// no carriage return).
bool isEnterChar(const QKeyEvent* event);

// The shift state of a key event (Shift, Ctrl and Alt).
TShiftState keyShiftState(const QKeyEvent* event);
// The character a key event types (Enter gives a carriage return, Backspace, Tab and Esc their
// control characters); a null character for keys that type nothing.
QChar keyEventChar(const QKeyEvent* event);

// The common key handling of the simple key-style controls (check box, radio button, masked
// edit): the control's own events (OnKeyDown, then OnKeyPress) and its own handling `base` run
// first; then Enter with ksEnter moves to the next field and an arrow key whose style is set
// moves as keyStyleArrowMove says, both consumed. The key tested is the one that arrived, even
// when a handler swallowed it. With `baseSeesStyleKeys` false, the keys that move the focus are
// withheld from `base` (the check box and the radio button keep them from the standard
// navigation).
void handleKeyStyleKeyPress(QWidget* control, TKeyStyles styles, QKeyEvent* event,
                            const TKeyEvent& onKeyDown, const TKeyPressEvent& onKeyPress,
                            bool baseSeesStyleKeys, const std::function<void(QKeyEvent*)>& base);

// The routines of the edit library. They live in the unit's namespace because core has a
// fnPower of its own with the arguments the other way round.
namespace VemmerEditLib {

// Bytes of the text in code page 932 (a full-width character 2, a half-width one 1).
Integer fnAnsiByteLength(const QString& S);

// 0 when Base is 0; otherwise e raised to (Exponent × ln Base).
long double fnPower(long double Base, long double Exponent);

// The value cut to (Digits − 1) decimal places: a positive value downwards with a bias of
// 0.000001 in the scaled value, a negative value to the next lower step.
long double fnFloorDecimal(std::int16_t Digits, long double Value);

} // namespace VemmerEditLib
