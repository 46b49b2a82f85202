/*
 * Tests file and folder helpers: a buffered read and write stream, the guard that refuses system
 * folders, the folder and computer dialogs, and path and folder utilities. The stream tests
 * compare against a known byte pattern, with positions counted as the caller sees them and not as
 * the buffer has read ahead. The dialog tests show no windows: the fixture scripts the dialog and
 * message answers in advance and records titles, start values and message boxes. Settings and
 * well-known folders are redirected to a temporary root.
 */
#include "core/uAccFunction2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "CoreTestServices.h"

namespace {

// The seed shifts the bytes by a constant, so seeds 1 and 99 differ at each position (by 98 modulo
// 256). A byte served from the wrong version of the file is therefore noticed.
QByteArray pattern(int size, int seed) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class BufFileStreamTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QString path = dir.file(QStringLiteral("data.bin"));
    QByteArray original = pattern(65536, 1);
    void SetUp() override { writeFile(path, original); }
};

TEST_F(BufFileStreamTest, ServesTheRestOfItsBufferFromMemory)
{
    // The size argument counts KiB: 16 gives a buffer of 16384 bytes. fmShareDenyNone lets the
    // test rewrite the file while the stream is open.
    TBufFileStream stream(path, fmOpenRead | fmShareDenyNone, 16);
    // The first read after this seek fills the buffer with bytes 10000 to 26383. It hands out 2048
    // of them, which leaves exactly the 14 KiB read below.
    EXPECT_EQ(stream.Seek(10000, soFromBeginning), 10000);
    QByteArray chunk(2048, '\0');
    ASSERT_EQ(stream.Read(chunk.data(), 2048), 2048);
    EXPECT_EQ(chunk, original.mid(10000, 2048));

    // Change the file behind the stream: the next 14 KiB still come from the one read made.
    const QByteArray changed = pattern(65536, 99);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(changed), changed.size());
    }
    QByteArray rest(14 * 1024, '\0');
    for (int off = 0; off < rest.size(); off += 2048)
        ASSERT_EQ(stream.Read(rest.data() + off, 2048), 2048);
    EXPECT_EQ(rest, original.mid(12048, 14 * 1024));
    EXPECT_EQ(stream.Position(), 10000 + 16 * 1024);

    // The buffer is spent: the next read goes to the file again.
    ASSERT_EQ(stream.Read(chunk.data(), 2048), 2048);
    EXPECT_EQ(chunk, changed.mid(10000 + 16 * 1024, 2048));
}

TEST_F(BufFileStreamTest, RefusesReadsLargerThanItsBufferAndStopsAtTheEnd)
{
    TBufFileStream stream(path, fmOpenRead, 16);
    QByteArray big(17 * 1024, '\0');
    // A request above the buffer size raises instead of being split into several reads.
    EXPECT_THROW(stream.Read(big.data(), big.size()), EFileError);

    stream.Seek(-100, soFromEnd);
    QByteArray tail(1000, '\0');
    // Only 100 bytes are left, so the count falls short without an error; at the end of the file
    // it is 0. Callers must use the returned count, not the size they asked for.
    EXPECT_EQ(stream.Read(tail.data(), 1000), 100);
    EXPECT_EQ(tail.left(100), original.right(100));
    EXPECT_EQ(stream.Read(tail.data(), 10), 0);
    // The position is 65536 after the short read, so this lands on 65486.
    EXPECT_EQ(stream.Seek(-50, soFromCurrent), 65536 - 50);
}

TEST_F(BufFileStreamTest, WritesAtTheLogicalPosition)
{
    {
        TBufFileStream stream(path, fmOpenReadWrite, 4);
        QByteArray head(10, '\0');
        ASSERT_EQ(stream.Read(head.data(), 10), 10); // the buffer now holds 4 KiB
        // The caller stands at byte 10, though the stream has already read ahead to 4096. The
        // write must go to bytes 10 to 13, and the next read must continue at 14 with the old
        // content.
        ASSERT_EQ(stream.Write("ABCD", 4), 4);
        EXPECT_EQ(stream.Position(), 14);
        QByteArray next(2, '\0');
        ASSERT_EQ(stream.Read(next.data(), 2), 2);
        EXPECT_EQ(next, original.mid(14, 2));
    }
    // The stream was closed at the end of the block above, so the file now shows what was really
    // written.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    EXPECT_EQ(now.mid(10, 4), QByteArray("ABCD"));
    EXPECT_EQ(now.size(), original.size());
}

TEST(BufFileStream, MissingFileRaises)
{
    testsupport::TempDir dir;
    EXPECT_THROW(TBufFileStream(dir.file(QStringLiteral("none")), fmOpenRead, 16), EFileError);
    // Opening for reading and writing does not create the file either.
    EXPECT_THROW(TBufFileStream(dir.file(QStringLiteral("none")), fmOpenReadWrite, 16), EFileError);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("none"))));
}

