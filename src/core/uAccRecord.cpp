/*
 * Keeps money as 64-bit integers with four decimals, converts date-time values (days as a double,
 * the time as the fraction) to and from Qt dates, and turns both into text and back. The rounded,
 * operator/ and mulDiv operations share divRound on 128-bit integers and pass the result through
 * checkedInt64. Dates go through splitDateTime and composeDateTime, which hold one sign convention
 * for days before day zero. Formatting and parsing read their separators, names and patterns from
 * a TFormatSettings. The program's shared settings and tables are here too; InitializeAccRecord
 * sets the formats and FinalizeAccRecord empties the shared strings and records.
 */
#include "core/uAccRecord.h"

#include <QTime>

#include <cmath>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Currency
// ---------------------------------------------------------------------------------------------

namespace {

using Int128 = __int128;

constexpr Int128 kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr Int128 kInt64Min = std::numeric_limits<std::int64_t>::min();

// Narrows a 128-bit result to the raw 64-bit amount. It throws instead of wrapping, so an amount
// that is too large never turns into a plausible one with the wrong sign.
std::int64_t checkedInt64(Int128 v)
{
    if (v > kInt64Max || v < kInt64Min)
        throw std::overflow_error("Currency overflow");
    return static_cast<std::int64_t>(v);
}

Int128 absInt128(Int128 v) { return v < 0 ? -v : v; }

// n / d rounded with `mode`; d != 0.
Int128 divRound(Int128 n, Int128 d, TRoundingMode mode)
{
    // C++ division cuts toward zero, so q is the truncated result and the modes below only decide
    // whether to move it one step. For -25000 / 10000, q is -2 and twice the remainder equals the
    // divisor: HalfEven keeps -2, HalfAwayFromZero and Floor give -3, Ceiling gives -2.
    Int128 q = n / d;
    const Int128 r = n % d;
    if (r == 0)
        return q;
    // The sign comes from the operands, not from q, because q is 0 for a small quotient such as -1
    // / 2 and has lost it.
    const int sign = ((n < 0) != (d < 0)) ? -1 : 1;
    // Doubling the remainder compares it with half the divisor without a fraction, so a tie is
    // found exactly even when the divisor is odd.
    const Int128 twiceR = 2 * absInt128(r);
    const Int128 absD = absInt128(d);
    switch (mode) {
    case TRoundingMode::Truncate:
        return q;
    case TRoundingMode::UpAwayFromZero:
        return q + sign;
    case TRoundingMode::HalfAwayFromZero:
        return twiceR >= absD ? q + sign : q;
    case TRoundingMode::HalfEven:
        if (twiceR > absD)
            return q + sign;
        if (twiceR == absD && (q % 2) != 0)
            return q + sign;
        return q;
    case TRoundingMode::Floor:
        return sign < 0 ? q - 1 : q;
    case TRoundingMode::Ceiling:
        return sign > 0 ? q + 1 : q;
    }
    return q;
}

Int128 pow10(int n)
{
    Int128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

QString digitsOf(std::uint64_t v) { return QString::number(static_cast<qulonglong>(v)); }

// Takes bare digits without a sign; the caller adds the sign afterwards. A separator goes in
// wherever the digits still to come are a multiple of three: in 1234567 that is before index 1
// (six left) and index 4 (three left), giving 1,234,567.
QString groupThousands(const QString& digits, QChar separator)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

// Scales to raw units first and then rounds to a whole unit, so the mode acts on the fifth
// decimal. NaN and infinity are refused before they can reach the cast to an integer, which is
// undefined for them.
Currency Currency::fromDouble(double value, TRoundingMode mode)
{
    if (!std::isfinite(value))
        throw std::overflow_error("Currency overflow");
    const long double x = static_cast<long double>(value) * Scale;
    long double r = 0;
    switch (mode) {
    case TRoundingMode::Truncate: r = std::trunc(x); break;
    case TRoundingMode::HalfAwayFromZero: r = std::round(x); break;
    case TRoundingMode::UpAwayFromZero: r = x < 0 ? std::floor(x) : std::ceil(x); break;
    case TRoundingMode::HalfEven: {
        // Starts from the floor, so diff is never negative and one test serves both signs. A tie
        // moves up only from an odd floor: 2.5 stays at 2, 3.5 becomes 4, and -2.5 has floor -3
        // and becomes -2.
        r = std::floor(x);
        const long double diff = x - r;
        if (diff > 0.5L || (diff == 0.5L && std::fmod(r, 2.0L) != 0))
            r += 1;
        break;
    }
    case TRoundingMode::Floor: r = std::floor(x); break;
    case TRoundingMode::Ceiling: r = std::ceil(x); break;
    }
    // The upper test uses >= because, where long double is no wider than double, the literal
    // rounds to 2^63, which does not fit the integer. The lower bound -2^63 is exact in either
    // width and is allowed.
    if (r >= 9223372036854775807.0L || r < -9223372036854775808.0L)
        throw std::overflow_error("Currency overflow");
    return fromRaw(static_cast<std::int64_t>(r));
}

// Needs no range check: dividing a 64-bit raw value by Scale can only bring it closer to zero.
std::int64_t Currency::toInt64(TRoundingMode mode) const
{
    return static_cast<std::int64_t>(divRound(raw_, Scale, mode));
}

// Four or more decimals leave the amount as it is, and a negative count is treated as 0. Otherwise
// it counts whole units of the last kept decimal and multiplies back: 12.3456 to two decimals is
// 123456 / 100, which rounds to 1235 and returns as 123500, or 12.35.
Currency Currency::rounded(int decimals, TRoundingMode mode) const
{
    if (decimals >= 4)
        return *this;
    if (decimals < 0)
        decimals = 0;
    const Int128 unit = pow10(4 - decimals);
    // The multiplication is done in 128 bits because rounding away from zero near the limits can
    // pass the 64-bit range; the check then throws.
    return fromRaw(checkedInt64(divRound(raw_, unit, mode) * unit));
}

QString Currency::toString() const
{
    const bool neg = raw_ < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the smallest 64-bit
    // value, whose positive counterpart does not fit a signed integer.
    const std::uint64_t a = neg ? std::uint64_t(0) - std::uint64_t(raw_) : std::uint64_t(raw_);
    QString s = digitsOf(a / Scale);
    std::uint64_t frac = a % Scale;
    if (frac != 0) {
        // The zeros in front must be added before those at the end are cut. Raw 10500 has a
        // fraction of 500, which becomes "0500" and then "05", so the text is 1.05 and not 1.5.
        QString f = QStringLiteral("%1").arg(static_cast<qulonglong>(frac), 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return neg ? QLatin1Char('-') + s : s;
}

// Shows a fixed number of decimals, held within 0 to 4, and rounds halves away from zero. It can
// throw the overflow error of rounded() for amounts at the edge of the range.
QString Currency::toString(int decimals, bool thousands) const
{
    decimals = std::clamp(decimals, 0, 4);
    const Currency r = rounded(decimals, TRoundingMode::HalfAwayFromZero);
    // The sign is read after rounding, so -0.004 with two decimals prints as 0.00 without a minus.
    const bool neg = r.raw_ < 0;
    const std::uint64_t a = neg ? std::uint64_t(0) - std::uint64_t(r.raw_) : std::uint64_t(r.raw_);
    QString s = digitsOf(a / Scale);
    if (thousands)
        s = groupThousands(s, QLatin1Char(','));
    if (decimals > 0) {
        // The amount is already rounded, so this division drops nothing but zeros: for 12.35, 3500
        // / 100 is 35. The padding below keeps a leading zero such as the one in 12.05.
        const std::uint64_t frac = (a % Scale) / static_cast<std::uint64_t>(pow10(4 - decimals));
        s += QLatin1Char('.') +
             QStringLiteral("%1").arg(static_cast<qulonglong>(frac), decimals, 10, QLatin1Char('0'));
    }
    return neg ? QLatin1Char('-') + s : s;
}

// Accepts an optional sign, digits and an optional point with more digits, with blanks allowed
// around the whole. Thousands separators and exponents are refused. `out` is written only on
// success, so the caller's value survives a bad text.
bool Currency::tryParse(const QString& text, Currency& out)
{
    const QString t = text.trimmed();
    int i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        neg = t[i] == QLatin1Char('-');
        ++i;
    }
    Int128 whole = 0;
    int digits = 0;
    // isDigit() also accepts the digits of other scripts, for which subtracting '0' would give
    // nonsense; the test against 128 keeps this to ASCII.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        whole = whole * 10 + (t[i].unicode() - '0');
        // Stops a long run of digits before the 128-bit accumulator can overflow. The exact range
        // is tested at the end, when the scale and the sign are known.
        if (whole > kInt64Max)
            return false;
        ++digits;
        ++i;
    }
    Int128 frac = 0;
    int fracDigits = 0;
    bool restNonZero = false;
    int fifth = -1;
    if (i < t.size() && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            const int d = t[i].unicode() - '0';
            // Four decimals are stored. Of the rest it is enough to know the fifth digit and
            // whether anything after it is nonzero, so a fraction of any length can be rounded
            // exactly.
            if (fracDigits < 4)
                frac = frac * 10 + d;
            else if (fifth < 0)
                fifth = d;
            else if (d != 0)
                restNonZero = true;
            ++fracDigits;
            ++digits;
            ++i;
        }
    }
    // Leftover characters fail the parse, as does a text without a digit such as "-" or "."; ".5"
    // and "5." both pass.
    if (i != t.size() || digits == 0)
        return false;
    // Fills a short fraction up to four places, so that the 5 in "1.5" counts as 5000.
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    Int128 raw = whole * Scale + frac;
    // Rounds half to even on the magnitude, before the sign is applied. "1.00005" stays at raw
    // 10000, which is even; "1.00015" goes from 10001 to 10002; "1.000051" is above the tie and
    // becomes 10001.
    if (fifth > 5 || (fifth == 5 && (restNonZero || (raw % 2) != 0)))
        raw += 1;
    if (neg)
        raw = -raw;
    // Tested after the sign is applied because the negative range reaches one raw unit further
    // than the positive one.
    if (raw > kInt64Max || raw < kInt64Min)
        return false;
    out = fromRaw(static_cast<std::int64_t>(raw));
    return true;
}

Currency Currency::fromString(const QString& text)
{
    Currency c;
    if (!tryParse(text, c))
        throw EConvertError(QStringLiteral("'%1' is not a valid amount").arg(text).toStdString());
    return c;
}

// Divides by a plain number, so the scale of the amount is unchanged. Ties go to the even raw
// unit, and the one quotient that overflows is the smallest amount divided by -1.
Currency operator/(Currency a, std::int64_t k)
{
    if (k == 0)
        throw std::domain_error("Currency division by zero");
    return Currency::fromRaw(checkedInt64(divRound(a.raw(), k, TRoundingMode::HalfEven)));
}

// Works out a * b / c with a single rounding at the end, where separate steps would round twice.
// The product of two 64-bit values fits in 128 bits, so n cannot overflow. For 10 * 1 / 3, n is
// 100000 * 10000 and dividing by 30000 gives 33333, or 3.3333.
Currency Currency::mulDiv(Currency a, Currency b, Currency c, TRoundingMode mode)
{
    if (c.raw_ == 0)
        throw std::domain_error("Currency division by zero");
    // (a/S) * (b/S) / (c/S) * S  ==  a * b / c
    const Int128 n = static_cast<Int128>(a.raw_) * b.raw_;
    return fromRaw(checkedInt64(divRound(n, c.raw_, mode)));
}

// ---------------------------------------------------------------------------------------------
// TDateTime
// ---------------------------------------------------------------------------------------------

namespace {

// Day zero of TDateTime. It must stay above the global FormatSettings objects: their constructor
// converts era dates with it, and globals in one source file are initialised from top to bottom.
const qint64 kBaseJulianDay = QDate(1899, 12, 30).toJulianDay();

// Splits a date-time value into a day number and milliseconds of the day, carrying a time that
// rounds up to a full day into the next day.
void splitDateTime(TDateTime value, qint64& day, qint64& msec)
{
    // Truncating toward zero makes the fraction a magnitude that counts forward from midnight,
    // also for negative values: -1.25 is day -1 at 06:00, not 18:00 of the day before.
    const double whole = std::trunc(value);
    day = static_cast<qint64>(whole);
    msec = std::llround(std::fabs(value - whole) * MSecsPerDay);
    if (msec >= static_cast<qint64>(MSecsPerDay)) {
        msec -= static_cast<qint64>(MSecsPerDay);
        day += 1;
    }
}

// The inverse of splitDateTime, for a whole date and a time that is not negative. Before day zero
// the time is subtracted, so day -1 and 0.25 give -1.25; adding would give -0.75, which is read as
// day 0.
TDateTime composeDateTime(double date, double time) { return date < 0 ? date - time : date + time; }

// A static inside the function exists from its first use, so it can be reached during the start-up
// of other globals. An empty function stands for the system clock.
std::function<QDateTime()>& clockFunction()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

// Gives an invalid date for NaN, infinity or a value more than 3,000,000 days from day zero, which
// also keeps the conversion to an integer in range. DecodeDate relies on that invalid result.
QDate DateTimeToQDate(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    qint64 day = 0, msec = 0;
    splitDateTime(value, day, msec);
    return QDate::fromJulianDay(kBaseJulianDay + day);
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return {};
    qint64 day = 0, msec = 0;
    splitDateTime(value, day, msec);
    return QDateTime(QDate::fromJulianDay(kBaseJulianDay + day),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(msec)));
}

// An invalid date becomes 0, which is also the value of 30 December 1899, so a caller that must
// tell them apart has to test the date first.
TDateTime QDateToDateTime(const QDate& date)
{
    if (!date.isValid())
        return 0;
    return static_cast<double>(date.toJulianDay() - kBaseJulianDay);
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    const double d = QDateToDateTime(value.date());
    const double t = value.time().msecsSinceStartOfDay() / MSecsPerDay;
    return composeDateTime(d, t);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Returns 0 for a month outside 1 to 12. That protects the table index and makes IsValidDate and
// IncMonth fail on such a month, since no day is at or below 0.
int DaysInAMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInAMonth(year, month);
}

// Leaves `out` untouched when the day does not exist, such as 29 February 2023, or when the year
// is outside 1 to 9999.
bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    if (!IsValidDate(year, month, day))
        return false;
    out = QDateToDateTime(QDate(year, month, day));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime d = 0;
    if (!TryEncodeDate(year, month, day, d))
        throw EConvertError("Invalid argument to date encode");
    return d;
}

