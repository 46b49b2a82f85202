// The logon dialog on a copy of the demo definition database (embedded engine).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "CoreTestServices.h"
#include "app/AppStartup.h"
#include "app/Logon.h"
#include "core/DataModule.h"
#include "platform/ini/IniFile.h"

namespace {

const QString MsgWrongCode =
    QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");

class LogonBox : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::startUp();
        // The database password the settings file carries.
        apptest::useDefinitionCopy(dir.path(), QStringLiteral("zq9secret"));
        apptest::execDef(QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,JIMUSHO,MYNUMBER_ADM,SHONIN) "
                                        "VALUES (10000,25,'経理　太郎',7,'Pw1',1,1,0)"));
        DM->IBDatabaseDEF.Close();
    }
    void TearDown() override { apptest::tearDown(); }

    int logonRows() { return apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")); }
    void fixtureNum(int num) {
        apptest::execDef(QStringLiteral("ALTER PROCEDURE LOGONUSERTEST (PCNAME VARCHAR(255), GROUPID INTEGER, OPCODE INTEGER, "
                                        "APPVERSION INTEGER, PASWORD VARCHAR(100)) RETURNS (NUM INTEGER, LOGINCODE INTEGER, "
                                        "JOBLEVEL INTEGER) AS BEGIN NUM = %1; LOGINCODE = 25; JOBLEVEL = 1; SUSPEND; END")
                             .arg(num));
        DM->IBDatabaseDEF.Close();
    }

    apptest::RootScope scope{apptest::demoRoot()};
    testsupport::TempDir dir;
    coretest::MessageRecorder messages;
};

TEST_F(LogonBox, CodesBelowTenOrNotNumbersAreRefusedWithoutAQuery) {
    for (const char* code : {"9", "", "abc", "0009", "-25"}) {
        TLogonBox box;
        box.txtOpCode->setText(QString::fromLatin1(code));
        box.OKBtnClick();
        EXPECT_EQ(messages.lastText(), MsgWrongCode) << code;
        EXPECT_NE(box.result(), QDialog::Accepted);
        EXPECT_FALSE(DM->IBDatabaseDEF.Connected()) << code;
    }
    // Typed keys: the code field takes digits only.
    TLogonBox box;
    box.show();
    QTest::keyClicks(box.txtOpCode, QStringLiteral("1a-2b3"));
    EXPECT_EQ(box.txtOpCode->text(), QStringLiteral("123"));
}

TEST_F(LogonBox, WrongPasswordKeepsTheDialog) {
    TLogonBox box;
    box.txtOpCode->setText(QStringLiteral("25"));
    box.txtPassword->setText(QStringLiteral("pw1")); // letter case counts
    box.OKBtnClick();
    EXPECT_EQ(messages.lastText(), MsgWrongCode);
    EXPECT_NE(box.result(), QDialog::Accepted);
    EXPECT_EQ(logonRows(), 0);
    box.txtOpCode->setText(QStringLiteral("26")); // no such operator
    box.txtPassword->clear();
    box.OKBtnClick();
    EXPECT_EQ(messages.lastText(), MsgWrongCode);
}

