// Choosing the company data through the real data-selection dialog: cancels, the data chosen
// before, refusals asked after disconnecting, shared data without automatic copy, the cloud step
// and the working file of the statement of changes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "WizardTestSupport.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "core/uAccServices.h"
#include "platform/ibx/ibx.h"
#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

namespace {

// Records whether the company database was connected when each box was shown.
class ConnectionAtBox : public coretest::MessageRecorder {
public:
    // Gets one entry for each box, in the order shown, so last() here is read together with
    // boxes.last() of the recorder.
    QList<bool> connected;
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        // Sampled before the base class handles the box, so the entry is the state at the moment
        // of asking. A check after the dialog could not tell whether the disconnect came before or
        // after the question. Without a DM the entry is false.
        connected.append(DM && DM->IBDatabaseDAT.Connected());
        return MessageRecorder::showMessageBox2(rec);
    }
};

TEST(WizardData, CancelAtTheFirstChoiceLeavesPage2Empty) {
    wizardtest::Wizard w;
    w.logOn();
    w.next();
    // An empty folder stands for cancelling the dialog; a folder name picks its row.
    w.choose(QString());
    EXPECT_EQ(w.form().listDataInfo->rowCount(), 0);
    EXPECT_TRUE(SysDef.IBPATHDAT.isEmpty());
    EXPECT_FALSE(w.form().FDatConnected);
    // Without chosen data Next does not leave the page, so the name answered is still page2.
    EXPECT_EQ(w.next(), "page2");
}

TEST(WizardData, CancelAfterAChoiceKeepsThePreviousData) {
    wizardtest::Wizard w;
    w.logOn();
    w.next();
    w.choose(wizardtest::companyFolder());
    // Fatal on purpose: item(1, 0) below is dereferenced and needs the filled table.
    ASSERT_EQ(w.form().listDataInfo->rowCount(), 4);
    EXPECT_EQ(w.form().listDataInfo->item(1, 0)->text(), QStringLiteral("会社名"));
    // The working file holds the stored settings of the data set.
    EXPECT_TRUE(QFile::exists(QDir(SysDef.TEMP).filePath(QStringLiteral("OvRendo.ini"))));
    // Cancelling a second dialog must leave table, path, flag and connection as the first choice
    // set them; the four checks below look at each of these.
    w.choose(QString());
    EXPECT_EQ(w.form().listDataInfo->rowCount(), 4);
    // Both sides go through cleanPath so that a trailing or doubled separator does not count as a
    // different folder.
    EXPECT_EQ(QDir::cleanPath(SysDef.IBPATHDAT), QDir::cleanPath(wizardtest::companyFolder()));
    EXPECT_TRUE(w.form().FDatConnected);
    EXPECT_TRUE(DM->IBDatabaseDAT.Connected());
    // Another choice replaces it.
    w.choose(wizardtest::medicalFolder());
    EXPECT_EQ(QDir::cleanPath(SysDef.IBPATHDAT), QDir::cleanPath(wizardtest::medicalFolder()));
    // The data type must follow the new choice too, which shows that AccInf was loaded again and
    // not just the path replaced.
    EXPECT_EQ(AccInf.DATATYPE, 3);
}

TEST(WizardData, AnOlderDataVersionIsAskedAfterDisconnecting) {
    wizardtest::Wizard w;
    ConnectionAtBox boxes;
    w.logOn();
    // Major version 16 is one below the 17.0.0 named in the expected message. It is written before
    // the dialog opens, so the version check at the choice finds it.
    wizardtest::execCompany(wizardtest::companyFolder(), QStringLiteral("UPDATE ACCVERSION SET MAJOR=16 WHERE REC=1"));
    w.next();
    boxes.answers = {mrCancel};
    w.choose(wizardtest::companyFolder());
    ASSERT_FALSE(boxes.boxes.isEmpty());
    EXPECT_EQ(MessageText(boxes.boxes.last()),
              QStringLiteral("このプログラムで処理できるデータバージョンに達していません。\r"
                             "データバージョン:17.0.0以降のデータを選択して下さい。\r"
                             "データ選択画面を開き、別のデータを選択しますか？"));
    // This is the state while the question was on screen; the check of DM below is the state after
    // the whole choice has ended. Both are needed to fix the order of disconnecting and asking.
    EXPECT_FALSE(boxes.connected.last());
    EXPECT_EQ(w.form().listDataInfo->rowCount(), 0);
    EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
    wizardtest::execCompany(wizardtest::companyFolder(), QStringLiteral("UPDATE ACCVERSION SET MAJOR=17 WHERE REC=1"));
}