// Gives the fraction of a day, so 12:00 is 0.5. Hour 24 and second 60 are refused, and `out` is
// left as it was.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    TDateTime t = 0;
    if (!TryEncodeTime(hour, minute, second, msec, t))
        throw EConvertError("Invalid argument to time encode");
    return t;
}

// Sets all three parts to 0 when there is no usable date. Callers test for year 0, as IncMonth
// does; years before 1 are included because they cannot be held in an unsigned Word.
void DecodeDate(TDateTime value, Word& year, Word& month, Word& day)
{
    const QDate d = DateTimeToQDate(value);
    if (!d.isValid() || d.year() < 1) {
        year = month = day = 0;
        return;
    }
    year = static_cast<Word>(d.year());
    month = static_cast<Word>(d.month());
    day = static_cast<Word>(d.day());
}

// Uses the same split as DecodeDate, so the two agree at midnight: a time that rounds up to a full
// day reads as 00:00:00.000 here and as the next day there.
void DecodeTime(TDateTime value, Word& hour, Word& minute, Word& second, Word& msec)
{
    qint64 day = 0, ms = 0;
    if (!std::isfinite(value)) {
        hour = minute = second = msec = 0;
        return;
    }
    splitDateTime(value, day, ms);
    hour = static_cast<Word>(ms / 3600000);
    minute = static_cast<Word>(ms / 60000 % 60);
    second = static_cast<Word>(ms / 1000 % 60);
    msec = static_cast<Word>(ms % 1000);
}

