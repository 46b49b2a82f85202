/*
 * Checks how a text block is appended to a backup file, found again near its end and cut off so
 * that the backup bytes come back unchanged. The tests build a backup of known bytes, append a
 * tagged block as UTF-16LE, then search or read it by its tag and compare file size, bytes and
 * folder contents. The offset the search returns is where the block starts, which equals the size
 * before the append. The last argument of the read decides the block's fate: 0 keeps it in the
 * file, 1 cuts it off.
 */
#include "core/uAccFunction2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TestSupport.h"

namespace {

const QString kTag = QStringLiteral("## TevalonZone");

// The bytes step by 31 modulo 256 (7, 38, 69, ...), so a copy shifted by a few bytes does not
// compare equal. A "#" byte (35) is followed by 66, never by zero, so the UTF-16 tag cannot turn
// up in the data by chance.
QByteArray backupData(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 31 + 7) & 0xFF);
    return bytes;
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A block as the backup worker writes it; padded with "X" in the trade name up to `chars`.
QString summaryBlock(int chars) {
    QString block = kTag + QStringLiteral("\r\nSHOUGOU=株式会社テスト①");
    const QString rest = QStringLiteral("\r\nKISHU=2024/04/01\r\nKIMATU=2025/03/31\r\nSIWAKE=1200\r\n"
                                        "TOTALSIWAKE=1250\r\nDATAVARSION=12.0.3\r\nGASSAN=0\r\n"
                                        "USEMYNUMBER=1\r\n");
    // The fixed parts take 32 + 115 = 147 characters. A request for 150 adds three "X"; requests
    // for 120 or 100 add none and still yield 147, so the result can be longer than asked for.
    const int pad = chars - int(block.size() + rest.size());
    if (pad > 0) block += QString(pad, QLatin1Char('X'));
    return block + rest;
}

class SummaryBlockTest : public ::testing::Test {
protected:
    // Must stay declared before path and work: members are initialised in declaration order, and
    // both call dir.file().
    testsupport::TempDir dir;
    QString path = dir.file(QStringLiteral("vmacc2.fbk"));
    QString work = dir.file(QStringLiteral("vmacc2.wk_"));
};

TEST_F(SummaryBlockTest, AppendFindAndCutRestoresTheBackupExactly)
{
    const QByteArray original = backupData(10000);
    writeFile(path, original);
    const QString block = summaryBlock(150);
    ASSERT_EQ(block.size(), 150);

    pcAppendTextToFile(path, block);
    // 150 characters at two bytes each add 300 bytes to the 10000.
    EXPECT_EQ(QFileInfo(path).size(), 10300);
    const QByteArray grown = readFile(path);
    EXPECT_EQ(grown.left(10000), original);
    EXPECT_EQ(grown.mid(10000, 4), QByteArray("#\0#\0", 4)); // UTF-16LE, no byte-order mark

    QString text;
    EXPECT_EQ(fnFindTagInTail(path, kTag, text), 10000);
    EXPECT_EQ(text, block);

    // Reading without the cut leaves the file as it is.
    EXPECT_EQ(fnReadTextAfterMarker(path, kTag, text, 0), block);
    EXPECT_EQ(QFileInfo(path).size(), 10300);

    // The lines come back by key.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The padding follows the name on this line, so only its start is compared.
    EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("SHOUGOU=株式会社テスト①")));
    EXPECT_TRUE(lines.contains(QStringLiteral("TOTALSIWAKE=1250")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DATAVARSION=12.0.3")));

    // A work file an older cut left after a crash may be the only whole backup: it stays.
    writeFile(work, "stale work file");
    EXPECT_EQ(fnReadTextAfterMarker(path, kTag, text, 1), block);
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(readFile(work), "stale work file");
    // Hidden files are listed too, so a temporary file left by the cut would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("vmacc2.fbk"), QStringLiteral("vmacc2.wk_")}));
}

TEST_F(SummaryBlockTest, ACutThatCannotBeWrittenLeavesTheBackupAsItWas)
{
    writeFile(path, backupData(10000));
    pcAppendTextToFile(path, summaryBlock(150));
    const QByteArray whole = readFile(path);
    QString text;
    {
        // The limit lies below the 10000 bytes that remain after a cut, and it lasts only to the
        // end of this inner block.
        const testsupport::FileSizeLimit full(4096);
        EXPECT_THROW(fnReadTextAfterMarker(path, kTag, text, 1), EFileError);
    }
    EXPECT_EQ(readFile(path), whole);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("vmacc2.fbk")});
}

