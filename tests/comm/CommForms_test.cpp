// The progress and confirmation forms of the communication: the password confirmation, the
// difference box and the step lists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "CommreqSupport.h"
#include "CoreTestServices.h"
#include "comm/z5HikakuMess2.h"
#include "comm/z5TusinSetteiPas.h"
#include "comm/z5WaitMess.h"
#include "comm/z5WaitMess2.h"

namespace {

// Each test works a form through its own widgets and then reads the modal result, the label
// positions, the palette or the recorded message boxes. A modal form blocks in exec(), so its
// answer is armed beforehand with answerModal and runs from a timer inside the dialog's own event
// loop. The step list is shown without blocking, and its timer and animation move only while the
// test pumps events.
class CommFormsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the list starts empty; within one test the
    // boxes add up.
    coretest::MessageRecorder messages;
};

// Shows the password box modally and lets AStep work in it; answers the modal result.
int runPasswordBox(TfmTusinSettiPas& box, std::function<void(TfmTusinSettiPas&)> AStep) {
    // This has to be armed before exec(), which does not return until the box closes. The box may
    // be captured by reference because the callback runs inside that exec(); AStep is copied, as
    // the callback outlives this statement.
    commreqtest::answerModal([&box, AStep](QWidget* w) {
        EXPECT_EQ(&box, w);
        AStep(box);
        // A refused OK leaves the box open, and without this click exec() would not return. It
        // also gives the refused cases their mrCancel.
        if (box.isVisible()) box.btnESC->click();
    });
    return box.exec();
}

TEST_F(CommFormsTest, PasswordBoxClosesWithOkOnlyWhenTickedAndRight) {
    // The second row shows that the comparison respects case, the third that the right password is
    // not enough without the tick.
    const struct {
        QString expected, typed;
        bool tick;
        int result;
        QString message;
    } cases[] = {
        {QStringLiteral("ABC123"), QStringLiteral("ABC123"), true, mrOk, QString()},
        {QStringLiteral("ABC123"), QStringLiteral("abc123"), true, mrCancel, QStringLiteral("パスワードが違います。")},
        {QStringLiteral("ABC123"), QStringLiteral("ABC123"), false, mrCancel,
         QStringLiteral("「削除処理を実行します」をチェックしてください。")},
        {QString(), QString(), true, mrOk, QString()},
        {QString(), QStringLiteral("A"), true, mrCancel, QStringLiteral("パスワードが違います。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / " + c.expected.toStdString());
        // The recorder serves all rows while the box is new in each, so the count of one below
        // holds only after clearing.
        messages.boxes.clear();
        TfmTusinSettiPas box;
        // Label2 carries the password that the typed text is compared with, so it has to be filled
        // before OK is clicked.
        box.Label2->setText(c.expected);
        const int result = runPasswordBox(box, [&c](TfmTusinSettiPas& b) {
            b.CheckBox1->setChecked(c.tick);
            b.txtConPasswd->setText(c.typed);
            b.btnOK->click();
            // A refusal keeps the dialog open with the focus on the password.
            if (!c.message.isEmpty()) {
                EXPECT_TRUE(b.isVisible());
            }
        });
        EXPECT_EQ(c.result, result);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.boxes.isEmpty());
        } else {
            ASSERT_EQ(1, messages.boxes.size());
            EXPECT_EQ(c.message, messages.lastText().trimmed());
        }
    }
}

TEST_F(CommFormsTest, PasswordBoxForAReleaseAsksForTheReleaseTick) {
    TfmTusinSettiPas box;
    // Switches the box from deletion to release: both the tick's text and the refusal that quotes
    // it have to change.
    box.SetKaijyo();
    EXPECT_EQ(QStringLiteral("解除処理を実行します"), box.CheckBox1->text());
    // Nothing is ticked, so OK is refused and runPasswordBox leaves through ESC.
    runPasswordBox(box, [](TfmTusinSettiPas& b) { b.btnOK->click(); });
    EXPECT_EQ(QStringLiteral("「解除処理を実行します」をチェックしてください。"), messages.lastText().trimmed());
}

TEST_F(CommFormsTest, PasswordEditTakesLettersAndDigitsOnlyAndRefusesBlanksOnLeaving) {
    TfmTusinSettiPas box;
    box.show();
    box.txtConPasswd->setFocus();
    // Traced: a, B, 1, 2, c and 3 are taken, the hyphen, blank, # and _ are dropped, and d and 4
    // come after the sixth place.
    QTest::keyClicks(box.txtConPasswd, QStringLiteral("a-B 1#2_c3d4"));
    EXPECT_EQ(QStringLiteral("aB12c3"), box.txtConPasswd->text()) << "symbols dropped, six at most";

    // A pasted blank passes the keys but not the leaving of the field.
    box.txtConPasswd->setText(QStringLiteral("AB　12"));
    // setText sends no key events, so the full-width blank gets in. The text has five characters,
    // within the limit of six, so the blank alone causes the refusal.
    EXPECT_FALSE(box.txtConPasswdExit());
    ASSERT_EQ(1, messages.boxes.size());
    EXPECT_EQ(mtInformation, messages.boxes.first().DlgType);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("パスワードはスペース（空白）なしの英数６桁以内")));
    box.txtConPasswd->setText(QStringLiteral("AB12"));
    EXPECT_TRUE(box.txtConPasswdExit());
    EXPECT_EQ(1, messages.boxes.size());
    box.hide();
}

