// Choosing the company data through the real data-selection dialog: cancels, the data chosen
// before, refusals asked after disconnecting, shared data without automatic copy, the cloud step
// and the working file of the statement of changes.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "WizardTestSupport.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccServices.h"
#include "platform/ibx/ibx.h"

namespace {

// Records whether the company database was connected when each box was shown.
class ConnectionAtBox : public coretest::MessageRecorder {
public:
    QList<bool> connected;
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        connected.append(DM && DM->IBDatabaseDAT.Connected());
        return MessageRecorder::showMessageBox2(rec);
    }
};

// A statement on the company database of a folder, committed.
void execCompany(const QString& folder, const QString& sql) {
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), folder, false));
    {
        DM->IBTransactionDAT.StartTransaction();
        platform::ibx::TIBSQL q(&DM->IBDatabaseDAT, &DM->IBTransactionDAT);
        q.SetSQL(sql);
        q.ExecQuery();
        DM->IBTransactionDAT.Commit();
    }
    DM->fnAccDatDisConnected(folder, false, false, false);
}

TEST(WizardData, CancelAtTheFirstChoiceLeavesPage2Empty) {
    wizardtest::Wizard w;
    w.logOn();
    w.next();
    w.choose(QString());
    EXPECT_EQ(w.form().listDataInfo->rowCount(), 0);
    EXPECT_TRUE(SysDef.IBPATHDAT.isEmpty());
    EXPECT_FALSE(w.form().FDatConnected);
    EXPECT_EQ(w.next(), "page2");
}

TEST(WizardData, CancelAfterAChoiceKeepsThePreviousData) {
    wizardtest::Wizard w;
    w.logOn();
    w.next();
    w.choose(wizardtest::companyFolder());
    ASSERT_EQ(w.form().listDataInfo->rowCount(), 4);
    EXPECT_EQ(w.form().listDataInfo->item(1, 0)->text(), QStringLiteral("会社名"));
    // The working file holds the stored settings of the data set.
    EXPECT_TRUE(QFile::exists(QDir(SysDef.TEMP).filePath(QStringLiteral("OvRendo.ini"))));
    w.choose(QString());
    EXPECT_EQ(w.form().listDataInfo->rowCount(), 4);
    EXPECT_EQ(QDir::cleanPath(SysDef.IBPATHDAT), QDir::cleanPath(wizardtest::companyFolder()));
    EXPECT_TRUE(w.form().FDatConnected);
    EXPECT_TRUE(DM->IBDatabaseDAT.Connected());
    // Another choice replaces it.
    w.choose(wizardtest::medicalFolder());
    EXPECT_EQ(QDir::cleanPath(SysDef.IBPATHDAT), QDir::cleanPath(wizardtest::medicalFolder()));
    EXPECT_EQ(AccInf.DATATYPE, 3);
}

TEST(WizardData, AnOlderDataVersionIsAskedAfterDisconnecting) {
    wizardtest::Wizard w;
    ConnectionAtBox boxes;
    w.logOn();
    execCompany(wizardtest::companyFolder(), QStringLiteral("UPDATE ACCVERSION SET MAJOR=16 WHERE REC=1"));
    w.next();
    boxes.answers = {mrCancel};
    w.choose(wizardtest::companyFolder());
    ASSERT_FALSE(boxes.boxes.isEmpty());
    EXPECT_EQ(MessageText(boxes.boxes.last()),
              QStringLiteral("このプログラムで処理できるデータバージョンに達していません。\r"
                             "データバージョン:17.0.0以降のデータを選択して下さい。\r"
                             "データ選択画面を開き、別のデータを選択しますか？"));
    EXPECT_FALSE(boxes.connected.last());
    EXPECT_EQ(w.form().listDataInfo->rowCount(), 0);
    EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
    execCompany(wizardtest::companyFolder(), QStringLiteral("UPDATE ACCVERSION SET MAJOR=17 WHERE REC=1"));
}

TEST(WizardData, NoDefaultBranchIsAskedAndOkReopensTheDialog) {
    wizardtest::Wizard w;
    ConnectionAtBox boxes;
    w.logOn();
    // An operator limited to the branches of OPDEFSISETU, without any.
    SysDef.DataSeigenNasi = 0;
    SysDef.OPLevel = 1;
    SysDef.OPAccount = false;
    w.next();
    int shown = 0;
    // OK at the question opens the dialog again; the second time it is cancelled.
    boxes.answers = {mrOk, mrCancel};
    std::function<void(QWidget*)> pick = [&](QWidget* dialog) {
        ++shown;
        if (shown == 1) wizardtest::whenDataSentaku(pick);
        wizardtest::pickRow(dialog, shown == 1 ? wizardtest::companyFolder() : QString());
    };
    wizardtest::whenDataSentaku(pick);
    w.form().btnDataSentaku->click();
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_TRUE(MessageText(boxes.boxes.first()).startsWith(QStringLiteral("このデータを扱う権限がありません。")));
    EXPECT_FALSE(boxes.connected.first());
    EXPECT_FALSE(boxes.connected.last());
    EXPECT_EQ(w.form().listDataInfo->rowCount(), 0);
    EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
}

