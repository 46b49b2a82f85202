/*
 * Exercises text helpers that count in three different units: characters (a surrogate pair is
 * one), display columns (a full-width character is two) and UTF-16 units. The later tests cover
 * splitting a line into fields and converting text to and from amounts, dates and booleans. The
 * calls take their input as arguments, so the tests can run in any order. The shared constants
 * supply a whole pair and its two halves, so that cuts through a pair can be checked beside whole
 * ones.
 */
#include "core/uAccFunction.h"

#include <gtest/gtest.h>

#include "uAccRecord_printers.h"

namespace {

// U+20BB7 (𠮷), a character outside the basic plane: two UTF-16 units, full width.
const QString kPair = QString::fromUtf8("\xF0\xA0\xAE\xB7");
// The halves are the units 0xD842 and 0xDFB7, the same two that the width test below passes in one
// by one. Both are cut from kPair, so kPair must stay defined above them.
const QString kHigh = kPair.left(1);
const QString kLow = kPair.right(1);

TEST(DisplayText, TrimAndDeleteBothKindsOfBlank)
{
    // The ideographic space U+3000 is trimmed like the ASCII one, even when the two are mixed at
    // an end; the blank between A and B stays.
    EXPECT_EQ(fnTrimZenkaku(QStringLiteral("　 A B　 ")), QStringLiteral("A B"));
    // A tab does not count as a blank.
    EXPECT_EQ(fnTrimZenkaku(QStringLiteral("\tA\t")), QStringLiteral("\tA\t"));
    EXPECT_EQ(fnDelSpace(QStringLiteral(" A　B C ")), QStringLiteral("ABC"));
    // The numbers are first and last position, counted from 1 and both included: 2 to 4 of ABCDE
    // is BCD. A last position past the end is clipped, and a last before the first gives an empty
    // string.
    EXPECT_EQ(fnCopyMidChars(QStringLiteral("ABCDE"), 2, 4), QStringLiteral("BCD"));
    EXPECT_EQ(fnCopyMidChars(QStringLiteral("ABCDE"), 4, 9), QStringLiteral("DE"));
    EXPECT_EQ(fnCopyMidChars(QStringLiteral("ABCDE"), 4, 3), QString());
    EXPECT_EQ(fnSpaces(3), QStringLiteral("   "));
    // 510 is the longest run given out. One more yields an empty string, not a run clipped to 510.
    EXPECT_EQ(fnSpaces(510).size(), 510);
    EXPECT_EQ(fnSpaces(511), QString());
    EXPECT_EQ(fnSpaces(-1), QString());
}

TEST(DisplayText, CopyCharsCountsASurrogatePairAsOne)
{
    // The last argument decides about short text: 0 pads with blanks up to the count, 1 returns
    // the text as it is. The left copy pads at the end, the right copy in front.
    EXPECT_EQ(fnCopyLeftChars(QStringLiteral("ABC"), 5, 0), QStringLiteral("ABC  "));
    EXPECT_EQ(fnCopyLeftChars(QStringLiteral("ABC"), 5, 1), QStringLiteral("ABC"));
    // Two characters here are three UTF-16 units; counting units would return the pair alone and
    // lose the x.
    EXPECT_EQ(fnCopyLeftChars(kPair + QStringLiteral("xyz"), 2, 0), kPair + QStringLiteral("x"));
    EXPECT_EQ(fnCopyRightChars(QStringLiteral("ABC"), 5, 0), QStringLiteral("  ABC"));
    EXPECT_EQ(fnCopyRightChars(QStringLiteral("xyz") + kPair, 2, 0), QStringLiteral("z") + kPair);
    EXPECT_EQ(fnCopyRightChars(QStringLiteral("ABCD"), 2, 1), QStringLiteral("CD"));
    // Stray surrogates are dropped, never doubled or paired with a neighbour.
    EXPECT_EQ(fnCopyLeftChars(QStringLiteral("A") + kLow + QStringLiteral("B"), 2, 0),
              QStringLiteral("AB"));
    EXPECT_EQ(fnCopyRightChars(QStringLiteral("A") + kHigh + QStringLiteral("B"), 2, 0),
              QStringLiteral("AB"));
    // Normalizing trims the outer blanks and removes the lone high half, while the complete pair
    // survives.
    EXPECT_EQ(fnNormalizeText(QStringLiteral(" a") + kHigh + QStringLiteral("b") + kPair + " "),
              QStringLiteral("ab") + kPair);
}

TEST(DisplayText, WidthCountsFullWidthAsTwo)
{
    // 1 for a, 2 for the full-width kana and 1 for the half-width kana make 4.
    EXPECT_EQ(fnGetDisplayWidth(QStringLiteral("aあｱ")), 4);
    EXPECT_EQ(fnGetDisplayWidth(QStringLiteral("a") + kPair), 3);
    EXPECT_EQ(fnGetDisplayWidth(QString()), 0);
    // Counting ends at the NUL character, so only "ab" is measured.
    EXPECT_EQ(fnGetDisplayWidth(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), 2);
    struct Case { char16_t unit; int width; };
    // Half width covers space to tilde and U+FF61 to U+FF9F; the cases sit on both sides of those
    // edges. A high surrogate carries the whole width of 2 and a low one 0, so adding up unit by
    // unit still gives 2 for a pair.
    for (const Case c : {Case{u' ', 1}, Case{u'~', 1}, Case{u'\x7F', 2}, Case{u'\t', 2},
                         Case{u'\xFF61', 1}, Case{u'\xFF9F', 1}, Case{u'\xFFA0', 2},
                         Case{u'\xFF21', 2}, Case{u'\xD842', 2}, Case{u'\xDFB7', 0}}) {
        SCOPED_TRACE(int(c.unit));
        EXPECT_EQ(fnGetCharWidth(c.unit), c.width);
    }
}

TEST(DisplayText, CutToWidthPadsAndNeverSplitsAPair)
{
    // A text that has to be cut is not padded: three full-width characters at width 5 give two of
    // them, 4 columns, because the third would need 6. Only text that fits entirely is filled with
    // blanks, as "ab" at width 4 is. The right-hand cut works the same way from the end.
    struct Case { QString in; int width; QString left; QString right; };
    const Case cases[] = {
        {QStringLiteral("あいう"), 5, QStringLiteral("あい"), QStringLiteral("いう")},
        {QStringLiteral("あいう"), 4, QStringLiteral("あい"), QStringLiteral("いう")},
        {QStringLiteral("ab"), 4, QStringLiteral("ab  "), QStringLiteral("  ab")},
        {QStringLiteral("aあb"), 2, QStringLiteral("a"), QStringLiteral("b")},
        {kPair + kPair, 3, kPair, kPair},
        {QStringLiteral("a") + kPair + QStringLiteral("b"), 3, QStringLiteral("a") + kPair,
         kPair + QStringLiteral("b")},
        {QStringLiteral("a") + kPair + QStringLiteral("b"), 2, QStringLiteral("a"),
         QStringLiteral("b")},
        {QStringLiteral("abc"), 0, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString() + " / " + std::to_string(c.width));
        EXPECT_EQ(fnCutDisplayWidthLeft(c.in, c.width, 0), c.left);
        EXPECT_EQ(fnCutDisplayWidthRight(c.in, c.width, 0), c.right);
    }
    // With 1 as the last argument the padding is left out, as in the copy functions above.
    EXPECT_EQ(fnCutDisplayWidthLeft(QStringLiteral("ab"), 4, 1), QStringLiteral("ab"));
    EXPECT_EQ(fnCutDisplayWidthRight(QStringLiteral("ab"), 4, 1), QStringLiteral("ab"));
}

TEST(DisplayText, LeadCharAtFindsTheFirstHalfOfAPair)
{
    // Positions count UTF-16 units from 1: é is 1, the first pair 2 and 3, a is 4, the second pair
    // 5 and 6. Only 2 and 5 hold a leading half.
    const QString s = QStringLiteral("é") + kPair + QStringLiteral("a") + kPair;
    EXPECT_FALSE(fnIsLeadCharAt(s, 1)); // é is one unit in UTF-16
    EXPECT_TRUE(fnIsLeadCharAt(s, 2));
    EXPECT_FALSE(fnIsLeadCharAt(s, 3));
    EXPECT_FALSE(fnIsLeadCharAt(s, 4));
    EXPECT_TRUE(fnIsLeadCharAt(s, 5));
    EXPECT_FALSE(fnIsLeadCharAt(s, 0)); // beyond or not positive: after the last unit
    // A piece cut from a longer text may end on the high half; that is still a lead.
    EXPECT_TRUE(fnIsLeadCharAt(QStringLiteral("a") + kHigh, 2));
    EXPECT_TRUE(fnIsLeadUnit(0xD800));
    // The unit check also accepts some values below the surrogate range, so it is wider than a
    // test for high surrogates.
    EXPECT_TRUE(fnIsLeadUnit(0x81));
    EXPECT_TRUE(fnIsLeadUnit(0xFC));
    EXPECT_FALSE(fnIsLeadUnit(0xA0));
    EXPECT_FALSE(fnIsLeadUnit(0xDC00));
}

TEST(DisplayText, SplitFields)
{
    std::array<QString, 51> f;
    // The result is the index of the last field, not the number of fields: a, an empty field and b
    // give 2. Text from // onwards is dropped before it can reach a field.
    EXPECT_EQ(fnSplitFields(QStringLiteral("a,,b//c"), QLatin1Char(','), f), 2);
    EXPECT_EQ(f[0], QStringLiteral("a"));
    EXPECT_EQ(f[1], QString());
    EXPECT_EQ(f[2], QStringLiteral("b"));

    // A marker that shows whether a call with nothing to split writes to the array.
    f[0] = QStringLiteral("untouched");
    EXPECT_EQ(fnSplitFields(QString(), QLatin1Char(','), f), 0);
    EXPECT_EQ(fnSplitFields(QStringLiteral("//only a comment"), QLatin1Char(','), f), 0);
    EXPECT_EQ(f[0], QStringLiteral("untouched"));

    // More fields than slots: the last slot takes the rest, nothing is written past the end.
    std::array<QString, 3> small;
    EXPECT_EQ(fnSplitFields(QStringLiteral("1,2,3,4,5"), QLatin1Char(','), small), 2);
    EXPECT_EQ(small[2], QStringLiteral("3,4,5"));

    // Fields are counted from 0 here and come back without their surrounding blanks. An index
    // outside the fields gives an empty string.
    EXPECT_EQ(fnGetFieldAt(QStringLiteral("x, y ,z"), QLatin1Char(','), 1), QStringLiteral("y"));
    EXPECT_EQ(fnGetFieldAt(QStringLiteral("x, y ,z"), QLatin1Char(','), 5), QString());
    EXPECT_EQ(fnGetFieldAt(QStringLiteral("x, y ,z"), QLatin1Char(','), -1), QString());
}

TEST(DisplayText, ConversionsAnswerZeroForNonsense)
{
    // The raw value counts ten-thousandths, so -12.5 is -125000.
    EXPECT_EQ(fnStrToCurrDef0(QStringLiteral("-12.5")), Currency::fromRaw(-125000));
    // One trailing character spoils the whole text; the leading 12 is not used.
    EXPECT_EQ(fnStrToCurrDef0(QStringLiteral("12円")), Currency());
    EXPECT_EQ(fnStrToDateDef0(QStringLiteral("2024/03/05")), EncodeDate(2024, 3, 5));
    EXPECT_EQ(fnStrToDateDef0(QStringLiteral("2024/02/30")), 0.0);
    EXPECT_DOUBLE_EQ(fnStrToDateTimeDef0(QStringLiteral("2024/03/05 10:30:00")),
                     EncodeDate(2024, 3, 5) + EncodeTime(10, 30, 0, 0));
    EXPECT_EQ(fnStrToDateTimeDef0(QStringLiteral("tomorrow")), 0.0);

    // Day 0 stands for "no date" and prints as nothing, whatever the format number.
    EXPECT_EQ(fnDateTimeText(4, 0), QString());
    EXPECT_EQ(fnDateTimeText(2, 0), QString());
    const TDateTime d = EncodeDate(2024, 3, 5) + EncodeTime(9, 7, 0, 0);
    EXPECT_EQ(fnDateTimeText(4, d), QStringLiteral("2024/03/05"));
    EXPECT_EQ(fnDateTimeText(2, d), QStringLiteral("24/03/05"));
    EXPECT_EQ(fnDateTimeText(9, d), QStringLiteral("2024/03/05 09:07"));

    EXPECT_TRUE(fnIsNotFalseText(QStringLiteral("yes")));
    EXPECT_FALSE(fnIsNotFalseText(QStringLiteral("false")));
    EXPECT_EQ(fnBoolToText(true), QStringLiteral("TRUE"));
    EXPECT_TRUE(fnIsNotEmpty(1));
    EXPECT_FALSE(fnIsNotEmpty(QString()));
}

} // namespace
