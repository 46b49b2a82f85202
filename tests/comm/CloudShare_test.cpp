// Cloud sharing against the local HTTPS responder and FTP server: the receive's decision between
// downloading, confirming the local data and refusing, the send, the in-use flag and the
// installed service behind the data-selection dialogs' seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include "CommreqSupport.h"
#include "DataModule_company_fixture.h"
#include "ServiceReplies.h"
#include "TestServers.h"
#include "comm/CommLibrary.h"
#include "comm/z5DataTusin.h"
#include "comm/z5TusinSettei.h"
#include "controls/cxGrid.h"
#include "controls/xMaskEdit.h"
#include "controls/xPlButton.h"
#include "controls/xRadioButton.h"
#include "core/uAccFunction2.h"
#include "core/uAccServices.h"

namespace {

using namespace commtest;

// Judges each cloud operation by its return code, by the order of the request codes and by the
// company database afterwards. A receive asks for the slot list (1726), sets the slot's time
// against CLOUD_TIME and then confirms the local data, downloads or refuses. 1834 marks the start
// of use, and the time in its reply becomes the new CLOUD_TIME. A send uploads by FTP and ends
// with 1824, while 1731 changes the share flag alone. Local data and slot start with the same
// time, and the tests move one of them.
const QByteArray kSlotTime = "2026/05/10 09:30:15";
const TDateTime kSlotDateTime = EncodeDate(2026, 5, 10) + EncodeTime(9, 30, 15, 0);

// Holds one data set tied to slot 2 and a scripted service that agrees with it in name, password
// and time. The operations close the shared connection, so after one of them the tests go through
// dat() and update(), which connect again where needed.
class CloudShareTest : public dmtest::CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        SysDef.IBPATHDAT = dataDir;
        SysDef.SERIAL = QStringLiteral("SER123");
        SysDef.DataSeigenNasi = 1;
        SysDef.TEMP = folder(QStringLiteral("work"));
        // The copy for the shared-data selection is made below this folder, in receive, apart from
        // the company data.
        SysDef.APPTEMP = folder(QStringLiteral("apptemp"));
        SysDef.OPNAME = QStringLiteral("鈴木");
        // CLOUD_LINE 2 ties the data to the second slot. CLOUD_TIME equals kSlotTime, so the data
        // counts as current until a test changes one of the two.
        execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, SHOUGOU, ENTTEXT, "
                               "WEB_HOLDER, PASWORD, CLOUD_LINE, CLOUD_TIME) VALUES (1, 1, 1, 2026, '2026-04-01', "
                               "'2027-03-31', '2026-04-01', 99, '東西商事', '東西商事 本社', 'ID001', 'pw01', 2, "
                               "'2026-05-10 09:30:15')"));
        // The restore of a received data set also brings its row of the operator group's list.
        execDef(QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, NENDO) "
                               "VALUES (1, 1, '%1', '東西商事 本社', '東西商事', 2026)")
                    .arg(dataDir));
        // A version after 11.0.0 is needed, or CLOUD_TIME would never be written and the checks on
        // it would fail.
        execDat(QStringLiteral("UPDATE ACCVERSION SET MAJOR=17, MINOR1=0, MINOR2=1 WHERE REC=1"));
        // Settings in the file also reach the forms and dialogs that the installed service creates
        // by itself, which a test could not point at the responder one by one.
        settingsRoot.write(QStringLiteral("communication.ini"),
                           QStringLiteral("[WebService]\r\nHost=localhost\r\nPort=%1\r\nCAFile=%2\r\n")
                               .arg(service.port())
                               .arg(service.caFile())
                               .toUtf8());
        cloudSlot = slot("/02", QStringLiteral("東西商事 本社"));
        cloudSlot.up = kSlotTime;
        cloudSlot.password = "pw01";
        // The handler reads cloudSlot at each request, so a test can change the slot between two
        // calls without setting the handler again.
        service.setHandler([this](const QByteArray& request) { return answer(request); });
        form = std::make_unique<TfmDataTusin>();
    }
    void TearDown() override {
        // The handler captures this fixture, so it is taken out before anything is torn down.
        service.setHandler(nullptr);
        form.reset();
        CompanyFixture::TearDown();
    }

    // The service as the tests script it: the slot list with cloudSlot as slot 2, the use start
    // and the end of a send with fixed times, the share flag accepted.
    QByteArray answer(const QByteArray& request) {
        const QByteArray code = scodeOf(request);
        // The list counts from 1: the empty Slot is area 1 and cloudSlot is area 2. Area 3, which
        // some tests choose, holds no data.
        if (code == "1726") return slotListReply("000", {Slot{}, cloudSlot}, true);
        if (code == "1834") return timeReply("2026/06/01 10:11:12");
        // This reply writes the time as 14 digits, 20260601111213, while 1834 above uses
        // separators. The hours differ as well, so a stored CLOUD_TIME of 10:11:12 comes from 1834
        // and one of 11:12:13 from 1824.
        if (code == "1824") return timeReply("20260601111213");
        return statusReply("000");
    }
    // Covers all requests since the start of the test, in order. For a later call, take the part
    // after the count noted before it.
    QList<QByteArray> codes() const {
        QList<QByteArray> out;
        for (const QByteArray& r : service.requests()) out << scodeOf(r);
        return out;
    }
    // Reads the company database, connecting it again when an operation left it closed.
    QVariant dat(const QString& sql) {
        // An EXPECT, because ASSERT needs a function that returns void. update() below returns
        // nothing and can stop at once.
        if (!dm->IBDatabaseDAT.Connected()) { EXPECT_TRUE(dm->fnAccDatConnected(QString(), dataDir, false)); }
        return datValue(sql);
    }
    void update(const QString& sql) {
        if (!dm->IBDatabaseDAT.Connected()) { ASSERT_TRUE(dm->fnAccDatConnected(QString(), dataDir, false)); }
        execDat(sql);
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& b : messages.boxes) out << MessageText(b);
        return out;
    }

    commtest::HttpsResponder service;
    Slot cloudSlot;
    std::unique_ptr<TfmDataTusin> form;
};

