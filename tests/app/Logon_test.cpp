// The logon dialog on a copy of the demo definition database (embedded engine).
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "CoreTestServices.h"
#include "FocusKeys.h"
#include "app/AppStartup.h"
#include "app/Logon.h"
#include "app/z5UpPassword.h"
#include "core/DataModule.h"
#include "platform/ini/IniFile.h"

namespace {

// Drives the logon dialog through its fields, buttons and keys, then checks what it leaves behind:
// the dialog result, the recorded messages, the operator data in SysDef and the rows of
// LOGONUSERLIST. The tests run on a copy of the definition database to which the fixture adds
// operator 25. Globals such as ProductKind, AppType and SysDef steer the dialog, so the tests set
// them before they build or show it. Tests that change the database directly close the connection
// again before the dialog goes on.
const QString MsgWrongCode =
    QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
const QString MsgWrongPassword = QStringLiteral("パスワードが違います。\r正しいパスワードを入力して下さい。");

// Buttons below the boxes, inside the window; the boxes shown do not overlap.
void expectTidyLayout(const TLogonBox& box, const std::string& what) {
    // geometry() is relative to the parent widget, so these comparisons hold only for widgets
    // placed directly in the box.
    const QRect client(QPoint(0, 0), box.size());
    for (const QWidget* w : {static_cast<const QWidget*>(box.OKBtn), static_cast<const QWidget*>(box.CancelBtn)})
        EXPECT_TRUE(client.contains(w->geometry())) << what;
    for (const QGroupBox* g : {box.GroupBox1, box.GroupBox2}) {
        // isVisibleTo() asks whether the group would show once the box does, so the layout can be
        // checked on a box that was never shown.
        if (!g->isVisibleTo(&box)) continue;
        EXPECT_TRUE(client.contains(g->geometry())) << what;
        // QRect::bottom() is top + height - 1. A group with top 10 and height 90 ends at 99 and
        // passes against a button whose top is 100.
        EXPECT_LT(g->geometry().bottom(), box.OKBtn->geometry().top()) << what;
    }
    // A hidden group keeps its geometry, so an overlap means something only when both are shown.
    if (box.GroupBox1->isVisibleTo(&box) && box.GroupBox2->isVisibleTo(&box)) {
        EXPECT_FALSE(box.GroupBox1->geometry().intersects(box.GroupBox2->geometry())) << what;
    }
}

// Answers the password dialog as soon as it opens.
void answerPasswordDialog(const QString& now, const QString& next) {
    // Call this before the step that opens the dialog, because a modal dialog blocks the test
    // until it is answered. The texts are captured by value: the callers pass temporaries that are
    // gone by the time the callback runs.
    apptest::whenModal([now, next](QWidget* w) {
        auto* dialog = dynamic_cast<TUpPasswordBox*>(w);
        if (!dialog) return false;
        // The current password is asked only when one is stored. When a first password is set the
        // field is hidden and `now` is empty.
        if (dialog->txtPasswordNow->isVisibleTo(dialog)) dialog->txtPasswordNow->setText(now);
        dialog->txtPasswordNew1->setText(next);
        dialog->txtPasswordNew2->setText(next);
        dialog->btnOkClick();
        return true;
    });
}

void pumpEvents() {
    // Several passes, because an event handled in one pass can queue work for the next.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class LogonBox : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::startUp();
        // The database password the settings file carries.
        apptest::useDefinitionCopy(dir.path(), QStringLiteral("zq9secret"));
        // JOBLEVEL 7, JIMUSHO 1, MYNUMBER_ADM 1 and SHONIN 0 come back after an accepted logon as
        // OPLevel 7, OPAccount true, OPMyNumberAdm true and OPSyouninsya false.
        apptest::execDef(QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,JIMUSHO,MYNUMBER_ADM,SHONIN) "
                                        "VALUES (10000,25,'経理　太郎',7,'Pw1',1,1,0)"));
        // The dialog must open the connection itself. Left open here, it would defeat the check
        // that a refused code never connects.
        DM->IBDatabaseDEF.Close();
    }
    void TearDown() override {
        // ProductKind is a global that outlives the test. Without the reset, the next test would
        // get the password confirmation instead of the full logon.
        ProductKind = 0;
        apptest::tearDown();
    }

    int logonRows() { return apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")); }
    // Replaces the logon procedure with one that ignores its arguments and returns a single row
    // with the given NUM, so that a test can pick the answer without building the data that leads
    // to it.
    void fixtureNum(int num) {
        apptest::execDef(QStringLiteral("ALTER PROCEDURE LOGONUSERTEST (PCNAME VARCHAR(255), GROUPID INTEGER, OPCODE INTEGER, "
                                        "APPVERSION INTEGER, PASWORD VARCHAR(100)) RETURNS (NUM INTEGER, LOGINCODE INTEGER, "
                                        "JOBLEVEL INTEGER) AS BEGIN NUM = %1; LOGINCODE = 25; JOBLEVEL = 1; SUSPEND; END")
                             .arg(num));
        DM->IBDatabaseDEF.Close();
    }

    // Members are destroyed in reverse order after TearDown: the recorder first, then the folder
    // with the database copy, and the root scope last.
    apptest::RootScope scope{apptest::demoRoot()};
    testsupport::TempDir dir;
    coretest::MessageRecorder messages;
};