// The guard compares whole folders, not prefixes: "/usr" is refused, but "/usr/local/data" below
// it is accepted. A trailing slash or a ".." makes no difference, and an empty path does not count
// as protected.
TEST(WriteFolderGuard, RefusesRootHomeAndSystemFolders)
{
    EXPECT_TRUE(fnIsProtectedFolder(QStringLiteral("/")));
    EXPECT_TRUE(fnIsProtectedFolder(QStringLiteral("/etc/")));
    EXPECT_TRUE(fnIsProtectedFolder(QStringLiteral("/usr")));
    EXPECT_TRUE(fnIsProtectedFolder(QDir::homePath()));
    EXPECT_TRUE(fnIsProtectedFolder(QDir::homePath() + QStringLiteral("/")));
    EXPECT_TRUE(fnIsProtectedFolder(QStringLiteral("/tmp/../etc")));
    EXPECT_FALSE(fnIsProtectedFolder(QStringLiteral("/usr/local/data")));
    EXPECT_FALSE(fnIsProtectedFolder(QDir::homePath() + QStringLiteral("/Data")));
    EXPECT_FALSE(fnIsProtectedFolder(QString()));
}

class SelectFolderTest : public ::testing::Test {
protected:
    coretest::ScopedSettingsRoot root;
    coretest::MessageRecorder messages;
    coretest::BrowseScript browse;
};

