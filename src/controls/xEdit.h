#pragma once
// The program's plain single-line text field: key styles, the caret on entry, the text as an
// amount or an integer, a limit counted in display width (half-width 1, full-width 2), refusing
// to paste while the input method is off, and the reading typed through the input method.
#include "controls/VemmerEditLib.h"
#include "controls/xEditBase.h"

enum TCursorPos : Byte { cpAllSel, cpLeft, cpRight };
// Scoped: the form border style of the base dialog form uses the same value names.
enum class TBorderStyle : Byte { bsNone, bsSingle };

class TxEdit : public TCustomKeyEdit {
    Q_OBJECT
public:
    explicit TxEdit(QWidget* parent = nullptr);

    TBorderStyle KeyEdit3D() const { return FKeyEdit3D; }
    void setKeyEdit3D(TBorderStyle value);
    TKeyStyles KeyStyles() const { return FKeyStyles; }
    void setKeyStyles(TKeyStyles value) { FKeyStyles = TKeyStyles::fromByte(value.toByte()); }
    TCursorPos CursorPos() const { return FCursorPos; }
    void setCursorPos(TCursorPos value) { FCursorPos = value; }
    // The text as an amount (0 when it is none); writing 0 leaves the text alone.
    Currency Curr() const;
    void setCurr(Currency value);
    // The text as an integer (0 when it is none); writing 0 leaves the text alone, as the forms
    // store 0 for every field.
    qint32 Long() const;
    void setLong(qint32 value);
    // The reading gathered since the field last took the focus, in half-width katakana.
    QString kana();
    void setKana(const QString& value);
    bool KanaSw() const { return FKanaSw; }
    void setKanaSw(bool value) { FKanaSw = value; }
    // Limit of the text's display width; 0 or less: none.
    int MaxLengthB() const { return FMaxLengthB; }
    void setMaxLengthB(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void imeEnded(const QString& reading) override;
    void imeTyped(const QString& text) override;
    bool fitsOwnLimit(const QString& textWithChar, QChar c) const override;
    void maxLengthChanged() override;

private:
    bool capturing() const { return FKanaSw && FCapture; }

    TBorderStyle FKeyEdit3D = TBorderStyle::bsSingle;
    TKeyStyles FKeyStyles{ksEnter, ksUp};
    TCursorPos FCursorPos = cpAllSel;
    bool FKanaSw = false;
    bool FCapture = false; // between entering and leaving the field
    int FMaxLengthB = 0;
    QString FBuff;
};
