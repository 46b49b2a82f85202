/*
 * Keeps one date and shows it as masked text in the chosen style, with a four-digit, two-digit or
 * era year. Changes of style, year form or era go through BuildMask, which sets the mask and the
 * part positions and then has BuildText write the text from the stored date. A date of 0 means an
 * empty field. In era display the range is brought into line first, and the era years come from
 * the caller's table or the built-in one.
 */
#include "controls/VemmerDateEdit.h"

#include <QMessageBox>

#include "controls/VemmerExDateEdit.h"

void SetStartupDateFormats(TFormatSettings& ASettings)
{
    // The fields set here are the separators and the date and time formats; anything else in the
    // settings stays. Minutes are "nn" because "MM" stands for months.
    ASettings.DateSeparator = QLatin1Char('/');
    ASettings.TimeSeparator = QLatin1Char(':');
    ASettings.ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    ASettings.LongDateFormat = QStringLiteral("yyyy年MM月dd日");
    ASettings.ShortTimeFormat = QStringLiteral("hh:nn");
    ASettings.LongTimeFormat = QStringLiteral("hh:nn:ss");
}

namespace {

// Our masks say "0" for a required digit and "9" for an optional one; Qt says the reverse.
QString toQtMask(const QString& AMask)
{
    // Keeps the part before the first semicolon and swaps the digits: "0000/99/99;1; " becomes
    // "9999/00/00; ". The ending makes a space the blank character.
    const QString body = AMask.section(QLatin1Char(';'), 0, 0);
    QString out;
    for (QChar c : body)
        out += c == QLatin1Char('0') ? QLatin1Char('9') : c == QLatin1Char('9') ? QLatin1Char('0') : c;
    return out + QStringLiteral("; ");
}

} // namespace

TVemmerDateEdit::TVemmerDateEdit(QWidget* AParent)
    : QLineEdit(AParent)
{
    // A copy of the program's formats, so BuildMask can change the field's own date format without
    // touching the shared one.
    FFormat = FormatSettings;
    BuildMask();
}

void TVemmerDateEdit::SetDateStyle(int Value)
{
    // A refused style leaves the field as it was, after the message.
    if (Value != ymd && Value != md) {
        QMessageBox::information(this, QString(),
                                 QStringLiteral("現在、年月日・年月スタイルの入力形式のみ対応しています。"));
        return;
    }
    FStyle = Value;
    BuildMask();
}

void TVemmerDateEdit::SetTwoDigitYear(bool Value)
{
    FTwoDigitYear = Value;
    BuildMask();
}

void TVemmerDateEdit::SetWareki(bool Value)
{
    if (Value != FWareki) {
        FWareki = Value;
        if (Value)
            ApplyRangeRule();
        BuildText();
    }
    // The mask depends on the era setting, since era years take two digits instead of four.
    BuildMask();
}

void TVemmerDateEdit::AdjustStartPart()
{
    // Moves the start part to one that the style contains: a day start in year-month becomes year,
    // a year start in month-day becomes month. The full date accepts each part.
    switch (FStyle) {
    case ym:
        if (FStartPart == spDay)
            FStartPart = spYear;
        break;
    case y:
        FStartPart = spYear;
        break;
    case md:
        if (FStartPart == spYear)
            FStartPart = spMonth;
        break;
    case m:
        FStartPart = spMonth;
        break;
    case d:
        FStartPart = spDay;
        break;
    default:
        break;
    }
    FYearStart = FStartPart == spYear;
}

void TVemmerDateEdit::SetStartPart(int Value)
{
    FStartPart = Value;
    AdjustStartPart();
    if (hasFocus()) {
        // The part indexes FPos, so it must be 0 to 2. A missing part has -1, which is raised to
        // 0.
        const int start = PartStart(FStartPart);
        setSelection(std::max(0, start), std::max(0, PartEnd(FStartPart) - start));
    }
}

void TVemmerDateEdit::SetMinDate(TDateTime Value)
{
    if (Value == FMinDate)
        return;
    FMinDate = Value;
    // A new minimum also becomes the current date, so a date has to be set after the minimum or it
    // is lost.
    FDate = FDate2 = Value;
    ApplyRangeRule();
    BuildText();
}

void TVemmerDateEdit::SetMaxDate(TDateTime Value)
{
    if (Value == FMaxDate)
        return;
    FMaxDate = Value;
    // In era display this may lower the value just stored.
    ApplyRangeRule();
}

void TVemmerDateEdit::SetDate(TDateTime Value)
{
    FDate = Value;
    BuildText();
}

void TVemmerDateEdit::SetUseGengoTable(bool Value)
{
    // Switching either way drops the loaded table.
    if (Value != FUseGengoTable)
        FGengoRec.clear();
    FUseGengoTable = Value;
}