TEST(WizardData, NoDefaultBranchIsAskedAndOkReopensTheDialog) {
    wizardtest::Wizard w;
    ConnectionAtBox boxes;
    w.logOn();
    // An operator limited to the branches of OPDEFSISETU, without any.
    SysDef.DataSeigenNasi = 0;
    // Set after the logon and before the choice, because the rights are checked when the data is
    // chosen.
    SysDef.OPLevel = 1;
    SysDef.OPAccount = false;
    w.next();
    int shown = 0;
    // OK at the question opens the dialog again; the second time it is cancelled.
    boxes.answers = {mrOk, mrCancel};
    // A named std::function, captured by reference, so that the handler can register itself again.
    // Both pick and shown outlive the dialogs because click() below does not return until they
    // have closed.
    std::function<void(QWidget*)> pick = [&](QWidget* dialog) {
        ++shown;
        // Registered before pickRow, because that call ends the current dialog and the next one
        // may open straight after it. The second run registers nothing, so the expected number of
        // openings is two.
        if (shown == 1) wizardtest::whenDataSentaku(pick);
        wizardtest::pickRow(dialog, shown == 1 ? wizardtest::companyFolder() : QString());
    };
    wizardtest::whenDataSentaku(pick);
    // The button is clicked directly instead of calling choose(), which takes one folder, while
    // this run needs a different answer at each opening.
    w.form().btnDataSentaku->click();
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(boxes.boxes.size(), 2);
    EXPECT_TRUE(MessageText(boxes.boxes.first()).startsWith(QStringLiteral("このデータを扱う権限がありません。")));
    EXPECT_FALSE(boxes.connected.first());
    EXPECT_FALSE(boxes.connected.last());
    EXPECT_EQ(w.form().listDataInfo->rowCount(), 0);
    EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
}

// The data password as the bookkeeping product stores it: scrambled with the installation's key
// so that the program's decoder gives it back.
QString storedDataPassword(const QString& text) {
    const platform::IniFile ini(QDir(platform::settingsRoot()).filePath(QStringLiteral("secrets.ini")));
    QString key = ini.readString(QStringLiteral("Secrets"), QStringLiteral("ScramblerKey"));
    // The fallback also keeps the loop below valid: with an empty key, i % key.size() would divide
    // by zero.
    if (key.isEmpty()) key = QStringLiteral("mogrelu");
    QString out;
    int sum = 0;
    for (int i = 0; i < text.size(); ++i) {
        // The shift is the running total of the key's character codes, not the single code, so
        // each character depends on the key characters before it. With the key "ab" the first
        // shift is 97, and 97 % 62 moves index 0 to 35; the second is 97 + 98 = 195, and 195 % 62
        // moves index 0 to 9. Every character of the text must be in the alphabet, since indexOf
        // gives -1 for others.
        sum += key.at(i % key.size()).unicode();
        out += EasyEncodeAlphabet.at((int(EasyEncodeAlphabet.indexOf(text.at(i))) + sum) % 62);
    }
    // Runs the program's own decoder over the result. If the two ever disagree, the failure shows
    // up here and not as a password refusal that looks right for the wrong reason.
    TEasyEncodeInfo check;
    check.SecretKey = key;
    check.EncodeText = out;
    EXPECT_TRUE(EasyDecode(check) && check.BasicText == text);
    return out;
}

// Answers every password prompt with a wrong password.
struct WrongPassword : IInputService {
    // Replaces the input service for the lifetime of this object; the destructor puts the former
    // one back, so a case cannot leave its answers to the next.
    WrongPassword() { old = SetInputService(this); }
    ~WrongPassword() override { SetInputService(old); }
    Integer showInputDlg(TInputDlgRequest& r) override {
        ++asked;
        r.InputText = QStringLiteral("wrong1");
        // Answering OK makes the program compare the text. A cancel would end the prompting
        // without testing the password.
        return mrOk;
    }
    int asked = 0;
    IInputService* old = nullptr;
};

