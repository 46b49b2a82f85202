// The journal text file on its own: the bytes written, the lines read back (comments, blank
// lines, byte-order characters, Shift-JIS files), the lock and trade-name tests and the splitting
// of quoted fields.
#include <gtest/gtest.h>

#include "JournalTestSupport.h"
#include "consolidation/z5SiwakeIO.h"

namespace {

using journaltest::GlobalsTest;

// Kept as raw bytes, because the tests compare and build whole files byte for byte, before any
// decoding.
const QByteArray kBom("\xEF\xBB\xBF");

// The shared io is the bare TTextIO, so its tests show the base behaviour; a test that needs the
// journal layer makes its own TSiwakeTextIO.
class TextFileTest : public GlobalsTest {
protected:
    QString path(const char* name) { return dir_.file(QString::fromLatin1(name)); }
    TTextIO io;
};

TEST_F(TextFileTest, NewFileHasTheByteOrderCharacterOnLineOneOnlyAndCrLfLineEnds) {
    TSiwakeTextIO swk; // writes the byte-order character, unlike the bare base
    TTextIOFile f;
    ASSERT_TRUE(swk.OpenTextFile(f, path("a.txt"), QLatin1Char('W')));
    swk.WriteDataLine(f, QStringLiteral("商号"));
    swk.WriteDataLine(f, QStringLiteral("x\ty"));
    ASSERT_TRUE(swk.CloseTextFile(f, QLatin1Char('W')));
    // Reopening in mode 'A' must add after the existing lines without a second byte-order
    // character, which would otherwise stand before ".Lock" in the bytes compared below.
    ASSERT_TRUE(swk.OpenTextFile(f, path("a.txt"), QLatin1Char('A')));
    swk.WriteDataLine(f, QStringLiteral(".Lock"));
    ASSERT_TRUE(swk.CloseTextFile(f, QLatin1Char('A')));
    EXPECT_EQ(readAll(path("a.txt")), kBom + QStringLiteral("商号\r\nx\ty\r\n.Lock\r\n").toUtf8());

    ASSERT_TRUE(io.OpenTextFile(f, path("b.txt"), QLatin1Char('W')));
    io.WriteDataLine(f, QStringLiteral("b"));
    io.CloseTextFile(f, QLatin1Char('W'));
    EXPECT_EQ(readAll(path("b.txt")), QByteArray("b\r\n"));
}

TEST_F(TextFileTest, UnknownModeOpensNothingAndAFailedOpenRaises) {
    TTextIOFile f;
    // An unknown mode is answered with false and creates no file, whereas a known mode whose open
    // fails raises EInOutError, so a caller has both outcomes to handle.
    EXPECT_FALSE(io.OpenTextFile(f, path("c.txt"), QLatin1Char('X')));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(QFile::exists(path("c.txt")));
    EXPECT_FALSE(io.CloseTextFile(f, QLatin1Char('X')));
    // Writing does not create the missing folder "none"; the open fails instead.
    EXPECT_THROW(io.OpenTextFile(f, path("none/c.txt"), QLatin1Char('W')), EInOutError);
    EXPECT_THROW(io.OpenTextFile(f, path("missing.txt"), QLatin1Char('R')), EInOutError);
}

TEST_F(TextFileTest, ReadingSkipsCommentsAndRemovesTheFirstByteOrderCharacterOfEachLine) {
    // The byte-order character before "// note" has to be gone before the comment test, or that
    // line would come back as data. In "se..co..nd" only the first of the two is removed. Line
    // ends are mixed on purpose: both CR LF and a bare LF end a line.
    writeBytes(path("r.txt"), kBom + QByteArray("// note\r\nfirst\r\n\r\n//x\nse") + kBom +
                                  QByteArray("co") + kBom + QByteArray("nd\n// last comment\r\n"));
    TTextIOFile f;
    ASSERT_TRUE(io.OpenTextFile(f, path("r.txt"), QLatin1Char('R')));
    QStringList lines;
    // Eof is still false while only the closing comment remains, so the loop reads once more and
    // finds no data; a caller has to accept an empty last line.
    while (!f.Eof()) {
        QString line;
        io.ReadDataLine(f, line);
        lines << line;
    }
    io.CloseTextFile(f, QLatin1Char('R'));
    // The blank line is left to the caller; the comment at the end reads as an empty line.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("first"), QString(),
                                  QStringLiteral("seco") + QChar(0xFEFF) + QStringLiteral("nd"), QString()}));
}