int YearOf(TDateTime value)
{
    Word y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

int MonthOf(TDateTime value)
{
    Word y, m, d;
    DecodeDate(value, y, m, d);
    return m;
}

int DayOf(TDateTime value)
{
    Word y, m, d;
    DecodeDate(value, y, m, d);
    return d;
}

// Truncates rather than taking the floor: -1.25 lies on day -1, and the floor would name day -2.
TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

TDateTime IncDay(TDateTime value, int days) { return value + days; }

// Keeps the day of the month where it exists and otherwise takes the last day of the target month.
// A value without a usable date comes back unchanged, and a result outside years 1 to 9999 throws.
TDateTime IncMonth(TDateTime value, int months)
{
    Word y, m, d;
    DecodeDate(value, y, m, d);
    if (y == 0)
        return value;
    // Counts months from year 0 so that a step over a year end needs no special case. January 2024
    // plus one is 24288 + 0 + 1 = 24289, which divides into year 2024 and remainder 1, February;
    // day 31 is then cut to 29.
    qint64 t = static_cast<qint64>(y) * 12 + (m - 1) + months;
    int ny = static_cast<int>(t / 12);
    int nm = static_cast<int>(t % 12) + 1;
    int nd = std::min<int>(d, DaysInAMonth(ny, nm));
    TDateTime r = 0;
    if (!TryEncodeDate(ny, nm, nd, r))
        throw EConvertError("Invalid argument to date encode");
    return composeDateTime(r, TimeOf(value));
}

bool SameDate(TDateTime a, TDateTime b) { return std::trunc(a) == std::trunc(b); }

// Replaces the clock behind Now(), Date() and Time(), and also the current year that date parsing
// fills in. An empty function restores the system clock. There is no lock, so set it while no
// other thread reads the time.
void SetClock(std::function<QDateTime()> clock) { clockFunction() = std::move(clock); }

TDateTime Now()
{
    const auto& clock = clockFunction();
    return QDateTimeToDateTime(clock ? clock() : QDateTime::currentDateTime());
}

// Date() and Time() each read the clock anew, so a pair of calls can fall on either side of
// midnight. Code that needs both should take one Now() and split it.
TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() { return TimeOf(Now()); }

// ---------------------------------------------------------------------------------------------
// Format settings and FormatDateTime
// ---------------------------------------------------------------------------------------------

TFormatSettings::TFormatSettings()
{
    for (int m = 1; m <= 12; ++m) {
        ShortMonthNames << QStringLiteral("%1月").arg(m);
        LongMonthNames << QStringLiteral("%1月").arg(m);
    }
    // Sunday comes first because formatInto indexes these names with dayOfWeek() % 7, which is 0
    // for Sunday. LongDayNames is built from this list and keeps the same order.
    ShortDayNames = {QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"),
                     QStringLiteral("水"), QStringLiteral("木"), QStringLiteral("金"),
                     QStringLiteral("土")};
    for (const QString& d : std::as_const(ShortDayNames))
        LongDayNames << d + QStringLiteral("曜日");
    // The platform's Japanese calendar as this program knows it.
    struct Era { const char16_t* name; const char16_t* sign; int y, m, d; };
    // The newest era must come first: eraOf returns the first entry that starts on or before the
    // date, so an older one placed earlier would hide those after it.
    static const Era eras[] = {{u"令和", u"R", 2019, 5, 1},
                               {u"平成", u"H", 1989, 1, 8},
                               {u"昭和", u"S", 1926, 12, 25},
                               {u"大正", u"T", 1912, 7, 30},
                               {u"明治", u"M", 1868, 9, 8}};
    for (const Era& e : eras) {
        TEraInfo info;
        info.EraName = QString::fromUtf16(e.name);
        info.EraShortName = info.EraName.left(1);
        info.EraSign = QString::fromUtf16(e.sign);
        // The Western year of the era's first year. The year within the era is year - EraOffset +
        // 1, so 2019 gives 1 and 2024 gives 6.
        info.EraOffset = e.y;
        info.EraStart = QDateToDateTime(QDate(e.y, e.m, e.d));
        EraInfo << info;
    }
}

TFormatSettings FormatSettings;
TFormatSettings SharedFormat;

namespace {

QString pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Returns null for a date before the oldest era. The pointer leads into fs.EraInfo and holds only
// as long as that list is alive and unchanged.
const TEraInfo* eraOf(TDateTime date, const TFormatSettings& fs)
{
    const double day = std::trunc(date);
    for (const TEraInfo& e : fs.EraInfo) {
        // An entry without a name ends the list, so whatever follows it is not looked at.
        if (e.EraName.isEmpty())
            break;
        if (e.EraStart <= day)
            return &e;
    }
    return nullptr;
}

// mid() returns a shorter text near the end of the string, which then fails to match, so callers
// need no length check.
bool startsWithCI(const QString& s, int pos, QLatin1StringView what)
{
    return s.mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Appends `value` to `out` by walking the pattern: a run of one letter, in either case, is a token
// whose length picks the form, and other characters are copied. Tokens that stand for a whole
// pattern call this function again with depth + 1.
void formatInto(QString& out, const QString& format, TDateTime value, const TFormatSettings& fs,
                int depth)
{
    // Ends the recursion when a pattern in the settings refers to itself, such as a short date
    // format that contains "ddddd" or "c".
    if (depth > 2)
        return;
    Word year, month, day, hour, minute, second, msec;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);

    // Twelve-hour clock when an am/pm token appears anywhere.
    bool use12 = false;
    {
        // This pass must come before the output, since the hour normally stands ahead of its
        // marker, as in "hh:nn am/pm". Quoted text does not count. The result holds for this
        // pattern alone; a nested pattern makes its own scan.
        bool quoted = false;
        QChar q;
        for (int i = 0; i < format.size(); ++i) {
            const QChar c = format[i];
            if (quoted) {
                if (c == q)
                    quoted = false;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quoted = true;
                q = c;
            } else if (startsWithCI(format, i, QLatin1StringView("am/pm")) ||
                       startsWithCI(format, i, QLatin1StringView("a/p")) ||
                       startsWithCI(format, i, QLatin1StringView("ampm"))) {
                use12 = true;
            }
        }
    }

    // Remembers the last letter token so that "m" can be told apart. Separators and literal text
    // leave it alone, which is why the "mm" in "hh:mm" still sees the hour before it.
    QChar lastToken;
    int i = 0;
    const int n = format.size();
    while (i < n) {
        const QChar c = format[i];
        const QChar up = c.toUpper();
        // Measures the run of one letter and moves i past it, so the branches that call it must
        // not advance i again.
        auto countRun = [&](QChar letter) {
            int k = i;
            while (k < n && format[k].toUpper() == letter)
                ++k;
            const int count = k - i;
            i = k;
            return count;
        };
        // Copies quoted text without its quotes. A quote that is never closed runs to the end of
        // the pattern, and the min() below keeps i from passing n.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int k = i + 1;
            while (k < n && format[k] != c)
                ++k;
            out += format.mid(i + 1, k - i - 1);
            i = std::min(k + 1, n);
            continue;
        }
        // A slash or colon in a pattern stands for the separator of the settings. To print the
        // character itself whatever the settings, the pattern has to quote it.
        if (c == QLatin1Char('/')) {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (up == QLatin1Char('Y')) {
            const int count = countRun(up);
            out += count <= 2 ? pad(year % 100, 2) : pad(year, 4);
        } else if (up == QLatin1Char('M')) {
            const int count = countRun(up);
            // Directly after an hour token "m" means minutes, otherwise the month. In "yyyy/mm/dd
            // hh:mm" the first is the month and the second the minutes; "n" means minutes
            // anywhere.
            if (lastToken == QLatin1Char('H')) {
                out += count == 1 ? QString::number(minute) : pad(minute, 2);
            } else if (count == 1) {
                out += QString::number(month);
            } else if (count == 2) {
                // Longer runs print a name, and the test below leaves it out when DecodeDate found
                // no date and the month is 0.
                out += pad(month, 2);
            } else if (month >= 1 && month <= 12) {
                out += (count == 3 ? fs.ShortMonthNames : fs.LongMonthNames).value(month - 1);
            }
        } else if (up == QLatin1Char('D')) {
            const int count = countRun(up);
            const int dow = DateTimeToQDate(value).dayOfWeek() % 7; // Sunday = 0
            switch (count) {
            case 1: out += QString::number(day); break;
            case 2: out += pad(day, 2); break;
            case 3: out += fs.ShortDayNames.value(dow); break;
            case 4: out += fs.LongDayNames.value(dow); break;
            case 5: formatInto(out, fs.ShortDateFormat, value, fs, depth + 1); break;
            default: formatInto(out, fs.LongDateFormat, value, fs, depth + 1); break;
            }
        } else if (up == QLatin1Char('C')) {
            // The length is not used, but the call is still needed to move i past the token.
            countRun(up);
            formatInto(out, fs.ShortDateFormat, value, fs, depth + 1);
            // A value at exactly midnight prints as a date alone. Milliseconds are not considered,
            // so half a second past midnight does too.
            if (hour != 0 || minute != 0 || second != 0) {
                out += QLatin1Char(' ');
                formatInto(out, fs.LongTimeFormat, value, fs, depth + 1);
            }
        } else if (up == QLatin1Char('H')) {
            const int count = countRun(up);
            int h = hour;
            // On the twelve-hour clock 0 and 12 both print as 12, and 15 prints as 3.
            if (use12) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += count == 1 ? QString::number(h) : pad(h, 2);
        } else if (up == QLatin1Char('N')) {
            const int count = countRun(up);
            out += count == 1 ? QString::number(minute) : pad(minute, 2);
        } else if (up == QLatin1Char('S')) {
            const int count = countRun(up);
            out += count == 1 ? QString::number(second) : pad(second, 2);
        } else if (up == QLatin1Char('Z')) {
            const int count = countRun(up);
            out += count <= 2 ? QString::number(msec) : pad(msec, 3);
        } else if (up == QLatin1Char('T')) {
            const int count = countRun(up);
            formatInto(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs,
                       depth + 1);
        } else if (up == QLatin1Char('A') && startsWithCI(format, i, QLatin1StringView("am/pm"))) {
            // Copies the letters from the pattern itself, so their case is kept: "AM/PM" at 15:00
            // prints "PM", taken three characters further on. The "a/p" form works the same way,
            // while "ampm" prints the texts of the settings.
            const QString t = format.mid(hour < 12 ? i : i + 3, 2);
            out += t;
            i += 5;
        } else if (up == QLatin1Char('A') && startsWithCI(format, i, QLatin1StringView("a/p"))) {
            out += format[hour < 12 ? i : i + 2];
            i += 3;
        } else if (up == QLatin1Char('A') && startsWithCI(format, i, QLatin1StringView("ampm"))) {
            out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
        } else if (up == QLatin1Char('G')) {
            const int count = countRun(up);
            if (const TEraInfo* e = eraOf(value, fs))
                out += count == 1 ? e->EraShortName : e->EraName;
        } else if (up == QLatin1Char('E')) {
            const int count = countRun(up);
            const TEraInfo* e = eraOf(value, fs);
            // Outside every known era the Western year is printed instead.
            const int ey = e ? year - e->EraOffset + 1 : year;
            out += count == 1 ? QString::number(ey) : pad(ey, 2);
        } else {
            // Unknown characters are copied as they are. The jump to the next round skips the
            // update of lastToken.
            out += c;
            ++i;
            continue;
        }
        lastToken = up;
    }
}

} // namespace

// An empty pattern means "c": the short date, followed by the long time unless it is midnight.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings)
{
    QString out;
    formatInto(out, format.isEmpty() ? QStringLiteral("c") : format, value, settings, 0);
    return out;
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("c"), value, settings);
}

