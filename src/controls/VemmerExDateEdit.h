#pragma once
// The date and time edit: era list, year, month and day fields, AM/PM list and hour, minute
// and second fields in one row, each field followed by its unit label. Years are typed in the
// Western calendar or as era years; the parts are validated together when the value is read.
#include <QColor>
#include <QLabel>
#include <QWidget>

#include "core/VemmerWarekiLib.h"
#include "core/uAccRecord.h"

class QComboBox;
class QLineEdit;
class QKeyEvent;

enum TVemmerExDateEditStyle : Byte {
    desYearMonthDayHMS, desYearMonthDayHM, desYearMonthDayH, desYearMonthDay, desYearMonth,
    desYear, desHourMinuteSecond, desHourMinute, desHour
};
enum TVemmerExRekiSet : Byte { rsSeireki, rsWareki, rsBoth };
enum TVemmerExYeardigitSet : Byte { yddigit2, yddigit4 };
enum TVemmerExDateEditError : Byte {
    derAllEmpty, derYearEmpty, derMonthEmpty, derDayEmpty, derAMPMEmpty, derHourEmpty,
    derMinuteEmpty, derSecondEmpty, derBeforeBaseDate, derDateTimeError, derDateError,
    derTimeError, derSetDateTimeError, derSetDateError, derSetTimeError, derChangeGengo
};
// Bit n for the n-th error kind.
using TVemmerExDateEditErrors = quint16;
constexpr TVemmerExDateEditErrors derBit(TVemmerExDateEditError e) { return quint16(1u << e); }

class TVemmerExDateEdit;

// The era date of AValue on AEras (newest first): the first era, from the newest, that has
// begun; a date before all of them keeps the oldest era. Only 0 is "no date".
TWarekiRec EraDateOf(const TGengoArray& AEras, TDateTime AValue);

// A unit label ("年", "月", ...): grey background, an edge, the text centred.
class TVemmerExDateEditLabel : public QLabel {
    Q_OBJECT
public:
    TVemmerExDateEditLabel(TVemmerExDateEdit* AEdit, const QString& AText);
    TVemmerExDateEdit* DateEdit() const { return FDateEdit; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TVemmerExDateEdit* FDateEdit;
};

class TVemmerExDateEdit : public QWidget {
    Q_OBJECT
public:
    explicit TVemmerExDateEdit(QWidget* AParent = nullptr);

    // Parts.
    QComboBox* GengoCombo = nullptr;
    QComboBox* AmpmCombo = nullptr;
    QLineEdit *YearEdit = nullptr, *MonthEdit = nullptr, *DayEdit = nullptr;
    QLineEdit *HourEdit = nullptr, *MinuteEdit = nullptr, *SecondEdit = nullptr;
    TVemmerExDateEditLabel *YearLabel = nullptr, *MonthLabel = nullptr, *DayLabel = nullptr;
    TVemmerExDateEditLabel *HourLabel = nullptr, *MinuteLabel = nullptr, *SecondLabel = nullptr;

    // The day before BaseDate marks an unset value or limit.
    static TDateTime BaseDate();
    static TDateTime UnsetDate();

    TDateTime MinDate() const { return FMinDate; }
    void SetMinDate(TDateTime Value);
    TDateTime MaxDate() const { return FMaxDate; }
    void SetMaxDate(TDateTime Value);
    TVemmerExDateEditStyle EditStyle() const { return FEditStyle; }
    void SetEditStyle(TVemmerExDateEditStyle Value);
    bool EditGengo() const { return FEditGengo; }
    void SetEditGengo(bool Value);
    bool EditAmpm() const { return FEditAmpm; }
    void SetEditAmpm(bool Value);
    QColor LabelColor() const { return FLabelColor; }
    void SetLabelColor(const QColor& Value);
    void SetLabelYear(const QString& Value);
    void SetLabelMonth(const QString& Value);
    void SetLabelDay(const QString& Value);
    void SetLabelHour(const QString& Value);
    void SetLabelMinute(const QString& Value);
    void SetLabelSecond(const QString& Value);
    int SpaceWidth() const { return FSpaceWidth; }
    void SetSpaceWidth(int Value);
    TVemmerExYeardigitSet Yeardigit() const { return FYeardigit; }
    void SetYeardigit(TVemmerExYeardigitSet Value);
    bool UseWarekiTable() const { return FUseWarekiTable; }
    void SetUseWarekiTable(bool Value);
    TVemmerExRekiSet Gengo() const { return FGengo; }
    void SetGengo(TVemmerExRekiSet Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& Value);
    QColor DisableColor() const { return FDisableColor; }
    void SetDisableColor(const QColor& Value);
    QColor DisableFontColor() const { return FDisableFontColor; }
    void SetDisableFontColor(const QColor& Value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);

