// The data-selection dialog's shared-data buttons and cloud-share settings, with the message
// service answering and a fake cloud service where the communication subsystem would stand.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/win/drive_table.h"
#include "DataListStoreFixture.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/ini/IniFile.h"

using namespace dltest;

namespace {

// Stands in for the communication subsystem with scripted answers. Only Cloud_Set and Cloud_Sousin
// log their calls, in one shared list, so a test can check the order of settings and sends; the
// receive and update calls just return 0.
class FakeCloud final : public ICloudShareService {
public:
    // Each call takes one answer from the front of its queue. With the queue empty a send succeeds
    // with 0, while a settings call returns 9.
    QList<Integer> setAnswers, sendAnswers;
    Integer line = 0;
    bool kara = false;
    QStringList calls;
    Integer Cloud_Jyusin(const QString&, Integer, Integer) override { return 0; }
    Integer Cloud_Jyusin2(const QString&, Integer) override { return 0; }
    QString FJDPath() const override { return QString(); }
    Integer Cloud_Sousin(const QString& p, const QString&, Integer) override {
        calls << QStringLiteral("send ") + p;
        return sendAnswers.isEmpty() ? 0 : sendAnswers.takeFirst();
    }
    Integer Cloud_Kousin(const QString&) override { return 0; }
    Integer Cloud_Set(const QString& p) override {
        calls << QStringLiteral("set ") + p;
        // The fallback is nonzero on purpose for the branch below: an unscripted settings call
        // stores no line, and the tests treat it as a cancelled dialog.
        const Integer answer = setAnswers.isEmpty() ? 9 : setAnswers.takeFirst();
        // The settings dialog keeps the chosen area in the company database.
        if (answer == 0) {
            // Runs before the answer is returned, so the stored line is already there when the
            // caller goes on. A test that scripts 0 therefore needs a company database under p,
            // which addData creates when its last argument is true.
            TCloudShareIO io;
            io.UpdateCloudShareLine(SysDef.SERVERNAME, p, line);
        }
        return answer;
    }
    Integer CLOUD_LINE() const override { return line; }
    bool Kara() const override { return kara; }
};

// Installs a factory whose every service is the same fake.
class ScopedCloud {
public:
    // The lambda captures the fake by reference, so the fake must outlive this object. The tests
    // ensure it by making the fake a fixture member and this object a local of the test body.
    explicit ScopedCloud(FakeCloud& fake) {
        // Every request builds a new forwarder, but all of them reach the same fake, so queues and
        // logged calls carry over when the dialog asks for a service more than once.
        previous_ = SetCloudShareService([&fake](QObject*) -> std::unique_ptr<ICloudShareService> {
            // The dialog owns what it gets: hand it a forwarder to the test's fake.
            struct Forward final : ICloudShareService {
                FakeCloud& f;
                explicit Forward(FakeCloud& x) : f(x) {}
                Integer Cloud_Jyusin(const QString& a, Integer b, Integer c) override { return f.Cloud_Jyusin(a, b, c); }
                Integer Cloud_Jyusin2(const QString& a, Integer b) override { return f.Cloud_Jyusin2(a, b); }
                QString FJDPath() const override { return f.FJDPath(); }
                Integer Cloud_Sousin(const QString& a, const QString& b, Integer c) override { return f.Cloud_Sousin(a, b, c); }
                Integer Cloud_Kousin(const QString& a) override { return f.Cloud_Kousin(a); }
                Integer Cloud_Set(const QString& a) override { return f.Cloud_Set(a); }
                Integer CLOUD_LINE() const override { return f.CLOUD_LINE(); }
                bool Kara() const override { return f.Kara(); }
            };
            return std::make_unique<Forward>(fake);
        });
    }
    // Puts the earlier factory back; otherwise a later test would reach a fake that no longer
    // exists.
    ~ScopedCloud() { SetCloudShareService(previous_); }

private:
    TCloudShareServiceFactory previous_;
};

// Builds shared data sets in a temporary folder that plays drive S, then drives the dialog by
// calling its click handlers and transfer methods directly. Message boxes are recorded by the
// fixture and answered from messages.answers.
class SharedDataCmdTest : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        driveRoot = folder(QStringLiteral("Shares/S"));
        // Maps drive letter S to the temporary folder. The helpers write below driveRoot, while
        // the rows and the dialog name the same place as S:/.
        settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
    }
    // A data folder on the share with a database file and an information file.
    QString shareData(const QString& name, const QString& shougou = QStringLiteral("共有商事")) {
        // The files go to the real folder, but the caller gets the drive form: sv0001 is written
        // to driveRoot/vemmerzaimu2/sv0001 and returned as S:/vemmerzaimu2/sv0001.
        const QString dir = driveRoot + QStringLiteral("/vemmerzaimu2/") + name;
        writeData(dir, shougou);
        return QStringLiteral("S:/vemmerzaimu2/") + name;
    }
    // A company database with its information file: the list refresh reads its facts.
    static void writeData(const QString& dir, const QString& shougou) {
        QDir().mkpath(dir);
        create(dir + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
        platform::ibx::TIBDatabase own;
        own.DatabaseName = testsupport::databaseName(dir + QStringLiteral("/vmacc2.fdb"));
        own.Params = credentials();
        own.Open();
        // The name is placed between single quotes in the statement, so callers pass names without
        // one.
        exec(own, QStringLiteral("INSERT INTO ACCDEF1 (REC,SHOUGOU,NENDO,KISHU,KIMATU,DATATYPE,CODETYPE) VALUES (1,'%1',5,'2024-04-01','2025-03-31',1,1)").arg(shougou));
        // Closed before the dialog works with the file, so the helper's own connection does not
        // hold it during a copy.
        own.Close();
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
        ini.writeString("DATASTS", "STATUS", "1");
        ini.writeString("DATASTS", "SHARE_STATUS", "1");
        ini.writeString("DATAINFO", "SHOUGOU", shougou);
        ini.writeString("DATAINFO", "DATALISTNAME", shougou);
        // A fatal assertion needs a function returning void, and it leaves only this helper: the
        // calling test runs on, although it is marked as failed.
        ASSERT_TRUE(ini.updateFile());
    }
    // Call it after the rows have been added, as every test here does, because the tests expect
    // the prepared list to hold them already.
    std::unique_ptr<TDataSentakuBox> openBox() {
        auto box = std::make_unique<TDataSentakuBox>();
        box->SetProcType(0);
        box->SetPrepare(true);
        return box;
    }
    QStringList texts() const {
        QStringList out;
        for (const TMessage2InfoRec& b : messages.boxes) out << MessageText(b);
        return out;
    }
    QString driveRoot;
};