TEST_F(LogonBox, CodesBelowTenOrNotNumbersAreRefusedWithoutAQuery) {
    // "0009" has four digits but counts as 9, below the limit of 10. setText() also brings in
    // texts that the keyboard cannot enter, so the check on OK is tested apart from the key filter
    // below.
    for (const char* code : {"9", "", "abc", "0009", "-25"}) {
        TLogonBox box;
        box.txtOpCode->setText(QString::fromLatin1(code));
        box.OKBtnClick();
        EXPECT_EQ(messages.lastText(), MsgWrongCode) << code;
        EXPECT_NE(box.result(), QDialog::Accepted);
        // The connection is still closed, which shows that the code was refused before the
        // database was asked.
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
    // An unknown code gets the same text as a wrong password, so the message does not tell which
    // of the two was wrong.
    EXPECT_EQ(messages.lastText(), MsgWrongCode);
}

TEST_F(LogonBox, AcceptedLogonFillsTheOperatorAndRecordsOneRowPerComputer) {
    // The second round logs on while the row of the first is still there. It must be accepted too,
    // and must not add a second row.
    for (int round = 0; round < 2; ++round) {
        TLogonBox box;
        box.txtOpCode->setText(QStringLiteral("25"));
        box.txtPassword->setText(QStringLiteral("Pw1"));
        messages.boxes.clear();
        box.OKBtnClick();
        ASSERT_EQ(box.result(), QDialog::Accepted) << messages.lastText().toStdString();
        EXPECT_TRUE(messages.boxes.isEmpty());
    }
    // The full code joins group and operator: 10000 * 10000 + 25 = 100000025. OPCODE2 keeps the
    // operator's part alone.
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
    // Both rows carry the same operator code and differ in the computer name, so the deletion has
    // to go by computer: two rows before, one after.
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
        // The password stays empty, since the replaced procedure does not look at it.
        box.txtOpCode->setText(QStringLiteral("25"));
        // The recorder lives for the whole test. Without clearing it, the message for -3 would
        // still be there when 2 and -5 expect none.
        messages.boxes.clear();
        box.OKBtnClick();
        // Each answer also names the valid operator 25, so NUM alone decides that the dialog
        // stays.
        EXPECT_NE(box.result(), QDialog::Accepted) << c.num;
        if (c.message.isEmpty())
            EXPECT_TRUE(messages.boxes.isEmpty()) << c.num;
        else
            EXPECT_EQ(messages.lastText(), c.message);
    }
}