TEST_F(TextFileTest, AShiftJisFileIsReadAsShiftJis) {
    writeBytes(path("sjis.txt"), platform::codec::toCp932(QStringLiteral(
                                     "// 仕訳データ\r\n株式会社テスト商事\r\n2024/04/01\t0\r\n")));
    // No name is passed in: the file's first data line is compared with the trade name the program
    // holds, which can only match if the bytes were decoded as Shift-JIS.
    EXPECT_TRUE(io.IsTradeNameMatch(path("sjis.txt"), QStringLiteral("\t")));
    TTextIOFile f;
    io.OpenTextFile(f, path("sjis.txt"), QLatin1Char('R'));
    QString line;
    io.ReadDataLine(f, line);
    EXPECT_EQ(line, QStringLiteral("株式会社テスト商事"));
}

TEST_F(TextFileTest, LockAndTradeNameTests) {
    const QByteArray name = QStringLiteral("株式会社テスト商事").toUtf8();
    struct Case {
        const char* what;
        QByteArray bytes;
        bool locked;
        bool tradeName;
    };
    // The lock counts on any line but only as the first field, so "x\t.Lock" does not lock. The
    // trade name is the first field of the first line that is neither comment nor blank, compared
    // untrimmed, so " " before it fails. The two answers are independent: another company's file
    // can still be locked.
    const Case cases[] = {
        {"lock on the last line", kBom + name + "\r\nrow\r\n.Lock\r\n", true, true},
        {"lock as first field", name + "\r\n.Lock\tx\r\n", true, true},
        {"lock only as a later field", name + "\r\nx\t.Lock\r\n", false, true},
        {"comments and blank lines before the name", "//c\r\n  \r\n" + name + "\trest\r\n", false, true},
        {"blank around the name", " " + name + "\r\n", false, false},
        {"another name", "別の会社\r\n.Lock\r\n", true, false},
        {"empty file", "", false, false},
    };
    for (const Case& c : cases) {
        writeBytes(path("t.txt"), c.bytes);
        EXPECT_EQ(io.IsLockedFile(path("t.txt"), QStringLiteral("\t")), c.locked) << c.what;
        EXPECT_EQ(io.IsTradeNameMatch(path("t.txt"), QStringLiteral("\t")), c.tradeName) << c.what;
    }
    // A false answer that comes from the content is silent, even for the empty file.
    EXPECT_TRUE(messages_.texts.isEmpty());
}

TEST_F(TextFileTest, AFileThatCannotBeReadIsReportedAndAnswersFalse) {
    EXPECT_FALSE(io.IsLockedFile(path("missing.txt"), QStringLiteral("\t")));
    EXPECT_FALSE(io.IsTradeNameMatch(path("missing.txt"), QStringLiteral("\t")));
    // One message for each call: unlike OpenTextFile, these two tests report the failed open and
    // return false instead of raising.
    ASSERT_EQ(messages_.texts.size(), 2);
    const QString& text = messages_.texts[0];
    EXPECT_TRUE(text.startsWith(QStringLiteral("ファイルの参照に失敗しました。"))) << text.toStdString();
    // The file name must follow the detail heading; if it were absent, indexOf would give -1 and
    // the comparison would fail.
    EXPECT_GT(text.indexOf(QStringLiteral("missing.txt")), text.indexOf(QStringLiteral("[詳細情報]")));
}