namespace {

// Reads up to `maxNumbers` unsigned numbers separated by any of `seps`, from `pos`.
bool scanNumbers(const QString& s, int& pos, const QList<QChar>& seps, int maxNumbers,
                 QList<int>& numbers, QList<int>& widths)
{
    // Expects empty lists, since the size of `numbers` is the count against the limit. On success
    // `pos` stands just after the last number read, and the caller decides whether the rest is
    // acceptable.
    while (numbers.size() < maxNumbers) {
        int start = pos;
        qint64 v = 0;
        while (pos < s.size() && s[pos].unicode() >= '0' && s[pos].unicode() <= '9') {
            v = v * 10 + (s[pos].unicode() - '0');
            // Refuses a number above 99999 at once, so a long row of digits can overflow neither v
            // nor the int it is stored in.
            if (v > 99999)
                return false;
            ++pos;
        }
        if (pos == start)
            return false;
        numbers << static_cast<int>(v);
        widths << (pos - start);
        if (pos < s.size() && seps.contains(s[pos]) && numbers.size() < maxNumbers) {
            const int save = pos;
            ++pos;
            // A separator counts only when a digit follows. Otherwise `pos` goes back to it, so
            // that in "2024/5/" the last slash is left over and the caller rejects the text.
            if (pos >= s.size() || !(s[pos].unicode() >= '0' && s[pos].unicode() <= '9')) {
                pos = save;
                break;
            }
        } else {
            break;
        }
    }
    return true;
}

// Reads two or three numbers. The separator of the settings, a slash and a hyphen are all
// accepted, even mixed in one date. A failed call may already have moved `pos`.
bool scanDate(const QString& s, int& pos, const TFormatSettings& fs, TDateTime& out)
{
    QList<int> nums, widths;
    const QList<QChar> seps{fs.DateSeparator, QLatin1Char('/'), QLatin1Char('-')};
    if (!scanNumbers(s, pos, seps, 3, nums, widths) || nums.size() < 2)
        return false;
    // Order of year, month and day from the short date format.
    QString order;
    // Takes each of the three letters where it first appears: "dd/MM/yyyy" gives DMY and
    // "yyyy/MM/dd" gives YMD. A format that lacks one of them falls back to YMD below.
    for (const QChar c : fs.ShortDateFormat) {
        const QChar u = c.toUpper();
        if ((u == QLatin1Char('Y') || u == QLatin1Char('M') || u == QLatin1Char('D')) &&
            !order.contains(u))
            order += u;
    }
    if (order.size() != 3)
        order = QStringLiteral("YMD");
    int y = 0, m = 0, d = 0, yWidth = 4;
    if (nums.size() == 2) {
        // Month and day of the current year.
        y = YearOf(Date());
        // Without a year only the relative order of day and month matters: "5/1" is 5 January for
        // a day-first format and 1 May otherwise.
        const bool dayFirst = order.indexOf(QLatin1Char('D')) < order.indexOf(QLatin1Char('M'));
        m = dayFirst ? nums[1] : nums[0];
        d = dayFirst ? nums[0] : nums[1];
    } else {
        for (int k = 0; k < 3; ++k) {
            if (order[k] == QLatin1Char('Y')) {
                y = nums[k];
                yWidth = widths[k];
            } else if (order[k] == QLatin1Char('M')) {
                m = nums[k];
            } else {
                d = nums[k];
            }
        }
        // A year typed with one or two digits is placed in the current century: in 2024, "24"
        // becomes 24 + 2000. The typed width decides, not the value, so "0024" remains year 24.
        if (yWidth <= 2)
            y += YearOf(Date()) / 100 * 100;
    }
    return TryEncodeDate(y, m, d, out);
}

// Accepts one to three numbers, then optional milliseconds and an optional am or pm marker.
// Anything else after the time makes it fail, so success means the text was read to its end.
bool scanTime(const QString& s, int& pos, const TFormatSettings& fs, TDateTime& out)
{
    QList<int> nums, widths;
    const QList<QChar> seps{fs.TimeSeparator, QLatin1Char(':')};
    if (!scanNumbers(s, pos, seps, 3, nums, widths))
        return false;
    // value() gives 0 for a number that was not typed, so "10" is read as 10:00:00.
    int h = nums.value(0), mi = nums.value(1), se = nums.value(2), ms = 0;
    // Milliseconds are accepted only after full seconds. The digits are read as a count, so ".500"
    // is 500 ms and ".5" is 5 ms; TryEncodeTime refuses more than 999.
    if (pos < s.size() && s[pos] == QLatin1Char('.') && nums.size() == 3) {
        ++pos;
        QList<int> z, zw;
        if (!scanNumbers(s, pos, {}, 1, z, zw))
            return false;
        ms = z.value(0);
    }
    while (pos < s.size() && s[pos] == QLatin1Char(' '))
        ++pos;
    const QString rest = s.mid(pos);
    if (!rest.isEmpty()) {
        const bool pm = rest.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0 ||
                        rest == fs.TimePMString;
        const bool am = rest.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0 ||
                        rest == fs.TimeAMString;
        if (!pm && !am)
            return false;
        // With a marker the hour must be 1 to 12, so "15:00 PM" is refused. Taking it modulo 12
        // first turns 12 AM into 0 and 12 PM into 12, and 3 PM becomes 15.
        if (h < 1 || h > 12)
            return false;
        h = (h % 12) + (pm ? 12 : 0);
        pos = s.size();
    }
    return TryEncodeTime(h, mi, se, ms, out);
}

} // namespace