TEST_F(SelectFolderTest, RootIsRefusedUntilAnotherFolderIsChosen)
{
    browse.answers = {{true, QStringLiteral("/")}, {true, QStringLiteral("/tmp/data")}};
    // "No" rejects the offered documents folder and reopens the dialog, which then starts at the
    // refused "/" instead of "/tmp". An empty prompt is replaced by the default title.
    messages.answers = {mrNo};
    QString folder = QStringLiteral("/tmp");
    EXPECT_TRUE(fnSelectFolder(QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/tmp/data"));
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_EQ(messages.boxes[0].Caption[0].Text, QStringLiteral("この場所に保存するアクセス許可がありません。"));
    EXPECT_EQ(browse.titles.value(0), QStringLiteral("フォルダを選択して下さい"));
    EXPECT_EQ(browse.initialValues.value(0), QStringLiteral("/tmp"));
    EXPECT_EQ(browse.initialValues.value(1), QStringLiteral("/"));
}

TEST_F(SelectFolderTest, YesTakesTheDocumentsFolder)
{
    // One dialog answer is enough here: "Yes" takes the documents folder without asking for a
    // folder again.
    browse.answers = {{true, QStringLiteral("/etc")}};
    messages.answers = {mrYes};
    QString folder;
    EXPECT_TRUE(fnSelectFolder(QStringLiteral("保存先"), folder));
    EXPECT_EQ(folder, fnGetMyDocuments());
    EXPECT_EQ(folder, root.path() + QStringLiteral("/Documents"));
}

TEST_F(SelectFolderTest, GuardOffAcceptsTheRootAtOnce)
{
    browse.answers = {{true, QStringLiteral("/")}};
    QString folder;
    // The third argument 1 switches the guard off for this call.
    EXPECT_TRUE(fnSelectFolder(QString(), folder, 1));
    EXPECT_EQ(folder, QStringLiteral("/"));

    // EnableLUA = 0 in the registry switches the guard off as well, now with the default argument.
    // The final check covers both calls: neither showed a message.
    root.write(QStringLiteral("registry.ini"),
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]\n"
               "EnableLUA=dword:00000000\n");
    browse.answers = {{true, QStringLiteral("/")}};
    EXPECT_TRUE(fnSelectFolder(QString(), folder));
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(SelectFolderTest, CancelAndOverlongPathsEndWithFalse)
{
    QString folder = QStringLiteral("/tmp/keep");
    browse.answers = {{false, QString()}};
    EXPECT_FALSE(fnSelectFolder(QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/tmp/keep"));

    // "/tmp/" and 251 letters make 256 characters. The call shows an error and returns false, yet
    // the folder already holds the long path, so callers must check the result before using it.
    const QString longPath = QStringLiteral("/tmp/") + QString(251, QLatin1Char('a'));
    browse.answers = {{true, longPath}};
    EXPECT_FALSE(fnSelectFolder(QString(), folder));
    EXPECT_EQ(folder, longPath);
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_EQ(messages.boxes[0].DlgType, mtError);
}

TEST_F(SelectFolderTest, ComputerWithoutNameShowsTheDialogAgain)
{
    // An empty computer name is not accepted even when the dialog was confirmed, so it opens a
    // second time.
    browse.answers = {{true, QString()}, {true, QStringLiteral("server1")}};
    QString name = QStringLiteral("old");
    EXPECT_TRUE(fnSelectComputer(QString(), name));
    EXPECT_EQ(name, QStringLiteral("server1"));
    EXPECT_EQ(browse.titles.size(), 2);
    EXPECT_EQ(browse.titles[0], QStringLiteral("コンピュータを選択して下さい"));
}

TEST_F(SelectFolderTest, CheckWriteFolder)
{
    QString folder = QStringLiteral("/tmp/work");
    EXPECT_TRUE(fnCheckWriteFolder(folder));
    // An accepted folder comes back with a trailing slash, ready for a file name to be appended.
    EXPECT_EQ(folder, QStringLiteral("/tmp/work/"));
    EXPECT_TRUE(messages.boxes.isEmpty());

    // "No" makes the check fail. "Yes" makes it succeed, but with the documents folder in place of
    // the one passed in.
    messages.answers = {mrNo, mrYes};
    folder = QStringLiteral("/");
    EXPECT_FALSE(fnCheckWriteFolder(folder));
    folder = QDir::homePath();
    EXPECT_TRUE(fnCheckWriteFolder(folder));
    EXPECT_EQ(folder, fnGetMyDocuments());
    EXPECT_EQ(messages.boxes.size(), 2);
}

TEST(Folders, CreateListAndDelimiters)
{
    testsupport::TempDir dir;
    const QString nested = dir.file(QStringLiteral("a/b/c"));
    EXPECT_TRUE(fnForceDirectory(nested));
    EXPECT_TRUE(QFileInfo(nested).isDir());
    // An existing folder counts as success, so callers need not test for it first.
    EXPECT_TRUE(fnForceDirectory(nested));
    EXPECT_FALSE(fnForceDirectory(QString()));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("x")));
    writeFile(dir.file(QStringLiteral("file.txt")), "x");

    // The stale entry proves that the list is emptied before it is filled. Mode 1 gives bare
    // names, mode 0 full paths; file.txt appears in neither. Sorting makes the comparison
    // independent of the order returned.
    QStringList list = {QStringLiteral("stale")};
    pcGetSubFolders(dir.path(), 1, list);
    list.sort();
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QStringLiteral("x")}));
    pcGetSubFolders(dir.path(), 0, list);
    list.sort();
    EXPECT_EQ(list, (QStringList{dir.file(QStringLiteral("a")), dir.file(QStringLiteral("x"))}));
    pcGetSubFolders(QStringLiteral("  "), 1, list);
    EXPECT_TRUE(list.isEmpty());
    pcGetSubFolders(dir.file(QStringLiteral("missing")), 1, list);
    EXPECT_TRUE(list.isEmpty());

    EXPECT_EQ(fnExcludeBackslash(QStringLiteral("/a/b/")), QStringLiteral("/a/b"));
    // The root keeps its slash, since removing it would leave an empty path.
    EXPECT_EQ(fnExcludeBackslash(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(fnIncludeBackslash(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
    EXPECT_EQ(fnIncludeBackslash(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
    EXPECT_EQ(fnGetUNCPath(QStringLiteral("/srv/share/x")), QStringLiteral("/srv/share/x"));
    EXPECT_EQ(fnGetUNCPath(QString()), QString());
}

TEST(Folders, WellKnownFoldersFollowTheSettingsRoot)
{
    coretest::ScopedSettingsRoot root;
    EXPECT_EQ(fnGetAppDataFolder(1), root.path() + QStringLiteral("/ProgramData"));
    EXPECT_EQ(fnGetAppDataFolder(0), root.path() + QStringLiteral("/AppData"));
    EXPECT_EQ(fnGetSpecialFolder(QStringLiteral("DeskTop")), root.path() + QStringLiteral("/Desktop"));
    EXPECT_EQ(fnGetSpecialFolder(QStringLiteral("mydocument")), fnGetMyDocuments());
    EXPECT_EQ(fnGetSystemDrive(), QStringLiteral("/"));

    testsupport::TempDir temp;
    // TEMP belongs to the whole process, so it is saved and put back below. A null array means
    // that it was not set, in which case it is removed again instead of being set to an empty
    // text.
    const QByteArray old = qgetenv("TEMP");
    qputenv("TEMP", temp.path().toLocal8Bit());
    EXPECT_EQ(fnGetTempFolder(QStringLiteral("/fallback")), temp.path());
    qputenv("TEMP", temp.file(QStringLiteral("missing")).toLocal8Bit());
    EXPECT_EQ(fnGetTempFolder(QStringLiteral("/fallback")), QStringLiteral("/fallback"));
    if (old.isNull()) qunsetenv("TEMP");
    else qputenv("TEMP", old);
}

} // namespace
