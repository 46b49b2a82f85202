// The backup worker on the embedded engine: the summary block's bytes, backup and restore through
// the worker thread, copy and rebuild, a restore that fails half way, and the My Number rules.
#include "BackupWorkerFixture.h"

#include <QDirIterator>
#include <QtEndian>

using namespace bwtest;
using dmtest::kDb;

namespace {

// Writes each UTF-16 code unit as two bytes, low byte first, whatever the byte order of the
// machine, and adds no byte order mark: "#" becomes 23 00 in hex. The array starts uninitialised,
// and the loop fills all of it.
QByteArray utf16le(const QString& text) {
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) qToLittleEndian<quint16>(text.at(i).unicode(), bytes.data() + 2 * i);
    return bytes;
}

class BackupWorkerTest : public BackupWorkerFixture {};

// Sets the eight fields that the block carries. The two counts differ, 1200 and 1234, so a mix-up
// between them would show. The trade name is a parameter because an empty one means that no block
// is written.
void fillSummary(TBackupRestoreThread& w, const QString& shougou) {
    w.Inf_Shougou = shougou;
    w.Inf_Kishu = QStringLiteral("2024/04/01");
    w.Inf_Kimatu = QStringLiteral("2025/03/31");
    w.Inf_SiwakeCnt = 1200;
    w.Inf_TotalSiwakeCnt = 1234;
    w.Inf_DataVersion = QStringLiteral("17.0.2");
    w.Inf_GassanKbn = 1;
    w.Inf_UseMyNumberKbn = 1;
}

TEST_F(BackupWorkerTest, SummaryBlockBytesAfterAStreamOfOddLengthAndItsCut) {
    // After 3001 bytes the two-byte characters of the block start at an odd offset, so a search
    // for the heading that steps through the file in pairs from its start would miss it. 3000
    // covers the even case.
    for (const int streamLength : {3001, 3000}) {
        SCOPED_TRACE(streamLength);
        const QString file = folder(QStringLiteral("blk")) + QStringLiteral("/b%1.fbk").arg(streamLength);
        QByteArray stream(streamLength, '\0');
        // The values run through all 256 bytes before they repeat, so a lost, added or shifted
        // byte in the stream shows up in the comparison.
        for (int i = 0; i < streamLength; ++i) stream[i] = char(i * 7 + 1);
        writeFile(file, stream);

        TBackupRestoreThread w(true);
        fillSummary(w, QStringLiteral("株式会社髙﨑①"));
        w.AddZaimuInfToBackupFile(file);
        const QString expected = QStringLiteral(
            "## TevalonZone\r\nSHOUGOU=株式会社髙﨑①\r\nKISHU=2024/04/01\r\nKIMATU=2025/03/31\r\nSIWAKE=1200\r\n"
            "TOTALSIWAKE=1234\r\nDATAVARSION=17.0.2\r\nGASSAN=1\r\nUSEMYNUMBER=1\r\n");
        // The block follows the last stream byte directly, with no padding, even when the stream's
        // length is odd.
        EXPECT_EQ(readFile(file), stream + utf16le(expected));

        TBackupRestoreThread r(true);
        ASSERT_EQ(r.GetZaimuInfFromBackupFile(file), 1);
        EXPECT_EQ(r.Inf_Shougou, QStringLiteral("株式会社髙﨑①"));
        EXPECT_EQ(r.Inf_Kishu, QStringLiteral("2024/04/01"));
        EXPECT_EQ(r.Inf_Kimatu, QStringLiteral("2025/03/31"));
        EXPECT_EQ(r.Inf_SiwakeCnt, 1200);
        EXPECT_EQ(r.Inf_TotalSiwakeCnt, 1234);
        EXPECT_EQ(r.Inf_DataVersion, QStringLiteral("17.0.2"));
        EXPECT_EQ(r.Inf_GassanKbn, 1);
        EXPECT_EQ(r.Inf_UseMyNumberKbn, 1);
        EXPECT_EQ(readFile(file), stream + utf16le(expected)) << "the plain read leaves the file";

        ASSERT_EQ(r.GetZaimuInfFromBackupFile(file, true), 1);
        EXPECT_EQ(readFile(file), stream) << "the cut leaves the backup stream byte for byte";
        // The same reader still holds the values of the read before. A file without a block gives
        // 0 and must also clear them, or a caller would show one backup's summary for another.
        EXPECT_EQ(r.GetZaimuInfFromBackupFile(file), 0);
        EXPECT_TRUE(r.Inf_Shougou.isEmpty());
        EXPECT_EQ(r.Inf_SiwakeCnt, 0);
    }
}

