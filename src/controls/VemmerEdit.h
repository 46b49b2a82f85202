#pragma once
// The program's single-line edit for amounts and short texts: input styles that admit only
// digits (and per style a decimal point and a minus sign), keys that type "00" or "000", a
// display format with thousands separators (on leaving, or live while typing), a value range, a
// length limit in characters or in code page 932 bytes, automatic advance when the text is full,
// and the kana reading typed through the input method.
#include <QBrush>

#include "controls/VemmerEditLib.h"
#include "controls/xEditBase.h"

enum TEditStyle : Byte { esNone, esNumeric, esFloat, esNumericMinus, esFloatMinus };
enum TKanaMode : Byte { kmNone, kmZenkaku, kmHankaku };
enum TZeroKey : Byte { zkNone, zkDot, zkPlus, zkMinus, zkAsterisk, zkSlash };

// The value formatted with a float format pattern of '#', '0', ',' and '.' ("#,##0.00"): digits
// for '0' always, for '#' only when significant, thousands separators when the integer part holds
// a ',', rounded half away from zero to the decimals of the pattern.
QString formatFloatPattern(const QString& pattern, double value);

class TVemmerEdit : public TCustomKeyEdit {
    Q_OBJECT
public:
    explicit TVemmerEdit(QWidget* parent = nullptr);

    TAutoNextCtls AutoNextCtls() const { return FAutoNextCtls; }
    void setAutoNextCtls(TAutoNextCtls value) { FAutoNextCtls = value; }
    TAutoNextCtls AutoNextCtls_Result() const { return FAutoNextCtls_Result; }
    void ClearAutoNextCtls_Result() { FAutoNextCtls_Result.clear(); }
    const QBrush& Brush() const { return FBrush; }
    void setBrush(const QBrush& value);
    TEditStyle EditStyle() const { return FEditStyle; }
    void setEditStyle(TEditStyle value) { FEditStyle = value; }
    const QString& Kana() const { return FKana; }
    void setKana(const QString& value) { FKana = value; }
    TKanaMode KanaMode() const { return FKanaMode; }
    void setKanaMode(TKanaMode value) { FKanaMode = value; }
    TKeyStyles KeyStyles() const { return FKeyStyles; }
    void setKeyStyles(TKeyStyles value) { FKeyStyles = TKeyStyles::fromByte(value.toByte()); }
    bool Transparent() const { return FTransparent; }
    void setTransparent(bool value);
    const QString& OutputFormat() const { return FOutputFormat; }
    void setOutputFormat(const QString& value) { FOutputFormat = value; }
    bool Comma() const { return FComma; }
    void setComma(bool value);
    TZeroKey Zero2Key() const { return FZero2Key; }
    void setZero2Key(TZeroKey value);
    TZeroKey Zero3Key() const { return FZero3Key; }
    void setZero3Key(TZeroKey value);
    bool ImeOnFlg() const { return FImeOnFlg; }
    bool AllowBlank() const { return FAllowBlank; }
    void setAllowBlank(bool value) { FAllowBlank = value; }
    bool EnterKeyNoBeep() const { return FEnterKeyNoBeep; }
    void setEnterKeyNoBeep(bool value) { FEnterKeyNoBeep = value; }
    int MaxLengthB() const { return FMaxLengthB; }
    void setMaxLengthB(int value);
    double NumericValue() const;
    double NumericMax() const { return FNumericMax; }
    void setNumericMax(double value) { FNumericMax = value; }
    double NumericMin() const { return FNumericMin; }
    void setNumericMin(double value) { FNumericMin = value; }
    // The text as it stood when the field last took the focus.
    const QString& OldText() const { return FOldText; }

    // The text formatted for display (numeric styles with an output format); T itself otherwise.
    QString ApplyOutputFormat(const QString& T);
    // Types S at the caret in place of the selection, cut to the length limit.
    void InsertText(const QString& S);

    TNotifyEvent OnChange;
    TNotifyEvent OnImeStatusChange;
    TMouseMoveEvent OnMouseEnter;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void imeStarted() override;
    void imeEnded(const QString& reading) override;
    void imeTyped(const QString& text) override;
    bool fitsOwnLimit(const QString& textWithChar, QChar c) const override;
    void maxLengthChanged() override;

private:
    bool isNumeric() const { return FEditStyle != esNone; }
    bool isFloat() const { return FEditStyle == esFloat || FEditStyle == esFloatMinus; }
    bool isMinus() const { return FEditStyle == esNumericMinus || FEditStyle == esFloatMinus; }
    bool keyDown(QKeyEvent* event);
    void keyChar(QKeyEvent* event, QChar typed);
    bool filterKey(QChar ch) const;
    int countedLength(const QString& t) const;
    void changeHandling();
    void addKanaPiece(const QString& piece);
    void setTextKeepingLimit(const QString& t);
    static QString withoutCommas(const QString& t);
    static int commaCount(const QString& t);
    static QChar zeroKeyChar(TZeroKey key);

    TAutoNextCtls FAutoNextCtls;
    TAutoNextCtls FAutoNextCtls_Result;
    QBrush FBrush{Qt::SolidPattern};
    TEditStyle FEditStyle = esNone;
    QString FKana;
    TKanaMode FKanaMode = kmNone;
    TKeyStyles FKeyStyles{ksEnter};
    bool FTransparent = false;
    QString FOutputFormat;
    bool FComma = false;
    TZeroKey FZero2Key = zkNone;
    TZeroKey FZero3Key = zkNone;
    QChar FZero2KeyChar;
    QChar FZero3KeyChar;
    bool FImeOnFlg = false;
    bool FAllowBlank = false;
    bool FEnterKeyNoBeep = false;
    int FMaxLengthB = 0;
    double FNumericMax = 0;
    double FNumericMin = 0;
    QString FOldText;
    bool FCommaOut = false;
    bool FInChange = false;
};