TEST_F(TextFileTest, JoinQuotedFields) {
    struct Case {
        QString line;
        QString separator;
        QString fields;
    };
    // Fields come back one per line, joined by CR LF, with their enclosing quotes removed. The
    // separator inside "b,c" cuts it into two pieces that are put together again, while the empty
    // field in 1,,"x" stays as an empty line.
    const Case cases[] = {
        {QStringLiteral("\"a\",\"b,c\",\"d\""), QStringLiteral(","), QStringLiteral("a\r\nb,c\r\nd")},
        {QString(), QStringLiteral(","), QString()},
        {QStringLiteral("1,,\"x\""), QStringLiteral(","), QStringLiteral("1\r\n\r\nx")},
        // Joined again with "," whatever the separator.
        {QStringLiteral("\"p\tq\"\tr"), QStringLiteral("\t"), QStringLiteral("p,q\r\nr")},
        {QStringLiteral("\"a,b,c\",d"), QStringLiteral(","), QStringLiteral("a,b,c\r\nd")},
        // A quoted field that never closes is dropped.
        {QStringLiteral("x,\"open,y"), QStringLiteral(","), QStringLiteral("x")},
        // A lone quote opens, the next lone quote closes.
        {QStringLiteral("\",m,\""), QStringLiteral(","), QStringLiteral(",m,")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(io.JoinQuotedFields(c.line, c.separator), c.fields) << c.line.toStdString();
}

TEST_F(TextFileTest, ColumnMapsOfBothLayouts) {
    TSiwakeTextIO swk;
    swk.InitImportMap();
    EXPECT_EQ(swk.ImportMap().ITEMCOUNT, 30);
    // The file has a single account code column, so both members point at index 6.
    EXPECT_EQ(swk.ImportMap().L_KCODE, 6);
    EXPECT_EQ(swk.ImportMap().L_USERCODE, 6);
    EXPECT_EQ(swk.ImportMap().R_TAXCODE, 14);
    EXPECT_EQ(swk.ImportMap().KINGAKU, 15);
    EXPECT_EQ(swk.ImportMap().DENPYOU_NO, 27);
    EXPECT_EQ(swk.ImportMap().EDITDATE, 29);
    // Indexes count from 0 and column 0 holds the date, so 0 here means the plain layout has no
    // such column.
    EXPECT_EQ(swk.ImportMap().L_TAXUH, 0);
    EXPECT_EQ(swk.ImportMap().L_KNAME, 0);
    // Has to be set before InitExportMap, which then places the additional columns at 30 to 40
    // after the plain layout's 0 to 29, making ITEMCOUNT 41.
    swk.GassanIO = true;
    swk.InitExportMap();
    EXPECT_EQ(swk.ExportMap().L_KNAME, 30);
    EXPECT_EQ(swk.ExportMap().R_SIKIN, 37);
    EXPECT_EQ(swk.ExportMap().SYOUNIN_HIZUKE, 40);
    EXPECT_EQ(swk.ExportMap().ITEMCOUNT, 41);
    EXPECT_EQ(swk.FileFormat(), 0);
    EXPECT_TRUE(swk.WriteLock);
    EXPECT_FALSE(swk.HokaSitenGet);
}

TEST(SiwakeKGroupForFormat2, RemapsTheFacilityGroups) {
    // Only listed codes change, for example 4365 to 4100; others pass through as they are,
    // including text that is no number and the empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"1100", "1110"}, {"1120", "1130"}, {"1500", "1400"}, {"4365", "4100"}, {"4370", "4110"},
        {"6810", "6100"}, {"9500", "8300"}, {"2200", "2200"}, {"5000", "5000"}, {"abc", "abc"},
        {"", ""},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(SiwakeKGroupForFormat2(QString::fromLatin1(from)), QString::fromLatin1(to)) << from;
}

} // namespace