// Covers both outcomes of the get button: row 0 has a name and is refused with one message, row 1
// has none and takes the share picked in the server selection.
TEST_F(SharedDataCmdTest, GetOnANamedLocalRowIsRefusedAndOnAnEmptyRowAssignsTheChosenShare) {
    addArea(1, area(1), QStringLiteral("手元"));
    addArea(2, area(2), QString());
    const QString share = shareData(QStringLiteral("sv0001"));
    auto box = openBox();
    box->Grid().setCurrentCell(0, dscol::No);
    box->btnKyoyuDataDownClick();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("選択したフォルダには既にデータが登録されています。")});

    messages.boxes.clear();
    box->Grid().setCurrentCell(1, dscol::No);
    bool answered = false;
    // The click below does not return until the selection box closes, so the answer is queued
    // beforehand and runs inside that box's event loop. The flag proves that the box was really on
    // screen at that moment.
    QTimer::singleShot(0, [&] {
        TServerSentakuBox* s = box->ServerSentakuBox();
        answered = s->isVisible();
        s->SetDrive(QStringLiteral("S"));
        s->SetDataPath(share);
        s->SetDataName(QStringLiteral("共有商事"));
        s->accept();
    });
    box->btnKyoyuDataDownClick();
    EXPECT_TRUE(answered);
    EXPECT_EQ(SysDef.ZenkaiDrive, QStringLiteral("S"));
    const TDataListRec& d = box->DataList()[1].Data;
    EXPECT_EQ(d.NetDrive, 1);
    EXPECT_EQ(d.KyoyuLock, 1);
    // The row keeps pointing at the share even though the database has been copied to the local
    // area, which the next check confirms.
    EXPECT_EQ(d.DataPath, share);
    EXPECT_TRUE(QFileInfo::exists(area(2) + QStringLiteral("/vmacc2.fdb")));
    EXPECT_EQ(one("SELECT NETDRIVE,KYOYULOCK,PASNAME FROM DATALIST WHERE REC=2"), QStringLiteral("1|1|") + share);
    EXPECT_EQ(box->Grid().currentRow(), 1);
}

