// The password dialog, the logged-in users dialog and the service hooks.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "CoreTestServices.h"
#include "app/AppStartup.h"
#include "app/WebMenuL.h"
#include "app/main.h"
#include "app/z5UpPassword.h"
#include "controls/cxGrid.h"
#include "core/DataModule.h"
#include "core/uAccInterface.h"
#include "core/uAccServices.h"

namespace {

// ---- Password dialog ----

class UpPassword : public ::testing::Test {
protected:
    // Takes the dialog's message boxes, so a refused check can be read back by its text and its
    // type.
    coretest::MessageRecorder messages;
};

// Some rows fail two checks at once, which fixes the order. In row one the blank differs from Abc1
// as well, yet the missing-password message comes, so the blank test runs before the comparison.
// In row three the new passwords are empty and x, which also differ, but the empty-field message
// wins. Row two shows that the comparison is case-sensitive.
TEST_F(UpPassword, ChecksRunInOrder) {
    const struct {
        const char *now, *current, *new1, *new2;
        QString message; // empty: accepted
    } cases[] = {
        {"Abc1", " ", "x", "x", QStringLiteral("現在のパスワードが入力されていません。")},
        {"ABC1", "abc1", "x", "x", QStringLiteral("現在のパスワードが入力されたパスワードと一致しません。")},
        {"Abc1", "Abc1", "", "x", QStringLiteral("新しいパスワードが入力されていません。両方のボックスに入力して下さい。")},
        {"Abc1", "Abc1", "x1", "x2", QStringLiteral("入力されたパスワードは一致しません。")},
        {"Abc1", "Abc1", "Abc1", "Abc1", {}}, // the new one may equal the current one
        {"", "ignored", "n9", "n9", {}},      // no current password: not checked
    };
    for (const auto& c : cases) {
        // A new box for each row, so that neither the result nor the stored new password of an
        // earlier row can satisfy a later one.
        TUpPasswordBox box;
        box.SetNowPassword(QString::fromLatin1(c.now));
        box.txtPasswordNow->setText(QString::fromLatin1(c.current));
        box.txtPasswordNew1->setText(QString::fromLatin1(c.new1));
        box.txtPasswordNew2->setText(QString::fromLatin1(c.new2));
        // Emptied before the click, so lastText and the last box can come from this row alone.
        messages.boxes.clear();
        box.btnOkClick();
        SCOPED_TRACE(c.current);
        if (c.message.isEmpty()) {
            EXPECT_EQ(box.result(), QDialog::Accepted);
            EXPECT_EQ(box.NewPassword(), QString::fromLatin1(c.new1));
        } else {
            EXPECT_NE(box.result(), QDialog::Accepted);
            EXPECT_EQ(messages.lastText(), c.message);
            EXPECT_EQ(messages.boxes.last().DlgType, mtWarning);
            // A refusal leaves NewPassword empty even though the input field holds text, so a
            // caller can't pick up a password that failed a check.
            EXPECT_TRUE(box.NewPassword().isEmpty());
        }
    }
}

// SetNowPassword chooses the layout: an empty password means setting a first one and hides the
// field for the current password, any other means changing it and brings the field back. The same
// box can be switched over.
TEST_F(UpPassword, LayoutAndKeyFilter) {
    TUpPasswordBox box;
    box.SetNowPassword(QString());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("パスワードの設定"));
    // The box isn't shown yet, so isVisible would be false for its fields in both layouts;
    // isHidden tells whether the field itself was hidden.
    EXPECT_TRUE(box.txtPasswordNow->isHidden());
    box.SetNowPassword(QStringLiteral("k"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("パスワードの変更"));
    EXPECT_FALSE(box.txtPasswordNow->isHidden());
    box.show();
    QTest::keyClicks(box.txtPasswordNew1, QStringLiteral("aB-3_x"));
    // A full-width character is dropped as well.
    QKeyEvent wide(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("Ａ"));
    // The event has key code 0 and carries the character as text. It is sent straight to the
    // field, as the typing helper is meant for plain Latin keys.
    QApplication::sendEvent(box.txtPasswordNew1, &wide);
    // Of the six typed keys the hyphen and the underscore are dropped: aB-3_x becomes aB3x.
    EXPECT_EQ(box.txtPasswordNew1->text(), QStringLiteral("aB3x"));
    QTest::keyClicks(box.txtPasswordNew2, QStringLiteral("abcdefghijkl"));
    // Twelve letters are typed and ten stay, the longest password the field takes.
    EXPECT_EQ(box.txtPasswordNew2->text().size(), 10);
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.result(), QDialog::Rejected);
}

// ---- Logged-in users and the validation hook, on a copy of the demo definition database ----