TEST_F(BackupWorkerTest, NoBlockWithoutATradeName) {
    const QString file = folder(QStringLiteral("blk")) + QStringLiteral("/plain.fbk");
    writeFile(file, QByteArray(5000, 'x'));
    TBackupRestoreThread w(true);
    fillSummary(w, QString());
    w.AddZaimuInfToBackupFile(file);
    EXPECT_EQ(readFile(file), QByteArray(5000, 'x'));
    // The fields are filled first so that the checks below prove they were cleared, not merely
    // never set.
    fillSummary(w, QStringLiteral("残り"));
    EXPECT_EQ(w.GetZaimuInfFromBackupFile(file), 0);
    EXPECT_TRUE(w.Inf_Shougou.isEmpty());
    EXPECT_TRUE(w.Inf_Kishu.isEmpty());
    EXPECT_EQ(w.Inf_UseMyNumberKbn, 0);
}

TEST_F(BackupWorkerTest, BackupWithBlockThenRestoreOverChangedData) {
    const QString dir = companyWithRows(QStringLiteral("DATA/0001"), 3);
    const QString before = rowsOf(dir + kDb);
    const QString file = folder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");

    auto b = worker(0, dir + kDb, file);
    fillSummary(*b, QStringLiteral("デモ商事"));
    // Overrides the 1 from fillSummary, since this company keeps no My Number.
    b->Inf_UseMyNumberKbn = 0;
    b->AddZaimuInf = true;
    run(*b);
    ASSERT_TRUE(b->Result()) << b->ErrInfomation().ErrMessage1.toStdString();
    EXPECT_FALSE(b->ErrInfomation().ErrResult);

    // Changes the live data after the backup, so that equal rows at the end prove a restore and
    // not an untouched database.
    execOn(dir + kDb, QStringLiteral("DELETE FROM TAXMST"));
    auto r = worker(1, dir + kDb, file);
    ASSERT_EQ(r->GetZaimuInfFromBackupFile(file, true), 1);
    EXPECT_EQ(r->Inf_Shougou, QStringLiteral("デモ商事"));
    run(*r);
    ASSERT_TRUE(r->Result()) << r->ErrInfomation().ErrMessage1.toStdString();
    EXPECT_EQ(rowsOf(dir + kDb), before);
    EXPECT_EQ(count(dir + kDb, QStringLiteral("SELECT COUNT(*) FROM OPINF")), 0) << "operator records cleared";
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("vmacc2.fdb")}) << "no working file left beside it";
    // The working folder may be hidden, so hidden entries are asked for; the file list above would
    // not show a folder.
    EXPECT_EQ(QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
}

TEST_F(BackupWorkerTest, ARestoreFromATruncatedBackupKeepsTheOldDatabase) {
    const QString source = companyWithRows(QStringLiteral("DATA/0001"), 4);
    const QString target = companyWithRows(QStringLiteral("DATA/0002"), 2);
    const QString kept = rowsOf(target + kDb);
    const QString file = folder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");
    auto b = worker(0, source + kDb, file);
    run(*b);
    ASSERT_TRUE(b->Result());
    QByteArray bytes = readFile(file);
    // AddZaimuInf was not set, so the file is a bare stream and the cut falls inside it.
    writeFile(file, bytes.left(bytes.size() / 2));

    auto r = worker(1, target + kDb, file);
    run(*r);
    EXPECT_FALSE(r->Result());
    EXPECT_TRUE(r->ErrInfomation().ErrResult);
    EXPECT_EQ(r->ErrInfomation().ErrProc, QStringLiteral("RestoreDatabase"));
    EXPECT_EQ(r->ErrInfomation().ErrNo, QStringLiteral("200"));
    // The embedded engine's run reports the general failure with 200, where the server suite
    // expects the message about a file cut short. In both, the old rows must survive, so the
    // target may not be replaced before the restore has succeeded.
    EXPECT_EQ(r->ErrInfomation().ErrMessage1, QStringLiteral("データベースの復元に失敗しました。"));
    EXPECT_EQ(rowsOf(target + kDb), kept);
    EXPECT_EQ(QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
}

TEST_F(BackupWorkerTest, ABackupFileIsWholeOnlyWhenItsStreamAndBlockReachTheirEnd) {
    const QString source = companyWithRows(QStringLiteral("DATA/0001"), 40);
    const QString file = folder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");
    auto b = worker(0, source + kDb, file);
    fillSummary(*b, QStringLiteral("デモ商事"));
    b->AddZaimuInf = true;
    run(*b);
    ASSERT_TRUE(b->Result());
    const QByteArray whole = readFile(file);
    TBackupRestoreThread reader(true);
    // The block is cut from a second copy only to learn where the stream ends. The cases below use
    // that length to place their cuts, while the first file's bytes stay whole in memory.
    const QString stream = folder(QStringLiteral("stream")) + QStringLiteral("/vmacc2.fbk");
    writeFile(stream, whole);
    ASSERT_EQ(reader.GetZaimuInfFromBackupFile(stream, true), 1);
    const qsizetype streamSize = QFileInfo(stream).size();

    // A block is optional, but one that has begun must be complete. Taking 2 bytes off leaves the
    // last line with its carriage return alone. Keeping 60 bytes of the block keeps 30 characters:
    // 16 for the heading line and 14 for the trade name line. That cut falls exactly between two
    // lines, so finding only finished lines is not enough to call the block whole. Among the
    // tails, the first is 8 bytes, counting the literal's closing zero, and the next is a single
    // byte, so both even and odd lengths are covered.
    const struct {
        const char* what;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"as written", whole, true},
        {"without its block", whole.left(streamSize), true},
        {"the block's last line end gone", whole.left(whole.size() - 2), false},
        {"the block cut in the middle", whole.left(streamSize + 60), false},
        {"the stream cut in half", whole.left(streamSize / 2), false},
        {"the stream cut by one record", whole.left(streamSize - 1024), false},
        // What follows a whole block is cut off with it before a restore; the stream decides.
        {"bytes after its block", whole + QByteArray("\0\0junk!", 8), true},
        {"an odd byte after its block", whole + QByteArray("x"), true},
        {"a second block after its block", whole + whole.mid(streamSize), true},
    };
    const QString dir = folder(QStringLiteral("check"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir + QStringLiteral("/vmacc2.fbk"), c.bytes);
        EXPECT_EQ(TBackupRestoreThread::BackupFileWhole(dir + QStringLiteral("/vmacc2.fbk")), c.whole);
    }
    // A file that does not exist is answered with false, not with an exception.
    EXPECT_FALSE(TBackupRestoreThread::BackupFileWhole(dir + QStringLiteral("/none.fbk")));

    // The block is read, and cut off at its heading with whatever follows it.
    writeFile(stream, whole + QByteArray("\0\0junk!", 8));
    ASSERT_EQ(reader.GetZaimuInfFromBackupFile(stream, true), 1);
    EXPECT_EQ(reader.Inf_Shougou, QStringLiteral("デモ商事"));
    // The cut is made at the heading's position and not by the block's length, so the bytes behind
    // the block go as well and only the stream remains.
    EXPECT_EQ(readFile(stream), whole.left(streamSize));
}

