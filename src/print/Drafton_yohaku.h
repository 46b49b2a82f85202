#pragma once
// The margins dialog of the preview: top and left margin in 0.1 mm (-100..100) and the vertical
// and horizontal spacing corrections in 0.1 % (-50..50), returned as per-mille factors around
// 1000.
#include <QDialog>
#include <QWidget>

#include "core/uAccRecord.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TEditDpv;

// An up-down pair of arrow buttons bound to an entry field: a click steps the value the field
// shows (or the last position when it shows none) by the increment within the range, and a new
// position is written into the field.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);

    void setAssociate(TEditDpv* edit);
    void setRange(Integer min, Integer max);
    Integer Min() const { return FMin; }
    Integer Max() const { return FMax; }
    void setIncrement(Integer value) { FIncrement = value; }
    Integer Increment() const { return FIncrement; }
    // A position outside the range is held at its nearest end.
    void setPosition(Integer value);
    Integer Position() const { return FPosition; }
    void stepUp() { step(FIncrement); }
    void stepDown() { step(-FIncrement); }
    QToolButton* upButton() const { return FUp; }
    QToolButton* downButton() const { return FDown; }

private:
    void step(Integer delta);

    TEditDpv* FAssociate = nullptr;
    QToolButton* FUp = nullptr;
    QToolButton* FDown = nullptr;
    Integer FMin = 0;
    Integer FMax = 100;
    Integer FIncrement = 1;
    Integer FPosition = 0;
};

// The numeric key filter of the print library's entry fields: Key itself, or a null character to
// drop it. Modes: 0 digits; 1 digits and backspace; 2 unsigned decimal; 3 signed integer;
// 4 signed decimal; any other mode lets every key pass.
QChar NumericKeyFilter(const QString& Text, QChar Key, Integer Mode, bool AllSelected);

class Tfmyohaku : public QDialog {
    Q_OBJECT
public:
    explicit Tfmyohaku(QWidget* owner = nullptr);

    Integer TOPMargin() const { return FTOPMargin; }
    void SetTOPMargin(Integer Value);
    Integer LEFTMargin() const { return FLEFTMargin; }
    void SetLEFTMargin(Integer Value);
    Integer TATEHOSEI() const { return FVRATIO; }
    void SetTATEHOSEI(Integer Value);
    Integer YOKOHOSEI() const { return FHRATIO; }
    void SetYOKOHOSEI(Integer Value);

    // The outer height of the window as the designs give it (title bar and frame included).
    void SetHeight(int Value);

    TEditDpv* ED_TOP = nullptr;
    TEditDpv* ED_LEFT = nullptr;
    TEditDpv* ED_ROW = nullptr;
    TEditDpv* ED_COL = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    TUpDown* UpDown1 = nullptr;
    TUpDown* UpDown2 = nullptr;
    TUpDown* UpDown3 = nullptr;
    TUpDown* UpDown4 = nullptr;
    QPushButton* Button1 = nullptr;

private:
    void FormCreate();
    void ED_TOPExit(QObject* Sender);
    void ED_TOPKeyPress(QObject* Sender, QChar& Key);
    void Button1Click();
    TEditDpv* makeField(QWidget* parent, int left, int top, TUpDown* upDown);

    Integer FLEFTMargin = 0;
    Integer FTOPMargin = 0;
    Integer FVRATIO = 0;
    Integer FHRATIO = 0;
};