TEST_F(LogonBox, EnterWalksToOkAndLogsOnWithTheFocusShown) {
    TLogonBox box;
    // Qt reports a focus widget only for an active window, so the key steps below depend on this.
    ASSERT_TRUE(testsupport::showActive(&box));
    ASSERT_EQ(QApplication::focusWidget(), box.txtOpCode);
    testsupport::textToFocus(QStringLiteral("10"));
    testsupport::keyToFocus(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), box.txtPassword);
    // Taken while the password field has the focus, as the picture to compare with once OK has it.
    const QImage unfocused = box.OKBtn->grab().toImage();
    testsupport::keyToFocus(Qt::Key_Enter); // the keypad's Enter counts the same
    ASSERT_EQ(QApplication::focusWidget(), box.OKBtn);
    // Enter on the password field only moves the focus. The logon itself takes one more key press
    // on OK.
    EXPECT_NE(box.result(), QDialog::Accepted);
    // Reached by keys, the button draws its focus: OK, the default button all along, looks
    // otherwise than it did while the password field had the focus.
    EXPECT_TRUE(box.testAttribute(Qt::WA_KeyboardFocusChange));
    EXPECT_NE(box.OKBtn->grab().toImage(), unfocused);
    testsupport::keyToFocus(Qt::Key_Return);
    EXPECT_EQ(box.result(), QDialog::Accepted) << messages.lastText().toStdString();
    EXPECT_EQ(SysDef.OPCODE2, 10);
}

TEST_F(LogonBox, F12FromAnyFieldPressesOkOnlyWhileItIsEnabled) {
    for (const char* field : {"code", "password", "cancel button"}) {
        TLogonBox box;
        ASSERT_TRUE(testsupport::showActive(&box));
        testsupport::textToFocus(QStringLiteral("10"));
        if (std::string(field) != "code") box.txtPassword->setFocus();
        // With the focus on Cancel, an accepted result shows that F12 went to OK and not to the
        // focused button.
        if (std::string(field) == "cancel button") box.CancelBtn->setFocus();
        testsupport::keyToFocus(Qt::Key_F12);
        EXPECT_EQ(box.result(), QDialog::Accepted) << field << ": " << messages.lastText().toStdString();
        // Removes this round's row so that the next field starts without a recorded logon.
        DeleteOwnLogonRow(*DM);
    }
    TLogonBox box;
    ASSERT_TRUE(testsupport::showActive(&box));
    testsupport::textToFocus(QStringLiteral("9"));
    testsupport::keyToFocus(Qt::Key_F12);
    EXPECT_EQ(messages.lastText(), MsgWrongCode);
    messages.boxes.clear();
    box.OKBtn->setEnabled(false);
    // The code is still 9, so a press that reached OK would bring the refusal again. The empty
    // list shows that nothing was pressed.
    testsupport::keyToFocus(Qt::Key_F12);
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(LogonBox, ClientServerWithoutServerSettingsFailsTheHostCheck) {
    platform::IniFile ini(SysDef.APPINI);
    ini.eraseSection(QStringLiteral("SERVER"));
    ASSERT_TRUE(ini.updateFile());
    TLogonBox box;
    box.btnCS->setChecked(true);
    // Checking the button changes the global AppType at once, before OK is pressed.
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
    // The folder is never created, so the definition database cannot be found there.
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
        // The test is on the whole path, so files in a folder with "log" in its name are searched
        // as well, whatever their own names. Both the database password and the typed one are
        // looked for.
        if (!file.contains(QStringLiteral("log"), Qt::CaseInsensitive)) continue;
        const QByteArray bytes = coretest::fileBytes(file);
        EXPECT_FALSE(bytes.contains("zq9secret")) << file.toStdString();
        EXPECT_FALSE(bytes.contains("Typed7secret")) << file.toStdString();
    }
}

