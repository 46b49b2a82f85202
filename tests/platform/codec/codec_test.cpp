#include "platform/codec/codec.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace platform::codec;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

} // namespace

TEST(Codec, Cp932RoundTripOfCharactersStrictShiftJisLacks) {
    // ① (NEC row 13), 髙 (IBM extension, which Windows prefers over the NEC-selected copy), 﨑,
    // and the full-width forms that code page 932 maps where JIS has wave dash and minus sign.
    const QString text = QStringLiteral(u"①髙﨑～－￥");
    const QByteArray expected = bytes({0x87, 0x40, 0xFB, 0xFC, 0xFA, 0xB1, 0x81, 0x60, 0x81, 0x7C, 0x81, 0x8F});
    bool lossless = false;
    EXPECT_EQ(toCp932(text, &lossless), expected);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(fromCp932(expected), text);
    EXPECT_EQ(cp932Length(text), 12);
}

TEST(Codec, SingleByteCharactersKeepTheirBytes) {
    // Backslash and tilde stay ASCII in code page 932 (not yen sign / overline), half-width
    // katakana are one byte each.
    const QString text = QStringLiteral(u"a\\~ｱﾞ");
    const QByteArray expected = bytes({'a', 0x5C, 0x7E, 0xB1, 0xDE});
    EXPECT_EQ(toCp932(text), expected);
    EXPECT_EQ(fromCp932(expected), text);
    EXPECT_EQ(cp932Length(text), 5);
}

TEST(Codec, UnmappableCharactersBecomeOneQuestionMarkEach) {
    struct Case {
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {QStringLiteral(u"a😀b"), "a?b"},           // surrogate pair: one character, one byte
        {QStringLiteral(u"Ωé"), bytes({0x83, 0xB6, '?'})}, // Greek maps, Latin with accent does not
        {QString(QChar(0xD800)) + "x", "?x"},       // a lone surrogate
        {QStringLiteral(u"한글"), "??"},
    };
    for (const Case& c : cases) {
        bool lossless = true;
        EXPECT_EQ(toCp932(c.text, &lossless), c.expected) << c.text.toStdString();
        EXPECT_FALSE(lossless) << c.text.toStdString();
        EXPECT_EQ(cp932Length(c.text), c.expected.size()) << c.text.toStdString();
    }
}

TEST(Codec, InvalidCp932BytesDecodeToMiddleDot) {
    struct Case {
        QByteArray in;
        QString expected;
    };
    const Case cases[] = {
        {bytes({'a', 0x85, 0x40, 'b'}), QStringLiteral(u"a・b")},   // unassigned pair: one character
        {bytes({0x81, 0x20, 'c'}), QStringLiteral(u"・ c")},        // lead byte with a bad trail byte
        {bytes({'x', 0x82}), QStringLiteral(u"x・")},               // lead byte cut off at the end
        {bytes({0xFF, 0x82, 0xA0}), QStringLiteral(u"・あ")},       // no such byte, then a valid pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromCp932(c.in), c.expected) << c.in.toHex().toStdString();
}

TEST(Codec, DetectsEncodingFromContents) {
    struct Case {
        QByteArray head;
        bool truncated;
        TextEncoding expected;
    };
    const QByteArray utf8 = QStringLiteral(u"キー=値").toUtf8();
    const Case cases[] = {
        {bytes({0xFF, 0xFE, '[', 0}), false, TextEncoding::Utf16LeBom},
        {bytes({0xEF, 0xBB, 0xBF}) + "[a]", false, TextEncoding::Utf8Bom},
        {utf8, false, TextEncoding::Utf8},
        {toCp932(QStringLiteral(u"キー=値")), false, TextEncoding::Cp932},
        {"plain ascii", false, TextEncoding::Cp932},
        {"", false, TextEncoding::Cp932},
        {utf8.left(utf8.size() - 1), false, TextEncoding::Cp932}, // a whole file cut in a character
        {utf8.left(utf8.size() - 1), true, TextEncoding::Utf8},   // only a head of a longer file
        {bytes({0xC0, 0xAF}), false, TextEncoding::Cp932},        // overlong form is no UTF-8
        {bytes({0xED, 0xA0, 0x80}), false, TextEncoding::Cp932},  // nor an encoded surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectEncoding(c.head, c.truncated), c.expected) << c.head.toHex().toStdString();
}

TEST(Codec, EncodeAndDecodeEveryEncodingWithItsBom) {
    const QString text = QStringLiteral(u"[セクション]\r\nキー=値😀\r\n");
    const std::pair<TextEncoding, QByteArray> prefixes[] = {
        {TextEncoding::Utf8, ""},
        {TextEncoding::Utf8Bom, bytes({0xEF, 0xBB, 0xBF})},
        {TextEncoding::Utf16LeBom, bytes({0xFF, 0xFE})},
    };
    for (const auto& [encoding, prefix] : prefixes) {
        const QByteArray encoded = encode(text, encoding);
        EXPECT_TRUE(encoded.startsWith(prefix));
        EXPECT_EQ(detectEncoding(encoded), encoding);
        EXPECT_EQ(decode(encoded, encoding), text);
    }
    EXPECT_EQ(encode(QStringLiteral(u"あ"), TextEncoding::Utf16LeBom), bytes({0xFF, 0xFE, 0x42, 0x30}));
}

TEST(Codec, ReadTextFileDetectsOrTakesTheDeclaredEncoding) {
    testsupport::TempDir dir;
    const QString path = dir.file("a.txt");
    writeFile(path, toCp932(QStringLiteral(u"髙橋")));

    QString text;
    TextEncoding found = TextEncoding::Utf8;
    ASSERT_TRUE(readTextFile(path, text, &found));
    EXPECT_EQ(found, TextEncoding::Cp932);
    EXPECT_EQ(text, QStringLiteral(u"髙橋"));

    const TextEncoding declared = TextEncoding::Utf16LeBom;
    ASSERT_TRUE(readTextFile(path, text, &found, &declared));
    EXPECT_EQ(found, TextEncoding::Utf16LeBom);
    EXPECT_NE(text, QStringLiteral(u"髙橋"));
}

TEST(Codec, ReadTextFileReportsWhatWentWrong) {
    testsupport::TempDir dir;
    QString text = "unchanged", error;
    EXPECT_FALSE(readTextFile(dir.file("missing.txt"), text, nullptr, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("ファイル %1 を読み込めません。ファイルまたはフォルダが見つかりません。").arg(dir.file("missing.txt")));
    EXPECT_FALSE(readTextFile(dir.path(), text, nullptr, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("ファイル %1 を読み込めません。フォルダが指定されています。").arg(dir.path()));
    EXPECT_EQ(text, "unchanged");
}
