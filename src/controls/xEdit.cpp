/*
 * Runs a one-line input field that hands focus on with arrow keys or Enter, limits text by display
 * width, and records what is typed to give its reading in half-width kana. A key press passes
 * through the paste check, the recording, the form's OnKeyDown, the focus moves and the width
 * check before the base class gets it. The recording in FBuff starts when focus enters and stops
 * when it leaves; plain keys and the two input method callbacks both add to it.
 */
#include "controls/xEdit.h"

#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {

constexpr int kMaxKanaChars = 1024;

} // namespace

TxEdit::TxEdit(QWidget* parent) : TCustomKeyEdit(parent) {
    setKillPaste(true);
}

void TxEdit::setKeyEdit3D(TBorderStyle value) {
    FKeyEdit3D = value;
    setFrame(value == TBorderStyle::bsSingle);
}

Currency TxEdit::Curr() const {
    Currency value;
    return Currency::tryParse(text(), value) ? value : Currency(0);
}

void TxEdit::setCurr(Currency value) {
    if (value.raw() != 0) setText(value.toString());
}

// Text that is no plain integer reads as 0: " 12 " gives 12, but "1,000" gives 0.
qint32 TxEdit::Long() const {
    bool ok = false;
    const qint32 value = text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

void TxEdit::setLong(qint32 value) {
    if (value != 0) setText(QString::number(value));
}

// Each call writes the katakana form back to FBuff, cut to kMaxKanaChars, so later typing is
// appended to the converted text.
QString TxEdit::kana() {
    QString katakana;
    pcLCMapString(LCMAP_KATAKANA, FBuff.left(kMaxKanaChars), katakana);
    FBuff = katakana;
    QString half;
    pcLCMapString(LCMAP_HALFWIDTH, katakana.left(kMaxKanaChars), half);
    return half;
}

void TxEdit::setKana(const QString& value) {
    if (!value.isEmpty()) FBuff = value;
}

void TxEdit::setMaxLengthB(int value) {
    FMaxLengthB = value;
    maxLengthChanged();
}

void TxEdit::maxLengthChanged() {
    // With a width limit the field counts itself; the window's character limit would cut in.
    setWindowLimit(FMaxLengthB > 0 ? 0 : MaxLength());
}

void TxEdit::keyPressEvent(QKeyEvent* event) {
    if (refusePasteKey(event)) return;
    const QChar typed = keyEventChar(event);
    // Keys of a running composition are left out because imeEnded and imeTyped deliver that text;
    // codes below 32, such as Enter and Backspace, are no part of a reading.
    if (capturing() && !imeComposing() && !typed.isNull() && typed.unicode() >= 32) FBuff += typed;

    // Key-down: the form's handler first, then the arrow keys of the styles (no modifier).
    int key = event->key();
    if (OnKeyDown) OnKeyDown(this, key, keyShiftState(event));
    if (key == 0) {
        event->accept();
        return;
    }
    if (modifierKeys(event->modifiers()) == Qt::NoModifier) {
        const int len = int(text().size());
        const int sel = int(selectedText().size());
        bool move = false;
        TNextDlgCtl direction = dcNext;
        switch (key) {
        case Qt::Key_Left:
            // The caret counts as at 0 while the whole text is selected.
            move = FKeyStyles.contains(ksLeft) &&
                   ((sel == 0 && cursorPosition() == 0) || (sel > 0 && sel == len));
            direction = dcPrevious;
            break;
        case Qt::Key_Up:
            move = FKeyStyles.contains(ksUp);
            direction = dcPrevious;
            break;
        // An empty field also passes, since 0 == 0; with "abc" and no selection the key just moves
        // the caret.
        case Qt::Key_Right: move = FKeyStyles.contains(ksRight) && sel == len; break;
        case Qt::Key_Down: move = FKeyStyles.contains(ksDown); break;
        default: break;
        }
        if (move && findParentForm(this)) {
            sendNextDlgCtl(this, direction);
            event->accept();
            return;
        }
    }

    if (typed.isNull()) {
        TCustomKeyEdit::keyPressEvent(event);
        return;
    }
    // Character handling.
    if (typed == QLatin1Char('\r') && FKeyStyles.contains(ksEnter) && findParentForm(this)) {
        sendNextDlgCtl(this, dcNext);
        event->accept();
        return;
    }
    QChar ch = typed;
    if (ch.unicode() >= 0x21 && FMaxLengthB > 0) {
        // The selection goes first so that the text is measured as it will be: "abcd" with "cd"
        // selected and "x" typed is checked as "abx".
        removeSelection();
        if (!fitsOwnLimit(text() + ch, ch)) ch = QChar();
    }
    if (finishTypedChar(event, typed, ch)) return;
    TCustomKeyEdit::keyPressEvent(event);
}

bool TxEdit::fitsOwnLimit(const QString& textWithChar, QChar c) const {
    // Spaces and control characters always pass, as does any character when no width limit is set.
    return FMaxLengthB <= 0 || c.unicode() < 0x21 || fnGetDisplayWidth(textWithChar) <= FMaxLengthB;
}

void TxEdit::imeEnded(const QString& reading) {
    if (capturing()) FBuff += reading;
}

void TxEdit::imeTyped(const QString& text) {
    if (capturing()) FBuff += text;
}

void TxEdit::focusInEvent(QFocusEvent* event) {
    TCustomKeyEdit::focusInEvent(event);
    if (!isFieldFocusChange(event)) return;
    switch (FCursorPos) {
    case cpAllSel: selectAll(); break;
    case cpLeft: setCursorPosition(0); break;
    case cpRight: setCursorPosition(int(text().size())); break;
    }
    FBuff.clear();
    FCapture = true;
    if (OnEnter) OnEnter(this);
}

void TxEdit::focusOutEvent(QFocusEvent* event) {
    TCustomKeyEdit::focusOutEvent(event);
    if (!isFieldFocusChange(event)) return;
    // FBuff is kept, so an OnExit handler can still read kana().
    FCapture = false;
    if (OnExit) OnExit(this);
}
