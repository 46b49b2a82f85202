// The guarded upload into a slot folder of the relay server and the download from it, against a
// small FTP server on loopback.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "CoreTestServices.h"
#include "TestServers.h"
#include "comm/z5DataTusin.h"
#include "platform/net/ftp_client.h"

namespace {

// Ftp_Upload and Ftp_Download are called directly against a server whose folders are ordinary
// directories, so the tests plant and read remote files on disk. An upload moves an existing
// archive to a name ending in bak, stores the new one and compares the sizes; then it deletes the
// old one or, on failure, brings it back. The responder can cut short, refuse or stall a transfer
// and records the commands it gets. The second fixture repeats the main paths against a real
// vsftpd.
class RelayFtpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These fields are set by hand, so no request to the service is needed before a transfer.
        form.Ftp_Add = QStringLiteral("127.0.0.1");
        form.Ftp_Pass = QStringLiteral("relay-pass");
        form.FtpPort = relay.port();
        // Only slots 1 and 10 get a folder; the failure test relies on /05 being absent.
        ASSERT_TRUE(QDir().mkpath(relay.file(QStringLiteral("/01"))));
        ASSERT_TRUE(QDir().mkpath(relay.file(QStringLiteral("/10"))));
        local = work.file(QStringLiteral("vmacc.wen3"));
        // 5000 bytes of n against the 100 bytes of o planted as the old archive: both size and
        // content tell which one is in the slot.
        coretest::writeBytes(local, QByteArray(5000, 'n'));
    }
    bool upload(const QString& folder = QStringLiteral("/01")) {
        // The user name goes in with the call, while the password comes from Ftp_Pass.
        return form.Ftp_Upload(folder, QStringLiteral("vmacc.wen3"), local, QStringLiteral("ID001"));
    }
    QString remote(const QString& name) const { return relay.file(QStringLiteral("/01/") + name); }

    coretest::MessageRecorder messages;
    commtest::FtpResponder relay{QStringLiteral("ID001"), QStringLiteral("relay-pass")};
    testsupport::TempDir work;
    QString local;
    // Declared last and therefore destroyed first, while the server and the recorder still exist.
    TfmDataTusin form;
};

TEST_F(RelayFtpTest, UploadOverAnOldArchiveKeepsItAsideUntilTheSizesAgree) {
    coretest::writeBytes(remote(QStringLiteral("vmacc.wen3")), QByteArray(100, 'o'));
    ASSERT_TRUE(upload());
    EXPECT_EQ(QByteArray(5000, 'n'), coretest::fileBytes(remote(QStringLiteral("vmacc.wen3"))));
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("vmacc.wen3bak"))));
    EXPECT_TRUE(messages.boxes.isEmpty());
    // These checks show that each command was sent, not in which order.
    const QStringList c = relay.commands();
    EXPECT_TRUE(c.contains(QStringLiteral("USER ID001")));
    EXPECT_TRUE(c.contains(QStringLiteral("CWD /01")));
    EXPECT_TRUE(c.contains(QStringLiteral("RNFR vmacc.wen3")));
    EXPECT_TRUE(c.contains(QStringLiteral("RNTO vmacc.wen3bak")));
    EXPECT_TRUE(c.contains(QStringLiteral("STOR vmacc.wen3")));
    EXPECT_TRUE(c.contains(QStringLiteral("DELE vmacc.wen3bak")));
    EXPECT_TRUE(c.contains(QStringLiteral("PASV")));
    // The client is released when the transfer ends, so nothing of this connection is carried into
    // the next one.
    EXPECT_EQ(nullptr, form.IdFTP1);
}

TEST_F(RelayFtpTest, UploadIntoAnEmptySlotRenamesNothing) {
    ASSERT_TRUE(upload());
    EXPECT_EQ(QByteArray(5000, 'n'), coretest::fileBytes(remote(QStringLiteral("vmacc.wen3"))));
    // With no old archive in the slot there is nothing to set aside, so the rename is not even
    // tried.
    EXPECT_FALSE(relay.commands().contains(QStringLiteral("RNFR vmacc.wen3")));
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("vmacc.wen3bak"))));
}