TEST_F(BackupWorkerTest, CopyAndRebuild) {
    // The loopback address names this computer: the local protocol, as with no server name.
    SysDef.SERVERNAME = QStringLiteral("127.0.0.1");
    const QString source = companyWithRows(QStringLiteral("DATA/0001"), 5);
    const QString target = companyWithRows(QStringLiteral("DATA/0002"), 1);
    const QString file = folder(QStringLiteral("work")) + QStringLiteral("/copy.fbk");
    auto c = worker(2, source + kDb, file);
    // The copy's target has to be set by hand, as the worker helper fills in only DataBaseName.
    c->RecvDataBaseName = target + kDb;
    run(*c);
    ASSERT_TRUE(c->Result());
    EXPECT_EQ(rowsOf(target + kDb), rowsOf(source + kDb));

    // Taken before the run because the rebuild replaces the contents of this very database.
    const QString before = rowsOf(source + kDb);
    auto rebuild = worker(3, source + kDb, folder(QStringLiteral("work")) + QStringLiteral("/rebuild.fb_"));
    run(*rebuild);
    ASSERT_TRUE(rebuild->Result());
    EXPECT_EQ(rowsOf(source + kDb), before);
    // The test never set this field: for a rebuild the worker itself makes the source its own
    // target.
    EXPECT_EQ(rebuild->RecvDataBaseName, source + kDb);
}

TEST_F(BackupWorkerTest, NamesThatAreNoDatabaseOfOursAreRefused) {
    const QString dir = companyWithRows(QStringLiteral("DATA/0001"));
    // Only the name changes; the contents are still a company database. The refusal therefore
    // rests on the file name.
    QFile::rename(dir + kDb, dir + QStringLiteral("/other.fdb"));
    struct Case { Integer proc; const char* errProc; const char* errNo; };
    // The backup file x.fbk is never created, yet the restore reports 201 for the database name,
    // so that check comes before any complaint about the file.
    for (const Case c : {Case{0, "BackupDatabase", "101"}, Case{1, "RestoreDatabase", "201"}}) {
        auto w = worker(c.proc, dir + QStringLiteral("/other.fdb"), dir + QStringLiteral("/x.fbk"));
        w->FDataBaseType = 0;
        run(*w);
        EXPECT_FALSE(w->Result());
        EXPECT_EQ(w->ErrInfomation().ErrProc, QString::fromUtf8(c.errProc));
        EXPECT_EQ(w->ErrInfomation().ErrNo, QString::fromUtf8(c.errNo));
        EXPECT_EQ(w->ErrInfomation().ErrMessage1, QStringLiteral("指定されたファイルはヴェマー財務用のデータではありません。"));
    }
}