TEST_F(LogonBox, AcceptedLogonFillsTheOperatorAndRecordsOneRowPerComputer) {
    for (int round = 0; round < 2; ++round) {
        TLogonBox box;
        box.txtOpCode->setText(QStringLiteral("25"));
        box.txtPassword->setText(QStringLiteral("Pw1"));
        messages.boxes.clear();
        box.OKBtnClick();
        ASSERT_EQ(box.result(), QDialog::Accepted) << messages.lastText().toStdString();
        EXPECT_TRUE(messages.boxes.isEmpty());
    }
    EXPECT_EQ(SysDef.OPCODE, 100000025);
    EXPECT_EQ(SysDef.OPCODE2, 25);
    EXPECT_EQ(SysDef.OPNAME, QStringLiteral("経理　太郎"));
    EXPECT_EQ(SysDef.OPLevel, 7);
    EXPECT_TRUE(SysDef.OPAccount);
    EXPECT_TRUE(SysDef.OPMyNumberAdm);
    EXPECT_FALSE(SysDef.OPSyouninsya);
    EXPECT_TRUE(SysDef.SERVER_TEMP.isEmpty());
    EXPECT_EQ(GetConStateIniFile(), 0);
    // The repeat at this computer replaced its row; another computer's row stays at closing.
    EXPECT_EQ(logonRows(), 1);
    apptest::execDef(QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES (100000025,10000,25,'OTHER-PC')"));
    DeleteOwnLogonRow(*DM);
    EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE PCNAME='OTHER-PC'")), 1);
    EXPECT_EQ(logonRows(), 1);
}

TEST_F(LogonBox, ProcedureAnswersOtherThanAcceptedKeepTheDialog) {
    const struct {
        int num;
        QString message; // empty: nothing is shown
    } cases[] = {{-3, QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。")},
                 {2, {}},
                 {-5, {}}};
    for (const auto& c : cases) {
        fixtureNum(c.num);
        TLogonBox box;
        box.txtOpCode->setText(QStringLiteral("25"));
        messages.boxes.clear();
        box.OKBtnClick();
        EXPECT_NE(box.result(), QDialog::Accepted) << c.num;
        if (c.message.isEmpty())
            EXPECT_TRUE(messages.boxes.isEmpty()) << c.num;
        else
            EXPECT_EQ(messages.lastText(), c.message);
    }
}

TEST_F(LogonBox, F12PressesOkOnlyWhileItIsEnabled) {
    TLogonBox box;
    box.show();
    box.txtOpCode->setText(QStringLiteral("9"));
    QTest::keyClick(&box, Qt::Key_F12);
    EXPECT_EQ(messages.boxes.size(), 1);
    box.OKBtn->setEnabled(false);
    QTest::keyClick(&box, Qt::Key_F12);
    EXPECT_EQ(messages.boxes.size(), 1);
}

TEST_F(LogonBox, ClientServerWithoutServerSettingsFailsTheHostCheck) {
    platform::IniFile ini(SysDef.APPINI);
    ini.eraseSection(QStringLiteral("SERVER"));
    ASSERT_TRUE(ini.updateFile());
    TLogonBox box;
    box.btnCS->setChecked(true);
    EXPECT_EQ(AppType, mqatCS);
    EXPECT_TRUE(box.btnServerSettei->isEnabled());
    box.txtOpCode->setText(QStringLiteral("25"));
    box.OKBtnClick();
    EXPECT_EQ(messages.lastText(), QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r"
                                                  "[サーバー設定]ボタンを押して正しい情報を入力して下さい。"));
    EXPECT_EQ(SysDef.IBUSER, QStringLiteral("VEMMER"));
    EXPECT_EQ(SysDef.PASWORD, QStringLiteral("pindol"));
    EXPECT_NE(box.result(), QDialog::Accepted);
}

TEST_F(LogonBox, AMissingDatabaseShowsTheReasonsAndLogsNoPassword) {
    platform::IniFile ini(SysDef.APPINI);
    ini.writeString(QStringLiteral("LOCAL"), QStringLiteral("SYSDIR"), dir.file(QStringLiteral("nowhere")));
    ASSERT_TRUE(ini.updateFile());
    TLogonBox box;
    box.txtOpCode->setText(QStringLiteral("25"));
    box.txtPassword->setText(QStringLiteral("Typed7secret"));
    box.OKBtnClick();
    ASSERT_FALSE(messages.boxes.isEmpty());
    EXPECT_EQ(messages.lastText(), QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。\r"
                                                  "１）データファイルが見つからない。\r"
                                                  "２）別のプロセスがデータファイルを使用中。"));
    EXPECT_NE(box.result(), QDialog::Accepted);
    for (QDirIterator it(QDir(SysDef.ROOT).absolutePath(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        if (!file.contains(QStringLiteral("log"), Qt::CaseInsensitive)) continue;
        const QByteArray bytes = coretest::fileBytes(file);
        EXPECT_FALSE(bytes.contains("zq9secret")) << file.toStdString();
        EXPECT_FALSE(bytes.contains("Typed7secret")) << file.toStdString();
    }
}

} // namespace
