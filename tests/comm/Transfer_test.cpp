// The transfers end to end on a real company database: the backup and restore through the backup
// worker, the relay send and receive against the local web service and FTP server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "DataModule_company_fixture.h"
#include "TestServers.h"
#include "comm/CkTusinWrap.h"
#include "comm/z5DataTusin.h"
#include "comm/z5WaitMess.h"
#include "controls/cxGrid.h"
#include "controls/xAnimeProgressDialog.h"
#include "core/uAccFunction2.h"
#include "datamgmt/uAccClasses_worker.h"
#include "platform/signals/ending_signals.h"

namespace {

// Drives the form's backup, restore, send and receive against a temporary company database, with a
// loopback HTTPS responder and FTP server as the far ends. TransferTest prepares the data, the ini
// file and the form; RelayTransferTest adds a focused row and ready-made archives for slot 1, and
// CloudTransferTest moves the work to slot 3. Replies and message answers are queued before the
// form is called, in the order the form will ask for them. Marker rows then show whose data ended
// up in the database, while request lines, message texts and leftover work files show how far a
// transfer went.
const QString kMarker = QStringLiteral("転送テスト");

QByteArray field(int prefix, const QByteArray& value) { return QByteArray(prefix, '#') + value; }

// A reply whose line 5 (counted from the first non-empty line) is the time line and line 6 the
// status line.
QByteArray timedReply(const QByteArray& time, const QByteArray& status) {
    return "HTTP/1.1 200 OK\r\nDate: today\r\nServer: test\r\nContent-Type: text/plain\r\n" + field(7, time) +
           "\r\n" + field(10, status) + "\r\n";
}

// The slot list with slot ASlot holding AName under APassword; the cloud list has three more
// lines a slot.
QByteArray listReply(const QString& AName, const QByteArray& APassword, bool ACloud = false, int ASlot = 1) {
    QList<QByteArray> l{"HTTP/1.1 200 OK", "Date: today", "Server: test", "Content-Type: text/plain",
                        field(10, "000"), field(7, "127.0.0.1"), field(7, "ftp-secret"), "COUNT=10"};
    for (int i = 0; i < 10; ++i) {
        // ASlot counts from 1 and i from 0, so ASlot 3 matches at i == 2, the slot written as
        // "/03". The other slots keep their full number of lines with an empty name and password,
        // which holds the positions of the later ones.
        const bool used = i + 1 == ASlot;
        const QString name = used ? AName : QString();
        // The name travels as Base64 of its UTF-8 bytes, which keeps Japanese text plain ASCII
        // inside the reply. The dates are the same for used and unused slots, so only the name and
        // the password tell them apart.
        l << field(13, "/" + QByteArray::number(i + 1).rightJustified(2, '0')) << field(10, name.toUtf8().toBase64())
          << field(10, "2026") << field(11, "2026/04/01 00:00:00") << field(11, "2027/03/31 00:00:00")
          << field(10, "2026/05/10 09:30:15") << field(10, used ? APassword : QByteArray()) << field(12, "0000")
          << field(10, "0000/00/00 00:00:00");
        if (ACloud) l << field(13, "1") << field(14, "") << field(14, "");
    }
    // join() puts CR LF between the lines only; the last line gets its own here.
    return l.join("\r\n") + "\r\n";
}
QByteArray relayListReply(const QString& ASlot1Name, const QByteArray& APassword) {
    return listReply(ASlot1Name, APassword);
}

// The servers are plain members, so their ports and the CA file exist before SetUp writes them
// into the ini file and the form. The form is made in SetUp and dropped in TearDown, because it
// needs the company database in place for its whole life.
class TransferTest : public dmtest::CompanyFixture {
protected:
    // The base SetUp comes first, as `dataDir` and the database are used right after it. The
    // process-wide SysDef and AccInf are then filled by hand in place of a program start.
    void SetUp() override {
        CompanyFixture::SetUp();
        SysDef.IBPATHDAT = dataDir;
        SysDef.APPTEMP = folder(QStringLiteral("apptemp"));
        SysDef.SERIAL = QStringLiteral("SER123");
        SysDef.NengoSwitch = 0;
        SharedDataVer = {0, 0, 0};
        AccInf.SHOUGOU = QStringLiteral("東西商事");
        AccInf.ENTTEXT = QStringLiteral("東西商事 本社");
        AccInf.NENDO = 2026;
        AccInf.KISHU = EncodeDate(2026, 4, 1);
        AccInf.KIMATU = EncodeDate(2027, 3, 31);
        AccInf.PASWORD = QStringLiteral("pw01");
        AccInf.WEB_HOLDER = QStringLiteral("ID001");
        // The row repeats the trade name, year and dates given to AccInf above, so a backup and
        // the local data agree at first. Tests that want the comparison box change SHOUGOU in this
        // row after taking the backup.
        execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, SHOUGOU, ENTTEXT, NENDO, KISHU, KIMATU) VALUES "
                               "(1, '東西商事', '東西商事 本社', 2026, '2026-04-01', '2027-03-31')"));
        setMarkers({QStringLiteral("1"), QStringLiteral("2")});
        // The ini file names the responder's port and its CA file, which is what lets the client
        // accept a certificate made at start. It is written before the form is created.
        settingsRoot.write(QStringLiteral("communication.ini"),
                           QStringLiteral("[WebService]\r\nHost=localhost\r\nPort=%1\r\nCAFile=%2\r\n")
                               .arg(service.port())
                               .arg(service.caFile())
                               .toUtf8());
        // The folder of slot 1 on the relay's disk, where the relay tests place an archive or look
        // for the one that arrived. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QDir().mkpath(relay.file(QStringLiteral("/01"))));
        form = std::make_unique<TfmDataTusin>();
        form->FtpPort = relay.port();
        form->_DataBackupFile_2 = DataBackupFile;
        // The send makes its work folder before the backup.
        QDir().mkpath(TfmDataTusin::Tusin_SendFolder());
    }
    void TearDown() override {
        // The form goes before the base fixture takes the database down, so that it is never left
        // alive without its data.
        form.reset();
        CompanyFixture::TearDown();
    }

    // The marker rows of the company data, replaced by AValues.
    void setMarkers(const QStringList& AValues) {
        // Backups and restores may leave the database closed, so each helper that touches it
        // connects first if needed.
        reconnect();
        // All rows of the group go before the new ones come in, so the markers are exactly
        // AValues. The value "sent-a" becomes the code 'Ksent-a' with the text 'sent-a'.
        execDat(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='%1'").arg(kMarker));
        for (const QString& v : AValues)
            execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('%1', 'K%2', '文字', '%2')")
                        .arg(kMarker, v));
    }
    // Writes the kind and the count of consolidated data into the basic settings, one row each
    // after deleting the old pair. These are the stored values; the tests that need the kind in
    // memory set AccInf.GassanDataKbn themselves.
    void setGassan(const QString& AKind, const QString& ACount) {
        reconnect();
        execDat(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP='基本設定' AND ACODE IN ('合算データ区分','合算データ数')"));
        execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定','合算データ区分','整数','%1')").arg(AKind));
        execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定','合算データ数','整数','%1')").arg(ACount));
    }
    // Reads the marker texts in a transaction of its own. They come sorted by text, so a
    // comparison does not depend on the order of insertion, and an empty group gives an empty
    // list.
    QStringList markers() {
        reconnect();
        QStringList out;
        dmtest::TIBTransaction t(&dm->IBDatabaseDAT);
        t.StartTransaction();
        dmtest::TIBSQL q(&dm->IBDatabaseDAT, &t);
        q.SetSQL(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP=:G ORDER BY ATEXT"));
        q.ParamByName(QStringLiteral("G")).setString(kMarker);
        for (q.ExecQuery(); !q.Eof(); q.Next()) out << q.FieldByName(QStringLiteral("ATEXT")).AsString();
        q.Close();
        t.Commit();
        return out;
    }
    // Returns nothing because ASSERT_TRUE leaves its function without a value; that is also why
    // markers() calls this instead of asserting itself. The assertion ends only this function, not
    // the caller.
    void reconnect() {
        if (!dm->IBDatabaseDAT.Connected()) { ASSERT_TRUE(dm->fnAccDatConnected(QString(), dataDir, false)); }
    }
    // The status kept beside the data in its information file. The tests expect mqdsNone after
    // success and refusal alike, so that no transfer leaves the data marked as busy. A text that
    // is no number reads as 0.
    Integer dataStatus() {
        TDataInfomation info;
        return info.ReadIniValue(dataDir, QStringLiteral("DATASTS"), QStringLiteral("STATUS")).toInt();
    }
    QString sendFile(const QString& name) const { return TfmDataTusin::Tusin_SendFolder() + QLatin1Char('/') + name; }
    QString recvFile(const QString& name) const { return TfmDataTusin::Tusin_RecvFolder() + QLatin1Char('/') + name; }

    // A backup of the data as it is now, with its summary, moved to AFile.
    void backupTo(const QString& AFile) {
        // This changes the form's process type to 1, so a test sets its own FProcType after
        // calling backupTo, not before.
        form->FProcType = 1;
        ASSERT_TRUE(form->Tusin_DataHozon(true));
        QDir().mkpath(QFileInfo(AFile).path());
        // QFile::rename does not replace an existing file, so an older AFile is removed first.
        // Being a move, it also leaves no backup behind in the send folder.
        QFile::remove(AFile);
        ASSERT_TRUE(QFile::rename(sendFile(DataBackupFile), AFile));
    }
    // The received backup where the restore looks for it.
    void receive(const QString& AFile) {
        // The received file is a copy, so the caller's backup stays usable. QFile::copy refuses to
        // overwrite, hence the removal of an earlier one.
        QDir().mkpath(TfmDataTusin::Tusin_RecvFolder());
        QFile::remove(recvFile(DataBackupFile));
        ASSERT_TRUE(QFile::copy(AFile, recvFile(DataBackupFile)));
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& b : messages.boxes) out << MessageText(b);
        return out;
    }
    // Counts files only; subfolders do not show. A folder that does not exist gives an empty list
    // too, so the tests accept a work folder that was emptied as well as one that was removed.
    static QStringList workFiles(const QString& AFolder) {
        return QDir(AFolder).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    commtest::HttpsResponder service;
    // The user is the same as AccInf.WEB_HOLDER and the password is the one listReply hands out.
    // Change one of them and the login of the relay tests no longer matches.
    commtest::FtpResponder relay{QStringLiteral("ID001"), QStringLiteral("ftp-secret")};
    std::unique_ptr<TfmDataTusin> form;
};

// First takes a backup under each process type and reads its summary back, then sends the data
// through a restore. The version fields are set on the form for both cases, yet only type 20
// writes them: type 1 gives 0.0.0 and type 20 gives 17.2.3.
TEST_F(TransferTest, BackupAndRestoreRoundTripWithTheSummaryBlock) {
    const struct {
        Integer procType;
        const char* version;
    } cases[] = {{1, "0.0.0"}, {20, "17.2.3"}};
    form->itDataVerMajor = 17;
    form->itDataVerMinor1 = 2;
    form->itDataVerMinor2 = 3;
    form->HIBPATHDAT = dataDir;
    AccInf.GassanDataKbn = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procType);
        form->FProcType = c.procType;
        ASSERT_TRUE(form->Tusin_DataHozon(true));
        TBackupRestoreThread reader(true);
        // 1 means that a summary was found and read into the Inf_ fields; a file without one
        // answers 0, as the end of this test shows.
        ASSERT_EQ(1, reader.GetZaimuInfFromBackupFile(sendFile(DataBackupFile)));
        EXPECT_EQ(QStringLiteral("東西商事"), reader.Inf_Shougou);
        EXPECT_EQ(QStringLiteral("2026/04/01"), reader.Inf_Kishu);
        EXPECT_EQ(QStringLiteral("2027/03/31"), reader.Inf_Kimatu);
        EXPECT_EQ(QString::fromUtf8(c.version), reader.Inf_DataVersion);
        EXPECT_EQ(mqdsNone, dataStatus());
        EXPECT_EQ(nullptr, form->FBackupRestoreThread);
    }
    EXPECT_TRUE(messages.boxes.isEmpty()) << texts().join(QLatin1Char('|')).toStdString();

    const QString saved = tmp.file(QStringLiteral("sent.fbk"));
    backupTo(saved);
    // The markers are changed between backup and restore, so finding "1" and "2" again can only
    // come from the backup.
    setMarkers({QStringLiteral("changed")});
    receive(saved);
    form->FProcType = 2;
    ASSERT_TRUE(form->Tusin_DataFukugen(true)) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(form->RestoreSW);
    EXPECT_EQ((QStringList{QStringLiteral("1"), QStringLiteral("2")}), markers());
    EXPECT_EQ(mqdsNone, dataStatus());
    EXPECT_TRUE(messages.boxes.isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    // The copy in the work folder lost its summary block; the received file is as it came.
    TBackupRestoreThread reader(true);
    EXPECT_EQ(0, reader.GetZaimuInfFromBackupFile(SysDef.APPTEMP + QStringLiteral("/") + DataBackupFile));
    EXPECT_EQ(1, reader.GetZaimuInfFromBackupFile(recvFile(DataBackupFile)));
}

