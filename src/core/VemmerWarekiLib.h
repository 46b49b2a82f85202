#pragma once
// Japanese eras (元号): the era table and the conversions between western dates and era dates.
#include <QList>
#include <QString>

#include "core/uAccRecord.h"

struct TGengoRec {
    QString Name;          // "令和"
    QString Sign;          // "R"
    TDateTime StartDate = 0;
    Integer YearOffSet = 0; // western year of era year 1
};
using TGengoArray = QList<TGengoRec>;

// Newest era first. Empty until the era table of the definition database or the built-in table
// is installed.
extern TGengoArray GengoArray;

// A date in era form. Without an era, Gengo and GengoSign are empty and ee is the western year.
struct TWarekiRec {
    QString Gengo;
    QString GengoSign;
    Word ee = 0;
    Word mm = 0;
    Word dd = 0;
};

// The platform's date-time formatting with explicit settings; no global settings are touched.
QString fnFormatDateTimeFS(const QString& Format, TDateTime DateTime, TFormatSettings FormatSettings);

// The five built-in eras (令和, 平成, 昭和, 大正, 明治), newest first.
TGengoArray DefaultGengoArray();
// GengoArray := DefaultGengoArray().
void SetDefaultGengo();

// The era in force on Date. A date in the year of an era change but before its first day keeps
// the previous era; dates before the oldest era's year keep the western year. Only 0 is "no date"
// (western year 1899); earlier real dates are negative numbers and take their era.
TWarekiRec DateToWareki(TDateTime Date);
void DateToWareki(TWarekiRec& Wareki, TDateTime Date);
// 0 when neither era is given, the era year is 0 or the result is no valid date. An era found in
// no entry gives a date in 1899.
TDateTime WarekiToDate(const TWarekiRec& Wareki);

// Era names (Kind 0) or signs (Kind 1), newest first, each followed by "\r"; other kinds "".
QString GetGengoList(Integer Kind);
// As GetGengoList, only from the newest era down to the era in force on Date.
QString GetGengoListAt(Integer Kind, TDateTime Date);