TEST_F(RelayFtpTest, AShortCopyOnTheServerBringsThePreviousArchiveBack) {
    coretest::writeBytes(remote(QStringLiteral("vmacc.wen3")), QByteArray(100, 'o'));
    // The server keeps less than the 5000 bytes sent, so the sizes disagree although the store
    // itself went through. The short copy has to give way to the old archive.
    relay.truncateStore = 10;
    EXPECT_FALSE(upload());
    EXPECT_EQ(QByteArray(100, 'o'), coretest::fileBytes(remote(QStringLiteral("vmacc.wen3"))));
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("vmacc.wen3bak"))));
    ASSERT_EQ(1, messages.boxes.size());
    EXPECT_EQ(mtError, messages.boxes.first().DlgType);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("ウイルス対策ソフトを実行中の場合は")));
}

TEST_F(RelayFtpTest, ConnectAndFolderFailuresAreShownAndCreateNothing) {
    // No /05 folder exists. The upload has to report that and must not create it.
    EXPECT_FALSE(upload(QStringLiteral("/05")));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("転送先のディレクトリが存在しません。")));
    EXPECT_FALSE(QFileInfo::exists(relay.file(QStringLiteral("/05"))));

    form.Ftp_Pass = QStringLiteral("wrong");
    EXPECT_FALSE(upload());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("サーバーの接続に失敗しました。")));
    // The login fails before anything is stored, so the slot stays empty.
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("vmacc.wen3"))));
}

TEST_F(RelayFtpTest, TheTenthSlotIsFolder10) {
    // The number is padded to two digits, so 1 gives /01 while 10 gives /10 without a further
    // zero.
    EXPECT_EQ(QStringLiteral("/01"), TfmDataTusin::SlotFolder(1));
    EXPECT_EQ(QStringLiteral("/10"), TfmDataTusin::SlotFolder(10));
    ASSERT_TRUE(upload(TfmDataTusin::SlotFolder(10)));
    EXPECT_TRUE(QFile::exists(relay.file(QStringLiteral("/10/vmacc.wen3"))));
}

TEST_F(RelayFtpTest, DownloadFetchesTheSlotArchiveOrSaysItIsMissing) {
    const QString target = work.file(QStringLiteral("ComR.wen3"));
    QByteArray content;
    // The pattern repeats every 251 bytes, which fits no power-of-two block, so a lost or doubled
    // block shows. If the first 4096 bytes were dropped, the file would begin with 80 instead of
    // 0, as 4096 % 251 is 80.
    for (int i = 0; i < 70000; ++i) content.append(char(i % 251));
    coretest::writeBytes(relay.file(QStringLiteral("/10/zuvor.wen3")), content);
    ASSERT_TRUE(form.Ftp_Download(QStringLiteral("/10"), QStringLiteral("zuvor.wen3"), target, QStringLiteral("ID001")));
    EXPECT_EQ(content, coretest::fileBytes(target));
    EXPECT_TRUE(messages.boxes.isEmpty());
    // The download names the file by its full path, whereas the upload changes into the folder and
    // uses the bare name.
    EXPECT_TRUE(relay.commands().contains(QStringLiteral("RETR /10/zuvor.wen3")));

    const QString none = work.file(QStringLiteral("none.wen3"));
    // An archive of zero length counts as missing, just like one that is not there. In the loop
    // zuvor.wen3 is the absent file and vmacc.wen3 the empty one.
    coretest::writeBytes(relay.file(QStringLiteral("/01/vmacc.wen3")), QByteArray());
    for (const QString& name : {QStringLiteral("zuvor.wen3"), QStringLiteral("vmacc.wen3")}) {
        // Each name has to bring exactly one warning of its own, so the box of the round before is
        // removed.
        messages.boxes.clear();
        EXPECT_FALSE(form.Ftp_Download(QStringLiteral("/01"), name, none, QStringLiteral("ID001")));
        ASSERT_EQ(1, messages.boxes.size()) << name.toStdString();
        EXPECT_EQ(mtWarning, messages.boxes.first().DlgType);
        EXPECT_TRUE(messages.lastText().contains(QStringLiteral("ダウンロードファイルが見つかりません。")));
        EXPECT_FALSE(QFile::exists(none));
    }
}