struct RefusedCase {
    const char* name;
    QStringList setUp, cleanUp; // statements on the company data; <op> is the operator's code
    // Also decides the expected number of password prompts in the test below: none when true,
    // three when false.
    bool limitedOperator;
    // The first part of the message only; the test appends the line that offers to choose other
    // data.
    QString question;
};

// Cancel at the question of a failed check: it comes after the data was disconnected and the
// wizard keeps no data.
TEST(WizardData, RefusedChecksAreAskedAfterDisconnectingAndKeepNoData) {
    const QString branchRights =
        QStringLiteral("このデータを扱う権限が不足しています。（支店毎の処理権限をすべて有していない）");
    const RefusedCase cases[] = {
        {"wrong data password",
         {QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワードV2'"),
          QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                         "('基本設定', 'データパスワードV2', '文字', '%1')")
              .arg(storedDataPassword(QStringLiteral("pw1234")))},
         {QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワードV2'")},
         false,
         QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。")},
        // Head office is the operator's default and only licensed branch; the other branch is not.
        {"restricted branches",
         {QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) "
                         "SELECT <op>, MIN(SCODE) FROM SISETUMST WHERE SCODE>' '"),
          QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) "
                         "SELECT <op>, MIN(SCODE) FROM SISETUMST WHERE SCODE>' '")},
         {QStringLiteral("DELETE FROM OPDEFSISETU WHERE OPCODE=<op>"),
          QStringLiteral("DELETE FROM OPLICENSE WHERE OPCODE=<op>")},
         true,
         branchRights},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Wizard, recorder and input service are made anew for each case, so the recorded boxes
        // and the prompt count start from nothing.
        wizardtest::Wizard w;
        ConnectionAtBox boxes;
        WrongPassword input;
        w.logOn();
        // Takes the statement by value because replace() changes it in place. SysDef.OPCODE is
        // read at the call, so it has to run after logOn(). Statements without the marker pass
        // through unchanged.
        const auto forOperator = [](QString sql) {
            return sql.replace(QStringLiteral("<op>"), QString::number(SysDef.OPCODE));
        };
        // The order in the list matters: the password case deletes an existing row before it
        // inserts its own, so one row is left to be read.
        for (const QString& sql : c.setUp) wizardtest::execCompany(wizardtest::companyFolder(), forOperator(sql));
        if (c.limitedOperator) {
            SysDef.DataSeigenNasi = 0;
            SysDef.OPLevel = 1;
            SysDef.OPAccount = false;
        }
        w.next();
        boxes.answers = {mrCancel};
        w.choose(wizardtest::companyFolder());
        // The password case is asked three times, each time answered wrongly, before it is
        // refused. The branch case has no data password and must not prompt. A further case has to
        // fit this rule or bring its own count.
        EXPECT_EQ(input.asked, c.limitedOperator ? 0 : 3);
        ASSERT_FALSE(boxes.boxes.isEmpty());
        EXPECT_EQ(MessageText(boxes.boxes.last()),
                  c.question + QStringLiteral("\rデータ選択画面を開き、別のデータを選択しますか？"));
        EXPECT_FALSE(boxes.connected.last());
        EXPECT_EQ(w.form().listDataInfo->rowCount(), 0);
        EXPECT_FALSE(w.form().FDatConnected);
        EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
        // Runs while the operator is still logged on, because the same code must replace the
        // marker as during the set-up.
        for (const QString& sql : c.cleanUp) wizardtest::execCompany(wizardtest::companyFolder(), forOperator(sql));
    }
}

