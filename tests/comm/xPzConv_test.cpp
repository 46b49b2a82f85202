#include "comm/xPzConv.h"

#include <gtest/gtest.h>

namespace {

QByteArray b(std::initializer_list<int> bytes) {
    QByteArray out;
    for (int v : bytes) out.append(static_cast<char>(v));
    return out;
}

// "あいう漢字ABC" in Shift_JIS, JIS and EUC-JP.
const QByteArray Sjis = b({0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x8A, 0xBF, 0x8E, 0x9A}) + "ABC";
const QByteArray Jis = "\x1b$B" + b({0x24, 0x22, 0x24, 0x24, 0x24, 0x26, 0x34, 0x41, 0x3B, 0x7A}) + "\x1b(BABC";
const QByteArray Euc = b({0xA4, 0xA2, 0xA4, 0xA4, 0xA4, 0xA6, 0xB4, 0xC1, 0xBB, 0xFA}) + "ABC";

TEST(PzConv, JisAndEucConversionsBothWays) {
    TxPzConv conv;
    EXPECT_EQ(conv.SJisToJis(Sjis), Jis);
    EXPECT_EQ(conv.JisToSJis(Jis), Sjis);
    EXPECT_EQ(conv.SJisToEuc(Sjis), Euc);
    EXPECT_EQ(conv.EucToSJis(Euc), Sjis);
    // ASCII needs no escapes; a run at the end is closed, with the Roman escape when asked.
    EXPECT_EQ(conv.SJisToJis("ABC"), QByteArray("ABC"));
    conv.JisByteCodeType = TJisByteCodeType::btRoman;
    EXPECT_EQ(conv.SJisToJis(b({0x8A, 0xBF})), "\x1b$B" + b({0x34, 0x41}) + "\x1b(J");
    EXPECT_EQ(conv.JisToSJis("\x1b$B" + b({0x34, 0x41}) + "\x1b(JX"), b({0x8A, 0xBF}) + "X");
    // Half-width katakana left alone travel as EUC's single-shift pair and come back.
    conv.JisKanaConvType = TJisKanaConvType::ktNone;
    EXPECT_EQ(conv.SJisToEuc(b({0xB1})), b({0x8E, 0xB1}));
    EXPECT_EQ(conv.EucToSJis(b({0x8E, 0xB1})), b({0xB1}));
}

TEST(PzConv, HalfWidthKatakanaBecomeFullWidth) {
    struct Case {
        TJisKanaConvType type;
        QByteArray in, out;
    };
    const Case cases[] = {
        {TJisKanaConvType::ktZenWithDaku, b({0xB6, 0xDE}), b({0x83, 0x4B})},             // ガ
        {TJisKanaConvType::ktZenWithDaku, b({0xCA, 0xDF}), b({0x83, 0x70})},             // パ
        {TJisKanaConvType::ktZenWithDaku, b({0xB3, 0xDE}), b({0x83, 0x94})},             // ヴ
        {TJisKanaConvType::ktZenWithDaku, b({0xB1, 0xDE}), b({0x83, 0x41, 0x81, 0x4A})}, // ア and a lone sign
        {TJisKanaConvType::ktZenWithDaku, b({0xDD}), b({0x83, 0x93})},                   // ン at the end
        {TJisKanaConvType::ktZenSepaDaku, b({0xB6, 0xDE}), b({0x83, 0x4A, 0x81, 0x4A})},
        {TJisKanaConvType::ktZenSepaDaku, b({0xCA, 0xDF}), b({0x83, 0x6E, 0x81, 0x4B})},
    };
    for (const Case& c : cases) {
        TxPzConv conv;
        conv.JisKanaConvType = c.type;
        EXPECT_EQ(conv.SJisToEuc(c.in), conv.SJisToEuc(c.out)) << c.in.toHex().toStdString();
        EXPECT_EQ(conv.JisToSJis(conv.SJisToJis(c.in)), c.out) << c.in.toHex().toStdString();
    }
}

TEST(PzConv, Base64KeepsZeroBytesAndDropsPadding) {
    TxPzConv conv;
    for (const QByteArray& data : {QByteArray("A"), QByteArray("AB"), QByteArray("ABC"), b({0, 1, 0}), b({65, 0}),
                                   b({0, 0, 0, 0}), Sjis}) {
        EXPECT_EQ(conv.B64Encode(data), data.toBase64());
        EXPECT_EQ(conv.B64Decode(conv.B64Encode(data)), data) << data.toHex().toStdString();
    }
    // An incomplete last group yields nothing.
    EXPECT_EQ(conv.B64Decode("QUJDQQ"), QByteArray("ABC"));
}

TEST(PzConv, MimeHeaderWords) {
    TxPzConv conv;
    EXPECT_EQ(conv.MIMEHeaderEncode("Monthly report"), QByteArray("Monthly report"));
    const QByteArray word = conv.MIMEHeaderEncode(Sjis);
    EXPECT_EQ(word, "=?ISO-2022-JP?B?" + Jis.toBase64() + "?=");
    // A word at the end of the text, one in the middle, and a lower-case opener.
    EXPECT_EQ(conv.MIMEHeaderDecode(word), Sjis);
    EXPECT_EQ(conv.MIMEHeaderDecode("Re: " + word + " (2)"), "Re: " + Sjis + " (2)");
    EXPECT_EQ(conv.MIMEHeaderDecode("=?iso-2022-jp?b?" + Jis.toBase64() + "?=" + word), Sjis + Sjis);
    // A word never closed is dropped.
    EXPECT_EQ(conv.MIMEHeaderDecode("x =?ISO-2022-JP?B?" + Jis.toBase64()), QByteArray("x "));
}

TEST(PzConv, UrlEncoding) {
    TxPzConv conv;
    EXPECT_EQ(conv.WebEncode(" "), QByteArray("+"));
    EXPECT_EQ(conv.WebEncode(b({0x82, 0xA0}) + "a+b&c=%"), QByteArray("%82%a0a+b&c=%"));
    EXPECT_EQ(conv.WebDecode("%82%A0+x%2By%4"), b({0x82, 0xA0}) + " x y%4");
    EXPECT_EQ(conv.WebDecode(conv.WebEncode(Sjis + " z")), Sjis + " z");
}

} // namespace
