#pragma once
// The program's drop-down list of "code:name" items: key styles, a width for the dropped list,
// Delete to go back to the first item and, with KeyLen set, choosing an item by typing its code.
#include <QComboBox>

#include "controls/VemmerEditLib.h"

enum TComboBoxStyle : Byte { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TxComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TxComboBox(QWidget* parent = nullptr);

    TComboBoxStyle Style() const { return FStyle; }
    // The two editable styles (drop-down and simple) take typed text; the others only choose.
    void setStyle(TComboBoxStyle value);
    using QComboBox::setStyle; // the widget style stays reachable
    int DropDownWidth() const { return FDropDownWidth; }
    void setDropDownWidth(int value) { FDropDownWidth = value; }
    TKeyStyles KeyStyles() const { return FKeyStyles; }
    void setKeyStyles(TKeyStyles value) { FKeyStyles = TKeyStyles::fromByte(value.toByte()); }
    int KeyLen() const { return FKeyLen; }
    void setKeyLen(int value);
    const QString& KeyTerm() const { return FKeyTerm; }
    void setKeyTerm(const QString& value) { FKeyTerm = value; }
    int ItemIndex() const { return currentIndex(); }
    void setItemIndex(int value);
    // The item the code choice found or that was last selected (-1: none).
    int StItemNum() const { return St_ItemNum; }
    bool DroppedDown() const { return FDroppedDown; }

    void showPopup() override;
    void hidePopup() override;

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool editable() const { return FStyle == csDropDown || FStyle == csSimple; }
    void textChanged(const QString& text);
    // Delete's step: true (and the key consumed) when it chose the first item.
    bool deleteToFirst(QKeyEvent* event);

    TComboBoxStyle FStyle = csOwnerDrawFixed;
    int FDropDownWidth = 0;
    TKeyStyles FKeyStyles{ksEnter, ksUp};
    int FKeyLen = 0;
    QString FKeyTerm = QStringLiteral(":");
    int St_ItemNum = -1;
    int FItemIndex = -1;
    bool FDroppedDown = false;
    bool FInCodeChoice = false;
};