TEST_F(SummaryBlockTest, WithoutABlockNothingIsFoundOrCut)
{
    const QByteArray original = backupData(5000);
    writeFile(path, original);
    // Starts non-empty to prove that a failed search clears the text instead of leaving the old
    // value.
    QString text = QStringLiteral("old");
    EXPECT_EQ(fnFindTagInTail(path, kTag, text), -1);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(fnReadTextAfterMarker(path, kTag, text, 1).isEmpty());
    EXPECT_EQ(readFile(path), original);
    EXPECT_FALSE(QFileInfo::exists(work));
}

TEST_F(SummaryBlockTest, TheWindowEdge)
{
    const QByteArray original = backupData(9000);
    // 1024 characters fill the 2048-byte window exactly: the tag sits at its first byte.
    writeFile(path, original);
    pcAppendTextToFile(path, summaryBlock(1024));
    QString text;
    EXPECT_EQ(fnFindTagInTail(path, kTag, text), 9000);
    EXPECT_EQ(text.size(), 1024);
    EXPECT_EQ(fnReadTextAfterMarker(path, kTag, text, 1).size(), 1024);
    EXPECT_EQ(readFile(path), original);

    // One character more puts the tag before the window: the block is not found.
    pcAppendTextToFile(path, summaryBlock(1025));
    // The cut above restored 9000 bytes, so this block starts at 9000 again. It takes 2050 bytes,
    // which puts the tag two bytes ahead of the window.
    EXPECT_EQ(fnFindTagInTail(path, kTag, text), -1);
    EXPECT_TRUE(fnReadTextAfterMarker(path, kTag, text, 1).isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), 9000 + 2050);
}

TEST_F(SummaryBlockTest, AFileShorterThanTheWindow)
{
    const QByteArray original = backupData(300);
    writeFile(path, original);
    const QString block = summaryBlock(120);
    pcAppendTextToFile(path, block);
    // The file holds 300 + 2 * 147 = 594 bytes, so the search has to start at byte 0, not 2048
    // bytes before the end.
    ASSERT_LT(QFileInfo(path).size(), 2048);
    QString text;
    EXPECT_EQ(fnFindTagInTail(path, kTag, text), 300);
    EXPECT_EQ(text, block);
    EXPECT_EQ(fnReadTextAfterMarker(path, kTag, text, 1), block);
    EXPECT_EQ(readFile(path), original);
}

TEST_F(SummaryBlockTest, ABackupBeyond2GiBIsSearchedAtItsEnd)
{
    // 3221225472 does not fit a signed 32-bit integer; the LL suffix makes the multiplication
    // 64-bit, and the offset must come back just as wide.
    const qint64 size = 3LL * 1024 * 1024 * 1024; // sparse: costs no disk space
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    }
    const QString block = summaryBlock(100);
    pcAppendTextToFile(path, block);
    QString text;
    EXPECT_EQ(fnFindTagInTail(path, kTag, text), size);
    EXPECT_EQ(text, block);
}

TEST_F(SummaryBlockTest, MissingFilesRaise)
{
    QString text;
    // Appending needs an existing file and must not create one, which the last check confirms.
    EXPECT_THROW(pcAppendTextToFile(path, QStringLiteral("x")), EFileError);
    EXPECT_THROW(fnFindTagInTail(path, kTag, text), EFileError);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(SameWideChars, ComparesCountCharacters)
{
    const char16_t a[] = u"abcd";
    const char16_t b[] = u"abce";
    EXPECT_EQ(fnSameWideChars(a, b, 3), 1);
    // The count is in characters: four bytes would cover only "ab" and wrongly report equality,
    // while four characters reach "d" against "e".
    EXPECT_EQ(fnSameWideChars(a, b, 4), 0);
    EXPECT_EQ(fnSameWideChars(a, b, 0), 1);
}

} // namespace