class DefinitionCopy : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::startUp();
        apptest::useDefinitionCopy(dir.path());
        // Group and operator code make up OPCODE as group * 10000 + code: 10000 * 10000 + 10 =
        // 100000010. The row written by logonRow(10000, 10) is therefore the user's own.
        SysDef.GROUPID = 10000;
        SysDef.OPCODE = 100000010;
    }
    void TearDown() override { apptest::tearDown(); }
    // Adds a logon row but no OPERATOR row, so a code unknown there has no name to show.
    void logonRow(int group, int code) {
        apptest::execDef(QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES (%1,%2,%3,'PC')")
                             .arg(group * 10000 + code)
                             .arg(group)
                             .arg(code));
    }
    // The members are built in this order before SetUp runs and destroyed in reverse after
    // TearDown, so the root is in place during start-up and the temporary folder outlives the
    // database work.
    apptest::RootScope scope{apptest::demoRoot()};
    testsupport::TempDir dir;
    coretest::MessageRecorder messages;
};

using WebMenuL = DefinitionCopy;

// The own row is left out while the form is built, so the count is 0 before ShowDisplay. With
// nobody to list the call returns at once; no modal handler is set here, so an opened dialog would
// block the test.
TEST_F(WebMenuL, OnlyOneselfClosesAtOnceWithZero) {
    logonRow(10000, 10);
    auto* form = new TfmWebMenuL(nullptr);
    EXPECT_EQ(form->UserCount(), 0);
    EXPECT_EQ(form->ShowDisplay(istShowModal), 0);
    EXPECT_FALSE(form->isVisible());
    delete form;
}

TEST_F(WebMenuL, ListsEveryOtherLogonWithItsName) {
    logonRow(10000, 10); // oneself
    logonRow(20000, 10); // the same code of another group
    logonRow(10000, 77); // no OPERATOR row
    // Codes 100 to 219 give 120 rows. With group 20000 and code 77 that makes 122 listed, while
    // the table holds 123 with the own row.
    for (int code = 100; code < 220; ++code) logonRow(10000, code);
    auto* form = new TfmWebMenuL(nullptr);
    ASSERT_EQ(form->UserCount(), 122);
    // Code 10 of another group is somebody else: the own row is told apart by group and code
    // together, not by the code alone.
    EXPECT_EQ(form->Users()[0].sOpgrup, 20000);
    EXPECT_EQ(form->Users()[0].sOpcode, 10);
    EXPECT_TRUE(form->Users()[0].sOpname.isEmpty());
    EXPECT_TRUE(form->Users()[1].sOpname.isEmpty());
    // Starts at -1, so a handler that never ran can't be mistaken for an empty grid.
    int shownRows = -1;
    // Set before ShowDisplay, which blocks until the dialog closes. Returning false for another
    // widget leaves that one alone.
    apptest::whenModal([&](QWidget* w) {
        if (w != form) return false;
        shownRows = form->cxgDt1->View()->RecordCount();
        // Record 121 is the last one counted from zero; the first column shows a running number
        // counted from one.
        EXPECT_EQ(form->cxgDt1->View()->DisplayTexts(121, 0), QStringLiteral("122"));
        QTest::keyClick(form, Qt::Key_F12);
        return true;
    });
    EXPECT_EQ(form->ShowDisplay(istShowModal), 1);
    EXPECT_EQ(shownRows, 122);
    delete form;
}

TEST_F(WebMenuL, AnUnreachableDefinitionDatabaseListsNobody) {
    // The folder doesn't exist. The path is changed before the form is built, because the
    // constructor reads the list and reports the failure.
    SysDef.IBPATHDEF = dir.file(QStringLiteral("nowhere"));
    auto* form = new TfmWebMenuL(nullptr);
    EXPECT_FALSE(messages.boxes.isEmpty());
    EXPECT_EQ(form->UserCount(), 0);
    EXPECT_EQ(form->ShowDisplay(istShowModal), 0);
    delete form;
}

using ServiceHooks = DefinitionCopy;

// A dialog that records how it was started.
class ProbeDialog : public QObject, public IProcShow {
public:
    // The hook builds the object itself and hands out no pointer, so the count and the recorded
    // arguments are static. They outlive a test, hence comparisons with an earlier count.
    explicit ProbeDialog(QObject* owner) : QObject(owner) { ++created; }
    Integer ShowDisplay(TIShowType t) override {
        lastType = t;
        // Differs from 0 and -1, so it shows that the hook passes the dialog's own result on.
        return 42;
    }
    void SetOptions(const QStringList& o) override { lastOptions = o; }
    static inline int created = 0;
    static inline TIShowType lastType = istShow;
    static inline QStringList lastOptions;
};