TEST_F(CommFormsTest, DifferenceBoxAnswersYesNoAndYesWhenClosedOtherwise) {
    const struct {
        const char* how;
        bool answer;
    } cases[] = {{"yes", true}, {"no", false}, {"close", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Starts the global at the opposite of the expected answer, so a leftover value cannot
        // pass. For "yes" it starts false, and the constructor has to turn it to true.
        HikakuMess2Answer = !c.answer;
        TfmHikakuMess2 box;
        EXPECT_TRUE(HikakuMess2Answer) << "a new box starts at yes";
        const QString how = QString::fromLatin1(c.how);
        commreqtest::answerModal([&box, how](QWidget*) {
            if (how == QLatin1String("yes")) box.Button1->click();
            else if (how == QLatin1String("no")) box.Button2->click();
            else box.close();
        });
        box.exec();
        EXPECT_EQ(c.answer, HikakuMess2Answer);
    }
}

TEST_F(CommFormsTest, DifferenceBoxStacksTheShownLinesWithoutGaps) {
    TfmHikakuMess2 box;
    box.Label3->hide(); // the password is the same
    box.Label5->setText(QStringLiteral("現在利用中の商号　：　東西商事"));
    box.Label6->setText(QStringLiteral("中継サーバーの商号：　南北商事"));
    box.Label7->hide();
    box.Label8->hide();
    box.Label9->hide();
    // Called after the hiding and the texts are settled, since the positions depend on which lines
    // are shown.
    box.StackLines();
    // Each shown line starts 2 pixels below the end of the one before: if Label4 ended at 40,
    // Label5 would start at 42. The hidden lines take no room, and the form ends 16 pixels below
    // the button.
    EXPECT_EQ(box.Label4->y() + box.Label4->height() + 2, box.Label5->y());
    EXPECT_EQ(box.Label5->y() + box.Label5->height() + 2, box.Label6->y());
    EXPECT_GT(box.Button1->y(), box.Label6->y() + box.Label6->height());
    EXPECT_EQ(box.Button1->y() + box.Button1->height() + 16, box.height());
}

// The animation comes from where the program is installed (the build puts it beside this test
// program), not from the settings root, which holds none.
TEST_F(CommFormsTest, StepListsShowEachStepsStateAndKeepTheAnimationRunning) {
    WaitMessOwner = nullptr;
    const testsupport::TempDir settingsRoot;
    const QString savedExe = SysDef.EXEPATH;
    // The settings root is diverted only while the form is built, then put back at once, because
    // SysDef is shared by the whole program.
    SysDef.EXEPATH = settingsRoot.path();
    TfmWaitMess wait;
    SysDef.EXEPATH = savedExe;
    const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("progress.avi"));
    ASSERT_TRUE(QFileInfo(installed).isFile()) << "the build puts the animation beside the test program";
    EXPECT_FALSE(QFileInfo::exists(settingsRoot.file(QStringLiteral("progress.avi"))));
    EXPECT_EQ(QFileInfo(installed).absoluteFilePath(), wait.AviFile);
    EXPECT_EQ(wait.AviFile, wait.FAnimate1->FileName());
    EXPECT_TRUE(wait.CheckBox1->isChecked());
    // isHidden() is asked because the form is not shown yet; isVisible() would be false for every
    // step.
    EXPECT_TRUE(wait.CheckBox5->isHidden());
    EXPECT_EQ(100, wait.Timer1.interval());
    wait.show();
    // A finished step turns grey but keeps its tick, the running one is blue and ticked, and an
    // untouched one stays unticked.
    wait.SetStep(wait.CheckBox1, QStringLiteral("送信用データ保存　終了"), wsDone);
    wait.SetStep(wait.CheckBox2, QStringLiteral("送信用データ圧縮　実行中"), wsRunning);
    EXPECT_EQ(QStringLiteral("送信用データ圧縮　実行中"), wait.CheckBox2->text());
    EXPECT_TRUE(wait.CheckBox2->isChecked());
    EXPECT_EQ(QColor(0, 0, 255), wait.CheckBox2->palette().color(QPalette::WindowText));
    EXPECT_EQ(QColor(128, 128, 128), wait.CheckBox1->palette().color(QPalette::WindowText));
    EXPECT_TRUE(wait.CheckBox1->isChecked());
    EXPECT_FALSE(wait.CheckBox3->isChecked());
    EXPECT_TRUE(wait.Timer1.isActive());
    EXPECT_TRUE(wait.FAnimate1->Active());
    const int from = wait.FAnimate1->Frame();
    // qWaitFor runs the event loop while it waits; without it no frame would advance.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wait.FAnimate1->Frame() != from; }));
    // A stopped animation starts again with the next tick of the timer.
    wait.FAnimate1->SetActive(false);
    EXPECT_TRUE(QTest::qWaitFor([&wait]() { return wait.FAnimate1->Active(); }));
    wait.hide();

    TfmWaitMess2 wait2;
    EXPECT_EQ(QStringLiteral("クラウドシェア認証チェック"), wait2.CheckBox1->text());
    EXPECT_TRUE(wait2.CheckBox1->isChecked());
}

} // namespace