TEST_F(CloudShareTest, CurrentLocalDataIsConfirmedWithoutADownload) {
    // The times are equal, so there is nothing to fetch. No FTP server runs in this test.
    EXPECT_EQ(0, form->Cloud_Jyusin(dataDir, 1, 0));
    EXPECT_EQ((QList<QByteArray>{"1726", "1834"}), codes());
    // The second argument travels as sRendou. The test of the installed service passes 0 and finds
    // sRendou=0.
    EXPECT_TRUE(service.requests().first().contains("&sRendou=1"));
    EXPECT_TRUE(service.requests().last().contains("&fSname=02"));
    EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected()) << "the receive leaves the company data closed";
    // The time has moved on from May 10 to the time in the 1834 reply, although no data was
    // transferred.
    EXPECT_EQ(QDateTime(QDate(2026, 6, 1), QTime(10, 11, 12)),
              dat(QStringLiteral("SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1")).toDateTime());
}

TEST_F(CloudShareTest, TheReceiveDecidesBySlotStateTimeAndKind) {
    const struct {
        const char* what;
        QByteArray share, up;
        // The first four characters are the operator code and the rest is the name: 0007 followed
        // by the name is shown as code 7. In the third row they are "ab" and two blanks, which is
        // no number, so the code stays empty and only the name is shown.
        const char* opName;
        const char* pcName;
        Integer iCopy;
        // 0 lets the caller go on and 1 refuses. 5 is given where the data is current but the slot
        // is in use: the row with iCopy 2 gets it with a message and without a 1834, the row with
        // iCopy 1 gets it silently after the 1834.
        Integer result;
        QList<QByteArray> codes;
        const char* message; // start of the one message, or none
    } cases[] = {
        {"current, in use, before a copy", "2", kSlotTime, "0003佐藤", "PC-B", 2, 5, {"1726"},
         "現在使用中のため、先にデータを選択して、クラウドシェア領域へ送信してください。"},
        {"newer, in use by another operator", "2", "2026/05/11 08:00:00", "0007山田 太郎", "PC-B", 0, 1, {"1726"},
         "現在使用中のため選択できません。\rオペレータコード: [ 7 ]\rオペレータ名:     [ 山田 太郎 ]\rコンピュータ名:   [ PC-B ]"},
        {"never sent, in use, holder code not a number", "2", "0000/00/00 00:00:00", "ab  山田", "PC-C", 0, 1, {"1726"},
         "現在使用中のため選択できません。\rオペレータコード: [  ]\rオペレータ名:     [ 山田 ]"},
        {"in use without a holder", "2", "2026/05/11 08:00:00", "", "", 2, 1, {"1726"},
         "現在使用中のため選択できません。 "},
        {"current in stand-alone use although another computer is named", "1", kSlotTime, "0003佐藤", "PC-B", 0, 0,
         {"1726", "1834"}, nullptr},
        {"current, in use, another kind reports 5", "2", kSlotTime, "", "", 1, 5, {"1726", "1834"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.boxes.clear();
        // The request log grows over all rows, so each row looks only at what came after this
        // count.
        const int before = service.requests().size();
        cloudSlot.share = c.share;
        cloudSlot.up = c.up;
        cloudSlot.opName = QString::fromUtf8(c.opName);
        cloudSlot.pcName = QString::fromUtf8(c.pcName);
        EXPECT_EQ(c.result, form->Cloud_Jyusin(dataDir, 0, c.iCopy));
        EXPECT_EQ(c.codes, codes().mid(before));
        if (c.message) {
            ASSERT_EQ(1, texts().size());
            EXPECT_TRUE(texts().first().startsWith(QString::fromUtf8(c.message))) << texts().first().toStdString();
        } else {
            EXPECT_TRUE(texts().isEmpty()) << texts().join(QLatin1Char('|')).toStdString();
        }
        // Each case starts from the data's own cloud time again.
        update(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_TIME='2026-05-10 09:30:15' WHERE REC=1"));
    }
}

TEST_F(CloudShareTest, ReceiveRefusalsWithoutASlotOrData) {
    execDat(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0 WHERE REC=1"));
    EXPECT_EQ(1, form->Cloud_Jyusin(dataDir, 0, 0));
    // Goes through update(), since the receive before may have closed the connection. Area 3 is
    // set but empty, which is a different refusal from no area at all.
    update(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=3 WHERE REC=1"));
    EXPECT_EQ(1, form->Cloud_Jyusin(dataDir, 0, 0));
    EXPECT_EQ(1, form->Cloud_Jyusin(QString(), 0, 0));
    EXPECT_EQ((QStringList{QStringLiteral("クラウド領域を選択していません。"),
                           QStringLiteral("設定された領域にはデータがありません。 ")}),
              texts());
    // Three refusals share two messages and two requests for the list, and none of them gets as
    // far as 1834.
    EXPECT_EQ((QList<QByteArray>{"1726", "1726"}), codes());
}

TEST_F(CloudShareTest, ACopyOfADataSetThatCannotBeOpenedReceivesNoOtherDataSet) {
    // The data set read before (with its cloud slot 2) is still in AccInf.
    ASSERT_TRUE(dm->fnGetAccInfo());
    // The precondition of this test: only with a slot left in AccInf could the copy go on with the
    // wrong data set.
    ASSERT_EQ(2, AccInf.CLOUD_LINE);
    EXPECT_EQ(1, form->Cloud_Jyusin2(folder(QStringLiteral("no-data-set")), 0));
    EXPECT_TRUE(codes().isEmpty()) << "neither the slot list nor the slot's data is asked for";
    EXPECT_FALSE(QFile::exists(QDir(SysDef.APPTEMP).filePath(QStringLiteral("receive/vmacc2.fdb"))));
    ASSERT_FALSE(texts().isEmpty());
    // The last box, as the failed connection may have shown its own before it.
    EXPECT_EQ(QStringLiteral("受信先データの接続に失敗したので、クラウドシェアの受信ができません。"), texts().last());
}

TEST_F(CloudShareTest, SendOnReleaseThenReceiveTheNewerSlotIntoTheData) {
    // The FTP user is the data's WEB_HOLDER.
    commtest::FtpResponder relay{QStringLiteral("ID001"), QStringLiteral("ftp-secret")};
    ASSERT_TRUE(QDir().mkpath(relay.file(QStringLiteral("/02"))));
    form->FtpPort = relay.port();
    // One row serves as a tag for the whole database. The upload carries "sent", and "local" is
    // written afterwards, so reading the row tells which copy is in place.
    const QString marker = QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='クラウド' AND ACODE='K'");
    const auto setMarker = [&](const char* value) {
        // Inserts on the first call and updates on later ones, so the tag stays a single row.
        update(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                              "('クラウド', 'K', '文字', '%1') MATCHING (AGROUP, ACODE)").arg(QLatin1String(value)));
    };
    setMarker("sent");

    // The release: the data goes into its slot and the service hears the end of the use.
    EXPECT_EQ(0, form->Cloud_Sousin(dataDir, QString(), 1)) << texts().join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(codes().isEmpty());
    // The first and the last code are fixed by position. 1834 only has to occur somewhere between
    // them.
    EXPECT_EQ(QByteArray("1726"), codes().first());
    EXPECT_TRUE(codes().contains("1834"));
    EXPECT_EQ(QByteArray("1824"), codes().last());
    EXPECT_FALSE(codes().contains("1731")) << "a send that went through does not clear the flag itself";
    EXPECT_TRUE(QFile::exists(relay.file(QStringLiteral("/02/zuvor.wen3"))));
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    // 11:12:13 is the time of the 1824 reply. It must replace the one from 1834, or the data just
    // sent would look older than its own slot.
    EXPECT_EQ(QDateTime(QDate(2026, 6, 1), QTime(11, 12, 13)),
              dat(QStringLiteral("SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1")).toDateTime());

    // Another PC's later send makes the slot newer than the local data: it is received over it.
    setMarker("local");
    // Puts the data back to May 10 while the slot moves to June 1, which makes the slot newer. The
    // archive it holds is still the one sent above.
    update(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_TIME='2026-05-10 09:30:15' WHERE REC=1"));
    cloudSlot.up = "2026/06/01 11:12:13";
    const int before = service.requests().size();
    messages.boxes.clear();
    EXPECT_EQ(0, form->Cloud_Jyusin(dataDir, 1, 0)) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ((QList<QByteArray>{"1726", "1834"}), codes().mid(before));
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    // "local" is gone, so the received database really replaced the one in the data folder.
    EXPECT_EQ(QVariant(QStringLiteral("sent")), dat(marker));
    // The time of the 1834 reply again, neither the slot's 11:12:13 nor the value that came with
    // the archive.
    EXPECT_EQ(QDateTime(QDate(2026, 6, 1), QTime(10, 11, 12)),
              dat(QStringLiteral("SELECT CLOUD_TIME FROM ACCDEF1 WHERE REC=1")).toDateTime());

    // The shared-data selection's copy takes the slot's state into the work folder only.
    setMarker("local");
    messages.boxes.clear();
    EXPECT_EQ(0, form->Cloud_Jyusin2(dataDir, 0)) << texts().join(QLatin1Char('|')).toStdString();
    // Tells the caller where the copy lies. The data folder itself is not the place to look after
    // Cloud_Jyusin2.
    EXPECT_EQ(QDir(SysDef.APPTEMP).filePath(QStringLiteral("receive")), form->JDPath());
    EXPECT_TRUE(QFile::exists(form->JDPath() + QStringLiteral("/vmacc2.fdb")));
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    EXPECT_EQ(QVariant(QStringLiteral("local")), dat(marker));
}

TEST_F(CloudShareTest, TheSettingsDialogChoosesTheAreaOnTheSlotList) {
    // Starts from a closed connection, so Cloud_Set has to open the data set itself.
    ASSERT_TRUE(dm->fnAccDatDisConnected(dataDir, false, false, false));
    TfrmTusinSettei dialog;
    dialog.ManualFree = true;
    QString slot2;
    // Two modal windows are nested here. The timer handles the settings dialog and, before it
    // clicks btnKyouyu, arranges the answer for the slot screen, because that click returns only
    // when the slot screen has closed.
    QTimer::singleShot(0, [&slot2] {
        auto* d = dynamic_cast<TfrmTusinSettei*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->RadioButton1->setChecked(true);
        d->txtConID->setText(QStringLiteral("abcd-1234-efgh"));
        // The slot screen comes up modally over the dialog: the empty third row is chosen.
        commreqtest::answerModalOf<TfmDataTusin>([&slot2](TfmDataTusin* f) {
            // Rows count from 0: row 1 is area 2 with its text, and focusing row 2 chooses area 3,
            // which CLOUD_LINE() reports below.
            slot2 = f->cxgDt1Tbl1->DisplayTexts(1, 2);
            f->cxgDt1Tbl1->SetFocusedRecordIndex(2);
            f->F1Click(f->F12);
        });
        d->btnKyouyu->click();
    });
    EXPECT_EQ(0, dialog.Cloud_Set(dataDir));
    EXPECT_EQ(QStringLiteral("東西商事 本社"), slot2);
    EXPECT_EQ(3, dialog.CLOUD_LINE());
    // The chosen area holds nothing, so there is no data to receive and the message announces an
    // upload instead.
    EXPECT_TRUE(dialog.Kara());
    EXPECT_EQ(QStringList{QStringLiteral("お手元のデータをアップロードしてクラウドシェアを開始します。")}, texts());
    EXPECT_EQ(QVariant(3), dat(QStringLiteral("SELECT CLOUD_LINE FROM ACCDEF1 WHERE REC=1")));
    // The hyphens typed in the dialog are dropped before the value is stored.
    EXPECT_EQ(QVariant(QStringLiteral("abcd1234efgh")), dat(QStringLiteral("SELECT WEB_HOLDER FROM ACCDEF1 WHERE REC=1")));
}

TEST_F(CloudShareTest, LeavingTheSlotScreenWithEscChoosesNothing) {
    commreqtest::answerModalOf<TfmDataTusin>([](TfmDataTusin* f) { f->ESCClick(f->ESC); });
    // Leaving without a choice answers 0 as well, so a caller must ask sSentaku() whether an area
    // was chosen.
    EXPECT_EQ(0, form->Cloud_Sentaku(dataDir));
    EXPECT_FALSE(form->sSentaku());
    EXPECT_EQ((QList<QByteArray>{"1726"}), codes());
}

TEST_F(CloudShareTest, SendWithoutASlotWarnsAndSendsNothing) {
    execDat(QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0 WHERE REC=1"));
    EXPECT_EQ(1, form->Cloud_Sousin(dataDir, QString(), 1));
    EXPECT_EQ(QStringList{QStringLiteral("クラウドシェア領域が選択されていません。")}, texts());
    // The missing area is noticed before the service is contacted.
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
}

TEST_F(CloudShareTest, TheInUseFlagIsClearedAndSetForTheDataSlot) {
    AccInf.CLOUD_LINE = 2;
    // Cloud_Kousin sends fShare=1, the stand-alone state, and Cloud_Kousin2 sends fShare=2, in
    // use. These are the same two values the slot list carries in its share field.
    EXPECT_EQ(0, form->Cloud_Kousin(dataDir));
    EXPECT_EQ(0, form->Cloud_Kousin2(dataDir));
    ASSERT_EQ(2, service.requests().size());
    EXPECT_TRUE(service.requests()[0].contains("Scode=1731"));
    EXPECT_TRUE(service.requests()[0].contains("&fSname=02&fShare=1"));
    EXPECT_TRUE(service.requests()[1].contains("&fSname=02&fShare=2"));

    // The database row still says 2, yet the call is refused: the slot is taken from AccInf, which
    // therefore has to belong to the data set passed in.
    AccInf.CLOUD_LINE = 0;
    EXPECT_EQ(1, form->Cloud_Kousin(dataDir));
    EXPECT_EQ(QStringList{QStringLiteral("クラウドシェア領域が設定されていません。")}, texts());
    EXPECT_EQ(2, service.requests().size());
}

TEST_F(CloudShareTest, TheInstalledServiceReachesTheFormAndTheSettingsDialog) {
    // Keeps the factory registered before, to be put back at the end for later tests in the same
    // process.
    const TCloudShareServiceFactory previous = SetCloudShareService(nullptr);
    InstallCommunication();
    ASSERT_TRUE(IsCloudShareServiceInstalled());
    {
        // The inner block ends the life of this object before the earlier factory is put back.
        auto cloud = CreateCloudShareService(nullptr);
        // The data-selection dialog's receive before a copy, then the release of the flag.
        EXPECT_EQ(0, cloud->Cloud_Jyusin(dataDir, 0, 2));
        EXPECT_EQ(0, cloud->Cloud_Kousin(dataDir));
        EXPECT_EQ((QList<QByteArray>{"1726", "1834", "1731"}), codes());
        EXPECT_TRUE(service.requests().first().contains("&sRendou=0"));

        // Its cloud-share command opens the settings dialog on the data set.
        QString title;
        // Armed before Cloud_Set, which does not return while the dialog is open.
        QTimer::singleShot(0, [&title] {
            auto* d = dynamic_cast<TfrmTusinSettei*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            title = d->windowTitle();
            d->ESC->click();
        });
        // 9 stands for a dialog left with ESC, where a confirmed one answers 0. The stored area 2
        // is still reported afterwards, and Kara() stays false.
        EXPECT_EQ(9, cloud->Cloud_Set(dataDir));
        EXPECT_EQ(QStringLiteral("クラウドシェア設定"), title);
        EXPECT_EQ(2, cloud->CLOUD_LINE());
        EXPECT_FALSE(cloud->Kara());
    }
    SetCloudShareService(previous);
}

} // namespace