TEST_F(RelayFtpTest, AFailedStoreAfterTheRenamePutsThePreviousArchiveBack) {
    coretest::writeBytes(remote(QStringLiteral("vmacc.wen3")), QByteArray(100, 'o'));
    // Here the store is refused outright, after the old archive has already been renamed. Unlike
    // the short copy, this leaves no new size to compare, yet the old archive must return all the
    // same.
    relay.refuseStore = true;
    EXPECT_FALSE(upload());
    EXPECT_EQ(QByteArray(100, 'o'), coretest::fileBytes(remote(QStringLiteral("vmacc.wen3"))));
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("vmacc.wen3bak"))));
    ASSERT_EQ(1, messages.boxes.size());
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("データの送信に失敗しました。")));
    EXPECT_EQ(nullptr, form.IdFTP1);
}

TEST_F(RelayFtpTest, DownloadSizesAreSixtyFourBitAndAStalledTransferEnds) {
    // An archive said to be 5 GiB is fetched, not refused as too large for 32 bits (this one then
    // ends short, which the transfer reports as a failed get).
    coretest::writeBytes(remote(QStringLiteral("vmacc.wen3")), QByteArray(5000, 'x'));
    // This is 5,368,709,120 bytes, beyond the 4,294,967,295 that 32 bits can hold; cut to 32 bits
    // it would read as 1 GiB. The cast comes before the shift because 5 << 30 does not fit an int.
    relay.reportedSize = qint64(5) << 30;
    const QString target = work.file(QStringLiteral("big.wen3"));
    EXPECT_NO_THROW(form.Ftp_Download(QStringLiteral("/01"), QStringLiteral("vmacc.wen3"), target, QStringLiteral("ID001")));
    EXPECT_TRUE(relay.commands().contains(QStringLiteral("RETR /01/vmacc.wen3")));
    // Only 5000 bytes arrive, so the transfer is incomplete and must not leave a file under the
    // target name.
    EXPECT_FALSE(QFile::exists(target));

    relay.reportedSize = -1;
    relay.stallRetrieve = true;
    // The client is put in place before the call so that its stall time can be set to one second;
    // the download works with the client it finds.
    form.IdFTP1 = std::make_unique<platform::net::FtpClient>();
    form.IdFTP1->stallSeconds = 1;
    const QString stalled = work.file(QStringLiteral("stalled.wen3"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(form.Ftp_Download(QStringLiteral("/01"), QStringLiteral("vmacc.wen3"), stalled, QStringLiteral("ID001")));
    // The limit leaves room for connecting and for the one-second stall on a slow machine, but not
    // for a transfer that hangs.
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_FALSE(QFile::exists(stalled));
    // A client supplied from outside is released at the end as well, so its settings do not last
    // for a second call.
    EXPECT_EQ(nullptr, form.IdFTP1);
    EXPECT_TRUE(messages.boxes.isEmpty()) << "the caller ends the receive";
}

// The same transfer against Debian's vsftpd: the commands and replies of a real server.
class RelayVsftpdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body, so a machine without a usable vsftpd reports
        // the reason instead of failing.
        if (!server.unavailable().isEmpty()) GTEST_SKIP() << server.unavailable().toStdString();
        form.Ftp_Add = QStringLiteral("127.0.0.1");
        form.Ftp_Pass = QStringLiteral("relay-pass");
        form.FtpPort = server.port();
        server.makeFolder(QStringLiteral("/01"));
        local = work.file(QStringLiteral("vmacc.wen3"));
        // 70000 bytes is more than one block of 64 KiB (65,536), so the transfer takes more than a
        // single block.
        coretest::writeBytes(local, QByteArray(70000, 'n'));
    }
    bool upload(const QString& folder = QStringLiteral("/01")) {
        // This server admits the anonymous user only, so the ID used with the small responder does
        // not work here.
        return form.Ftp_Upload(folder, QStringLiteral("vmacc.wen3"), local, QStringLiteral("anonymous"));
    }
    bool download(const QString& target) {
        return form.Ftp_Download(QStringLiteral("/01"), QStringLiteral("vmacc.wen3"), target, QStringLiteral("anonymous"));
    }
    QString remote(const QString& name) const { return server.file(QStringLiteral("/01/") + name); }

    coretest::MessageRecorder messages;
    // The server belongs to the fixture, so each test gets its own with empty folders.
    commtest::VsftpdServer server;
    testsupport::TempDir work;
    QString local;
    TfmDataTusin form;
};

