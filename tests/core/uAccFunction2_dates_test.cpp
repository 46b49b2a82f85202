/*
 * Pins down the exact text that dates take in western and Japanese era form, including padding,
 * spaces and unsupported formats. Tables of format, kind and expected text run through one checker
 * that takes the formatting function as a pointer. The slash and kanji functions follow the global
 * era switch, while the era function ignores it. Because the era table and the switch are globals,
 * the fixture sets them before a test and puts them back afterwards.
 */
#include "core/uAccFunction2.h"

#include "core/VemmerWarekiLib.h"

#include <gtest/gtest.h>

#include "uAccRecord_printers.h"

namespace {

// SetUp saves both globals before it loads the default eras, so TearDown can restore what other
// tests in the same process rely on.
class DateTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedEras_ = GengoArray;
        savedSwitch_ = SysDef.NengoSwitch;
        SetDefaultGengo();
    }
    void TearDown() override
    {
        GengoArray = savedEras_;
        SysDef.NengoSwitch = savedSwitch_;
    }
    void eraDisplay(bool on) { SysDef.NengoSwitch = on ? 1 : 0; }

    // Month, day and era year (2024 - 2018 = 6) have one digit, so zero padding, space padding and
    // no padding give different texts.
    const TDateTime may1 = EncodeDate(2024, 5, 1);

private:
    TGengoArray savedEras_;
    Integer savedSwitch_ = 0;
};

struct Case {
    const char* format;
    int kind;
    const char* expected;
};

void check(QString (*fn)(const QString&, Integer, TDateTime), const std::vector<Case>& cases,
           TDateTime date)
{
    for (const Case& c : cases) {
        // Names the table row in a failure message, since the rows share one EXPECT line.
        SCOPED_TRACE(std::string(c.format) + " kind " + std::to_string(c.kind));
        EXPECT_EQ(fn(QString::fromUtf8(c.format), c.kind, date), QString::fromUtf8(c.expected));
    }
}

TEST_F(DateTexts, SlashFormats)
{
    eraDisplay(true);
    // Kind 1 puts the era name and a space in front, 2 the letter and a space, 3 the letter alone,
    // 0 nothing; 7 acts like 1. A "2" after "yy" drops the space even for kind 2. Dashes are not a
    // known separator and give an empty text.
    check(fnDateToText,
          {{"yyyy/mm/dd", 1, "令和 06/05/01"},
           {"yyyy/mm/dd", 2, "R 06/05/01"},
           {"yyyy/mm/dd", 0, "06/05/01"},
           {"yyyy/mm/dd", 3, "R06/05/01"},
           {"yyyy/mm/dd", 7, "令和 06/05/01"},
           {"yy/m/d", 3, "R6/5/1"},
           {"yy/m/d", 2, "R  6/ 5/ 1"},
           {"yy/mm", 0, "06/05"},
           {"y", 1, "令和  6"},
           {"yy2/mm/dd", 2, "R06/05/01"},
           {"yyyy-mm-dd", 1, ""}},
          may1);

    eraDisplay(false);
    // With the era display off the kind has no effect, and "y" and "yy" both give two digits. A
    // single "m" is padded with a space, except in "y/m", where a trailing slash in the format
    // brings the space back.
    check(fnDateToText,
          {{"yy/m/d", 1, "24/ 5/ 1"},
           {"yyyy/m/d", 1, "2024/ 5/ 1"},
           {"yyyy/mm/dd", 2, "2024/05/01"},
           {"yyyy/m", 0, "2024/ 5"},
           {"yy/m", 0, "24/ 5"},
           {"y/m/", 0, "24/ 5"},
           {"y/m", 0, "24/5"},
           {"yy2/mm/dd", 0, "24/05/01"},
           {"yyyy/mm", 0, "2024/05"}},
          may1);
}

