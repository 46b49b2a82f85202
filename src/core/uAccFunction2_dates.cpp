// Date and period texts of the second utility unit: a date shown by a format name, in western
// form or, with the operator's era display, in Japanese era form.
#include "core/uAccFunction2.h"

#include "core/VemmerWarekiLib.h"
#include "core/uAccFunction.h"

#include <initializer_list>

namespace {

// The parts a pattern takes, in the order of its conversions.
enum class Part { Era, EraYear, Year, ShortYear, Month, Day };

// eraParts leaves year at 0, and westernParts leaves era empty and eraYear at 0. A pattern row may
// therefore take only the parts that the function paired with its table fills in.
struct DateParts {
    QString era;
    int eraYear = 0;
    int year = 0;
    int month = 0;
    int day = 0;
};

// The platform's Format for the conversions these tables use: %s, %d, %Nd (blank-padded),
// %.Nd (zero-padded) and %Ns (a text right-aligned in N columns).
QString formatPattern(const QString& pattern, std::initializer_list<QVariant> args)
{
    // Walks the pattern once and takes one argument per conversion, from left to right; surplus
    // arguments are ignored. For the number 5, %.2d gives "05", %2d gives " 5" and %d gives "5".
    QString out;
    auto arg = args.begin();
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A percent sign at the very end has no conversion after it and is copied as plain text.
        // This test also keeps the first access to pattern[k] below within range.
        if (c != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        int k = i + 1;
        bool precision = false;
        if (pattern[k] == QLatin1Char('.')) {
            precision = true;
            ++k;
        }
        int width = 0;
        while (k < pattern.size() && pattern[k].isDigit()) {
            width = width * 10 + pattern[k].digitValue();
            ++k;
        }
        // Too few arguments, or a conversion that breaks off as in "%2", end in an exception. The
        // fnDateTo functions catch it and fall back to a fixed date format.
        if (k >= pattern.size() || arg == args.end())
            throw std::invalid_argument("format pattern and arguments disagree");
        const QChar conv = pattern[k];
        const QVariant v = *arg++;
        if (conv == QLatin1Char('d')) {
            const int n = v.toInt();
            QString digits = QString::number(std::abs(n));
            if (precision && digits.size() < width)
                digits = QString(width - digits.size(), QLatin1Char('0')) + digits;
            // The sign is added after the zeros but before the blanks, so -5 becomes "-05" under
            // %.2d and "  -5" under %4d.
            if (n < 0)
                digits.prepend(QLatin1Char('-'));
            if (!precision && digits.size() < width)
                digits = QString(width - digits.size(), QLatin1Char(' ')) + digits;
            out += digits;
        } else if (conv == QLatin1Char('s')) {
            const QString s = v.toString();
            // A text wider than its column is kept whole. An empty text under %3s gives three
            // blanks, which warekiText uses to hold the place of a missing date.
            out += s.size() < width ? QString(width - s.size(), QLatin1Char(' ')) + s : s;
        } else {
            throw std::invalid_argument("unsupported conversion");
        }
        // Leaves i on the conversion letter; the loop's own step then moves on to the character
        // after it.
        i = k;
    }
    return out;
}

// All names of a row share one pattern, and parts must list as many entries as the pattern has
// conversions, in the same order. The lists do not own their elements: a copy of a row still
// points at the arrays of the original.
struct PatternRow {
    std::initializer_list<const char16_t*> names;
    const char16_t* pattern;
    std::initializer_list<Part> parts;
};

QVariant valueOf(Part p, const DateParts& d)
{
    switch (p) {
    case Part::Era: return d.era;
    case Part::EraYear: return d.eraYear;
    case Part::Year: return d.year;
    // A plain number, so 2005 gives 5; the row's pattern decides whether it shows as " 5" or "05".
    case Part::ShortYear: return d.year % 100;
    case Part::Month: return d.month;
    case Part::Day: return d.day;
    }
    return {};
}

QString apply(const PatternRow& row, const DateParts& d)
{
    const QString pattern = QString::fromUtf16(row.pattern);
    const auto it = row.parts.begin();
    const auto n = row.parts.size();
    auto v = [&](std::size_t i) { return i < n ? valueOf(*(it + i), d) : QVariant(); };
    // The length of a braced argument list is fixed at compile time, so each count of parts needs
    // its own call. The default branch passes four; a row with a fifth part would need a new case,
    // or formatPattern would run out of arguments.
    switch (n) {
    case 1: return formatPattern(pattern, {v(0)});
    case 2: return formatPattern(pattern, {v(0), v(1)});
    case 3: return formatPattern(pattern, {v(0), v(1), v(2)});
    default: return formatPattern(pattern, {v(0), v(1), v(2), v(3)});
    }
}

template <std::size_t N>
const PatternRow* findRow(const PatternRow (&table)[N], const QString& format)
{
    // Names must match exactly, including case and blanks, and the first match wins. The result
    // points into the table itself, and null means that the format is not listed.
    for (const PatternRow& row : table)
        for (const char16_t* name : row.names)
            if (format == QString::fromUtf16(name))
                return &row;
    return nullptr;
}

bool eraDisplay() { return SysDef.NengoSwitch != 0; }

// Kind selects the era text: 0 leaves it empty, 2 takes the sign, 3 takes the sign or the full
// name depending on signForKind3, and other values take the full name.
DateParts eraParts(TDateTime date, Integer kind, bool signForKind3)
{
    const TWarekiRec w = DateToWareki(date);
    DateParts d;
    switch (kind) {
    case 0: break;
    case 2: d.era = w.GengoSign; break;
    case 3: d.era = signForKind3 ? w.GengoSign : w.Gengo; break;
    default: d.era = w.Gengo; break;
    }
    d.eraYear = w.ee;
    d.month = w.mm;
    d.day = w.dd;
    return d;
}

DateParts westernParts(TDateTime date)
{
    Word y, m, dd;
    DecodeDate(date, y, m, dd);
    DateParts d;
    d.year = y;
    d.month = m;
    d.day = dd;
    return d;
}

// With kind 0 the era is empty, so a pattern such as "%s %.2d" begins with a lone blank, and
// TrimControl gets the text. Deleting blanks for kind 3 also takes out the padding of %2d, not
// just the blank after the era.
QString finishKind(const QString& text, Integer kind, bool kind3DeletesBlanks)
{
    if (kind == 0)
        return TrimControl(text);
    if (kind == 3 && kind3DeletesBlanks)
        return fnDelSpace(text);
    return text;
}

// fnDateToText with era display.
const PatternRow kSlashEra[] = {
    {{u"yyyy/mm/dd", u"yy/mm/dd"}, u"%s %.2d/%.2d/%.2d",
     {Part::Era, Part::EraYear, Part::Month, Part::Day}},
    {{u"yyyy/mm", u"yy/mm"}, u"%s %.2d/%.2d", {Part::Era, Part::EraYear, Part::Month}},
    {{u"yyyy", u"yy"}, u"%s %.2d", {Part::Era, Part::EraYear}},
    {{u"yyyy/m/d", u"yy/m/d", u"y/m/d"}, u"%s %2d/%2d/%2d",
     {Part::Era, Part::EraYear, Part::Month, Part::Day}},
    {{u"yyyy/m", u"yy/m", u"y/m"}, u"%s %2d/%2d", {Part::Era, Part::EraYear, Part::Month}},
    {{u"y"}, u"%s %2d", {Part::Era, Part::EraYear}},
    {{u"yy2/mm/dd"}, u"%s%.2d/%.2d/%.2d", {Part::Era, Part::EraYear, Part::Month, Part::Day}},
};

// fnDateToText without era display ("yy2/mm/dd" and other formats are handled in the code).
const PatternRow kSlashWestern[] = {
    {{u"yyyy/m/d"}, u"%4d/%2d/%2d", {Part::Year, Part::Month, Part::Day}},
    {{u"yy/m/d", u"y/m/d"}, u"%2d/%2d/%2d", {Part::ShortYear, Part::Month, Part::Day}},
    {{u"yyyy/m"}, u"%4d/%2d", {Part::Year, Part::Month}},
    {{u"yy/m", u"y/m/"}, u"%2d/%2d", {Part::ShortYear, Part::Month}},
};

// Blanks in a format name change the padding as well. For month 12 and day 5, "yyyy年m月d日" ends in
// "12月 5日" with both padded to two columns, while "yyyy年 m月 d日" puts one fixed blank before each
// unpadded number.
const PatternRow kKanjiEra[] = {
    {{u"yyyy年mm月dd日", u"yy年mm月dd日"}, u"%s %.2d年%.2d月%.2d日",
     {Part::Era, Part::EraYear, Part::Month, Part::Day}},
    {{u"yyyy年mm月", u"yy年mm月"}, u"%s %.2d年%.2d月", {Part::Era, Part::EraYear, Part::Month}},
    {{u"yyyy年", u"yy年"}, u"%s %.2d年", {Part::Era, Part::EraYear}},
    {{u"yyyy年m月d日", u"yy年m月d日", u"y年m月d日"}, u"%s %2d年%2d月%2d日",
     {Part::Era, Part::EraYear, Part::Month, Part::Day}},
    {{u"yyyy年m月", u"yy年m月", u"y年m月"}, u"%s %2d年%2d月",
     {Part::Era, Part::EraYear, Part::Month}},
    {{u"y年", u"y"}, u"%s %d年", {Part::Era, Part::EraYear}},
    {{u"yyyy年 m月 d日", u"yy年 m月 d日", u"y年 m月 d日"}, u"%s %2d年 %d月 %d日",
     {Part::Era, Part::EraYear, Part::Month, Part::Day}},
    {{u"yyyy年 m月", u"yy年 m月", u"y年 m月"}, u"%s %2d年 %d月",
     {Part::Era, Part::EraYear, Part::Month}},
    {{u"yyyy年 mm月 dd日", u"yy年 mm月 dd日"}, u"%s %.2d年 %.2d月 %.2d日",
     {Part::Era, Part::EraYear, Part::Month, Part::Day}},
    {{u"yyyy年 mm月", u"yy年 mm月"}, u"%s %.2d年 %.2d月", {Part::Era, Part::EraYear, Part::Month}},
};

// Formats not listed here, such as "yyyy年mm月dd日", go on to FormatDateTime in fnDateToTextJ. "y年"
// and "y" show the full year, whereas the other names starting with a single y use its last two
// digits.
const PatternRow kKanjiWestern[] = {
    {{u"yyyy年m月d日"}, u"%4d年%2d月%2d日", {Part::Year, Part::Month, Part::Day}},
    {{u"yy年m月d日", u"y年m月d日"}, u"%2d年%2d月%2d日", {Part::ShortYear, Part::Month, Part::Day}},
    {{u"yyyy年m月"}, u"%4d年%2d月", {Part::Year, Part::Month}},
    {{u"yy年m月", u"y年m月"}, u"%.2d年%2d月", {Part::ShortYear, Part::Month}},
    {{u"y年", u"y"}, u"%4d年", {Part::Year}},
    {{u"yyyy年 m月 d日"}, u"%4d年 %d月 %d日", {Part::Year, Part::Month, Part::Day}},
    {{u"yyyy年 m月"}, u"%4d年 %d月", {Part::Year, Part::Month}},
    {{u"yy年 m月 d日", u"y年 m月 d日"}, u"%.2d年 %d月 %d日",
     {Part::ShortYear, Part::Month, Part::Day}},
    {{u"yy年 m月", u"y年 m月"}, u"%.2d年 %d月", {Part::ShortYear, Part::Month}},
};

// fnDateToWarekiText: the formats written with blanks; their twins without blanks give the same
// text with every blank removed. The formats that treat the date 0 apart are in the code.
const PatternRow kWareki[] = {
    {{u"gg ee年"}, u"%s %.2d年", {Part::Era, Part::EraYear}},
    {{u"gg 2e年"}, u"%s %2d年", {Part::Era, Part::EraYear}},
    {{u"gg e年"}, u"%s %d年", {Part::Era, Part::EraYear}},
    {{u"gg ee年mm月dd日"}, u"%s %.2d年%.2d月%.2d日",
     {Part::Era, Part::EraYear, Part::Month, Part::Day}},
    {{u"gg e年 m月 d日"}, u"%s %d年 %d月 %d日", {Part::Era, Part::EraYear, Part::Month, Part::Day}},
};

QString warekiText(const QString& format, Integer kind, TDateTime date)
{
    const DateParts d = eraParts(date, kind, false);
    // The date 0 stands for no date. The formats handled before the table lookup, except "gg",
    // answer it with an empty text or with blanks of the usual column widths; the table rows
    // format it like any other date.
    const bool noDate = date == 0;
    if (format == QLatin1String("e"))
        return noDate ? QString() : formatPattern(QStringLiteral("%d"), {d.eraYear});
    if (format == QLatin1String("ee"))
        return noDate ? QString() : formatPattern(QStringLiteral("%.2d"), {d.eraYear});
    if (format == QStringLiteral("ggee･mm･dd"))
        return noDate ? formatPattern(QStringLiteral("%3s･%2s･%2s"), {QString(), QString(), QString()})
                      : formatPattern(QStringLiteral("%s%.2d･%.2d･%.2d"),
                                      {d.era, d.eraYear, d.month, d.day});
    if (format == QLatin1String("ggee.mm.dd") || format == QLatin1String("ggeemmdd")) {
        QString r = noDate ? formatPattern(QStringLiteral("%3s.%2s.%2s"),
                                           {QString(), QString(), QString()})
                           : formatPattern(QStringLiteral("%s%.2d.%.2d.%.2d"),
                                           {d.era, d.eraYear, d.month, d.day});
        // Shares the dotted result and then drops the dots, so the date 0 gives seven blanks here:
        // three for era, two for month and two for day.
        if (format == QLatin1String("ggeemmdd"))
            r.remove(QLatin1Char('.'));
        return r;
    }
    if (format == QLatin1String("ee.mm.dd"))
        return noDate ? formatPattern(QStringLiteral("%2s.%2s.%2s"),
                                      {QString(), QString(), QString()})
                      : formatPattern(QStringLiteral("%.2d.%.2d.%.2d"),
                                      {d.eraYear, d.month, d.day});
    if (format == QLatin1String("gg"))
        return d.era;
    if (format == QLatin1String("ee mm"))
        return noDate ? QString()
                      : formatPattern(QStringLiteral("%.2d %.2d"), {d.eraYear, d.month});
    if (const PatternRow* row = findRow(kWareki, format))
        return apply(*row, d);
    // A format without blanks is compared with each row's name after its blanks are removed:
    // "ggee年" finds the row "gg ee年". The result loses its blanks too, so "gg2e年" shows a
    // one-digit era year without padding.
    if (!format.contains(QLatin1Char(' '))) {
        for (const PatternRow& row : kWareki)
            if (fnDelSpace(QString::fromUtf16(*row.names.begin())) == format)
                return fnDelSpace(apply(row, d));
    }
    return QString();
}

} // namespace