TEST_F(LogonBox, ConnectionOnlyLogonAsksOnlyTheSystemOperatorsPassword) {
    apptest::execDef(QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,JIMUSHO,MYNUMBER_ADM,SHONIN) "
                                    "VALUES (10000,9999,'システム管理者',5,'Sys9',1,1,1)"));
    DM->IBDatabaseDEF.Close();
    TLogonBox box;
    box.SetProcType(2);
    box.show();
    EXPECT_TRUE(box.GroupBox2->isVisible());
    EXPECT_TRUE(box.txtPassword->isVisible());
    EXPECT_FALSE(box.txtOpCode->isVisible());
    EXPECT_FALSE(box.txtGroupID->isVisible());
    // The group boxes change places: in this mode the connection choice stands on top and the
    // password below it.
    EXPECT_LT(box.GroupBox2->y(), box.GroupBox1->y());
    EXPECT_EQ(box.Label2->text(), QStringLiteral("パスワードを入力して下さい。"));
    EXPECT_EQ(box.focusWidget(), box.txtPassword);
    expectTidyLayout(box, "connection only");

    box.txtPassword->setText(QStringLiteral("sys9"));
    box.OKBtn->click();
    EXPECT_EQ(messages.lastText(), MsgWrongPassword);
    EXPECT_NE(box.result(), QDialog::Accepted);
    EXPECT_EQ(logonRows(), 0);

    box.txtPassword->setText(QStringLiteral("Sys9"));
    messages.boxes.clear();
    box.OKBtn->click();
    ASSERT_EQ(box.result(), QDialog::Accepted) << messages.lastText().toStdString();
    EXPECT_EQ(SysDef.OPCODE, 100009999);
    EXPECT_EQ(SysDef.OPCODE2, 9999);
    EXPECT_EQ(SysDef.OPNAME, QStringLiteral("システム管理者"));
    // The row holds JOBLEVEL 5, MYNUMBER_ADM 1 and SHONIN 1, yet level 9 and two false flags are
    // expected: this logon does not take those three from the row.
    EXPECT_EQ(SysDef.OPLevel, 9);
    EXPECT_TRUE(SysDef.OPAccount);
    EXPECT_FALSE(SysDef.OPMyNumberAdm);
    EXPECT_FALSE(SysDef.OPSyouninsya);
    EXPECT_EQ(logonRows(), 1);

    // Back to the full logon: the code row returns above the connection box.
    box.SetProcType(0);
    EXPECT_TRUE(box.txtOpCode->isVisibleTo(&box));
    EXPECT_LT(box.GroupBox1->y(), box.GroupBox2->y());
    EXPECT_EQ(box.Label2->text(), QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
    expectTidyLayout(box, "full logon");
}

TEST_F(LogonBox, ServerBasedLogonHidesTheConnectionChoice) {
    // Set before the dialog is built, which lays itself out without ever being shown here.
    AppType = mqatSBC;
    TLogonBox box;
    EXPECT_FALSE(box.GroupBox2->isVisibleTo(&box));
    EXPECT_EQ(box.GetConType(), 2);
    expectTidyLayout(box, "server-based");
}

TEST_F(LogonBox, PasswordConfirmationLayoutByProgram) {
    const struct {
        Byte kind;
        bool changeButton;
    } cases[] = {{1, false}, {2, true}, {3, true}};
    for (const auto& c : cases) {
        ProductKind = c.kind;
        TLogonBox box;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("パスワードの確認")) << int(c.kind);
        EXPECT_EQ(box.Label2->text(), QStringLiteral("パスワードを入力して下さい。"));
        EXPECT_FALSE(box.GroupBox2->isVisibleTo(&box));
        EXPECT_FALSE(box.txtOpCode->isVisibleTo(&box));
        EXPECT_TRUE(box.txtPassword->isVisibleTo(&box));
        EXPECT_EQ(box.btnUpPassword->isVisibleTo(&box), c.changeButton) << int(c.kind);
        expectTidyLayout(box, "confirmation " + std::to_string(c.kind));
    }
    // The viewer keeps no password of its own: nothing is read or stored.
    ProductKind = 1;
    TLogonBox viewer;
    // A marker text: both calls return true, and the marker shows that the output parameter was
    // not written.
    QString stored = QStringLiteral("untouched");
    EXPECT_TRUE(viewer.GetEntryPassword(1, stored));
    EXPECT_TRUE(viewer.UpdatePassword(1, QStringLiteral("Abc1")));
    EXPECT_EQ(stored, QStringLiteral("untouched"));
}

