#pragma once
// The program's date and time formats at start-up, and the masked date field: one masked text
// year/month/day (or a shorter style) with era display and a range.
#include <QLineEdit>

#include "core/VemmerWarekiLib.h"
#include "core/uAccRecord.h"

// Writes the start-up separators and formats ("yyyy/MM/dd", "hh:nn", ...) into ASettings.
void SetStartupDateFormats(TFormatSettings& ASettings);

class TVemmerDateEdit : public QLineEdit {
    Q_OBJECT
public:
    // 0 year-month-day, 1 year-month, 2 year, 3 month-day, 4 month, 5 day.
    enum Style { ymd = 0, ym = 1, y = 2, md = 3, m = 4, d = 5 };
    // 0 year, 1 month, 2 day.
    enum StartPart { spYear = 0, spMonth = 1, spDay = 2 };

    explicit TVemmerDateEdit(QWidget* AParent = nullptr);

    int DateStyle() const { return FStyle; }
    // Takes 0 and 3; any other value keeps the style and says which styles are offered.
    void SetDateStyle(int Value);
    bool TwoDigitYear() const { return FTwoDigitYear || FWareki; }
    void SetTwoDigitYear(bool Value);
    bool Wareki() const { return FWareki; }
    void SetWareki(bool Value);
    int StartPart() const { return FStartPart; }
    void SetStartPart(int Value);
    bool YearStart() const { return FYearStart; }
    TDateTime MinDate() const { return FMinDate; }
    void SetMinDate(TDateTime Value);
    TDateTime MaxDate() const { return FMaxDate; }
    void SetMaxDate(TDateTime Value);
    TDateTime Date() const { return FDate; }
    void SetDate(TDateTime Value);
    bool UseGengoTable() const { return FUseGengoTable; }
    void SetUseGengoTable(bool Value);
    void SetGengoRec(const TGengoArray& Value);
    void SetTextAlignment(Qt::Alignment Value);

    // The mask in the notation the forms are designed with ("0000/99/99;1; ": 0 a required
    // digit, 9 an optional one), and the part positions it gives (-1: no such part).
    QString EditMask() const { return FEditMask; }
    int PartStart(int APart) const { return FPos[APart * 2]; }
    int PartEnd(int APart) const { return FPos[APart * 2 + 1]; }
    int TextLength() const { return FTextLength; }
    const TFormatSettings& OwnFormat() const { return FFormat; }

private:
    void AdjustStartPart();
    void ApplyRangeRule();
    void BuildMask();
    void BuildText();
    TWarekiRec WarekiOf(TDateTime AValue) const;

    int FStyle = ymd;
    bool FTwoDigitYear = false;
    bool FWareki = false;
    int FStartPart = spYear;
    bool FYearStart = true;
    TDateTime FDate = 0, FDate2 = 0;
    TDateTime FMinDate = 0, FMaxDate = 0;
    bool FUseGengoTable = false;
    TGengoArray FGengoRec;
    TWarekiRec FMinWareki, FMaxWareki;
    TFormatSettings FFormat;
    QString FEditMask;
    int FPos[6] = {-1, -1, -1, -1, -1, -1};
    int FTextLength = 0;
    Word FYear = 0, FMonth = 0, FDay = 0;
};
