/*
 * Pins down the value types the program shares: Currency, a fixed-point amount with four decimals,
 * and TDateTime, a day number whose fraction is the time of day. Amounts are checked for exact
 * sums, parsing, rounding and overflow; dates for encoding, month arithmetic, formatting and
 * reading. Some tests replace the clock or change the global FormatSettings and SharedStrings.
 * Those are shared by the whole process, so such a test puts them back before it ends.
 */
#include "core/uAccRecord.h"

#include <gtest/gtest.h>

#include "uAccRecord_printers.h"

namespace {

// Short way to write amounts with decimals; text that is no amount throws EConvertError.
Currency cur(const char* text) { return Currency::fromString(QString::fromLatin1(text)); }

TEST(Currency, SumsAndDifferencesAreExact)
{
    // With binary doubles a thousand additions of 0.1 miss 100 slightly; whole ten-thousandths do
    // not.
    Currency sum;
    for (int i = 0; i < 1000; ++i)
        sum += cur("0.1");
    EXPECT_EQ(sum, Currency(100));
    EXPECT_EQ(cur("0.1") + cur("0.2"), cur("0.3"));
    EXPECT_EQ(Currency(5) - cur("5.0001"), cur("-0.0001"));
    // The stored integer is the amount times 10000.
    EXPECT_EQ(cur("1234.5678").raw(), 12345678);
}

TEST(Currency, TextRoundTrip)
{
    // Without an argument toString drops trailing zeros; with 2 it keeps exactly two decimals.
    // Parsing and printing round differently: a fifth decimal is rounded half-even on the way in,
    // while toString(2) rounds half away from zero.
    struct Case { const char* in; const char* shortest; const char* fixed2; };
    const Case cases[] = {
        {"0", "0", "0.00"},
        {"-0.25", "-0.25", "-0.25"},
        {"1234.5", "1234.5", "1234.50"},
        {" +12 ", "12", "12.00"},
        {"0.005", "0.005", "0.01"},      // half away from zero at two decimals
        {"-0.005", "-0.005", "-0.01"},
        {"922337203685477.5807", "922337203685477.5807", "922337203685477.58"},
        {"1.23455", "1.2346", "1.23"},   // fifth decimal rounds half-even: ...45|5 -> ...46
        {"1.23445", "1.2344", "1.23"},   // ...44|5 -> ...44
        {"1.234451", "1.2345", "1.23"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        Currency v;
        ASSERT_TRUE(Currency::tryParse(QString::fromLatin1(c.in), v));
        EXPECT_EQ(v.toString(), QString::fromLatin1(c.shortest));
        EXPECT_EQ(v.toString(2), QString::fromLatin1(c.fixed2));
    }
    // Zero decimals with grouping: .891 rounds the amount away from zero to -1,234,568.
    EXPECT_EQ(cur("-1234567.891").toString(0, true), QStringLiteral("-1,234,568"));
}

TEST(Currency, RejectsTextThatIsNoAmount)
{
    // Thousands separators, exponents and full-width digits are refused. The long number is one
    // ten-thousandth above the largest amount that fits in 64 bits, which the round-trip test
    // accepts.
    for (const char* bad : {"", " ", "abc", "1,000", "1e3", "--1", "1.2.3", ".", "-",
                            "922337203685477.5808", "１２"}) {
        SCOPED_TRACE(bad);
        // A failed parse must leave the target as it was, so it starts at a value that would show
        // a change.
        Currency v = Currency(7);
        EXPECT_FALSE(Currency::tryParse(QString::fromUtf8(bad), v));
        EXPECT_EQ(v, Currency(7));
    }
    EXPECT_THROW(Currency::fromString(QStringLiteral("x")), EConvertError);
}

TEST(Currency, NamedRoundings)
{
    struct Case { const char* v; std::int64_t trunc, halfAway, up, halfEven, floor, ceil; };
    // The halves separate the modes: half-even takes 2.5 down to 2 but 3.5 up to 4. The signs
    // separate the rest: -0.0001 becomes -1 under Floor and UpAwayFromZero, but 0 under Ceiling
    // and Truncate.
    const Case cases[] = {
        {"2.5", 2, 3, 3, 2, 2, 3},
        {"3.5", 3, 4, 4, 4, 3, 4},
        {"-2.5", -2, -3, -3, -2, -3, -2},
        {"2.4999", 2, 2, 3, 2, 2, 3},
        {"-0.0001", 0, 0, -1, 0, -1, 0},
        {"7", 7, 7, 7, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const Currency v = cur(c.v);
        EXPECT_EQ(v.toInt64(TRoundingMode::Truncate), c.trunc);
        EXPECT_EQ(v.toInt64(TRoundingMode::HalfAwayFromZero), c.halfAway);
        EXPECT_EQ(v.toInt64(TRoundingMode::UpAwayFromZero), c.up);
        EXPECT_EQ(v.toInt64(TRoundingMode::HalfEven), c.halfEven);
        EXPECT_EQ(v.toInt64(TRoundingMode::Floor), c.floor);
        EXPECT_EQ(v.toInt64(TRoundingMode::Ceiling), c.ceil);
    }
    // Rounded in one step: 0.045 is less than half of 0.1, so the result is 12.3. Going through
    // 12.35 first would give 12.4.
    EXPECT_EQ(cur("12.345").rounded(1, TRoundingMode::HalfAwayFromZero), cur("12.3"));
    EXPECT_EQ(cur("-12.35").rounded(1, TRoundingMode::HalfAwayFromZero), cur("-12.4"));
}

TEST(Currency, ProductsAndQuotientsRoundOnce)
{
    // Both steps are exact here: 11000 / 110 is 100.
    EXPECT_EQ(cur("1100") * Currency(10) / Currency(110), Currency(100));
    // 8000 / 108 is 74.07407..., so the default rounding gives 74.0741 and Truncate 74.0740. The
    // product is not rounded on its own before the division.
    EXPECT_EQ(Currency::mulDiv(Currency(1000), Currency(8), Currency(108)), cur("74.0741"));
    EXPECT_EQ(Currency::mulDiv(Currency(1000), Currency(8), Currency(108), TRoundingMode::Truncate),
              cur("74.074"));
    EXPECT_EQ(cur("0.0001") * cur("0.5"), Currency());          // 0.00005 -> half-even 0
    EXPECT_EQ(cur("0.0003") * cur("0.5"), cur("0.0002"));       // 0.00015 -> 0.0002
    // Division by a plain integer also keeps four decimals.
    EXPECT_EQ(Currency(1) / 3, cur("0.3333"));
    // A large intermediate product does not overflow when the result fits.
    EXPECT_EQ(Currency::mulDiv(cur("900000000000"), cur("900000000000"), cur("900000000000")),
              cur("900000000000"));
    // A zero divisor throws for both the Currency and the integer form.
    EXPECT_THROW(Currency(1) / Currency(), std::domain_error);
    EXPECT_THROW(Currency(1) / 0, std::domain_error);
    // Here the result itself, 8.1e23, is beyond the range, so it throws instead of wrapping
    // around.
    EXPECT_THROW(cur("900000000000") * cur("900000000000"), std::overflow_error);
}

TEST(Currency, DoubleBridgeIsExplicitAndRounded)
{
    // 0.1 has no exact double; rounding to four decimals on the way in brings it back to exactly
    // 1000 raw units.
    EXPECT_EQ(Currency::fromDouble(0.1).raw(), 1000);
    EXPECT_EQ(Currency::fromDouble(-1.23456), cur("-1.2346"));
    EXPECT_EQ(Currency::fromDouble(1.23456, TRoundingMode::Truncate), cur("1.2345"));
    EXPECT_DOUBLE_EQ(cur("-12.5").toDouble(), -12.5);
    EXPECT_THROW(Currency::fromDouble(1e300), std::overflow_error);
}

TEST(DateTime, SerialNumbersMatchTheOriginalCalendar)
{
    // Day 0 is 1899-12-30, which is why 1900-01-01 is 2.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2024, 4, 1), 45383.0);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    // EncodeDate throws on an impossible date; TryEncodeDate returns false and leaves the target
    // at 5.
    TDateTime d = 5;
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, d));
    EXPECT_EQ(d, 5.0);

    Word y, m, dd, h, n, s, ms;
    // The two parts add up because the date fills the whole number and the time the fraction;
    // decoding must bring back even the 250 milliseconds.
    const TDateTime t = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 250);
    DecodeDate(t, y, m, dd);
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ((std::array<int, 7>{y, m, dd, h, n, s, ms}),
              (std::array<int, 7>{2024, 2, 29, 13, 5, 9, 250}));