TEST_F(SharedDataCmdTest, GetAndStoreAskFirstAndSetTheSharedColumn) {
    const QString share = shareData(QStringLiteral("sv0001"));
    addArea(5, share, QStringLiteral("共有商事"), {{"NETDRIVE", 1}});
    auto box = openBox();
    // The row shows the folder of this computer the drive letter stands for.
    const QString shown = box->Grid().text(0, dscol::Folder);
    EXPECT_FALSE(platform::isDrivePath(shown)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/Shares/S/vemmerzaimu2/sv0001"))) << shown.toStdString();
    box->Grid().setCurrentCell(0, dscol::No);
    // The answer must be queued before the call, since the question is asked and answered within
    // it. With mrNo the method returns 0 and copies nothing.
    messages.answers = {mrNo};
    EXPECT_EQ(box->KyoyuDataDownLoad(0), 0);
    EXPECT_FALSE(QFileInfo::exists(area(5) + QStringLiteral("/vmacc2.fdb")));
    messages.answers = {mrYes};
    ASSERT_EQ(box->KyoyuDataDownLoad(0), 1);
    EXPECT_EQ(texts().last(), QStringLiteral("共有データの取得を行います。よろしいですか？"));
    EXPECT_EQ(box->Grid().text(0, dscol::Kyoyu), "1");
    messages.answers = {mrYes};
    // Depends on the get above: that set the shared column to 1, and storing brings both the
    // column and KYOYULOCK back to 0.
    ASSERT_EQ(box->KyoyuDataUpLoad(0), 1);
    EXPECT_EQ(texts().last(), QStringLiteral("共有データの保管を行います。よろしいですか？"));
    EXPECT_EQ(box->Grid().text(0, dscol::Kyoyu), "0");
    EXPECT_EQ(one("SELECT KYOYULOCK FROM DATALIST WHERE REC=5"), "0");
}

// Runs the same store twice on the same damaged child. Argument 0 stops with a message and leaves
// the lock at 1; argument 1 shows nothing, completes and clears the lock.
TEST_F(SharedDataCmdTest, ADamagedChildStopsAStoreWithQuestionsButNotASilentOne) {
    const QString share = shareData(QStringLiteral("sv0001"));
    // The working copy in the local area, which has to exist because the row is marked as taken
    // and the store sends it back.
    writeData(area(5), QStringLiteral("共有商事"));
    addArea(5, share, QStringLiteral("合算"), {{"NETDRIVE", 1}, {"KYOYULOCK", 1}, {"GASSAN", 1}});
    addRow("CHILD_DATALIST", {{"REC", 5}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", share + "/001"}, {"KYOYULOCK", 1}});
    auto box = openBox();
    ASSERT_EQ(box->Grid().rowCount(), 2);
    // The damage is set only in the list the dialog holds, so it must come after openBox; no file
    // on disk is broken.
    box->DataList()[0].ChildData[0].Data_Status = mqdbHason;
    box->Grid().setCurrentCell(1, dscol::No); // the child row stores its parent
    EXPECT_EQ(box->KyoyuDataUpLoad(0), 0);
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_EQ(MessageText(messages.boxes[0]),
              QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの保管を中止します。\r"
                             "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                             "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"));
    EXPECT_EQ(one("SELECT KYOYULOCK FROM DATALIST WHERE REC=5"), "1");
    // Emptied so that the check after the silent store sees only messages from that call.
    messages.boxes.clear();
    EXPECT_EQ(box->KyoyuDataUpLoad(1), 1);
    EXPECT_TRUE(messages.boxes.isEmpty());
    EXPECT_EQ(one("SELECT KYOYULOCK FROM DATALIST WHERE REC=5"), "0");
}

TEST_F(SharedDataCmdTest, TheAutomationBoxKeepsTheButtonsAsTheyAre) {
    addArea(1, area(1), QString());
    const QString stored = shareData(QStringLiteral("sv0001"));
    const QString taken = shareData(QStringLiteral("sv0002"), QStringLiteral("取得済"));
    addArea(2, stored, QStringLiteral("共有商事"), {{"NETDRIVE", 1}});
    addArea(3, taken, QStringLiteral("取得済"), {{"NETDRIVE", 1}, {"KYOYULOCK", 1}});
    auto box = openBox();
    box->show();
    box->activateWindow();
    // Keyboard focus takes effect only in an active window, so the test waits for activation
    // before it focuses the grid.
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    box->cxGrid1->setFocus();
    TDataListGrid& g = box->Grid();
    // First digit is the get button, second the store button: "10" means that only getting is
    // enabled.
    auto state = [&] { return QStringLiteral("%1%2").arg(box->btnKyoyuDataDown->isEnabled()).arg(box->btnKyoyuDataUp->isEnabled()); };
    // Row 0 is unnamed and row 1 is shared but not taken, so both offer getting. Row 2 has
    // KYOYULOCK 1 and offers storing.
    const QString expected[] = {"10", "10", "01"};
    for (int r = 0; r < 3; ++r) {
        g.setCurrentCell(r, dscol::No);
        box->SetFuncKeyCaption();
        EXPECT_EQ(state(), expected[r]) << r;
    }
    g.setCurrentCell(0, dscol::No);
    box->cboxKyoyuDataAuto->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand.
    box->cboxKyoyuDataAutoClick();
    EXPECT_EQ(SysDef.KyoyuDataAutoCopy, 1);
    g.setCurrentCell(2, dscol::No);
    // Row 2 gave "01" in the loop. With automation on, the buttons still show the "10" of row 0,
    // so moving the cursor no longer changes them.
    EXPECT_EQ(state(), "10");
    box->cboxKyoyuDataAuto->setChecked(false);
    box->cboxKyoyuDataAutoClick();
    EXPECT_EQ(SysDef.KyoyuDataAutoCopy, 0);
    // The cursor has not moved since: switching automation off is itself enough to bring the
    // buttons in line with row 2.
    EXPECT_EQ(state(), "01");
    box->hide();
}

class CloudShareCmdTest : public SharedDataCmdTest {
protected:
    void SetUp() override {
        SharedDataCmdTest::SetUp();
        SysDef.DataSeigenNasi = 1; // the operator may use every data set
    }
    // Adds a local data set of version 11 with the given minor part. The two version keys are
    // inserted last and replace any in more, so a row with another major version has to go through
    // addArea, as the shared row in the refusal test does.
    void addData(Integer rec, Integer minor2, QVariantMap more = {}, bool database = false) {
        QDir().mkpath(area(rec));
        if (database) writeData(area(rec), QStringLiteral("社%1").arg(rec));
        more.insert("VER_MAJOR", 11);
        more.insert("VER_MINOR2", minor2);
        addArea(rec, area(rec), QStringLiteral("社%1").arg(rec), more);
    }
    QString cloudIni(Integer rec) {
        platform::IniFile ini(area(rec) + QStringLiteral("/vmacc2.ini"));
        return ini.readString("DATAINFO", "CLOUD_SHARE", QString());
    }
    FakeCloud fake;
};

// Each of the first three rows breaks exactly one condition: row 0 is version 11 with minor 0, row
// 1 is new enough but consolidated, row 2 is version 12 but shared. The fourth breaks none and
// reaches the settings.
TEST_F(CloudShareCmdTest, RefusalsComeBeforeTheSettings) {
    ScopedCloud cloud(fake);
    addData(1, 0);
    addData(2, 1, {{"GASSAN", 1}});
    const QString share = shareData(QStringLiteral("sv0001"));
    addArea(3, share, QStringLiteral("共有商事"), {{"NETDRIVE", 1}, {"VER_MAJOR", 12}});
    addData(4, 1, {}, true);
    auto box = openBox();
    const QStringList firstLines = {
        QStringLiteral("データバージョンが \"Ver11.0.1\" に達していないため、クラウドシェアはご利用できません。"),
        QStringLiteral("合算・分散データはクラウドシェアの設定はおこなえません。"),
        QStringLiteral("共有保管データはクラウドシェアの設定はおこなえません。")};
    for (int r = 0; r < 3; ++r) {
        messages.boxes.clear();
        box->Grid().setCurrentCell(r, dscol::No);
        box->btnCloudShareClick();
        ASSERT_EQ(messages.boxes.size(), 1) << r;
        EXPECT_EQ(messages.boxes[0].Caption[0].Text, firstLines[r]);
    }
    // Checked before the fourth row is tried, which shows that the three refusals never reached
    // the service.
    EXPECT_TRUE(fake.calls.isEmpty());
    box->Grid().setCurrentCell(3, dscol::No);
    box->btnCloudShareClick(); // 11.0.1 passes to the settings, which are cancelled
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("set ") + area(4)});
    EXPECT_EQ(box->DataList()[3].Data.CloudShare, mqcsUnUse);
    EXPECT_EQ(cloudIni(4), "0");
}

// Traces two rounds: settings answer 0 and the send answers 5, so the error is shown and the
// settings open again; then both answer 0 and the data is marked.
TEST_F(CloudShareCmdTest, AFailedSendReopensTheSettingsAndSuccessMarksTheData) {
    ScopedCloud cloud(fake);
    addData(1, 1, {}, true);
    auto box = openBox();
    box->Grid().setCurrentCell(0, dscol::No);
    fake.setAnswers = {0, 0};
    fake.sendAnswers = {5, 0};
    fake.line = 3;
    fake.kara = true;
    box->btnCloudShareClick();
    EXPECT_EQ(fake.calls, (QStringList{QStringLiteral("set ") + area(1), QStringLiteral("send ") + area(1),
                                       QStringLiteral("set ") + area(1), QStringLiteral("send ") + area(1)}));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("クラウドシェア送信処理でエラーが発生しました。設定画面を開きます。")});
    // Success has to show in three places that must agree: the list in memory, the information
    // file and the DATALIST row.
    EXPECT_EQ(box->DataList()[0].Data.CloudShare, mqcsUse);
    EXPECT_EQ(cloudIni(1), "1");
    EXPECT_EQ(one("SELECT CLOUD FROM DATALIST WHERE REC=1"), "1");
    EXPECT_EQ(box->Grid().currentColumn(), int(dscol::Code));
}

// No ScopedCloud is installed here, so the click meets whatever factory is set by default and must
// leave list, information file and database unmarked.
TEST_F(CloudShareCmdTest, WithoutTheCommunicationSubsystemNothingChanges) {
    addData(1, 1, {}, true);
    auto box = openBox();
    box->Grid().setCurrentCell(0, dscol::No);
    box->btnCloudShareClick();
    EXPECT_EQ(box->DataList()[0].Data.CloudShare, mqcsUnUse);
    EXPECT_EQ(cloudIni(1), "0");
    EXPECT_EQ(one("SELECT CLOUD FROM DATALIST WHERE REC=1"), "0");
}

} // namespace
