// Encrypted archives against a real peer (7-Zip) and against what a stranger on the path could
// put in their place: plain or partly plain archives, altered entries, unexpected names, too much
// data, a planted link and a full disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>
#include <zip.h>

#include "TestSupport.h"
#include "platform/zip/aes_zip.h"

namespace {

using platform::zip::AesZipReader;
using platform::zip::UnpackRules;

const QString kPassword = QStringLiteral("QX1234abc123");
const QString kName = QStringLiteral("vmacc2.fbk");

// A missing file reads as empty, so comparing with non-empty content also proves that the file
// exists.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed assertion here ends only this helper; the calling test is marked as failed but goes on.
void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(data.size(), f.write(data));
}

// Compressible, but not trivially: like a database backup.
QByteArray backupLike(int size) {
    QByteArray b;
    b.reserve(size);
    // The fixed start value gives the same bytes on every run, so a failure can be repeated.
    quint32 x = 12345;
    for (int i = 0; i < size; ++i) {
        // The product is meant to wrap at 32 bits, which unsigned arithmetic defines.
        x = x * 1103515245u + 12345u;
        // Every third byte is the low byte of the counter. The others take the top five bits of x,
        // 0 to 31, and so range from 'A' (65) to 96.
        b.append(i % 3 ? char('A' + (x >> 27)) : char(i));
    }
    return b;
}

QString sevenZip() { return QStandardPaths::findExecutable(QStringLiteral("7z")); }

// Runs 7-Zip in `folder`; its exit code, -1 when it did not run.
int runSevenZip(const QString& folder, const QStringList& args, QByteArray* output = nullptr) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(sevenZip(), args);
    // Leaving on a timeout destroys the QProcess, which kills a 7-Zip that is still running.
    if (!p.waitForFinished(testsupport::ChildDeadlineMs)) return -1;
    if (output) *output = p.readAll();
    // A crash also gives -1, so a test that expects a non-zero code accepts it as well.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A macro because GTEST_SKIP returns from the function it stands in, which has to be the test body
// itself.
#define REQUIRE_SEVEN_ZIP()                                                                                       \
    if (sevenZip().isEmpty()) GTEST_SKIP() << "7-Zip (7z, Debian package p7zip-full) is not installed; scripts/setup installs it"

// Returns the number of files unpacked, -1 when unpacking is refused and -2 when the archive does
// not even open. A test that expects -1 thereby also shows that the archive was opened and turned
// down later.
int unzip(const QString& archive, const QString& folder, const UnpackRules& rules, const QString& password = kPassword,
          QString* error = nullptr) {
    AesZipReader reader;
    if (!reader.open(archive)) return -2;
    reader.setPassword(password);
    const int n = reader.unzip(folder, rules);
    if (error) *error = reader.errorString();
    return n;
}

// The names that may be unpacked, here just one, and the most bytes allowed, 1 GiB unless a test
// sets less.
UnpackRules backupOnly(qint64 maxBytes = qint64(1) << 30) { return {{kName}, maxBytes}; }

// An archive of our own writer (AES-128) holding `files` (name -> content) from `folder`.
QString ourArchive(const testsupport::TempDir& dir, const QList<QPair<QString, QByteArray>>& files) {
    // The sources get a folder of their own because the pattern below takes in what lies there;
    // the archive is written outside it.
    const QString src = dir.file(QStringLiteral("src"));
    QDir().mkpath(src);
    for (const auto& [name, data] : files) writeAll(src + QLatin1Char('/') + name, data);
    const QString archive = dir.file(QStringLiteral("ours.zip"));
    platform::zip::AesZipWriter w;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(w.create(archive));
    w.setEncryption(platform::zip::AesKeyLength::Aes128, kPassword);
    EXPECT_TRUE(w.appendFiles(src + QStringLiteral("/*"), false));
    EXPECT_TRUE(w.writeAndClose());
    return archive;
}