// The export driver refuses what the wizard refuses, with its message and without asking anyone:
// data with a data password, and an operator without the rights to every branch.
TEST(WizardData, TheDriverRefusesWhatTheWizardRefusesWithoutAsking) {
    const struct {
        const char* name;
        // Operator 10 is used as it is; for another code the loop adds an OPERATOR row before the
        // driver starts and removes it afterwards.
        int operatorCode;
        QStringList setUp, cleanUp; // on the company data; <op> is the operator's full code
        QString message;
    } cases[] = {
        {"data password", 10,
         {QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワードV2'"),
          QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                         "('基本設定', 'データパスワードV2', '文字', '%1')")
              .arg(storedDataPassword(QStringLiteral("pw1234")))},
         {QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワードV2'")},
         QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。")},
        {"restricted branches", 26,
         {QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) SELECT <op>, MIN(SCODE) FROM SISETUMST WHERE SCODE>' '"),
          QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) SELECT <op>, MIN(SCODE) FROM SISETUMST WHERE SCODE>' '")},
         {QStringLiteral("DELETE FROM OPDEFSISETU WHERE OPCODE=<op>"), QStringLiteral("DELETE FROM OPLICENSE WHERE OPCODE=<op>")},
         QStringLiteral("このデータを扱う権限が不足しています。（支店毎の処理権限をすべて有していない）")},
    };
    const auto onCompany = [](const QStringList& statements, int operatorCode) {
        // Fixtures through a form of the test's own, closed again before the driver starts: the
        // embedded engine opens each file for one process at a time.
        wizardtest::Wizard w;
        // The full code is the group 10000 times 10000 plus the operator's code, so operator 26
        // becomes 100000026.
        const QString op = QString::number(10000 * 10000 + operatorCode);
        // The loop variable is a copy, since replace() works in place and the list is const.
        for (QString sql : statements) wizardtest::execCompany(wizardtest::companyFolder(), sql.replace(QStringLiteral("<op>"), op));
        w.destroyForm();
        apptest::tearDown();
    };
    // The driver gets the same root through --root, so the fixtures written here are the ones it
    // reads.
    apptest::RootScope scope(apptest::demoRoot());
    testsupport::TempDir out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        onCompany(c.setUp, c.operatorCode);
        // The operator row goes in through execDef, not execCompany, in a start and tear-down of
        // its own. The tear-down comes before p.start, so the child process can open the files.
        if (c.operatorCode != 10) {
            apptest::startUp();
            // An operator of level 1 outside the office: limited to the branches licensed to it.
            apptest::execDef(QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,JIMUSHO) "
                                            "VALUES (10000,%1,'支店　次郎',1,'',0)")
                                 .arg(c.operatorCode));
            apptest::tearDown();
        }
        // The same name serves both cases, so a file left by the first would also fail the second.
        const QString file = out.file(QStringLiteral("refused.xml"));
        QProcess p;
        p.start(wizardtest::driverPath(),
                {QStringLiteral("--root"), apptest::demoRoot(), QStringLiteral("--operator"), QString::number(c.operatorCode),
                 QStringLiteral("--data"), wizardtest::companyFolder(), QStringLiteral("--output"), file});
        p.closeWriteChannel(); // nobody answers a prompt
        EXPECT_TRUE(p.waitForFinished(testsupport::ChildDeadlineMs));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Exit code 2 alone does not tell which check refused, so the message is compared as well.
        EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
        onCompany(c.cleanUp, c.operatorCode);
        if (c.operatorCode != 10) {
            apptest::startUp();
            apptest::execDef(QStringLiteral("DELETE FROM OPERATOR WHERE GROUPID=10000 AND OPCODE=%1").arg(c.operatorCode));
            apptest::tearDown();
        }
    }
}