void TVemmerDateEdit::SetGengoRec(const TGengoArray& Value)
{
    // The switch comes first, because turning it on clears the table; the other order would erase
    // the new one.
    SetUseGengoTable(true);
    FGengoRec = Value;
}

void TVemmerDateEdit::SetTextAlignment(Qt::Alignment Value)
{
    setAlignment(Value);
}

void TVemmerDateEdit::ApplyRangeRule()
{
    if (!FWareki)
        return;
    // Without a year in the text a range must fit in one year, or a day would be ambiguous.
    if ((FStyle == md || FStyle == m || FStyle == d) && FMinDate != 0) {
        // A minimum of 2024/04/01 allows at most 2025/03/31; a later maximum is pulled back to
        // that day.
        const TDateTime last = IncDay(IncMonth(FMinDate, 12), -1);
        if (FMaxDate > last)
            FMaxDate = last;
    }
    FMinWareki = WarekiOf(FMinDate);
    FMaxWareki = WarekiOf(FMaxDate);
}

TWarekiRec TVemmerDateEdit::WarekiOf(TDateTime AValue) const
{
    static const TGengoArray builtin = DefaultGengoArray();
    // The built-in table also serves while the caller's table is switched on but still empty.
    return EraDateOf(FUseGengoTable && !FGengoRec.isEmpty() ? FGengoRec : builtin, AValue);
}

void TVemmerDateEdit::BuildMask()
{
    AdjustStartPart();
    const bool two = TwoDigitYear();
    FFormat.ShortDateFormat = two ? QStringLiteral("yy/MM/dd") : QStringLiteral("yyyy/MM/dd");
    FFormat.DateSeparator = QLatin1Char('/');
    if (FDate != 0)
        DecodeDate(FDate, FYear, FMonth, FDay);
    const int yl = two ? 2 : 4;
    for (int& p : FPos)
        p = -1;
    switch (FStyle) {
    case ymd:
        FEditMask = two ? QStringLiteral("00/99/99;1; ") : QStringLiteral("0000/99/99;1; ");
        // Start and end offsets in pairs for year, month and day, the end being exclusive. A
        // four-digit year gives 0-4, 5-7 and 8-10; a two-digit year gives 0-2, 3-5 and 6-8.
        FPos[0] = 0, FPos[1] = yl, FPos[2] = yl + 1, FPos[3] = yl + 3, FPos[4] = yl + 4,
        FPos[5] = yl + 6;
        FTextLength = yl + 6;
        break;
    case ym:
        FEditMask = two ? QStringLiteral("00/99;1; ") : QStringLiteral("0000/99;1; ");
        FPos[0] = 0, FPos[1] = yl, FPos[2] = yl + 1, FPos[3] = yl + 3;
        FTextLength = yl + 3;
        break;
    case y:
        FEditMask = two ? QStringLiteral("00;1; ") : QStringLiteral("0000;1; ");
        FPos[0] = 0, FPos[1] = yl;
        FTextLength = yl;
        break;
    case md:
        FEditMask = QStringLiteral("99/99;1; ");
        FPos[2] = 0, FPos[3] = 2, FPos[4] = 3, FPos[5] = 5;
        FTextLength = 5;
        break;
    case m:
        FEditMask = QStringLiteral("99;1; ");
        FPos[2] = 0, FPos[3] = 2;
        FTextLength = 2;
        break;
    default:
        FEditMask = QStringLiteral("99;1; ");
        FPos[4] = 0, FPos[5] = 2;
        FTextLength = 2;
        break;
    }
    // The mask goes in before the text, so the new text is fitted to the new mask.
    setInputMask(toQtMask(FEditMask));
    BuildText();
}

void TVemmerDateEdit::BuildText()
{
    if (FDate == 0) {
        clear();
        return;
    }
    Word yy = 0, mm = 0, dd = 0;
    DecodeDate(FDate, yy, mm, dd);
    int year = yy;
    bool shortYear = FTwoDigitYear;
    if (FWareki) {
        ApplyRangeRule();
        // The year within the era takes the place of the calendar year, with two digits: year 6 is
        // shown as "06".
        year = WarekiOf(FDate).ee;
        shortYear = true;
    } else if (FTwoDigitYear) {
        year = yy % 100;
    }
    const QString y2 = QString::asprintf("%2.2d", year);
    const QString y4 = QString::asprintf("%4.4d", year);
    const QString ys = shortYear ? y2 : y4;
    const QString ms = QString::asprintf("%2.2d", int(mm));
    const QString ds = QString::asprintf("%2.2d", int(dd));
    switch (FStyle) {
    case ymd: setText(ys + QLatin1Char('/') + ms + QLatin1Char('/') + ds); break;
    case ym: setText(ys + QLatin1Char('/') + ms); break;
    case y: setText(ys); break;
    case md: setText(ms + QLatin1Char('/') + ds); break;
    case m: setText(ms); break;
    default: setText(ds); break;
    }
}