TEST_F(DateTexts, KanjiFormats)
{
    eraDisplay(false);
    // A space before "m" or "d" in the format is not added to the padding: both spellings give
    // "2024年 5月 1日". A lone "y" yields four digits and adds 年.
    check(fnDateToTextJ,
          {{"yyyy年m月d日", 1, "2024年 5月 1日"},
           {"yy年m月d日", 1, "24年 5月 1日"},
           {"yy年m月", 1, "24年 5月"},
           {"y", 1, "2024年"},
           {"yyyy年 m月 d日", 1, "2024年 5月 1日"},
           {"y年 m月", 1, "24年 5月"},
           {"yyyy年mm月dd日", 1, "2024年05月01日"}},
          may1);

    eraDisplay(true);
    check(fnDateToTextJ,
          {{"yyyy年m月d日", 1, "令和  6年 5月 1日"},
           {"yyyy年m月d日", 0, "6年 5月 1日"},
           {"yyyy年m月d日", 3, "令和  6年 5月 1日"}, // kind 3 is the era name here
           {"yyyy年mm月dd日", 2, "R 06年05月01日"},
           {"y年", 2, "R 6年"},
           {"y年 m月 d日", 2, "R  6年 5月 1日"},
           {"yy年 mm月", 1, "令和 06年 05月"},
           {"yyyy/mm/dd", 1, ""}},
          may1);
}

TEST_F(DateTexts, EraFormatsWhateverTheSwitch)
{
    eraDisplay(false);
    // An empty format stands for era and two-digit year. "gge" without 年 is not supported and
    // gives an empty text.
    check(fnDateToWarekiText,
          {{"gge年m月d日", 2, "R6年5月1日"},
           {"gg e年 m月 d日", 1, "令和 6年 5月 1日"},
           {"ee.mm.dd", 1, "06.05.01"},
           {"", 1, "令和 06年"},
           {"", 0, "06年"},
           {"ggee年", 1, "令和06年"},
           {"gg2e年", 2, "R6年"},
           {"gg 2e年", 2, "R  6年"},
           {"ggee年mm月dd日", 2, "R06年05月01日"},
           {"gg", 2, "R"},
           {"e", 1, "6"},
           {"ee mm", 1, "06 05"},
           {"ggee･mm･dd", 2, "R06･05･01"},
           {"ggee.mm.dd", 1, "令和06.05.01"},
           {"ggeemmdd", 2, "R060501"},
           {"gge", 1, ""}},
          may1);

    // Date 0 leaves blanks of the usual width around the separators, for filling in by hand on a
    // form or keeping columns; kind 0 loses the outer blanks, and formats without separators other
    // than "ggeemmdd" give nothing.
    check(fnDateToWarekiText,
          {{"ggee･mm･dd", 1, "   ･  ･  "},
           {"ggee･mm･dd", 0, "･  ･"},
           {"ggee.mm.dd", 1, "   .  .  "},
           {"ggeemmdd", 1, "       "},
           {"ee.mm.dd", 1, "  .  .  "},
           {"e", 1, ""},
           {"ee", 1, ""},
           {"ee mm", 1, ""}},
          0);
}

TEST_F(DateTexts, EraChangeRoundTrip)
{
    // The two days lie on either side of an era change: 2019 is year 31 of the old era up to 30
    // April and year 1 of the new one from 1 May.
    for (const auto& [date, text] :
         {std::pair{EncodeDate(2019, 4, 30), QStringLiteral("平成31年4月30日")},
          std::pair{EncodeDate(2019, 5, 1), QStringLiteral("令和1年5月1日")}}) {
        EXPECT_EQ(fnDateToWarekiText(QStringLiteral("gge年m月d日"), 1, date), text);
        EXPECT_EQ(WarekiToDate(DateToWareki(date)), date);
    }
    // Before the first era the western year stands alone.
    EXPECT_EQ(fnDateToWarekiText(QStringLiteral("gge年m月d日"), 1, EncodeDate(1850, 3, 1)),
              QStringLiteral("1850年3月1日"));
}

TEST_F(DateTexts, PeriodText)
{
    const TDateTime start = EncodeDate(2024, 4, 1), end = EncodeDate(2025, 3, 31);
    eraDisplay(false);
    EXPECT_EQ(fnKikanText(start, end), QStringLiteral("2024/04/01 ～ 2025/03/31"));
    eraDisplay(true);
    EXPECT_EQ(fnKikanText(start, end), QStringLiteral("R 06/04/01 ～ R 07/03/31"));
    // Start and end choose their era separately, so one period can show two letters.
    EXPECT_EQ(fnKikanText(EncodeDate(2019, 4, 1), EncodeDate(2020, 3, 31)),
              QStringLiteral("H 31/04/01 ～ R 02/03/31"));
}

} // namespace
