/*
 * Holds pcLCMapString and the smaller text procedures to literal inputs and results. Tables of
 * cases drive the conversions and the alignment, and the streamed message names the input that
 * failed. lcmap turns the output parameter into a return value, so two conversions can be nested
 * for a round trip. The tests share no state and do not depend on their order.
 */
#include "core/uAccFunction2.h"

#include <gtest/gtest.h>

namespace {

QString lcmap(Integer flags, const QString& text) {
    QString out;
    pcLCMapString(flags, text, out);
    return out;
}

TEST(LCMapString, WidthAndKanaTables)
{
    struct Case { Integer flags; const char* in; const char* out; };
    // Combined flags need the right order inside the conversion. Hiragana has no half-width form,
    // so "がっこう" must become katakana before it is narrowed to "ｶﾞｯｺｳ", while the way back widens
    // first and then changes the kana.
    const Case cases[] = {
        {LCMAP_FULLWIDTH, "Abc 123-~\\", "Ａｂｃ　１２３－～＼"},
        {LCMAP_FULLWIDTH, "ｶﾞｷﾞﾊﾟﾎﾟｳﾞｱｲｳｴｵｯｬｰ｡｢｣､･", "ガギパポヴアイウエオッャー。「」、・"},
        {LCMAP_FULLWIDTH, "ﾞｶ", "゛カ"},           // a mark before its letter stays a mark
        {LCMAP_FULLWIDTH, "ｱﾞ", "ア゛"},           // a letter without a voiced form
        {LCMAP_HALFWIDTH, "Ａｂｃ　１２３", "Abc 123"},
        {LCMAP_HALFWIDTH, "ガギパポヴアッャー。「」", "ｶﾞｷﾞﾊﾟﾎﾟｳﾞｱｯｬｰ｡｢｣"},
        {LCMAP_HALFWIDTH, "ひらがな漢字ヵ", "ひらがな漢字ヵ"},   // nothing half-width for these
        {LCMAP_KATAKANA, "ひらがなゔゝ", "ヒラガナヴヽ"},
        {LCMAP_HIRAGANA, "カタカナヴヽ", "かたかなゔゝ"},
        {LCMAP_KATAKANA | LCMAP_HALFWIDTH, "がっこう", "ｶﾞｯｺｳ"},
        {LCMAP_HIRAGANA | LCMAP_FULLWIDTH, "ｶﾞｯｺｳ", "がっこう"},
        {LCMAP_UPPERCASE | LCMAP_FULLWIDTH, "abc", "ＡＢＣ"},
        {LCMAP_LOWERCASE, "ＡＢＣ Abc", "ａｂｃ abc"},
        {0, "そのまま", "そのまま"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lcmap(c.flags, QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(LCMapString, FullAndHalfWidthRoundTripEveryHalfWidthKatakana)
{
    // Characters go through singly, so a voiced mark has no letter before it to merge with and
    // must come back as itself.
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
        const QString half(QChar{c});
        EXPECT_EQ(lcmap(LCMAP_HALFWIDTH, lcmap(LCMAP_FULLWIDTH, half)), half) << int(c);
    }
    // Starts after the space, whose conversion both ways is covered by the table above.
    for (char16_t c = 0x21; c <= 0x7E; ++c) {
        const QString ascii(QChar{c});
        EXPECT_EQ(lcmap(LCMAP_HALFWIDTH, lcmap(LCMAP_FULLWIDTH, ascii)), ascii) << int(c);
    }
}

TEST(TextProcedures, ZenkakuUpperCaseOnlyTouchesFullWidthSmallLetters)
{
    QString out;
    pcZenkakuUpperCase(QStringLiteral("ａｚＡabｱ"), out);
    EXPECT_EQ(out, QStringLiteral("ＡＺＡabｱ"));
}

TEST(TextProcedures, AlignAndZeroPad)
{
    struct Case { const char* text; int width; const char* align; const char* out; };
    // Centring "abc" in 6 leaves 3 spaces, and the odd one goes to the left. Text that is too long
    // loses its end under L and its start under R, but stays whole under C. An unknown letter
    // returns the text unpadded.
    const Case cases[] = {
        {"abc", 6, "C", "  abc "}, {"abc", 6, "R", "   abc"}, {"abc", 6, "L", "abc   "},
        {"abc", 2, "L", "ab"},     {"abc", 2, "R", "bc"},     {"abcd", 2, "C", "abcd"},
        {"abc", 6, "X", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fnAlignText(QString::fromUtf8(c.text), c.width, QString::fromUtf8(c.align)),
                  QString::fromUtf8(c.out))
            << c.text << " " << c.align;
    }
    EXPECT_EQ(fnZeroPad(QStringLiteral("42"), 5), QStringLiteral("00042"));
    EXPECT_EQ(fnZeroPad(QStringLiteral("123456"), 3), QStringLiteral("456"));
    // A surrogate pair counts as one character and is never split.
    const QString pair = QString::fromUtf8("𠮷");
    // The text is three UTF-16 units but two characters, so width 3 still leaves room for one
    // space.
    EXPECT_EQ(fnAlignText(pair + QStringLiteral("a"), 3, QStringLiteral("R")), QStringLiteral(" ") + pair + QStringLiteral("a"));
}

TEST(TextProcedures, LinesControlCharsAndReverse)
{
    // Line numbers start at 1; 0 and numbers past the last line give an empty text.
    EXPECT_EQ(fnGetTextLine(QStringLiteral("a;b;c"), QStringLiteral(";"), 2), QStringLiteral("b"));
    EXPECT_EQ(fnGetTextLine(QStringLiteral("a;b;c"), QStringLiteral(";"), 4), QString());
    EXPECT_EQ(fnGetTextLine(QStringLiteral("a;b;c"), QStringLiteral(";"), 0), QString());
    EXPECT_EQ(fnGetTextLine(QStringLiteral("a::b"), QStringLiteral("::"), 2), QStringLiteral("b"));

    QString out;
    pcDeleteCtrlChars(QStringLiteral("a\tb\r\nc d"), out);
    EXPECT_EQ(out, QStringLiteral("abc d"));

    const QString pair = QString::fromUtf8("𠮷");
    EXPECT_EQ(fnReverseText(QStringLiteral("abc")), QStringLiteral("cba"));
    // Swapping single units would put the low surrogate first and destroy the character.
    EXPECT_EQ(fnReverseText(QStringLiteral("a") + pair + QStringLiteral("b")),
              QStringLiteral("b") + pair + QStringLiteral("a"));

    EXPECT_TRUE(fnIsIryoDataKindName(QStringLiteral("医療法人")));
    EXPECT_TRUE(fnIsIryoDataKindName(QStringLiteral("個人(クリニック)")));
    EXPECT_FALSE(fnIsIryoDataKindName(QStringLiteral("法人")));
}

} // namespace