TEST(AesZipPeer, ArchivesSevenZipWritesAreUnpacked) {
    REQUIRE_SEVEN_ZIP();
    testsupport::TempDir dir;
    const QByteArray data = backupLike(300000);
    writeAll(dir.file(kName), data);
    // AES-128 and AES-256, stored and deflated: 7-Zip writes AE-2 (no CRC, the HMAC only).
    for (const QStringList& options : {QStringList{QStringLiteral("-mem=AES128"), QStringLiteral("-mx=5")},
                                       QStringList{QStringLiteral("-mem=AES128"), QStringLiteral("-mx=0")},
                                       QStringList{QStringLiteral("-mem=AES256"), QStringLiteral("-mx=9")}}) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        // 7-Zip's "a" adds to an archive that exists, so one from the previous options has to go
        // first.
        QFile::remove(dir.file(QStringLiteral("peer.zip")));
        ASSERT_EQ(0, runSevenZip(dir.path(), QStringList{QStringLiteral("a"), QStringLiteral("-tzip"),
                                                         QStringLiteral("-p") + kPassword, QStringLiteral("peer.zip"), kName} +
                                                 options));
        const QString out = dir.file(QStringLiteral("out"));
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QString error;
        EXPECT_EQ(1, unzip(dir.file(QStringLiteral("peer.zip")), out, backupOnly(), kPassword, &error)) << error.toStdString();
        EXPECT_EQ(data, readAll(out + QLatin1Char('/') + kName));
        // The listing includes hidden entries, so a temporary file left behind would show up too.
        EXPECT_EQ(QStringList{kName}, QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        // With one character too many in the password the archive still opens, and the unpacking
        // fails: -1, not -2.
        EXPECT_EQ(-1, unzip(dir.file(QStringLiteral("peer.zip")), out + QStringLiteral("/.."), backupOnly(),
                            kPassword + QLatin1Char('x')));
    }
}

TEST(AesZipPeer, SevenZipListsAndExtractsOurArchiveWithThePassword) {
    REQUIRE_SEVEN_ZIP();
    testsupport::TempDir dir;
    const QByteArray data = backupLike(200000);
    const QString archive = ourArchive(dir, {{kName, data}});

    QByteArray listing;
    ASSERT_EQ(0, runSevenZip(dir.path(), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-p") + kPassword, archive},
                             &listing));
    // The technical listing (-slt) prints one property per line. The bare name shows that the
    // source folder was not stored with it.
    EXPECT_TRUE(listing.contains("Path = vmacc2.fbk")) << listing.constData();
    EXPECT_TRUE(listing.contains("AES-128")) << listing.constData();

    const QString out = dir.file(QStringLiteral("peer-out"));
    // 7-Zip wants -o and -p joined to their values, without a blank.
    ASSERT_EQ(0, runSevenZip(dir.path(), {QStringLiteral("x"), QStringLiteral("-p") + kPassword, QStringLiteral("-o") + out, archive}));
    EXPECT_EQ(data, readAll(out + QLatin1Char('/') + kName));
    // "t" decrypts and checks without writing, which is enough to show that a wrong password is
    // noticed.
    EXPECT_NE(0, runSevenZip(dir.path(), {QStringLiteral("t"), QStringLiteral("-pwrong"), archive}));

    // And our own reader, for the round trip.
    const QString ours = dir.file(QStringLiteral("our-out"));
    QDir().mkpath(ours);
    EXPECT_EQ(1, unzip(archive, ours, backupOnly()));
    EXPECT_EQ(data, readAll(ours + QLatin1Char('/') + kName));
}

