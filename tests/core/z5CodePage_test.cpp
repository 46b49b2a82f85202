/*
 * Checks how the encoding of a text is guessed from its first bytes. DetectHeadCodePage classifies
 * a block of bytes, ReadFileHead fetches such a block from a file, and GetFileEncoding reduces the
 * finding to CP932 or UTF-8. AssignTextAuto stores the detected code page and the file name in a
 * TTextFile.
 */
#include "core/z5CodePage.h"

#include <gtest/gtest.h>

#include <QFile>

#include "TestSupport.h"
#include "platform/codec/codec.h"

namespace {

// Takes ints because values above 0x7F would not fit a signed char in a braced list without a
// narrowing error.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

TEST(DetectCodePage, TellsTheEncodingsApart)
{
    const QString japanese = QStringLiteral("会計データの連動です。");
    const QByteArray ascii = "plain ascii text\r\n";
    struct Case { const char* name; QByteArray data; Integer expected; };
    // Short samples sit on the borders: あ in UTF-8 is recognised with CR LF after it, five bytes
    // in all, but with CR alone it counts as Shift JIS. Four half-width kana bytes stay undecided,
    // while three of them before CR LF are Shift JIS. Empty data counts as binary.
    const Case cases[] = {
        {"empty", QByteArray(), cpBinary},
        {"utf16le bom", QByteArray("\xFF\xFE", 2) + QByteArray("a\0b\0", 4), cpUtf16Le},
        {"utf16be bom", QByteArray("\xFE\xFF", 2) + QByteArray("\0a\0b", 4), cpUtf16Be},
        {"utf8 bom", QByteArray("\xEF\xBB\xBF") + japanese.toUtf8(), cpUtf8},
        {"utf8", ascii + japanese.toUtf8(), cpUtf8NoBom},
        {"cp932", ascii + platform::codec::toCp932(japanese), cpShiftJis},
        {"euc-jp", bytes({0xB4, 0xC1, 0xBB, 0xFA, 0x0D, 0x0A}), cpEucJp}, // 漢字
        {"iso-2022-jp", QByteArray("\x1B$B$\"\x1B(B\r\n"), cpIso2022Jp},
        {"ascii", ascii, cpPlain},
        {"binary", QByteArray("ab\x05" "cdef", 7), cpBinary},
        {"sjis a", bytes({0x82, 0xA0, 0x0D, 0x0A}), cpShiftJis},
        {"euc a", bytes({0xA4, 0xA2, 0x0D, 0x0A, 0x0D, 0x0A}), cpJapaneseUndecided},
        {"utf8 a", bytes({0xE3, 0x81, 0x82, 0x0D, 0x0A}), cpUtf8NoBom},
        {"utf8 a too short", bytes({0xE3, 0x81, 0x82, 0x0D}), cpShiftJis},
        {"half-width kana", bytes({0xB1, 0xB2, 0xB3, 0xB4, 0x0D, 0x0A}), cpJapaneseUndecided},
        {"half-width kana then ascii", bytes({0xB1, 0xB2, 0xB3, 0x0D, 0x0A}), cpShiftJis},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectHeadCodePage(c.data), c.expected) << c.name;
}

TEST(DetectCodePage, OnlyTheFirst512BytesChooseShiftJis)
{
    testsupport::TempDir dir;
    // The local QFile closes when the lambda returns, so the data is on disk before the path is
    // used.
    const auto write = [&](const char* name, const QByteArray& data) {
        QFile f(dir.file(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    const QByteArray sjis = platform::codec::toCp932(QStringLiteral("仕訳データ"));
    EXPECT_EQ(GetFileEncoding(write("sjis.txt", sjis + "\r\n")), platform::codec::TextEncoding::Cp932);
    // The Japanese text starts at byte 600, outside the 512 bytes examined, so the file looks like
    // plain ASCII and is treated as UTF-8.
    EXPECT_EQ(GetFileEncoding(write("late.txt", QByteArray(600, 'a') + sjis)),
              platform::codec::TextEncoding::Utf8);
    EXPECT_EQ(GetFileEncoding(write("empty.txt", QByteArray())), platform::codec::TextEncoding::Utf8);
    // Everything not recognised as Shift JIS ends as UTF-8 here, including UTF-16, an empty file
    // and a file that does not exist.
    EXPECT_EQ(GetFileEncoding(write("utf16.txt", QByteArray("\xFF\xFE" "a\0b\0", 6))),
              platform::codec::TextEncoding::Utf8);
    EXPECT_EQ(GetFileEncoding(dir.file(QStringLiteral("missing.txt"))), platform::codec::TextEncoding::Utf8);

    QByteArray head;
    EXPECT_FALSE(ReadFileHead(dir.file(QStringLiteral("missing.txt")), 512, head));
    // late.txt is longer than 600 bytes; the head is cut to the size asked for.
    EXPECT_TRUE(ReadFileHead(dir.file(QStringLiteral("late.txt")), 512, head));
    EXPECT_EQ(head.size(), 512);

    TTextFile f;
    AssignTextAuto(f, dir.file(QStringLiteral("sjis.txt")));
    EXPECT_EQ(f.CodePage, cpShiftJis);
    EXPECT_EQ(f.FileName, dir.file(QStringLiteral("sjis.txt")));
}

} // namespace