    bool AutoSelect = true;
    bool CanEmpty = true;
    bool DropDownKey = true;
    bool EnterNext = true;
    bool ExitCheck = false;
    bool DisplayError = true;
    QColor FocusedColor{Qt::white};
    QString DialogCaption = QStringLiteral("日付時刻入力");

    // The value. Reading validates the parts first: on an error the message is shown (with
    // DisplayError), the faulty part takes the focus, ErrorKinds tells what was wrong and the
    // read answers 0. An empty control and a date up to 1899-12-30 read as 0 too.
    TDateTime DateTime();
    TDateTime Date() { return DateTime(); }
    void SetDateTime(TDateTime Value);
    void SetDate(TDateTime Value) { SetDateTime(Value); }
    // Validates the parts and takes them as the value; false after a reported error.
    bool Validate();

    int GengoYear();
    int Year();
    int Month();
    int Day();
    int Hour();
    int Minute();
    int Second();
    QString GengoStr();
    QString GengoYearStr();
    QString YearStr();
    QString MonthStr();
    QString DayStr();
    QString AmpmStr();
    QString HourStr();
    QString MinuteStr();
    QString SecondStr();

    bool IsEmpty() const;
    TVemmerExDateEditErrors ErrorKinds() const { return FErrorKinds; }
    bool Focused() const { return FFocused; }

    void SetGengoRec(const TGengoArray& Value);
    void SetEditEmpty();
    // The active eras (the part of the era table the range needs).
    const TGengoArray& ActiveGengo() const { return FGengoRecA; }

    static bool GetAge(TDateTime Date1, TDateTime Date2, int AgeType, int& gAge, int& gMonth);

    // The control's own copy of the date and time formats.
    const TFormatSettings& OwnFormat() const { return FFormat; }

signals:
    void changed(QWidget* part);
    void clicked(QWidget* part);
    void keyDown(QWidget* part, int key, Qt::KeyboardModifiers modifiers);
    void keyPress(QWidget* part, const QString& text);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    struct Shown {
        bool era, year, month, day, ampm, hour, minute, second;
    };
    Shown shownParts() const;
    QList<QWidget*> parts() const;
    QWidget* firstPart() const;
    void Relayout();
    void ListGengo();
    void ApplyColors();
    void CalcActiveGengo();
    const TGengoArray& EraSource() const;
    TDateTime Clamp(TDateTime AValue) const;
    bool ShowValue(TDateTime AValue);
    bool Report(TVemmerExDateEditErrors AKinds, const QString& AMessage, QWidget* AFocus);
    void setPartBack(QWidget* APart, const QColor& AColor);
    void Redisplay();
    void ApplyTabStops();
    bool leavingControl() const;
    void partKeyDown(QWidget* APart, QKeyEvent* AEvent, bool& AConsumed);
    bool partKeyPress(QWidget* APart, QKeyEvent* AEvent);

    TFormatSettings FFormat;
    TDateTime FMinDate, FMaxDate, FValue;
    TVemmerExDateEditStyle FEditStyle = desYearMonthDay;
    bool FEditGengo = true;
    bool FEditAmpm = false;
    QColor FLabelColor{0xE4, 0xE4, 0xE4};
    int FSpaceWidth = 7;
    TVemmerExYeardigitSet FYeardigit = yddigit4;
    bool FUseWarekiTable = false;
    TVemmerExRekiSet FGengo = rsWareki;
    QColor FDisableColor;
    QColor FDisableFontColor{Qt::white};
    bool FTabStop = true;
    QColor FColor{Qt::white};
    bool FFocused = false;
    TVemmerExDateEditErrors FErrorKinds = 0;
    TGengoArray FGengoRec, FGengoRecA;

    // What the last successful display stored.
    bool FIsEmptyFlag = true;
    int FGengoYear = 0, FYear = 0, FMonth = 0, FDay = 0, FHour = 0, FMinute = 0, FSecond = 0;
    QString FGengoStr, FGengoYearStr, FYearStr, FMonthStr, FDayStr, FAmpmStr, FHourStr,
        FMinuteStr, FSecondStr;
};