TEST(WizardData, SharedDataWithoutAutomaticCopyIsRefused) {
    wizardtest::Wizard w;
    w.logOn();
    SysDef.KyoyuDataAutoCopy = 0;
    SysDef.IBPATHDAT = wizardtest::sharedFolder();
    // The path is set by hand, without the dialog, to test this step alone. An answer of 0 refuses
    // the data, and 1 lets the wizard go on.
    EXPECT_EQ(w.form().KyoyuDataJyusin(0), 0);
    EXPECT_EQ(w.messages.lastText(), QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。"));
    // Local data has nothing to receive.
    SysDef.IBPATHDAT = wizardtest::companyFolder();
    EXPECT_EQ(w.form().KyoyuDataJyusin(0), 1);
    SysDef.IBPATHDAT.clear();
}

// Kept outside the service because the factory gives the service away in a unique_ptr; the test
// can still read the counts and change the answer between calls.
struct CloudCalls {
    int received = 0, sent = 0;
    Integer answer = 0;
};

class CountingCloud : public ICloudShareService {
public:
    explicit CountingCloud(CloudCalls& calls) : calls_(calls) {}
    // The comma counts the call first and then returns the answer set at that moment.
    Integer Cloud_Jyusin(const QString&, Integer, Integer) override { return ++calls_.received, calls_.answer; }
    Integer Cloud_Jyusin2(const QString&, Integer) override { return 9; }
    QString FJDPath() const override { return QString(); }
    Integer Cloud_Sousin(const QString&, const QString&, Integer) override { return ++calls_.sent, calls_.answer; }
    Integer Cloud_Kousin(const QString&) override { return 9; }
    Integer Cloud_Set(const QString&) override { return 1; }
    Integer CLOUD_LINE() const override { return 0; }
    bool Kara() const override { return false; }

private:
    // A reference, so the counters must outlive every service made from them.
    CloudCalls& calls_;
};

TEST(WizardData, CloudStepOnlyWithASlotAndNeverForThePartnerOrServerBasedUse) {
    // A full copy of the global, put back at the end, because the cases below overwrite the slot.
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
        // Assigned again once the new form exists, so the slot does not depend on what closing the
        // first form or building this one did to AccInf.
        AccInf.CLOUD_LINE = 2;
        // Argument 0 receives and 1 sends, as the two counts below show. The service's answer is
        // still 0 here, which the step turns into 1.
        EXPECT_EQ(f.fnCloudShare(0), 1);
        EXPECT_EQ(f.fnCloudShare(1), 1);
        EXPECT_EQ(calls.received, 1);
        EXPECT_EQ(calls.sent, 1);
        calls.answer = 3;
        EXPECT_EQ(f.fnCloudShare(0), -1);
        // The service still answers 3, so a result of 1 from here on can only mean that it was not
        // called.
        OemEdition = 1;
        EXPECT_EQ(f.fnCloudShare(0), 1);
        OemEdition = 0;
        AppType = mqatSBC;
        EXPECT_EQ(f.fnCloudShare(1), 1);
        // Edition and application type are back to the values that reach the service, so the
        // missing slot is the sole reason for skipping the next step.
        AppType = mqatSA;
        AccInf.CLOUD_LINE = 0;
        EXPECT_EQ(f.fnCloudShare(0), 1);
        // Two receives are the first call and the one answered with 3; the three skipped calls
        // added nothing to either count.
        EXPECT_EQ(calls.received, 2);
        EXPECT_EQ(calls.sent, 1);
    }
    // Put back before calls goes out of scope, because the installed factory holds a reference to
    // it.
    SetCloudShareService(old);
    AccInf = savedInf;
}

TEST(WizardData, SettingsStillInTheBranchMasterMoveAtTheFirstChoice) {
    wizardtest::Wizard w;
    w.logOn();
    // Both sections switch their statement off, and each belongs to one of the two check boxes
    // tested at the end.
    const QString text = QStringLiteral("[HJ_株主資本等変動計算書]\r\nSakuseiKubun=0\r\n[HJ_総勘定元帳]\r\nSakuseiKubun=0\r\n");
    // Connects through DM and not through the dialog, so the text is in place before the first
    // choice is made.
    ASSERT_TRUE(DM->fnAccDatConnected(QString(), wizardtest::companyFolder(), false));
    {
        DM->IBTransactionDAT.StartTransaction();
        // The query lives in this inner block so that it is destroyed before the database is
        // disconnected. The text is bound as a parameter, which spares quoting its line breaks.
        platform::ibx::TIBSQL q(&DM->IBDatabaseDAT, &DM->IBTransactionDAT);
        q.SetSQL(QStringLiteral("UPDATE SISETUMST SET XSTR7=:T WHERE SCODE=' '"));
        q.ParamByName(QStringLiteral("T")).setString(text);
        q.ExecQuery();
        // Without the commit the text would not be there for the connection that the choice opens.
        DM->IBTransactionDAT.Commit();
    }
    DM->fnAccDatDisConnected(wizardtest::companyFolder(), false, false, false);
    w.next();
    w.choose(wizardtest::companyFolder());
    ASSERT_EQ(w.form().listDataInfo->rowCount(), 4);
    QFile ini(QDir(SysDef.TEMP).filePath(QStringLiteral("OvRendo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // The key is plain ASCII, so the raw bytes can be searched whatever encoding the Japanese
    // section names have. One hit is enough here; the check boxes on page9 cover each section.
    EXPECT_TRUE(ini.readAll().contains("SakuseiKubun=0"));
    ASSERT_EQ(w.next(), "page3");
    ASSERT_EQ(w.next(), "page9");
    // The moved choices are the page's.
    EXPECT_FALSE(w.form().SakuseiCheck9->isChecked());
    EXPECT_FALSE(w.form().cboxMotochoSakusei->isChecked());
}

} // namespace
