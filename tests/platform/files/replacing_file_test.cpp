#include "platform/files/replacing_file.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

unsigned modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

TEST(ReplacingFile, LinksAreFollowedToTheEndAndOnlyRegularFilesAreReplaced) {
    testsupport::TempDir dir;
    const QString real = dir.file("real.xml");
    ASSERT_TRUE(platform::replaceFileContents(real, "old"));
    // out.xml -> middle.xml -> real.xml: the file at the end is replaced, both links stay.
    ASSERT_TRUE(QFile::link("middle.xml", dir.file("out.xml")));
    ASSERT_TRUE(QFile::link(real, dir.file("middle.xml")));
    QString error;
    EXPECT_TRUE(platform::replaceFileContents(dir.file("out.xml"), "new", &error)) << error.toStdString();
    EXPECT_EQ(readBytes(real), "new");
    EXPECT_TRUE(QFileInfo(dir.file("out.xml")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.file("middle.xml")).isSymLink());
    // A chain that ends at a missing name creates that name.
    ASSERT_TRUE(QFile::link(dir.file("made.xml"), dir.file("dangling.xml")));
    EXPECT_TRUE(platform::replaceFileContents(dir.file("dangling.xml"), "made"));
    EXPECT_EQ(readBytes(dir.file("made.xml")), "made");
    EXPECT_TRUE(QFileInfo(dir.file("dangling.xml")).isSymLink());
    // Where a link can only have been planted, it fails the write and what it leads to stays.
    platform::ReplacingFile refused(dir.file("out.xml"), platform::ReplacingFile::KeepMode,
                                    platform::ReplacingFile::AtLink::Refuse);
    EXPECT_FALSE(refused.open());
    EXPECT_EQ(refused.error(), ELOOP);
    EXPECT_EQ(readBytes(real), "new");

    // A FIFO, a folder or a loop is never replaced by a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(dir.file("folder")));
    ASSERT_TRUE(QFile::link(dir.file("loop2"), dir.file("loop1")));
    ASSERT_TRUE(QFile::link(dir.file("loop1"), dir.file("loop2")));
    ASSERT_TRUE(QFile::link(dir.file("fifo"), dir.file("tofifo")));
    for (const char* name : {"fifo", "folder", "loop1", "tofifo", "/dev/null"}) {
        const QString path = name[0] == '/' ? QString::fromLatin1(name) : dir.file(name);
        error.clear();
        EXPECT_FALSE(platform::replaceFileContents(path, "x", &error)) << name;
        // The operator's text, the cause in Japanese.
        const QString head = QStringLiteral("ファイル %1 を保存できません。").arg(path);
        EXPECT_TRUE(error.startsWith(head)) << error.toStdString();
        EXPECT_FALSE(error.mid(head.size()).contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << error.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir.file("fifo")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(dir.path()), QStringList({"dangling.xml", "fifo", "folder", "loop1", "loop2", "made.xml",
                                                "middle.xml", "out.xml", "real.xml", "tofifo"}));
}

TEST(ReplacingFile, PermissionsAreKeptOrSet) {
    testsupport::TempDir dir;
    const QString path = dir.file("settings.ini");
    ASSERT_TRUE(platform::replaceFileContents(path, "a"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(platform::replaceFileContents(path, "b"));
    EXPECT_EQ(modeOf(path), 0640u) << "an existing file keeps its permissions";
    ASSERT_TRUE(platform::replaceFileContents(path, "c", nullptr, 0600));
    EXPECT_EQ(modeOf(path), 0600u) << "a file with a credential is the user's alone";
    ASSERT_TRUE(platform::replaceFileContents(dir.file("new.ini"), "d", nullptr, 0600));
    EXPECT_EQ(modeOf(dir.file("new.ini")), 0600u);
}

// A writer killed before its commit leaves the old file and nothing else.
TEST(ReplacingFile, AKilledWriterLeavesNothingBehind) {
    testsupport::TempDir dir;
    const QString path = dir.file("big.xml");
    ASSERT_TRUE(platform::replaceFileContents(path, "old"));
    const pid_t child = ::fork();
    if (child == 0) {
        platform::ReplacingFile file(path);
        if (!file.open() || !file.write(QByteArray(1 << 20, 'x')))
            ::_exit(1);
        ::raise(SIGKILL);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"big.xml"});
}

TEST(ReplacingFile, ADeadWritersNamedFileIsSweptByTheNextReplacement) {
    // A writer killed between naming its file and the rename leaves a full-size named file; one
    // that is still running must keep its own.
    testsupport::TempDir dir;
    const QString path = dir.file("big.xml");
    ASSERT_TRUE(platform::replaceFileContents(path, "old"));
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const QString dead = QStringLiteral(".big.xml.ovren-%1-1f2e.tmp").arg(child);
    const QString running = QStringLiteral(".big.xml.ovren-%1-3d4c.tmp").arg(::getppid());
    for (const QString& name : {dead, running})
        ASSERT_TRUE(platform::replaceFileContents(dir.file(name), QByteArray(1 << 16, 'x')));

    ASSERT_TRUE(platform::replaceFileContents(path, "new"));
    EXPECT_EQ(readBytes(path), "new");
    EXPECT_EQ(entries(dir.path()), QStringList({running, "big.xml"}));
}

TEST(PrivateTemporaryFiles, UniqueExclusiveAndPrivate) {
    testsupport::TempDir dir;
    QString first, second;
    const int a = platform::createPrivateTempFile(dir.path(), "accreg-", ".bmp", &first);
    const int b = platform::createPrivateTempFile(dir.path(), "accreg-", ".bmp", &second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ::close(a);
    ::close(b);
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("accreg-") && first.endsWith(".bmp"));
    EXPECT_EQ(modeOf(first), 0600u);
    const QString folder = platform::createPrivateTempFolder(dir.path(), "gbak-");
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(platform::isPrivateFolderOfUser(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EXPECT_FALSE(platform::isPrivateFolderOfUser(folder));
    EXPECT_FALSE(platform::isPrivateFolderOfUser(first)) << "a file is no folder";
}

} // namespace

namespace {

// Bytes that differ at every offset, so that a chunk written twice or skipped shows.
QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

} // namespace

// A copy longer than two of the chunks that are sent to the disk behind the writing arrives byte
// for byte; one onto a disk that runs out of room half way fails with the cause, and the old file
// stays whole with nothing beside it.
TEST(CopyReplacing, ACopyOfManyChunksArrivesWholeAndAFullDiskKeepsTheOldFile) {
    testsupport::TempDir dir;
    const QByteArray data = patterned((qsizetype(72) << 20) + 12345);
    const QString source = dir.file("source.bin");
    ASSERT_TRUE(platform::replaceFileContents(source, data));
    const QString copy = dir.file("copy.bin");
    ASSERT_TRUE(platform::replaceFileContents(copy, "old"));
    QString error;
    ASSERT_TRUE(platform::copyFileReplacing(source, copy, &error)) << error.toStdString();
    EXPECT_TRUE(readBytes(copy) == data);

    const QString small = dir.file("small");
    ASSERT_TRUE(QDir().mkpath(small));
    testsupport::SmallDisk disk(small, 40 << 10);
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk for the test needs a tmpfs mount: " << disk.error().toStdString();
    const QString target = small + "/copy.bin";
    ASSERT_TRUE(platform::replaceFileContents(target, "old"));
    EXPECT_FALSE(platform::copyFileReplacing(source, target, &error));
    EXPECT_TRUE(error.contains(platform::fileErrorCause(ENOSPC))) << error.toStdString();
    EXPECT_EQ(readBytes(target), "old");
    EXPECT_EQ(entries(small), QStringList{"copy.bin"});
}