TEST_F(RelayVsftpdTest, UploadReplacesTheSlotArchiveAndDownloadFetchesIt) {
    ASSERT_TRUE(upload()) << messages.lastText().toStdString();
    EXPECT_EQ(QByteArray(70000, 'n'), coretest::fileBytes(remote(QStringLiteral("vmacc.wen3"))));

    // The second archive differs in both size and letter, so the first one left in place could not
    // pass for it.
    coretest::writeBytes(local, QByteArray(90000, 'm'));
    ASSERT_TRUE(upload()) << messages.lastText().toStdString();
    EXPECT_EQ(QByteArray(90000, 'm'), coretest::fileBytes(remote(QStringLiteral("vmacc.wen3"))));
    // A leftover bak file would mean that the final delete was not carried out.
    EXPECT_FALSE(QFile::exists(remote(QStringLiteral("vmacc.wen3bak"))));
    EXPECT_TRUE(messages.boxes.isEmpty());

    const QString target = work.file(QStringLiteral("ComR.wen3"));
    ASSERT_TRUE(form.Ftp_Download(QStringLiteral("/01"), QStringLiteral("vmacc.wen3"), target, QStringLiteral("anonymous")));
    EXPECT_EQ(QByteArray(90000, 'm'), coretest::fileBytes(target));
    EXPECT_EQ(nullptr, form.IdFTP1);
}

TEST_F(RelayVsftpdTest, MissingFoldersAndFilesAreShown) {
    // A real server words its replies in its own way; the missing folder still has to lead to the
    // same message and to no new folder.
    EXPECT_FALSE(upload(QStringLiteral("/05")));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("転送先のディレクトリが存在しません。")));
    EXPECT_FALSE(QFileInfo::exists(server.file(QStringLiteral("/05"))));

    const QString none = work.file(QStringLiteral("none.wen3"));
    EXPECT_FALSE(form.Ftp_Download(QStringLiteral("/01"), QStringLiteral("zuvor.wen3"), none, QStringLiteral("anonymous")));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("ダウンロードファイルが見つかりません。")));
    EXPECT_FALSE(QFile::exists(none));

    // The server refuses any other user.
    form.IdFTP1.reset();
    // The client was dropped just above, so this call has to log in afresh and the user name is
    // really put to the test.
    EXPECT_FALSE(form.Ftp_Upload(QStringLiteral("/01"), QStringLiteral("vmacc.wen3"), local, QStringLiteral("ID001")));
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("サーバーの接続に失敗しました。")));
}