TEST_F(LogonBox, PasswordConfirmationSetsAFirstPasswordThenConfirmsIt) {
    ProductKind = 2;
    TLogonBox box;
    // No password stored for the system operator: OK waits and the password dialog opens at once.
    answerPasswordDialog(QString(), QStringLiteral("Conf1"));
    box.show();
    // The password dialog is opened from the event loop, not inside show(), so OK is still
    // disabled here. pumpEvents() lets it open, be answered and enable OK.
    EXPECT_FALSE(box.OKBtn->isEnabled());
    pumpEvents();
    EXPECT_TRUE(box.OKBtn->isEnabled());
    // The WHERE clause checks the new row's code, password, name and JIMUSHO, and the value
    // returned is its level, 9.
    EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT JOBLEVEL FROM OPERATOR WHERE GROUPID=10000 AND OPCODE=1 "
                                               "AND PASWORD='Conf1' AND OPNAME='システムユーザー' AND JIMUSHO=0")),
              9);
    DM->IBDatabaseDEF.Close();

    box.txtPassword->setText(QStringLiteral("conf1"));
    box.OKBtn->click();
    EXPECT_EQ(messages.lastText(), MsgWrongPassword);
    EXPECT_NE(box.result(), QDialog::Accepted);

    box.txtPassword->setText(QStringLiteral("Conf1"));
    messages.boxes.clear();
    box.OKBtn->click();
    ASSERT_EQ(box.result(), QDialog::Accepted) << messages.lastText().toStdString();
    // SysDef gets operator 9999 (10000 * 10000 + 9999), although the password is stored under code
    // 1. The logon row below uses that code: 100000001.
    EXPECT_EQ(SysDef.OPCODE, 100009999);
    EXPECT_EQ(SysDef.OPCODE2, 9999);
    EXPECT_EQ(SysDef.OPLevel, 9);
    // Follows JIMUSHO of the stored row, which is 0 here. The cash book test has 1 there and
    // expects true.
    EXPECT_FALSE(SysDef.OPAccount);
    EXPECT_TRUE(SysDef.OPMyNumberAdm);
    EXPECT_FALSE(SysDef.OPSyouninsya);
    EXPECT_FALSE(SysDef.OPNAME.isEmpty());
    EXPECT_NE(SysDef.OPNAME, QStringLiteral("システムユーザー"));
    // The logon is recorded under the system operator's own code and removed at closing.
    EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE=100000001")), 1);
    DeleteOwnLogonRow(*DM);
    EXPECT_EQ(logonRows(), 0);
}

TEST_F(LogonBox, CashBookChangesItsStoredPassword) {
    // The cash book keeps its password under operator code 2. With this row in place the box opens
    // with OK enabled and no password dialog.
    apptest::execDef(QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,JIMUSHO,MYNUMBER_ADM) "
                                    "VALUES (10000,2,'出納担当',9,'Old2',1,1)"));
    // Closed before the file is copied below, so that the copy is not taken from a database in
    // use.
    DM->IBDatabaseDEF.Close();
    // The cash book's definition database lies in its own data folder.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("cb_data"))));
    ASSERT_TRUE(QFile::copy(QDir(SysDef.IBPATHDEF).filePath(DataDefFile),
                            QDir(dir.file(QStringLiteral("cb_data"))).filePath(DataDefFile)));
    SysDef.APPDATA = dir.path();
    ProductKind = 3;
    TLogonBox box;
    box.show();
    EXPECT_TRUE(box.OKBtn->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The current password is asked first.
    answerPasswordDialog(QStringLiteral("Old2"), QStringLiteral("New2"));
    // Returns only after the password dialog has been answered, so the next lines already test the
    // changed password: the old one is refused, the new one accepted.
    box.btnUpPassword->click();
    box.txtPassword->setText(QStringLiteral("Old2"));
    box.OKBtn->click();
    EXPECT_EQ(messages.lastText(), MsgWrongPassword);
    box.txtPassword->setText(QStringLiteral("New2"));
    messages.boxes.clear();
    box.OKBtn->click();
    ASSERT_EQ(box.result(), QDialog::Accepted) << messages.lastText().toStdString();
    EXPECT_TRUE(SysDef.OPAccount);
    // False although the row has MYNUMBER_ADM 1, while the other confirmation program (ProductKind
    // 2) expects true.
    EXPECT_FALSE(SysDef.OPMyNumberAdm);
    EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST WHERE OPCODE=100000002")), 1);
}

TEST_F(LogonBox, PasswordConfirmationWithoutDatabaseSettingsOffersOnlyCancel) {
    ProductKind = 2;
    TLogonBox box;
    // Cleared after the box is built and before it is shown, so it is the showing that finds the
    // path missing.
    SysDef.IBPATHDEF.clear();
    box.show();
    EXPECT_EQ(messages.lastText(), QStringLiteral("設定ファイルからデータベース情報の取得に失敗しました。"));
    EXPECT_FALSE(box.OKBtn->isEnabled());
    EXPECT_FALSE(box.btnUpPassword->isEnabled());
    // No password dialog either: without a database there is nowhere to store a first password.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