    // Before 1899-12-30 the whole part is negative and the time fraction still counts forward.
    const QDateTime early = DateTimeToQDateTime(-1.25);
    // Day -1 is December 29 and .25 is six hours after its midnight, not six hours before it.
    EXPECT_EQ(early, QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(early), -1.25);
}

TEST(DateTime, QtRoundTripAndClock)
{
    // The last millisecond of a day is the hard case: the fraction is not exact in a double, and
    // an error could lose the millisecond or reach the next day.
    const QDateTime v(QDate(2019, 4, 30), QTime(23, 59, 59, 999));
    EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(v)), v);
    EXPECT_EQ(DateTimeToQDate(QDateToDateTime(QDate(1868, 9, 8))), QDate(1868, 9, 8));
    // An invalid QDate becomes day 0.
    EXPECT_EQ(QDateToDateTime(QDate()), 0.0);

    // Both Date and Now read this replaceable clock; noon shows up as the fraction 0.5.
    SetClock([] { return QDateTime(QDate(2024, 4, 1), QTime(12, 0)); });
    EXPECT_EQ(Date(), EncodeDate(2024, 4, 1));
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2024, 4, 1) + 0.5);
    // An empty function brings the real clock back, which the next check confirms with a date
    // later than the start of 2024.
    SetClock({});
    EXPECT_GT(Date(), EncodeDate(2024, 1, 1));
}

