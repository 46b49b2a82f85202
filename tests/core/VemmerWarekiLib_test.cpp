/*
 * Checks the conversion between western dates and Japanese eras in both directions, plus the era
 * lists and date formatting built on it. The conversions read a global era table, which some tests
 * clear or extend, so the fixture gives each test the default table and puts the previous one back
 * afterwards. Expected values cluster on the days where one era hands over to the next and on
 * input that no era covers.
 */
#include "core/VemmerWarekiLib.h"

#include <gtest/gtest.h>

#include "uAccRecord_printers.h"

namespace {

class Wareki : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = GengoArray;
        SetDefaultGengo();
    }
    void TearDown() override { GengoArray = saved_; }

private:
    TGengoArray saved_;
};

TEST_F(Wareki, WesternToEraAndBack)
{
    struct Case { int y, m, d; const char* era; const char* sign; int ee; };
    // The era year counts the starting year as 1, so 2019-04-30 is 2019 - 1989 + 1 = 31, while the
    // next day already begins a new era at 1.
    const Case cases[] = {
        {2019, 5, 1, "令和", "R", 1},
        {2019, 4, 30, "平成", "H", 31},
        {1989, 1, 8, "平成", "H", 1},
        {1989, 1, 7, "昭和", "S", 64},
        {1926, 12, 25, "昭和", "S", 1},
        {1926, 12, 24, "大正", "T", 15},
        {1868, 9, 8, "明治", "M", 1},
        {1868, 1, 1, "明治", "M", 1},   // before the oldest era but in its first year
        {1867, 6, 1, "明治", "M", 0},
        {2024, 5, 1, "令和", "R", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
        const TDateTime date = EncodeDate(c.y, c.m, c.d);
        const TWarekiRec w = DateToWareki(date);
        EXPECT_EQ(w.Gengo, QString::fromUtf8(c.era));
        EXPECT_EQ(w.GengoSign, QString::fromUtf8(c.sign));
        EXPECT_EQ(w.ee, c.ee);
        EXPECT_EQ(w.mm, c.m);
        EXPECT_EQ(w.dd, c.d);
        // The way back is checked only from the first day of the oldest era on; the 1867 row
        // yields era year 0, and a year of 0 does not convert back.
        if (c.ee > 0 && date >= EncodeDate(1868, 9, 8)) {
            EXPECT_EQ(WarekiToDate(w), date);
        }
    }
}

TEST_F(Wareki, DatesBeforeTheFirstEraKeepTheWesternYear)
{
    // Counting on from 1868 would make 1866 era year -1, so the era stays blank and ee carries the
    // western year.
    for (const TDateTime date : {EncodeDate(1866, 6, 1), EncodeDate(1600, 1, 1)}) {
        const TWarekiRec w = DateToWareki(date);
        EXPECT_TRUE(w.Gengo.isEmpty());
        EXPECT_TRUE(w.GengoSign.isEmpty());
        EXPECT_EQ(w.ee, YearOf(date));
    }
    // Day 0 is 1899-12-30, inside an era by the calendar, yet it counts as no date and gets no
    // era.
    const TWarekiRec zero = DateToWareki(0);
    EXPECT_TRUE(zero.Gengo.isEmpty());
    EXPECT_EQ(zero.ee, 1899);
    const TWarekiRec meiji = DateToWareki(-400); // 1898-11-25: a real date, not "no date"
    EXPECT_EQ(meiji.Gengo, QStringLiteral("明治"));
    EXPECT_EQ(meiji.ee, 31);

    GengoArray.clear();
    const TWarekiRec none = DateToWareki(EncodeDate(2024, 5, 1));
    EXPECT_TRUE(none.Gengo.isEmpty());
    EXPECT_EQ(none.ee, 2024);
}

TEST_F(Wareki, EraDateToWestern)
{
    auto rec = [](const char* name, const char* sign, int ee, int mm, int dd) {
        TWarekiRec w;
        w.Gengo = QString::fromUtf8(name);
        w.GengoSign = QString::fromUtf8(sign);
        w.ee = Word(ee);
        w.mm = Word(mm);
        w.dd = Word(dd);
        return w;
    };
    EXPECT_EQ(WarekiToDate(rec("平成", "", 31, 4, 30)), EncodeDate(2019, 4, 30));
    EXPECT_EQ(WarekiToDate(rec("令和", "", 1, 5, 1)), EncodeDate(2019, 5, 1));
    EXPECT_EQ(WarekiToDate(rec("", "R", 1, 5, 1)), EncodeDate(2019, 5, 1));
    // YearOf(0.0) is 1899 as well, so this check does not tell an unknown era from a refused date.
    EXPECT_EQ(YearOf(WarekiToDate(rec("天平", "", 3, 4, 5))), 1899);
    EXPECT_EQ(WarekiToDate(rec("令和", "R", 0, 5, 1)), 0.0);
    EXPECT_EQ(WarekiToDate(rec("", "", 6, 5, 1)), 0.0);
    EXPECT_EQ(WarekiToDate(rec("令和", "R", 6, 2, 30)), 0.0);
    EXPECT_EQ(WarekiToDate(rec("令和", "R", 6, 13, 1)), 0.0);
    // An unmatched era keeps month and day but falls in 1899, unlike the 0.0 given for an
    // impossible day or month.
    EXPECT_EQ(WarekiToDate(rec("", "r", 1, 5, 1)), EncodeDate(1899, 5, 1)); // signs are exact

    // A table row without a sign must not catch a date given by name only.
    TGengoRec unsigned_;
    unsigned_.Name = QStringLiteral("新元号");
    unsigned_.StartDate = EncodeDate(2090, 1, 1);
    unsigned_.YearOffSet = 2090;
    GengoArray.prepend(unsigned_);
    EXPECT_EQ(WarekiToDate(rec("令和", "", 6, 5, 1)), EncodeDate(2024, 5, 1));
}

TEST_F(Wareki, EraLists)
{
    EXPECT_EQ(GetGengoList(0), QStringLiteral("令和\r平成\r昭和\r大正\r明治\r"));
    EXPECT_EQ(GetGengoList(1), QStringLiteral("R\rH\rS\rT\rM\r"));
    EXPECT_EQ(GetGengoList(2), QString());
    // The list runs from the newest era back to the one holding the date; a date outside the
    // range, such as 1800 or 2101, gets all of them.
    EXPECT_EQ(GetGengoListAt(1, EncodeDate(2000, 1, 1)), QStringLiteral("R\rH\r"));
    EXPECT_EQ(GetGengoListAt(1, EncodeDate(2019, 5, 1)), QStringLiteral("R\r"));
    EXPECT_EQ(GetGengoListAt(1, EncodeDate(1800, 1, 1)), QStringLiteral("R\rH\rS\rT\rM\r"));
    EXPECT_EQ(GetGengoListAt(1, EncodeDate(2101, 1, 1)), QStringLiteral("R\rH\rS\rT\rM\r"));
    GengoArray.clear();
    EXPECT_EQ(GetGengoList(0), QString());
}

TEST_F(Wareki, FormatWithExplicitSettingsLeavesTheGlobalsAlone)
{
    TFormatSettings fs;
    fs.DateSeparator = QLatin1Char('.');
    const QChar before = FormatSettings.DateSeparator;
    // The era year prints unpadded, and each slash becomes the separator of the settings passed
    // in.
    EXPECT_EQ(fnFormatDateTimeFS(QStringLiteral("gg e/m/d"), EncodeDate(2019, 5, 1), fs),
              QStringLiteral("令和 1.5.1"));
    EXPECT_EQ(FormatSettings.DateSeparator, before);
}

} // namespace
