#include "controls/xComboBox.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// A text that begins with a character of two bytes in code page 932 (a Japanese character) is
// no code. The check asks the code page rather than comparing UTF-16 values with its lead-byte
// ranges, which in UTF-16 are letters such as "é".
bool beginsWithDoubleByte(const QString& text) {
    if (text.isEmpty()) return false;
    const int n = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return VemmerEditLib::fnAnsiByteLength(text.left(n)) >= 2;
}

} // namespace

TxComboBox::TxComboBox(QWidget* parent) : QComboBox(parent) {
    setStyle(csOwnerDrawFixed);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && !FInCodeChoice) St_ItemNum = index;
        if (OnChange && !editable()) OnChange(this);
    });
    view()->installEventFilter(this);
}

void TxComboBox::setStyle(TComboBoxStyle value) {
    FStyle = value;
    setEditable(editable());
    if (QLineEdit* edit = lineEdit()) {
        // Typed text chooses, it never adds an item.
        setInsertPolicy(QComboBox::NoInsert);
        connect(edit, &QLineEdit::textChanged, this, &TxComboBox::textChanged, Qt::UniqueConnection);
        if (FKeyLen > 0) setCompleter(nullptr);
    }
}

void TxComboBox::setKeyLen(int value) {
    FKeyLen = value;
    // The code choice does its own search; the line's inline completion would fight it.
    if (FKeyLen > 0 && lineEdit()) setCompleter(nullptr);
}

void TxComboBox::setItemIndex(int value) {
    setCurrentIndex(value);
    if (value >= 0) St_ItemNum = value;
}

void TxComboBox::textChanged(const QString& text) {
    if (FInCodeChoice) return;
    if (FKeyLen > 0) {
        FInCodeChoice = true;
        // 1: the key is the code part, up to KeyTerm when that comes within KeyLen.
        int keyLength = FKeyLen;
        const qsizetype term = FKeyTerm.isEmpty() ? -1 : text.indexOf(FKeyTerm);
        if (term >= 0 && term < FKeyLen) keyLength = int(term);
        const QString key = text.left(keyLength).trimmed();
        if (!key.isEmpty()) {
            if (beginsWithDoubleByte(text)) {
                // 2: a Japanese character is no code.
                St_ItemNum = currentIndex();
            } else {
                // 3: prefix search from the selected item, wrapping; once more from the top.
                const int n = count();
                const int start = currentIndex() < 0 ? 0 : currentIndex();
                int found = -1;
                for (int k = 0; k < n && found < 0; ++k) {
                    const int i = (start + k) % n;
                    if (itemText(i).startsWith(key, Qt::CaseInsensitive)) found = i;
                }
                if (found < 0 && start > 0) {
                    for (int i = 0; i < n && found < 0; ++i)
                        if (itemText(i).startsWith(key, Qt::CaseInsensitive)) found = i;
                }
                if (found >= 0) {
                    St_ItemNum = found;
                } else {
                    // 5: nothing begins with the key: no item is chosen and the text is cut
                    // back to the key.
                    QLineEdit* edit = lineEdit();
                    const QString kept = edit ? edit->text() : QString();
                    const int caret = edit ? edit->cursorPosition() : 0;
                    setCurrentIndex(-1);
                    if (edit) {
                        edit->setText(editable() ? key : kept);
                        edit->setCursorPosition(editable() ? int(key.size()) : caret);
                    }
                }
            }
        }
        FInCodeChoice = false;
    }
    if (OnChange) OnChange(this);
    update();
}

void TxComboBox::showPopup() {
    if (OnDropDown) OnDropDown(this);
    QComboBox::showPopup();
    FDroppedDown = true;
    if (QWidget* popup = view()->window(); popup && popup != window()) {
        const int w = std::max(FDropDownWidth, width());
        if (popup->width() != w) popup->resize(w, popup->height());
    }
}

void TxComboBox::hidePopup() {
    QComboBox::hidePopup();
    FDroppedDown = false;
    if (FKeyLen > 0) {
        if (currentIndex() < 0 && St_ItemNum != -1) {
            setCurrentIndex(St_ItemNum);
        } else if (St_ItemNum >= 0 && lineEdit()) {
            FInCodeChoice = true;
            lineEdit()->setText(itemText(St_ItemNum));
            FInCodeChoice = false;
        }
    }
    if (OnCloseUp) OnCloseUp(this);
}

bool TxComboBox::deleteToFirst(QKeyEvent* event) {
    if (event->key() != Qt::Key_Delete) return false;
    const QLineEdit* edit = lineEdit();
    const bool atStart = !edit || edit->cursorPosition() == 0 || edit->text().isEmpty();
    if (!FDroppedDown && !atStart) return false;
    event->accept();
    if (count() > 0) {
        setCurrentIndex(0);
        St_ItemNum = 0;
        if (FDroppedDown) view()->setCurrentIndex(model()->index(0, modelColumn(), rootModelIndex()));
    }
    return true;
}

bool TxComboBox::eventFilter(QObject* watched, QEvent* event) {
    // The dropped list has the keyboard; Delete still goes back to the first item.
    if (watched == view() && event->type() == QEvent::KeyPress) {
        if (deleteToFirst(static_cast<QKeyEvent*>(event))) return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void TxComboBox::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    if (OnKeyDown) OnKeyDown(this, key, keyShiftState(event));
    if (key == 0) {
        event->accept();
        return;
    }
    if (deleteToFirst(event)) return;
    if (!FDroppedDown && keyStyleArrowMove(this, FKeyStyles, event)) {
        event->accept();
        return;
    }
    if (!FDroppedDown && isEnterChar(event) && FKeyStyles.contains(ksEnter)) {
        QChar ch = QLatin1Char('\r');
        if (OnKeyPress) OnKeyPress(this, ch);
        sendNextDlgCtl(this, dcNext);
        event->accept();
        return;
    }
    const QChar typed = keyEventChar(event);
    if (!typed.isNull() && OnKeyPress) {
        QChar ch = typed;
        OnKeyPress(this, ch);
        if (ch.isNull()) {
            event->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(event);
}

void TxComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    if (!isFieldFocusChange(event)) return;
    FItemIndex = currentIndex();
    St_ItemNum = currentIndex();
    if (OnEnter) OnEnter(this);
}

void TxComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (!isFieldFocusChange(event)) return;
    if (FKeyLen > 0) {
        FInCodeChoice = true;
        setCurrentIndex(St_ItemNum);
        if (St_ItemNum >= 0 && lineEdit()) lineEdit()->setText(itemText(St_ItemNum));
        FInCodeChoice = false;
    }
    if (OnExit) OnExit(this);
}

void TxComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    update();
}

void TxComboBox::changeEvent(QEvent* event) {
    // A new font must not lose the operator's selection in the edit part.
    if (event->type() == QEvent::FontChange && lineEdit()) {
        QLineEdit* edit = lineEdit();
        const bool focused = hasFocus();
        const int start = focused && edit->hasSelectedText() ? edit->selectionStart() : (focused ? edit->cursorPosition() : 0);
        const int length = focused ? int(edit->selectedText().size()) : 0;
        QComboBox::changeEvent(event);
        edit->setSelection(start, length);
        update();
        return;
    }
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) update();
}