TEST(DateTime, IncMonthClampsTheDay)
{
    // January 31 has no counterpart in February, so the last day is taken: the 29th in leap year
    // 2024, the 28th in 2023 for the step of -13 months.
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31), 1), EncodeDate(2024, 2, 29));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -13), EncodeDate(2023, 2, 28));
    EXPECT_EQ(IncMonth(EncodeDate(2024, 12, 15), 1), EncodeDate(2025, 1, 15));
    // The time of day is carried over unchanged.
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 10) + 0.25, 2), EncodeDate(2024, 3, 10) + 0.25);
}

TEST(SharedRecord, StartUpSetsTheFormatsOnce)
{
    // Fills the global formats and connection defaults that the checks below read.
    InitializeAccRecord();
    const TDateTime d = EncodeDate(2024, 4, 1) + EncodeTime(13, 5, 9, 0);
    EXPECT_EQ(DateToStr(d), QStringLiteral("2024/04/01"));
    EXPECT_EQ(TimeToStr(d), QStringLiteral("13:05:09"));
    EXPECT_EQ(FormatDateTime(FormatSettings.LongDateFormat, d), QStringLiteral("2024年04月01日"));
    EXPECT_EQ(FormatDateTime(FormatSettings.ShortTimeFormat, d), QStringLiteral("13:05"));
    EXPECT_EQ(SharedFormat.ShortDateFormat, QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(DbPort, 3051);
    EXPECT_EQ(DbCharSet, QStringLiteral("UTF8"));
    EXPECT_EQ(Utf8Bom, QByteArray("\xEF\xBB\xBF"));

    // A second run is a no-op: what changed since stays.
    const QChar saved = FormatSettings.DateSeparator;
    // A second initialization that did its work again would overwrite this separator and the added
    // string.
    FormatSettings.DateSeparator = QLatin1Char('-');
    SharedStrings << QStringLiteral("kept");
    InitializeAccRecord();
    EXPECT_EQ(FormatSettings.DateSeparator, QLatin1Char('-'));
    EXPECT_EQ(SharedStrings, QStringList{QStringLiteral("kept")});
    // Later code in the same process formats with these globals, so the old state is put back.
    FormatSettings.DateSeparator = saved;
    SharedStrings.clear();
}

TEST(SharedRecord, FormatDateTimeLetters)
{
    // A settings object of its own keeps these cases independent of the global FormatSettings.
    const TFormatSettings fs;
    const TDateTime d = EncodeDate(2019, 5, 1) + EncodeTime(7, 3, 4, 5);
    struct Case { const char* format; const char* expected; };
    // Quoted parts are copied literally, so the m in double quotes is not read as a month. The
    // date is the first day of the Reiwa era: e gives the era year 1, ee pads it to 01, ggg writes
    // the full era name and g its first character. An AM/PM marker after the hour is filled in
    // from the time.
    const Case cases[] = {
        {"yyyy/mm/dd", "2019/05/01"},
        {"yy/m/d", "19/5/1"},
        {"y", "19"},
        {"hh:mm:ss", "07:03:04"},     // m right after an hour is the minute
        {"h:n:s.zzz", "7:3:4.005"},
        {"yyyy'年'mm\"m\"", "2019年05m"},
        {"ddd dddd", "水 水曜日"},
        {"mmm", "5月"},
        {"c", "2019/05/01 07:03:04"},
        {"ggg e年", "令和 1年"},
        {"g ee", "令 01"},
        {"hh:nn ampm", "07:03 午前"},
        {"h AM/PM", "7 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), d, fs), QString::fromUtf8(c.expected));
    }
    // One day earlier still belongs to Heisei, year 31.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ggge"), EncodeDate(2019, 4, 30), fs),
              QStringLiteral("平成31"));
    // The c format leaves out the time when it is exactly midnight.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2019, 5, 1), fs),
              QStringLiteral("2019/05/01"));
    // The slash in a format stands for DateSeparator and is not copied as it is.
    TFormatSettings dashed = fs;
    dashed.DateSeparator = QLatin1Char('-');
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd"), d, dashed), QStringLiteral("2019-05-01"));
}

