#include "core/VemmerWarekiLib.h"

#include <utility>

TGengoArray GengoArray;

QString fnFormatDateTimeFS(const QString& Format, TDateTime DateTime, TFormatSettings FormatSettings)
{
    return FormatDateTime(Format, DateTime, FormatSettings);
}

TGengoArray DefaultGengoArray()
{
    struct Builtin { const char16_t* name; const char16_t* sign; int y, m, d; };
    static const Builtin table[] = {{u"令和", u"R", 2019, 5, 1},
                                    {u"平成", u"H", 1989, 1, 8},
                                    {u"昭和", u"S", 1926, 12, 25},
                                    {u"大正", u"T", 1912, 7, 30},
                                    {u"明治", u"M", 1868, 9, 8}};
    TGengoArray eras;
    for (const Builtin& b : table) {
        TGengoRec rec;
        rec.Name = QString::fromUtf16(b.name);
        rec.Sign = QString::fromUtf16(b.sign);
        // Encoded directly rather than read back through the date format settings, so that a
        // changed short date format cannot leave an era without its start.
        rec.StartDate = EncodeDate(b.y, b.m, b.d);
        rec.YearOffSet = b.y;
        eras << rec;
    }
    return eras;
}

void SetDefaultGengo()
{
    GengoArray = DefaultGengoArray();
}

void DateToWareki(TWarekiRec& Wareki, TDateTime Date)
{
    Wareki = TWarekiRec{};
    Word year = 0, month = 0, day = 0;
    DecodeDate(Date, year, month, day);
    // Only the value 0 means "no date". Real dates before 1899-12-30 are negative numbers, and
    // the whole of 明治 up to its 32nd year lies there; they take their era like any other date.
    if (Date != 0) {
        // Read through a const view: a non-const iteration would detach the shared list, which
        // other threads read at the same time.
        for (const TGengoRec& g : std::as_const(GengoArray)) {
            if (g.Name.isEmpty())
                break;
            const int eraYear = int(year) - g.YearOffSet + 1;
            if (eraYear < 0)
                continue;
            if (eraYear > 0xFFFF)
                throw std::range_error("era year out of range");
            Wareki.Gengo = g.Name;
            Wareki.GengoSign = g.Sign;
            Wareki.ee = static_cast<Word>(eraYear);
            if (g.StartDate <= Date)
                break;
        }
    }
    if (Wareki.Gengo.isEmpty())
        Wareki.ee = year;
    Wareki.mm = month;
    Wareki.dd = day;
}

TWarekiRec DateToWareki(TDateTime Date)
{
    TWarekiRec r;
    DateToWareki(r, Date);
    return r;
}

TDateTime WarekiToDate(const TWarekiRec& Wareki)
{
    if ((Wareki.Gengo.isEmpty() && Wareki.GengoSign.isEmpty()) || Wareki.ee == 0)
        return 0;
    int year = 1899;
    for (const TGengoRec& g : std::as_const(GengoArray)) {
        // An empty text on either side is no match: a table row without a sign must not catch
        // every date given by name only.
        const bool byName = !Wareki.Gengo.isEmpty() && g.Name == Wareki.Gengo;
        const bool bySign = !Wareki.GengoSign.isEmpty() && g.Sign == Wareki.GengoSign;
        if (byName || bySign) {
            year = g.YearOffSet + Wareki.ee - 1;
            break;
        }
    }
    TDateTime d = 0;
    return TryEncodeDate(year, Wareki.mm, Wareki.dd, d) ? d : 0;
}

QString GetGengoListAt(Integer Kind, TDateTime Date)
{
    if (Kind != 0 && Kind != 1)
        return QString();
    const TGengoArray& eras = GengoArray;
    qsizetype last = eras.size() - 1;
    if (Date > 0) {
        const TDateTime newestUpper = EncodeDate(2101, 1, 1);
        for (qsizetype k = 0; k < eras.size(); ++k) {
            const TDateTime upper = k == 0 ? newestUpper : eras[k - 1].StartDate;
            if (eras[k].StartDate <= Date && Date < upper) {
                last = k;
                break;
            }
        }
    }
    QString r;
    for (qsizetype k = 0; k <= last; ++k)
        r += (Kind == 0 ? eras[k].Name : eras[k].Sign) + QLatin1Char('\r');
    return r;
}

QString GetGengoList(Integer Kind) { return GetGengoListAt(Kind, 0); }