TEST_F(BackupWorkerTest, WithoutTheMyNumberRightTheBackupHoldsNoNumberAndTheLiveDatabaseKeepsIt) {
    // This is the setting under test: the operator may not handle My Numbers, so the backup has to
    // leave them out.
    SysDef.OPMyNumberAdm = false;
    const QString dir = companyWithRows(QStringLiteral("DATA/0001"));
    keepMyNumber(dir);
    struct Case { TMqToolType tool; QString file; bool ok; };
    const QString good = folder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");
    // The tool cannot write into a folder that does not exist: it fails half way.
    const QString bad = tmp.file(QStringLiteral("missing/folder/vmacc2.fbk"));
    // One pass succeeds and one fails, each by a different tool. The live database must hold its
    // number after both, so the worker may not leave it stripped when the backup breaks off.
    for (const Case& c : {Case{mqttIBComp, good, true}, Case{mqttGBak, bad, false}}) {
        SCOPED_TRACE(c.tool);
        // Empties the boxes of the previous pass, so that the first one checked below belongs to
        // this run.
        messages.boxes.clear();
        auto w = worker(0, dir + kDb, c.file);
        w->ToolType = c.tool;
        fillSummary(*w, QStringLiteral("デモ商事"));
        // The caller claims that numbers are in use, but the block must say 0 in the end, because
        // the backup written without the right holds none. The worker has to correct the value
        // before it adds the block.
        w->Inf_UseMyNumberKbn = 1;
        w->AddZaimuInf = true;
        w->MyNumberKakunin = true;
        run(*w);
        EXPECT_EQ(w->Result(), c.ok);
        // Stops here when no box was shown, because first() may not be called on an empty list.
        ASSERT_FALSE(messages.boxes.isEmpty());
        EXPECT_EQ(messages.boxes.first().Caption[0].Text, QStringLiteral("保存データにマイナンバー情報は含まれません。"));
        // Both the flag and the stored value are checked, since a database with only one of them
        // back would be damaged.
        EXPECT_EQ(myNumberUse(dir + kDb), QStringLiteral("1"));
        EXPECT_EQ(myNumberValues(dir + kDb), 1);
        // The failing pass has no backup file to read or restore.
        if (!c.ok) continue;
        TBackupRestoreThread r(true);
        ASSERT_EQ(r.GetZaimuInfFromBackupFile(c.file), 1);
        EXPECT_EQ(r.Inf_UseMyNumberKbn, 0);
        // The backup itself holds no number.
        const QString copy = companyWithRows(QStringLiteral("DATA/0009"));
        auto restore = worker(1, copy + kDb, c.file);
        // Takes the block off the file and sets this worker's fields from it, the My Number flag
        // becoming 0. The restore is still allowed, because the company it goes into keeps no
        // number, unlike the target in the next test.
        restore->GetZaimuInfFromBackupFile(c.file, true);
        run(*restore);
        // The worker's own account of a failed restore, so a rare failure under load can be read.
        ASSERT_TRUE(restore->Result()) << restore->ErrInfomation().ErrMessage1.toStdString() << " / "
                                       << restore->ErrInfomation().ErrMessage2.toStdString();
        EXPECT_EQ(myNumberValues(copy + kDb), 0);
    }
}

TEST_F(BackupWorkerTest, ABackupWithoutMyNumbersIsNotRestoredOverDataThatKeepsThem) {
    const QString source = companyWithRows(QStringLiteral("DATA/0001"), 2);
    const QString target = companyWithRows(QStringLiteral("DATA/0002"), 3);
    // The number goes into the target and not the source: restoring the source's backup would wipe
    // it out.
    keepMyNumber(target);
    const QString kept = rowsOf(target + kDb);
    const QString file = folder(QStringLiteral("save")) + QStringLiteral("/vmacc2.fbk");
    auto b = worker(0, source + kDb, file);
    run(*b);
    ASSERT_TRUE(b->Result());

    auto r = worker(1, target + kDb, file);
    // Set by hand, as this backup was saved without a block and there is no summary to read the
    // flag from.
    r->Inf_UseMyNumberKbn = 0;
    run(*r);
    EXPECT_FALSE(r->Result());
    EXPECT_EQ(r->ErrInfomation().ErrProc, QStringLiteral("RestoreDatabase"));
    // The number is the same 200 as for a restore that failed half way, so only the message tells
    // this refusal apart.
    EXPECT_EQ(r->ErrInfomation().ErrNo, QStringLiteral("200"));
    EXPECT_EQ(r->ErrInfomation().ErrMessage1, QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。"));
    EXPECT_EQ(r->ErrInfomation().ErrMessage2, QStringLiteral("データベースの復元処理を中止しました。"));
    EXPECT_EQ(rowsOf(target + kDb), kept);
}

} // namespace