// Runs the refusals one after another on the same data. The list of boxes is cleared where a step
// compares it, but `simpleBoxes` is not, so the comparison boxes add up over the test.
TEST_F(TransferTest, RestoreRefusalsLeaveTheLocalDataUntouched) {
    const QString saved = tmp.file(QStringLiteral("sent.fbk"));
    AccInf.GassanDataKbn = 0;
    backupTo(saved); // a normal data set (kind 0)
    setMarkers({QStringLiteral("local")});
    form->FProcType = 2;

    // A consolidated local data set refuses normal data without any comparison.
    receive(saved);
    AccInf.GassanDataKbn = 1;
    EXPECT_FALSE(form->Tusin_DataFukugen(true));
    EXPECT_EQ((QStringList{QStringLiteral("現在の処理データは、合算データですが、受信したデータは、通常データなので、復元出来ません。")}),
              texts());
    EXPECT_TRUE(messages.simpleBoxes.isEmpty());
    AccInf.GassanDataKbn = 2;
    messages.boxes.clear();
    EXPECT_FALSE(form->Tusin_DataFukugen(true));
    EXPECT_EQ((QStringList{QStringLiteral("現在の処理データは、合算本支店データですが、受信したデータは、通常データなので、復元出来ません。")}),
              texts());
    EXPECT_EQ(QStringList{QStringLiteral("local")}, markers());
    EXPECT_EQ(mqdsNone, dataStatus());

    // Another trade name: the comparison box; declining keeps the data and adds no message.
    AccInf.GassanDataKbn = 0;
    messages.boxes.clear();
    reconnect();
    // Only the local row changes, so the backup still says 東西商事 while the data says 西東商事. The box
    // has to name the backup's side as the source, on the second line of its caption.
    execDat(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='西東商事' WHERE REC=1"));
    messages.answers = {mrCancel};
    EXPECT_FALSE(form->Tusin_DataFukugen(true));
    ASSERT_EQ(1, messages.simpleBoxes.size());
    EXPECT_EQ(QStringLiteral("　【復元元】：東西商事"), messages.simpleBoxes.last().MessageCaption.value(1));
    EXPECT_TRUE(messages.boxes.isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QStringList{QStringLiteral("local")}, markers());
    EXPECT_FALSE(form->RestoreSW);

    // A backup without a summary is restored on trial and compared from there.
    QFile::remove(recvFile(DataBackupFile));
    // Calling the data module directly skips the form's step that adds the summary. The local name
    // is 西東商事 at this moment and becomes 南北商事 just after, so the name in the box must come from
    // inside the backup.
    ASSERT_TRUE(dm->BackupFDB(3, QString(), dataDir + QStringLiteral("/") + DataFile, recvFile(DataBackupFile), false));
    reconnect();
    execDat(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='南北商事' WHERE REC=1"));
    messages.answers = {mrCancel};
    EXPECT_FALSE(form->Tusin_DataFukugen(true));
    // The second comparison box of the test; the first one is still in the list.
    ASSERT_EQ(2, messages.simpleBoxes.size());
    EXPECT_EQ(QStringLiteral("　【復元元】：西東商事"), messages.simpleBoxes.last().MessageCaption.value(1));
    EXPECT_EQ(mqdsNone, dataStatus());

    // Nothing received.
    QFile::remove(recvFile(DataBackupFile));
    messages.boxes.clear();
    EXPECT_FALSE(form->Tusin_DataFukugen(true));
    EXPECT_EQ((QStringList{QStringLiteral("この場所には、バックアップファイル(vmacc2.fbk)がありませんでした。")}), texts());
}

TEST_F(TransferTest, TheComparisonAndTheRestoreShowTheFormsProgressDialog) {
    // What the user sees behind the comparison box: the form's progress dialog with its step.
    struct Seen : coretest::MessageRecorder {
        // The recorder keeps its own answers and boxes, so this test queues and reads them on
        // `seen` and not on the fixture's `messages`.
        TxAnimeProgressDialog* dialog = nullptr;
        bool shown = false;
        QString info;
        Integer showMessageBox(TMessageInfoRec& rec) override {
            // The state of the dialog is taken before the box is answered, since the restore hides
            // the dialog again once it has ended.
            shown = dialog->Showing();
            info = dialog->InfoLabel();
            return MessageRecorder::showMessageBox(rec);
        }
    } seen;
    // Set before anything can raise a box, because the override uses the pointer straight away.
    seen.dialog = form->xAnimeProgressDialog1;
    const QString saved = tmp.file(QStringLiteral("sent.fbk"));
    AccInf.GassanDataKbn = 0;
    backupTo(saved);
    form->FProcType = 2;
    receive(saved);
    reconnect();
    execDat(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='西東商事' WHERE REC=1"));
    seen.answers = {mrCancel};
    EXPECT_FALSE(form->Tusin_DataFukugen(true));
    ASSERT_EQ(1, seen.simpleBoxes.size());
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(QStringLiteral("照合チェック中、しばらくお待ちください…"), seen.info);
    EXPECT_EQ(QStringLiteral("復元中"), form->xAnimeProgressDialog1->Caption());
    EXPECT_FALSE(form->xAnimeProgressDialog1->Showing()) << "hidden at the end of the restore";
}

// A damaged database part has to get past the comparison to reach the restore itself, so the file
// is cut and then given a valid summary again.
TEST_F(TransferTest, AFailedRestoreKeepsTheLocalData) {
    const QString saved = tmp.file(QStringLiteral("sent.fbk"));
    backupTo(saved);
    setMarkers({QStringLiteral("local")});
    // The database part cut short, the summary kept: the comparison passes, the restore fails.
    TBackupRestoreThread reader(true);
    // The summary is loaded into `reader`, and the same object writes it back after the cut. A new
    // reader would have nothing to write.
    ASSERT_EQ(1, reader.GetZaimuInfFromBackupFile(saved, true));
    QByteArray bytes = coretest::fileBytes(saved);
    // Half the bytes stay, 500 of 1001 for example. The cut comes before the summary is added, so
    // the summary itself stays whole.
    bytes.truncate(bytes.size() / 2);
    coretest::writeBytes(saved, bytes);
    reader.AddZaimuInfToBackupFile(saved);
    receive(saved);

    form->FProcType = 2;
    EXPECT_FALSE(form->Tusin_DataFukugen(true));
    // The engine's and the worker's reports; the restore adds no third one.
    ASSERT_FALSE(messages.boxes.isEmpty());
    EXPECT_TRUE(texts().last().startsWith(QStringLiteral("データベースの復元に失敗しました。"))) << texts().last().toStdString();
    EXPECT_FALSE(texts().contains(QStringLiteral("データの復元に失敗しました。\r復元処理を中止しました。")));
    // The rows survive a restore that broke off midway, so the live database must not be given up
    // before the new one is complete.
    EXPECT_EQ(QStringList{QStringLiteral("local")}, markers());
    EXPECT_EQ(mqdsNone, dataStatus());
    EXPECT_FALSE(form->RestoreSW);
}

class RelayTransferTest : public TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        ASSERT_NE(nullptr, form->cxgDt1Tbl1);
        // Row 0 of the grid belongs to slot 1, the slot the relay tests look for as `fSname=01` in
        // the requests and as folder /01 on the server.
        form->cxgDt1Tbl1->SetFocusedRecordIndex(0);
    }
    // One entry for each request, cut at its first CR LF. The size of the list therefore also
    // shows that a refused or failed transfer sent nothing more.
    QList<QByteArray> requestLines() const {
        QList<QByteArray> out;
        for (const QByteArray& r : service.requests()) out << r.left(r.indexOf("\r\n"));
        return out;
    }
    // The archive of a backup as a send leaves it on the relay server.
    void archiveTo(const QString& ABackup, const QString& ARemote, const QString& APassword) {
        // The work folder is emptied each time because QFile::copy would fail on a leftover. The
        // backup is packed under the name DataBackupFile and the archive is written straight to
        // the server's disk, without FTP.
        const QString dir = tmp.file(QStringLiteral("pack"));
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        ASSERT_TRUE(QFile::copy(ABackup, dir + QStringLiteral("/") + DataBackupFile));
        ASSERT_TRUE(TusinZipCreate(dir + QStringLiteral("/") + DataBackupFile, ARemote, APassword));
    }
};

// The full relay send: the user's yes, the slot list, the upload and the report of the end. Two
// replies are queued for the two requests, and two boxes are expected, the question and the
// closing message.
TEST_F(RelayTransferTest, SendPutsTheVerifiedArchiveIntoTheSlotAndReportsTheEnd) {
    form->FProcType = 1;
    service.queueReply(relayListReply(QString(), "pw01"));
    service.queueReply(timedReply("202608091011", "000"));
    messages.answers = {mrYes};

    // False is the result of a completed transfer here; refused, declined and failed ones return
    // true. Chukei_Jyusin follows the same rule.
    EXPECT_FALSE(form->Chukei_Sousin()) << texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(2, messages.boxes.size());
    EXPECT_TRUE(texts().at(1).contains(QStringLiteral("データ送信処理が終了しました。")));
    ASSERT_EQ(2, requestLines().size());
    EXPECT_TRUE(requestLines().at(0).startsWith("GET /request.php?Scode=1721&"));
    const QByteArray end = requestLines().at(1);
    // Slot and data identify the send. The dates carry a time part of zeros, so 2026-04-01 becomes
    // 202604010000.
    EXPECT_TRUE(end.startsWith("GET /request.php?Scode=1821&sSno=SER123&sFName=ID001&fSname=01&fSg=")) << end.toStdString();
    EXPECT_TRUE(end.contains("&fNe=2026&fKis=202604010000&fKie=202703310000&fPa=pw01&fYobi=0000 HTTP/1.0"));
    EXPECT_TRUE(service.requests().at(1).endsWith("\r\n\r\n\r\n")) << "one more empty line after the header";

    // What arrived unpacks with the password into the backup of the data, summary included.
    const QString arrived = relay.file(QStringLiteral("/01/vmacc.wen3"));
    ASSERT_TRUE(QFile::exists(arrived));
    const QString out = tmp.file(QStringLiteral("unpacked/"));
    QDir().mkpath(out);
    ASSERT_TRUE(TusinZipExtract(arrived, out, form->TusinArchivePassword(), {DataBackupFile}, qint64(1) << 30));
    TBackupRestoreThread reader(true);
    EXPECT_EQ(1, reader.GetZaimuInfFromBackupFile(out + DataBackupFile));
    EXPECT_EQ(QStringLiteral("0.0.0"), reader.Inf_DataVersion);

    EXPECT_TRUE(workFiles(TfmDataTusin::Tusin_SendFolder()).isEmpty());
    EXPECT_EQ(QVariant(AccInf.ENTTEXT), form->cxgDt1Tbl1->Values(0, 2));
    // The time shown in the row is the one from the service's reply, not the local clock:
    // "202608091011" becomes "2026/08/09 10:11".
    EXPECT_EQ(QVariant(QStringLiteral("2026/08/09 10:11")), form->cxgDt1Tbl1->Values(0, 5));
    EXPECT_EQ(QVariant(QStringLiteral("-")), form->cxgDt1Tbl1->Values(0, 6));
    EXPECT_TRUE(form->isEnabled());
}

// The server drops the last 10 bytes of what it stores. The send must notice that before the
// slot's archive is replaced, so the old content has to be there afterwards and no end may be
// reported.
TEST_F(RelayTransferTest, SendWhoseUploadArrivesShortKeepsThePreviousArchive) {
    coretest::writeBytes(relay.file(QStringLiteral("/01/vmacc.wen3")), "previous");
    relay.truncateStore = 10;
    form->FProcType = 1;
    service.queueReply(relayListReply(QString(), "pw01"));
    messages.answers = {mrYes};

    EXPECT_TRUE(form->Chukei_Sousin());
    EXPECT_EQ(QByteArray("previous"), coretest::fileBytes(relay.file(QStringLiteral("/01/vmacc.wen3"))));
    EXPECT_EQ(1, requestLines().size()) << "no end of send is reported";
    EXPECT_TRUE(workFiles(TfmDataTusin::Tusin_SendFolder()).isEmpty());
    EXPECT_TRUE(form->isEnabled());

    // Declining the question does nothing at all.
    messages.boxes.clear();
    messages.answers = {mrNo};
    EXPECT_TRUE(form->Chukei_Sousin());
    EXPECT_EQ(1, messages.boxes.size());
    // Still the one request of the first send, so the question comes before the service is asked
    // for its list.
    EXPECT_EQ(1, requestLines().size());
}

// Sender and local data differ in their markers and in their consolidation settings. After the
// receive the markers must be the sender's, while the settings must still be the local ones.
TEST_F(RelayTransferTest, ReceiveRestoresTheSlotsDataAndReportsTheEnd) {
    const QString sent = tmp.file(QStringLiteral("sent.fbk"));
    setMarkers({QStringLiteral("sent-a"), QStringLiteral("sent-b")});
    // The sender's data is a distributed-input child; the local data is normal data and stays so.
    setGassan(QStringLiteral("10"), QStringLiteral("3"));
    backupTo(sent);
    setMarkers({QStringLiteral("local")});
    setGassan(QStringLiteral("0"), QStringLiteral("0"));
    archiveTo(sent, relay.file(QStringLiteral("/01/vmacc.wen3")), form->TusinArchivePassword());

    form->FProcType = 2;
    // Index 0 is slot 1. This password has to equal AccInf.PASWORD; the next test shows the
    // refusal when it does not.
    form->Pas_Word[0] = QStringLiteral("pw01");
    form->cxgDt1Tbl1->SetValues(0, 2, AccInf.ENTTEXT);
    service.queueReply(relayListReply(AccInf.ENTTEXT, "pw01"));
    service.queueReply("HTTP/1.1 200 OK\r\nA\r\nB\r\nC\r\nnot read\r\n##########000\r\n");
    messages.answers = {mrYes};

    EXPECT_FALSE(form->Chukei_Jyusin()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ((QStringList{QStringLiteral("sent-a"), QStringLiteral("sent-b")}), markers());
    EXPECT_TRUE(form->RestoreSW);
    ASSERT_EQ(2, requestLines().size());
    EXPECT_EQ(QByteArray("GET /request.php?Scode=1831&sSno=SER123&sFName=ID001&fSname=01 HTTP/1.0"), requestLines().at(1));
    EXPECT_TRUE(texts().last().contains(QStringLiteral("データ受信処理が終了しました。")));
    EXPECT_TRUE(workFiles(TfmDataTusin::Tusin_RecvFolder()).isEmpty());
    EXPECT_EQ(mqdsNone, dataStatus());
    EXPECT_TRUE(form->isEnabled());
    reconnect();
    // The backup itself holds kind 10 and count 3, so a plain restore would leave those here. Zero
    // in both rows shows that the local settings are put back after it.
    EXPECT_EQ(QVariant(QStringLiteral("0")), datValue(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ区分'")));
    EXPECT_EQ(QVariant(QStringLiteral("0")), datValue(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='合算データ数'")));
}

// The password of the archive differs from the form's, so unpacking fails after the download and
// before any restore. Only the slot list is queued, since no second request may follow.
TEST_F(RelayTransferTest, ReceiveWithTheWrongArchivePasswordChangesNothing) {
    const QString sent = tmp.file(QStringLiteral("sent.fbk"));
    backupTo(sent);
    setMarkers({QStringLiteral("local")});
    archiveTo(sent, relay.file(QStringLiteral("/01/vmacc.wen3")), QStringLiteral("XX0000other"));

    form->FProcType = 2;
    form->Pas_Word[0] = QStringLiteral("pw01");
    form->cxgDt1Tbl1->SetValues(0, 2, AccInf.ENTTEXT);
    service.queueReply(relayListReply(AccInf.ENTTEXT, "pw01"));
    messages.answers = {mrYes};

    EXPECT_TRUE(form->Chukei_Jyusin());
    EXPECT_EQ(QStringList{QStringLiteral("local")}, markers());
    EXPECT_EQ(1, requestLines().size()) << "no end of receive is reported";
    EXPECT_FALSE(form->RestoreSW);
    EXPECT_TRUE(workFiles(TfmDataTusin::Tusin_RecvFolder()).isEmpty());

    // A slot under another password is refused before the question.
    form->Pas_Word[0] = QStringLiteral("other");
    messages.boxes.clear();
    EXPECT_TRUE(form->Chukei_Jyusin());
    ASSERT_EQ(1, messages.boxes.size());
    EXPECT_TRUE(texts().first().contains(QStringLiteral("選択したデータと現在利用中のデータではパスワードが一致しません。")));
}

// Uses slot 3 throughout: CLOUD_LINE 3, folder /03, `fSname=03` in the requests and index 2 in the
// form's arrays. The version is the same 17.2.3 in the database and on the form, and HENTTEXT
// equals the current name; tests of renamed data break just that last match.
class CloudTransferTest : public RelayTransferTest {
protected:
    void SetUp() override {
        RelayTransferTest::SetUp();
        execDat(QStringLiteral("UPDATE ACCVERSION SET MAJOR=17, MINOR1=2, MINOR2=3 WHERE REC=1"));
        ASSERT_TRUE(QDir().mkpath(relay.file(QStringLiteral("/03"))));
        AccInf.CLOUD_LINE = 3;
        form->HIBPATHDAT = dataDir;
        form->HENTTEXT = AccInf.ENTTEXT;
        form->itDataVerMajor = 17;
        form->itDataVerMinor1 = 2;
        form->itDataVerMinor2 = 3;
        ASSERT_TRUE(form->MakeOpPcName());
    }
    // Connects first, as a send may have closed the database before the stored time is read.
    QVariant cloudTime() {
        reconnect();
        return datValue(QStringLiteral("SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1"));
    }
};

// Three requests in a fixed order: the announcement, the slot list and the end of the send. The
// cloud send asks no question, so no answer is queued and no box may appear.
TEST_F(CloudTransferTest, SendAnnouncesTheUseThenSendsAndClosesItWithTheEnd) {
    form->FProcType = 20;
    service.queueReply(timedReply("2026/07/08 09:10:11", "000"));
    service.queueReply(listReply(QString(), "pw01", true, 3));
    service.queueReply(timedReply("20260708091530", "000"));

    EXPECT_FALSE(form->Chukei_Sousin()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.boxes.isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    const QList<QByteArray> lines = requestLines();
    ASSERT_EQ(3, lines.size());
    EXPECT_TRUE(lines.at(0).startsWith("GET /request.php?Scode=1834&sSno=SER123&sFName=ID001&fSname=03&fOpName="));
    EXPECT_TRUE(lines.at(1).startsWith("GET /request.php?Scode=1726&"));
    EXPECT_TRUE(lines.at(2).startsWith("GET /request.php?Scode=1824&"));
    EXPECT_TRUE(lines.at(2).contains("&fYobi=1702&fOpName=")) << lines.at(2).toStdString();
    EXPECT_TRUE(QFile::exists(relay.file(QStringLiteral("/03/zuvor.wen3"))));
    // The stored time is 09:15:30 from the reply to the end, not 09:10:11 from the announcement.
    // The two replies also write their times in different forms.
    EXPECT_EQ(QDateTime(QDate(2026, 7, 8), QTime(9, 15, 30)), cloudTime().toDateTime());
    EXPECT_TRUE(workFiles(TfmDataTusin::Tusin_SendFolder()).isEmpty());
}

TEST_F(CloudTransferTest, SendOfRenamedDataIsRefusedAfterTheAnnouncement) {
    form->FProcType = 20;
    // HENTTEXT is the name the data had when the form was opened for it; differing from
    // AccInf.ENTTEXT, it makes the send stop.
    form->HENTTEXT = QStringLiteral("元の名前");
    service.queueReply(timedReply("2026/07/08 09:10:11", "000"));
    service.queueReply(QByteArray("HTTP/1.1 200 OK\r\nA\r\nB\r\nC\r\n##########000\r\n"));

    EXPECT_TRUE(form->Chukei_Sousin());
    EXPECT_EQ((QStringList{QStringLiteral("送信元のデータ名が変更されたので送信出来ません。")}), texts());
    EXPECT_FALSE(QFile::exists(relay.file(QStringLiteral("/03/zuvor.wen3"))));
    EXPECT_TRUE(workFiles(TfmDataTusin::Tusin_SendFolder()).isEmpty());
    ASSERT_EQ(2, requestLines().size()) << "the announced use is taken back";
    EXPECT_TRUE(requestLines().at(0).startsWith("GET /request.php?Scode=1834&"));
    EXPECT_TRUE(requestLines().at(1).startsWith("GET /request.php?Scode=1731&sSno=SER123&sFName=ID001&fSname=03&fShare=1&"));
}

TEST_F(CloudTransferTest, ReceiveEndsQuietlyWhenTheAnnouncementHasNoTime) {
    form->FProcType = 21;
    form->Pas_Word[2] = QStringLiteral("pw01");
    form->Data_Name[2] = AccInf.ENTTEXT;
    // No slot list is queued here, so the FTP address and password that it would bring are set by
    // hand.
    form->Ftp_Add = QStringLiteral("127.0.0.1");
    form->Ftp_Pass = QStringLiteral("ftp-secret");
    // The archive is there to be fetched, so a missing RETR shows a deliberate stop and not an
    // absent file.
    coretest::writeBytes(relay.file(QStringLiteral("/03/zuvor.wen3")), "never fetched");
    // The status is good but the time line holds only its seven filler characters, which the
    // receive must treat as no permission to go on.
    service.queueReply(timedReply("", "000"));
    service.queueReply(QByteArray("HTTP/1.1 200 OK\r\nA\r\nB\r\nC\r\n##########000\r\n"));

    EXPECT_TRUE(form->Chukei_Jyusin());
    EXPECT_TRUE(messages.boxes.isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    // The slot is set free again.
    ASSERT_EQ(2, requestLines().size());
    EXPECT_TRUE(requestLines().at(1).startsWith("GET /request.php?Scode=1731&sSno=SER123&sFName=ID001&fSname=03&fShare=1&"));
    EXPECT_FALSE(relay.commands().contains(QStringLiteral("RETR /03/zuvor.wen3")));
    EXPECT_TRUE(workFiles(TfmDataTusin::Tusin_RecvFolder()).isEmpty());
    EXPECT_TRUE(form->isEnabled());

    // Renamed data is refused before anything is asked of the service.
    form->HENTTEXT = QStringLiteral("元の名前");
    const qsizetype before = service.requests().size();
    EXPECT_TRUE(form->Chukei_Jyusin());
    EXPECT_EQ((QStringList{QStringLiteral("受信先データ名が変更されたので受信出来ません。")}), texts());
    EXPECT_EQ(before, service.requests().size());
}

// A service that takes the connection and never says a word: while the send waits for it, the
// step list paints and animates, and an ending signal ends the wait long before the connect
// time-out. Run in a child process of its own, since the ending stays for the rest of a process.
TEST_F(CloudTransferTest, TheStepListAnimatesWhileTheConnectionWaitsAndASignalEndsTheWait) {
    // This style starts the test program again for the child instead of only forking it, which
    // matters because the two servers run threads. The child goes through SetUp again before it
    // reaches the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [this] {
        // Accepted by the system and never answered: the handshake waits.
        const commtest::SilentPort silent(true);
        form->FService.Port = silent.port();
        form->FProcType = 20;
        // The handler has to be in place before the timer can send SIGTERM; the default action
        // would kill the child before it reports anything.
        platform::installEndingSignals();

        QList<Integer> frames;
        bool painted = false;
        QTimer grab;
        // The timer fires only if the wait for the connection keeps the event loop running. A wait
        // that blocked it would collect no frames and never send the signal.
        grab.setInterval(20);
        QObject::connect(&grab, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* steps = dynamic_cast<TfmWaitMess*>(w);
                if (!steps || !steps->isVisible()) continue;
                painted = painted || !steps->grab().isNull();
                const Integer frame = steps->FAnimate1->Frame();
                // A frame is noted only when it differs from the last one, so five entries mean at
                // least four visible changes. At five the child signals itself to end the wait.
                if (frames.isEmpty() || frames.last() != frame) frames << frame;
                if (frames.size() == 5) ::kill(::getpid(), SIGTERM);
            }
        });
        grab.start();
        QElapsedTimer deadline;
        deadline.start();
        form->Chukei_Sousin();
        // A deadline against the hang, not a measurement: the connect would wait 100 s.
        const bool beforeTimeOut = deadline.elapsed() < 60000;
        const bool ended = platform::endingSignal() == SIGTERM;
        // EXPECT_EXIT matches its pattern against this line on stderr, and when the test fails the
        // values show which condition was missed.
        std::fprintf(stderr, "frames=%d painted=%d ended=%d beforeTimeOut=%d boxes=%s\n", int(frames.size()),
                     int(painted), int(ended), int(beforeTimeOut), texts().join(QLatin1Char('|')).toUtf8().constData());
        // Leaves at once without running destructors or exit handlers, so running server threads
        // cannot hold the child up. The code is 0 only when all four conditions hold.
        std::_Exit(frames.size() >= 5 && painted && ended && beforeTimeOut ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "frames=");
}

} // namespace