TEST(AesZipPeer, ATamperedEntryIsRefusedAndWritesNothing) {
    REQUIRE_SEVEN_ZIP();
    testsupport::TempDir dir;
    writeAll(dir.file(kName), backupLike(100000));
    ASSERT_EQ(0, runSevenZip(dir.path(), {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=AES128"),
                                          QStringLiteral("-p") + kPassword, QStringLiteral("peer.zip"), kName}));
    // The byte changed is at 30 + 10 + 11 + 16 + 5000 = 5067: past the fixed part of the local
    // header, the ten-character name and the AES extra field. The XOR flips a single bit, so the
    // byte is sure to differ.
    QByteArray bytes = readAll(dir.file(QStringLiteral("peer.zip")));
    // A byte in the middle of the encrypted data: CTR mode would decrypt it without complaint.
    bytes[30 + kName.size() + 11 + 16 + 5000] = char(bytes[30 + kName.size() + 11 + 16 + 5000] ^ 0x01);
    writeAll(dir.file(QStringLiteral("tampered.zip")), bytes);
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    // An earlier file of the same name shows whether a failed unpacking touches what was there
    // before.
    writeAll(out + QLatin1Char('/') + kName, "previous");
    QString error;
    EXPECT_EQ(-1, unzip(dir.file(QStringLiteral("tampered.zip")), out, backupOnly(), kPassword, &error));
    EXPECT_EQ(QByteArray("previous"), readAll(out + QLatin1Char('/') + kName)) << error.toStdString();
    // Only the earlier file remains: no partly written output beside it, hidden or not.
    EXPECT_EQ(1, QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

// Archives written with libzip as a stranger could write them.
QString strangerArchive(const testsupport::TempDir& dir, const QList<QPair<QByteArray, bool>>& entries) {
    const QString archive = dir.file(QStringLiteral("stranger.zip"));
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // Static because libzip does not copy the buffer and reads it only in zip_close; it has to
    // live until then.
    static const char text[] = "replaced data set";
    for (const auto& [name, encrypted] : entries) {
        // The size leaves out the closing zero, so each entry holds 17 bytes. The last argument,
        // 0, tells libzip not to free the buffer.
        zip_source_t* src = zip_source_buffer(za, text, sizeof text - 1, 0);
        const zip_int64_t idx = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
        // Encryption is set entry by entry, which is how one archive can mix plain and encrypted
        // ones.
        if (encrypted) zip_file_set_encryption(za, zip_uint64_t(idx), ZIP_EM_AES_128, kPassword.toUtf8().constData());
    }
    // The archive is written to disk here; up to this point the entries are only noted.
    zip_close(za);
    return archive;
}

TEST(AesZip, ArchivesThatAreNotAllOursAreRefused) {
    struct Case {
        const char* what;
        QList<QPair<QByteArray, bool>> entries;
        UnpackRules rules;
    };
    // Each case breaks one rule and keeps the others. "note.txt" and "../vmacc2.fbk" are on their
    // own lists of names, so the missing encryption and the path alone must get them refused. In
    // the last case 17 bytes meet a limit of 5.
    const Case cases[] = {
        {"a plain zip", {{"vmacc2.fbk", false}}, backupOnly()},
        {"one plain entry beside an encrypted one", {{"vmacc2.fbk", true}, {"note.txt", false}}, {{kName, QStringLiteral("note.txt")}, 1 << 20}},
        {"a name the transfer does not expect", {{"vmacc2.fbk", true}, {"other.fbk", true}}, backupOnly()},
        {"a name that leaves the folder", {{"../vmacc2.fbk", true}}, {{QStringLiteral("../vmacc2.fbk")}, 1 << 20}},
        {"more data than allowed", {{"vmacc2.fbk", true}}, backupOnly(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const QString archive = strangerArchive(dir, c.entries);
        const QString out = dir.file(QStringLiteral("target"));
        QDir().mkpath(out);
        // -1 and not -2: these archives open, and it is their content that is refused.
        EXPECT_EQ(-1, unzip(archive, out, c.rules));
        // Nothing at all may be written, not even the entry that would be acceptable beside a bad
        // one.
        EXPECT_TRUE(QDir(out).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // Where "../vmacc2.fbk" would land when unpacked from "target".
        EXPECT_FALSE(QFile::exists(dir.file(kName)));
    }
}

TEST(AesZip, ALinkPlantedInTheFolderIsReplacedNotFollowed) {
    testsupport::TempDir dir;
    const QString archive = ourArchive(dir, {{kName, "received"}});
    const QString out = dir.file(QStringLiteral("ComR"));
    QDir().mkpath(out);
    const QString victim = dir.file(QStringLiteral("victim.txt"));
    writeAll(victim, "outside");
    // Opening this name for writing would follow the link and overwrite the victim.
    ASSERT_TRUE(QFile::link(victim, out + QLatin1Char('/') + kName));

    EXPECT_EQ(1, unzip(archive, out, backupOnly()));
    EXPECT_EQ(QByteArray("outside"), readAll(victim));
    // The link itself has given way to a regular file, and its target keeps its content.
    EXPECT_FALSE(QFileInfo(out + QLatin1Char('/') + kName).isSymLink());
    EXPECT_EQ(QByteArray("received"), readAll(out + QLatin1Char('/') + kName));
}

TEST(AesZip, AFullDiskFailsAndKeepsThePreviousFile) {
    testsupport::TempDir dir;
    const QString archive = ourArchive(dir, {{kName, backupLike(400000)}});
    const QString out = dir.file(QStringLiteral("ComR"));
    QDir().mkpath(out);
    writeAll(out + QLatin1Char('/') + kName, "previous");
    {
        // Stands in for the full disk: the 400000 bytes cannot be written whole. The archive is
        // made before the limit applies, and the block lifts it again before the results are read.
        testsupport::FileSizeLimit full(100000);
        EXPECT_EQ(-1, unzip(archive, out, backupOnly()));
    }
    EXPECT_EQ(QByteArray("previous"), readAll(out + QLatin1Char('/') + kName));
    // The part written before the failure is gone, and only the previous file is left.
    EXPECT_EQ(1, QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

TEST(AesZip, OnlyRegularFilesAreOpened) {
    testsupport::TempDir dir;
    AesZipReader reader;
    EXPECT_FALSE(reader.open(dir.path()));
    const QString fifo = dir.file(QStringLiteral("fifo.zip"));
    // Opening a pipe for reading normally waits for a writer, and here none ever comes, so a plain
    // open would hang the test.
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    AesZipReader fromFifo;
    EXPECT_FALSE(fromFifo.open(fifo)); // and does not block
}

} // namespace