TEST(SharedRecord, ReadsDatesInTheShortDateOrder)
{
    const TFormatSettings fs;
    // "3/5" names no year, so it takes the one from the clock; a fixed 2024 keeps the expected
    // value stable.
    SetClock([] { return QDateTime(QDate(2024, 6, 1), QTime(0, 0)); });
    struct Case { const char* text; TDateTime expected; };
    // Outer blanks, single digits, a two-digit year and dashes instead of slashes are all
    // accepted.
    const Case cases[] = {
        {"2024/03/05", EncodeDate(2024, 3, 5)},
        {" 2024/3/5 ", EncodeDate(2024, 3, 5)},
        {"2024-03-05", EncodeDate(2024, 3, 5)},
        {"24/3/5", EncodeDate(2024, 3, 5)},
        {"3/5", EncodeDate(2024, 3, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTime v = 0;
        EXPECT_TRUE(TryStrToDate(QString::fromLatin1(c.text), v, fs));
        EXPECT_EQ(v, c.expected);
    }
    for (const char* bad : {"", "2024/02/30", "2024/03/05x", "abc", "2024//05"}) {
        SCOPED_TRACE(bad);
        // Refused text must leave the 9 in place.
        TDateTime v = 9;
        EXPECT_FALSE(TryStrToDate(QString::fromLatin1(bad), v, fs));
        EXPECT_EQ(v, 9.0);
    }
    TDateTime v = 0;
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("2024/03/05 13:05:09"), v, fs));
    EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 9, 0));
    // Seconds may be missing, and PM turns 1:05 into 13:05.
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("2024/03/05 1:05 PM"), v, fs));
    EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 3, 5) + EncodeTime(13, 5, 0, 0));
    // An hour of 25 makes the whole text fail, even though its date is valid.
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("2024/03/05 25:00"), v, fs));
    SetClock({});
}

TEST(SharedRecord, EditionsAndSolutionNames)
{
    // Only 1 and 2 of the numbers tried count as OEM editions.
    EXPECT_FALSE(IsOemEdition(0));
    EXPECT_TRUE(IsOemEdition(1));
    EXPECT_TRUE(IsOemEdition(2));
    EXPECT_FALSE(IsOemEdition(3));
    EXPECT_FALSE(IsOemEdition(8));
    // 0 and a number without a solution both give an empty name.
    EXPECT_EQ(SbcSolutionName(0), QString());
    EXPECT_EQ(SbcSolutionName(2), QStringLiteral("RDS"));
    EXPECT_EQ(SbcSolutionName(9), QString());
}

TEST(SharedRecord, PeriodArraysSpanThreeYears)
{
    TBALANCE row;
    // The index runs from -32 to 19 and maps onto Items from 0, so 19 lands at 19 + 32 = 51, the
    // last element. Index 20 throws and does not touch memory behind the array.
    row.TZANDAKA[-32] = Currency(1);
    row.TZANDAKA[19] = Currency(2);
    EXPECT_EQ(row.TZANDAKA.Items.front(), Currency(1));
    EXPECT_EQ(row.TZANDAKA.Items.back(), Currency(2));
    EXPECT_THROW(row.TZANDAKA[20], std::out_of_range);
}

} // namespace