TEST(WizardData, SharedDataWithoutAutomaticCopyIsRefused) {
    wizardtest::Wizard w;
    w.logOn();
    SysDef.KyoyuDataAutoCopy = 0;
    SysDef.IBPATHDAT = wizardtest::sharedFolder();
    EXPECT_EQ(w.form().KyoyuDataJyusin(0), 0);
    EXPECT_EQ(w.messages.lastText(), QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。"));
    // Local data has nothing to receive.
    SysDef.IBPATHDAT = wizardtest::companyFolder();
    EXPECT_EQ(w.form().KyoyuDataJyusin(0), 1);
    SysDef.IBPATHDAT.clear();
}

struct CloudCalls {
    int received = 0, sent = 0;
    Integer answer = 0;
};

class CountingCloud : public ICloudShareService {
public:
    explicit CountingCloud(CloudCalls& calls) : calls_(calls) {}
    Integer Cloud_Jyusin(const QString&, Integer, Integer) override { return ++calls_.received, calls_.answer; }
    Integer Cloud_Jyusin2(const QString&, Integer) override { return 9; }
    QString FJDPath() const override { return QString(); }
    Integer Cloud_Sousin(const QString&, const QString&, Integer) override { return ++calls_.sent, calls_.answer; }
    Integer Cloud_Kousin(const QString&) override { return 9; }
    Integer Cloud_Set(const QString&) override { return 1; }
    Integer CLOUD_LINE() const override { return 0; }
    bool Kara() const override { return false; }

private:
    CloudCalls& calls_;
};

TEST(WizardData, CloudStepOnlyWithASlotAndNeverForThePartnerOrServerBasedUse) {
    const TACCINF savedInf = AccInf;
    AccInf.CLOUD_LINE = 2;
    {
        // Without the communication subsystem a data set with a slot is refused at receive.
        wizardtest::Wizard w;
        EXPECT_EQ(w.form().fnCloudShare(0), -1);
        EXPECT_TRUE(w.messages.lastText().contains(QStringLiteral("クラウド共有は利用できません")));
    }
    CloudCalls calls;
    const TCloudShareServiceFactory old =
        SetCloudShareService([&calls](QObject*) { return std::make_unique<CountingCloud>(calls); });
    {
        wizardtest::Wizard w;
        TForm1& f = w.form();
        AccInf.CLOUD_LINE = 2;
        EXPECT_EQ(f.fnCloudShare(0), 1);
        EXPECT_EQ(f.fnCloudShare(1), 1);
        EXPECT_EQ(calls.received, 1);
        EXPECT_EQ(calls.sent, 1);
        calls.answer = 3;
        EXPECT_EQ(f.fnCloudShare(0), -1);
        OemEdition = 1;
        EXPECT_EQ(f.fnCloudShare(0), 1);
        OemEdition = 0;
        AppType = mqatSBC;
        EXPECT_EQ(f.fnCloudShare(1), 1);
        AppType = mqatSA;
        AccInf.CLOUD_LINE = 0;
        EXPECT_EQ(f.fnCloudShare(0), 1);
        EXPECT_EQ(calls.received, 2);
        EXPECT_EQ(calls.sent, 1);
    }
    SetCloudShareService(old);
    AccInf = savedInf;
}

TEST(WizardData, SettingsStillInTheBranchMasterMoveAtTheFirstChoice) {
    wizardtest::Wizard w;
    w.logOn();
    const QString text = QStringLiteral("[HJ_株主資本等変動計算書]\r\nSakuseiKubun=0\r\n[HJ_総勘定元帳]\r\nSakuseiKubun=0\r\n");
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), wizardtest::companyFolder(), false));
    {
        DM->IBTransactionDAT.StartTransaction();
        platform::ibx::TIBSQL q(&DM->IBDatabaseDAT, &DM->IBTransactionDAT);
        q.SetSQL(QStringLiteral("UPDATE SISETUMST SET XSTR7=:T WHERE SCODE=' '"));
        q.ParamByName(QStringLiteral("T")).setString(text);
        q.ExecQuery();
        DM->IBTransactionDAT.Commit();
    }
    DM->fnAccDatDisConnected(wizardtest::companyFolder(), false, false, false);
    w.next();
    w.choose(wizardtest::companyFolder());
    ASSERT_EQ(w.form().listDataInfo->rowCount(), 4);
    QFile ini(QDir(SysDef.TEMP).filePath(QStringLiteral("OvRendo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("SakuseiKubun=0"));
    ASSERT_EQ(w.next(), "page3");
    ASSERT_EQ(w.next(), "page9");
    // The moved choices are the page's.
    EXPECT_FALSE(w.form().SakuseiCheck9->isChecked());
    EXPECT_FALSE(w.form().cboxMotochoSakusei->isChecked());
}

} // namespace