// The whole text must be a date; a time after it makes the call fail. The scan goes into a local
// value, so `out` changes only on success.
bool TryStrToDate(const QString& text, TDateTime& out, const TFormatSettings& settings)
{
    const QString s = text.trimmed();
    int pos = 0;
    TDateTime d = 0;
    if (!scanDate(s, pos, settings, d) || pos != s.size())
        return false;
    out = d;
    return true;
}

// Accepts a date, a date and a time with blanks between them, or a time alone. Once a date has
// been read, a bad remainder fails the call and the text is not tried as a time.
bool TryStrToDateTime(const QString& text, TDateTime& out, const TFormatSettings& settings)
{
    const QString s = text.trimmed();
    int pos = 0;
    TDateTime d = 0, t = 0;
    if (scanDate(s, pos, settings, d)) {
        if (pos == s.size()) {
            out = d;
            return true;
        }
        if (s[pos] != QLatin1Char(' '))
            return false;
        while (pos < s.size() && s[pos] == QLatin1Char(' '))
            ++pos;
        if (!scanTime(s, pos, settings, t) || pos != s.size())
            return false;
        out = composeDateTime(d, t);
        return true;
    }
    // The failed date scan may have moved `pos`, so the time is read from the start again. "10:30"
    // gets here because a colon does not separate a date under the usual settings; the result lies
    // on day zero.
    pos = 0;
    if (!scanTime(s, pos, settings, t) || pos != s.size())
        return false;
    out = t;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------------------------

TSystemDef SysDef;
TACCINF AccInf;
TMqAppType AppType = mqatSA;
Byte ProductKind = 0;
Byte SbcSolution = 0;
Byte OemEdition = 0;
bool DbErrorTerminating = false;
Integer DbPort = 3051;
QString DbCharSet = QStringLiteral("UTF8");
platform::codec::TextEncoding Utf8Encoding = platform::codec::TextEncoding::Utf8;
platform::codec::TextEncoding ShiftJisEncoding = platform::codec::TextEncoding::Cp932;
QByteArray Utf8Bom = QByteArray("\xEF\xBB\xBF", 3);
char16_t Utf16Bom = u'\xFEFF';
QStringList SharedStrings;
QList<TSWKUPREC> JournalUpdateList;
Integer DataAccessKbn = 0;
Byte DataListFlag = 0;
QString DbDataVersion;
std::array<Integer, 3> SharedDataVer{};

TMenuQueryFunc pub_fnMenuQuery;
TSyoriKidouFunc pub_fnSyoriKidou;
TDataKensyouFunc pub_fnDataKensyou;
TFormZoomFunc pub_pcFormZoom;

const std::array<QString, 4> SbcSolutionNames = {QString(), QStringLiteral("GO-Global"),
                                                 QStringLiteral("RDS"),
                                                 QStringLiteral("XenDesktop")};

// The code is the index into the table; one beyond its end gives an empty string, as code 0 does.
QString SbcSolutionName(Byte solution)
{
    return solution < SbcSolutionNames.size() ? SbcSolutionNames[solution] : QString();
}

bool IsOemEdition(Byte edition) { return edition == 1 || edition == 2; }

const std::array<TJigyoKbnRec, 5> QmJigyoKbnTable = {{{8, QStringLiteral("病院")},
                                                      {8, QStringLiteral("診療所")},
                                                      {4, QStringLiteral("老健")},
                                                      {2, QStringLiteral("訪問看護")},
                                                      {1, QStringLiteral("その他")}}};

// Indexed by the number of the function key, with Escape at 0, so F5 is entry 5. The order must
// stay as it is.
const std::array<QString, 13> FKeyPrefixes = {
    QStringLiteral("ESC:"), QStringLiteral("F1:"),  QStringLiteral("F2:"), QStringLiteral("F3:"),
    QStringLiteral("F4:"),  QStringLiteral("F5:"),  QStringLiteral("F6:"), QStringLiteral("F7:"),
    QStringLiteral("F8:"),  QStringLiteral("F9:"),  QStringLiteral("F10:"),
    QStringLiteral("F11:"), QStringLiteral("F12:")};
const QString SortMarkAsc = QStringLiteral("▲");
const QString SortMarkDesc = QStringLiteral("▼");
const QString FontNameMincho = QStringLiteral("ＭＳ 明朝");
const QString FontNameGothic = QStringLiteral("ＭＳ ゴシック");
const std::array<QString, 6> DataTypeNames = {
    QStringLiteral("法人"),     QStringLiteral("個人(一般)"),       QStringLiteral("個人(不動産)"),
    QStringLiteral("医療法人"), QStringLiteral("個人(クリニック)"), QStringLiteral("個人(農業)")};
// Entries 0 and 2 carry the same text, so an index cannot be recovered from the name.
const std::array<QString, 3> SitenListScopeNames = {
    QStringLiteral("法人全体"), QStringLiteral("総体"), QStringLiteral("法人全体")};
const std::array<QString, 5> QmSisetuKindNames = {
    QStringLiteral("法人全体"), QStringLiteral("病院・診療所"), QStringLiteral("老人保健施設"),
    QStringLiteral("指定訪問看護"), QStringLiteral("その他の事業")};
const std::array<Integer, 3> KamokuCodeLengths = {4, 2, 3};
const std::array<Integer, 4> KobetuGenkaCodeLengths = {3, 4, 5, 6};

TColor DefHeaderColor = 0xDBDBDB;
TColor DefHeaderColor2 = 0xDBDBDB;
TColor DefHeaderGradColor1 = 0xFFFFFF;
TColor DefHeaderGradColor2 = 0xDBDBDB;
TColor DefDetailColor = 0xFFFFFF;
TColor DefOddRowColor = 0xFFFFFF;
TColor DefEvenRowColor = 0xE1F0FF;
TColor DefTotalRowColor = 0x8EC7FF;
TColor DefSelectColor = 0x246BFF;
TColor DefZenkiColor1 = 0xFFF0E1;
TColor DefZenkiColor2 = 0xD3EDD9;

Integer DataListMax = 120;

// These names get their values here and not in InitializeAccRecord, and FinalizeAccRecord empties
// them, so they have to be read before it runs.
QString CompanyName = QStringLiteral("mobrel");
QString CompanyURL = QStringLiteral("https://www.mobrel.example/");
QString OptionURL = QStringLiteral("https://www.mobrel.example/option/");
QString Since = QStringLiteral("2009-2024");
QString AppName = QStringLiteral("vemmerzaimu2");
QString HomeDir = QStringLiteral("mobrel/vemmerzaimu2");
QString ViewerDir = QStringLiteral("vmzview");
QString KelvashDir = QStringLiteral("mobrel/Kelvash");
QString ShareDir = QStringLiteral("vemmerzaimu2");
QString ServerDir = QStringLiteral("/vemmerzaimu2/data");
QString ServerTempDir = QStringLiteral("/vemmerzaimu2/temp");
QString DataDefFile = QStringLiteral("vmaccdef2.fdb");
QString DataFile = QStringLiteral("vmacc2.fdb");
QString DataBackupFile = QStringLiteral("vmacc2.fbk");
QString DataRestoreFile = QStringLiteral("vmacc2.fbk");
QString DataIniFile = QStringLiteral("vmacc2.ini");
QString DataInitFile11 = QStringLiteral("init_acc11.fbK");
QString DataInitFile21 = QStringLiteral("init_acc21.fbK");
QString DataInitFile22 = QStringLiteral("init_acc22.fbK");
QString DataInitFile23 = QStringLiteral("init_acc23.fbK");
QString DataInitFile24 = QStringLiteral("init_acc24.fbK");
QString DataInitFile31 = QStringLiteral("init_acc31.fbK");
QString ViewerExe = QStringLiteral("vmzview6.exe");
QString SuitochoDataDir = QStringLiteral("cb_data");
QString SuitochoDataBackupFile = QStringLiteral("vmcashbook.fbk");

namespace {
// Zero means not initialised. It counts the calls to InitializeAccRecord, but FinalizeAccRecord
// sets it straight back to zero, so the first finalising call ends the set-up however many times
// it was asked for.
int g_initCount = 0;
}

// Only the first call does the work, so later ones do not overwrite settings changed in the
// meantime. The counter is a plain int, so the calls belong on one thread.
void InitializeAccRecord()
{
    if (g_initCount++ != 0)
        return;
    FormatSettings.DateSeparator = QLatin1Char('/');
    FormatSettings.TimeSeparator = QLatin1Char(':');
    // This pattern also sets how typed dates are read: scanDate takes the order year, month, day
    // from it.
    FormatSettings.ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    FormatSettings.LongDateFormat = QStringLiteral("yyyy年MM月dd日");
    FormatSettings.ShortTimeFormat = QStringLiteral("hh:nn");
    FormatSettings.LongTimeFormat = QStringLiteral("hh:nn:ss");
    // Copied only after all the fields above are set. The two are separate objects from here on,
    // so a later change to FormatSettings does not reach SharedFormat.
    SharedFormat = FormatSettings;
    DbPort = 3051;
    DbCharSet = QStringLiteral("UTF8");
    Utf8Encoding = platform::codec::TextEncoding::Utf8;
    ShiftJisEncoding = platform::codec::TextEncoding::Cp932;
    Utf8Bom = QByteArray("\xEF\xBB\xBF", 3);
    Utf16Bom = u'\xFEFF';
    SharedStrings.clear();
    DataListFlag = 0;
}

// Does nothing unless InitializeAccRecord has run, and a second call has no effect. Values such as
// FormatSettings and DbPort are left as they are.
void FinalizeAccRecord()
{
    if (g_initCount == 0)
        return;
    g_initCount = 0;
    SharedStrings.clear();
    // Goes through pointers so that the globals themselves are emptied and not copies. A new
    // string global that must be emptied at the end has to be added to this list.
    for (QString* s : {&CompanyName, &CompanyURL, &OptionURL, &Since, &AppName, &HomeDir,
                       &ViewerDir, &KelvashDir, &ShareDir, &ServerDir, &ServerTempDir,
                       &DataDefFile, &DataFile, &DataBackupFile, &DataRestoreFile, &DataIniFile,
                       &DataInitFile11, &DataInitFile21, &DataInitFile22, &DataInitFile23,
                       &DataInitFile24, &DataInitFile31, &ViewerExe, &SuitochoDataDir,
                       &SuitochoDataBackupFile, &DbCharSet, &DbDataVersion})
        s->clear();
    SysDef = TSystemDef{};
    AccInf = TACCINF{};
    JournalUpdateList.clear();
    SharedFormat = TFormatSettings{};
    Utf8Bom.clear();
}