QString fnKikanText(TDateTime StartDate, TDateTime EndDate)
{
    // Formats one end of the period. In era display it takes the era sign, with no kind to choose
    // otherwise, and both ends follow the same switch.
    auto one = [](TDateTime date) {
        if (eraDisplay()) {
            const TWarekiRec w = DateToWareki(date);
            return formatPattern(QStringLiteral("%s %.2d/%.2d/%.2d"),
                                 {w.GengoSign, int(w.ee), int(w.mm), int(w.dd)});
        }
        return FormatDateTime(QStringLiteral("yyyy/mm/dd"), date);
    };
    return formatPattern(QStringLiteral("%s ～ %s"), {one(StartDate), one(EndDate)});
}

QString fnDateToText(const QString& Format, Integer Kind, TDateTime Date)
{
    try {
        if (eraDisplay()) {
            const PatternRow* row = findRow(kSlashEra, Format);
            // In era display an unlisted format gives an empty text; it does not go on to
            // FormatDateTime as in western display.
            if (!row)
                return QString();
            return finishKind(apply(*row, eraParts(Date, Kind, true)), Kind, true);
        }
        // Western results skip finishKind, so Kind has no effect on them and the padding stays: 5
        // March 2024 under "yyyy/m/d" is "2024/ 3/ 5".
        if (const PatternRow* row = findRow(kSlashWestern, Format))
            return apply(*row, westernParts(Date));
        if (Format == QLatin1String("yy2/mm/dd"))
            return FormatDateTime(QStringLiteral("yy/mm/dd"), Date);
        return FormatDateTime(Format, Date);
    } catch (const std::exception&) {
        return FormatDateTime(QStringLiteral("yyyy/mm/dd"), Date);
    }
}

QString fnDateToTextJ(const QString& Format, Integer Kind, TDateTime Date)
{
    try {
        if (eraDisplay()) {
            const PatternRow* row = findRow(kKanjiEra, Format);
            if (!row)
                return QString();
            // Unlike fnDateToText, kind 3 here takes the full era name and keeps the blanks.
            return finishKind(apply(*row, eraParts(Date, Kind, false)), Kind, false);
        }
        if (const PatternRow* row = findRow(kKanjiWestern, Format))
            return apply(*row, westernParts(Date));
        return FormatDateTime(Format, Date);
    } catch (const std::exception&) {
        return FormatDateTime(QStringLiteral("yyyy年mm月dd日"), Date);
    }
}

QString fnDateToWarekiText(const QString& Format, Integer Kind, TDateTime Date)
{
    try {
        // This function does not look at the era display switch: the era form is used in both
        // settings, and an empty format stands for era and year.
        const QString format = Format.isEmpty() ? QStringLiteral("gg ee年") : Format;
        return finishKind(warekiText(format, Kind, Date), Kind, false);
    } catch (const std::exception&) {
        return FormatDateTime(QStringLiteral("yyyy年"), Date);
    }
}