// A QObject that lacks IProcShow: it can be registered and created, but there is nothing to start
// it through.
class NoInterface : public QObject {
public:
    explicit NoInterface(QObject* owner) : QObject(owner) {}
};

TEST_F(ServiceHooks, StartServiceByProcessName) {
    RegisterProcClass<ProbeDialog>(QStringLiteral("AppTestProbe"));
    RegisterProcClass<NoInterface>(QStringLiteral("AppTestNoInterface"));
    // The name is found regardless of case. Mode 1 starts modally and appends FormStyle=2; mode 2
    // starts non-modally and appends FormStyle=0. The option text is split at line breaks, with
    // FormStyle last.
    EXPECT_EQ(fnMainSyoriKidou(QStringLiteral("apptestprobe"), 1, QStringLiteral("SyoriType=3")), 42);
    EXPECT_EQ(ProbeDialog::lastType, istShowModal);
    EXPECT_EQ(ProbeDialog::lastOptions, QStringList({"SyoriType=3", "FormStyle=2"}));
    EXPECT_EQ(fnMainSyoriKidou(QStringLiteral("AppTestProbe"), 2, QStringLiteral("A=1\r\nB=2")), 42);
    EXPECT_EQ(ProbeDialog::lastType, istShow);
    EXPECT_EQ(ProbeDialog::lastOptions, QStringList({"A=1", "B=2", "FormStyle=0"}));
    // The cursor must be restored after a start, since a leftover hourglass would make the hook
    // refuse the next one.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A start under way (the hourglass) refuses another.
    const int before = ProbeDialog::created;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EXPECT_EQ(fnMainSyoriKidou(QStringLiteral("AppTestProbe"), 1, QString()), -1);
    QApplication::restoreOverrideCursor();
    // The refusal comes before the dialog is created and shows no message.
    EXPECT_EQ(ProbeDialog::created, before);
    EXPECT_TRUE(messages.boxes.isEmpty());

    for (const QString& name : {QStringLiteral("MqKihonWiz"), QStringLiteral("AppTestNoInterface")}) {
        messages.boxes.clear();
        EXPECT_EQ(fnMainSyoriKidou(name, 1, QString()), -1);
        EXPECT_EQ(messages.lastText(), QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                                      "ライブラリのロードに失敗した可能性があります。"));
    }
    EXPECT_EQ(fnMainSyoriKidou(QString(), 1, QString()), -1);
    EXPECT_EQ(fnMainMenuQuery(10, QString()), 0);
    // The program's start-up registered the shell's and the data management's dialogs and hooks.
    EXPECT_GE(ProcNameIndex(QStringLiteral("WebMenuL")), 0);
    EXPECT_GE(ProcNameIndex(QStringLiteral("MqDataSenkaku")), 0);
    EXPECT_NE(DataListRowWriter(), nullptr);
}

TEST_F(ServiceHooks, ADamagedChildDataSetIsMarkedSilently) {
    // UPDATE OR INSERT resets the status to 0 whether or not the copied database already has the
    // row.
    apptest::execDef(QStringLiteral("UPDATE OR INSERT INTO DATALIST (REC,GROUPID,DATA_STATUS) VALUES (97,10000,0) MATCHING (REC,GROUPID)"));
    apptest::execDef(QStringLiteral("UPDATE OR INSERT INTO CHILD_DATALIST (REC,ROWNO,GROUPID,DATA_STATUS) VALUES (97,2,10000,0) MATCHING (REC,ROWNO,GROUPID)"));
    // No database in the folder: the validation cannot pass.
    const QString child = QDir(SysDef.IBPATHDEF).filePath(QStringLiteral("0097/0002"));
    ASSERT_TRUE(QDir().mkpath(child));
    // Cleared first, so the 1 found afterwards must come from this call.
    SysDef.DataHasonFlg = 0;
    EXPECT_EQ(fnMainDataKensyou(QString(), child, 1).toInt(), 0);
    EXPECT_EQ(SysDef.DataHasonFlg, 1);
    EXPECT_TRUE(messages.boxes.isEmpty());
    // The folder 0097/0002 stands for REC 97 and ROWNO 2. The child row is marked, while its
    // parent row keeps status 0.
    EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT DATA_STATUS FROM CHILD_DATALIST WHERE REC=97 AND ROWNO=2")), 1);
    EXPECT_EQ(apptest::queryInt(QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE REC=97")), 0);
    EXPECT_TRUE(QFile::exists(QDir(child).filePath(DataIniFile)));
    // The marking must end its transaction; one left open would carry over into later work on the
    // definition database.
    EXPECT_FALSE(DM->IBTransactionDEF.Active());
}

} // namespace