TEST_F(RelayVsftpdTest, AFailedOrStalledDownloadKeepsTheEarlierLocalFile) {
    const QString target = work.file(QStringLiteral("ComR.wen3"));
    // The target already holds a file, which must stay whole unless a complete new archive is
    // there to replace it.
    coretest::writeBytes(target, "earlier archive");
    coretest::writeBytes(remote(QStringLiteral("vmacc.wen3")), QByteArray(70000, 'r'));

    // The server tells the size but refuses the file itself (it serves world-readable files only).
    QFile::setPermissions(remote(QStringLiteral("vmacc.wen3")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(download(target));
    EXPECT_EQ(QByteArray("earlier archive"), coretest::fileBytes(target));

    // A server that sends 2,000 bytes a second to a client that calls less than 100,000 a stall:
    // the transfer ends part-way, after some bytes have come. (The server may send its first
    // block of 64 KiB unhindered; it waits half a minute before each further one.)
    commtest::VsftpdServer slow(QStringLiteral("anon_max_rate=2000\n"));
    // This is an assertion and not a skip, because SetUp has already shown that the server can run
    // here.
    ASSERT_TRUE(slow.unavailable().isEmpty()) << slow.unavailable().toStdString();
    slow.makeFolder(QStringLiteral("/01"));
    // At 2,000 bytes a second, and with the first 65,536 sent freely, the remaining 234,464 bytes
    // would need about 117 seconds.
    coretest::writeBytes(slow.file(QStringLiteral("/01/vmacc.wen3")), QByteArray(300000, 's'));
    // The form now talks to the slow server; folder, name and target stay the same.
    form.FtpPort = slow.port();
    // The limits have to be on the client before the call, since a download that finds no client
    // sets up its own.
    form.IdFTP1 = std::make_unique<platform::net::FtpClient>();
    form.IdFTP1->stallSeconds = 1;
    form.IdFTP1->lowSpeedBytes = 100000;
    // Unnoticed, the stall would end in a whole (and accepted) transfer after two minutes.
    EXPECT_FALSE(download(target));
    EXPECT_EQ(QByteArray("earlier archive"), coretest::fileBytes(target));

    // Nothing of either transfer is left beside it.
    EXPECT_EQ(QStringList({QStringLiteral("ComR.wen3"), QStringLiteral("vmacc.wen3")}),
              QDir(work.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name));
    // Unlike a missing file, which brings a warning, a transfer that breaks off returns false
    // without a message.
    EXPECT_TRUE(messages.boxes.isEmpty()) << "the caller ends the receive";
}

TEST_F(RelayVsftpdTest, ALinkAtTheDownloadsNameIsReplacedNotFollowed) {
    // Puts the 70000 bytes of n into the slot for both rounds to fetch.
    ASSERT_TRUE(upload()) << messages.lastText().toStdString();
    const QString elsewhere = work.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/victim");
    coretest::writeBytes(victim, "not to be touched");
    // A link to a file that exists, and one to a file that does not (yet).
    for (const QString& to : {victim, elsewhere + QStringLiteral("/planted")}) {
        const QString target = work.file(QStringLiteral("ComR.wen3"));
        // The second round finds the file fetched in the first, and QFile::link fails when the
        // name is already taken.
        QFile::remove(target);
        // The link is created at the target name and points to the other path. The second one
        // dangles, so writing through it would create planted.
        ASSERT_TRUE(QFile::link(to, target));
        ASSERT_TRUE(download(target)) << to.toStdString();
        const QFileInfo fetched(target);
        // The name itself has to be a regular file now; comparing the content alone would also
        // succeed through a link that was followed.
        EXPECT_FALSE(fetched.isSymLink());
        EXPECT_TRUE(fetched.isFile());
        EXPECT_EQ(QByteArray(70000, 'n'), coretest::fileBytes(target));
    }
    // Checked after both rounds: writing through the first link would have changed victim, and
    // through the second would have created planted.
    EXPECT_EQ(QByteArray("not to be touched"), coretest::fileBytes(victim));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/planted")));
}

} // namespace
