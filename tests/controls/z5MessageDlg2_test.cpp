// The typed message box as a real modal dialog: a zero-time timer finds the active modal widget
// and presses its keys; no test waits on a dialog.
#include "ControlsTestSupport.h"

#include "controls/xCheckBox.h"
#include "controls/z5MessageDlg.h"
#include "controls/z5MessageDlg2.h"
#include "core/uAccFunction2.h"

#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace controlstest;

namespace {

// Runs `answer` on the message box once it is shown modally.
void whenShown(std::function<void(TMessageBox2*)> answer) {
    // The timer fires inside the dialog's own event loop, so this has to be called before the call
    // that shows the box. That call blocks until the answer closes the box.
    QTimer::singleShot(0, [answer] {
        auto* box = qobject_cast<TMessageBox2*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        answer(box);
    });
}

void pressFocused(TMessageBox2* box, Qt::Key key) {
    // The key goes to whichever child has the focus, so the result also shows which button the box
    // had focused.
    QWidget* focus = box->focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
}

TMessage2InfoRec withLines(Byte kind, std::initializer_list<QString> lines) {
    TMessage2InfoRec rec;
    // The kind's defaults are filled in first and the lines after, so the texts are not
    // overwritten. Captions beyond the given lines keep their defaults.
    InitMessage2InfoRec(kind, rec);
    int i = 0;
    for (const QString& line : lines) rec.Caption[std::size_t(i++)].Text = line;
    return rec;
}

QList<QPushButton*> shownButtons(const TMessageBox2& box) {
    QList<QPushButton*> shown;
    for (int i = 0; i < 3; ++i)
        if (!box.Button(i)->isHidden()) shown.append(box.Button(i));
    return shown;
}

} // namespace

TEST(z5MessageDlg2, ButtonsAnswerTheirModalResults) {
    // Escape answers mrNone even though a Cancel button is shown and No has the focus, so callers
    // must tell closing the box apart from mrCancel.
    const struct {
        int focusIdx;
        Qt::Key key;
        Integer expected;
    } cases[] = {
        {0, Qt::Key_Return, mrYes},
        {1, Qt::Key_Return, mrNo},
        {2, Qt::Key_Return, mrCancel},
        {7, Qt::Key_Return, mrYes}, // outside the shown buttons: the first one has the focus
        {1, Qt::Key_Escape, mrNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focusIdx);
        TMessage2InfoRec rec = withLines(3, {QStringLiteral("保存しますか？")});
        rec.DlgButtons = {mbYes, mbNo, mbCancel};
        rec.DlgButtonFocusIdx = c.focusIdx;
        whenShown([&](TMessageBox2* box) {
            EXPECT_EQ(shownButtons(*box).size(), 3);
            pressFocused(box, c.key);
        });
        // This returns only after the queued answer has pressed its key and ended the modal loop.
        EXPECT_EQ(ShowMessageBox2(rec), c.expected);
    }
}

TEST(z5MessageDlg2, LayoutFollowsLinesAndButtons) {
    TMessageBox2 box;
    TMessage2InfoRec rec = withLines(2, {QStringLiteral("終了しました。")});
    rec.DlgButtons = {mbOK};
    box.setMessageRec(rec);
    // This first call prepares a box that is never shown. Further down, setMessageRec alone is
    // enough to lay it out again.
    box.setPrepare(true);
    // One line: the 500-pixel minimum plus margins, one line high; one centred button.
    EXPECT_EQ(box.width(), 530);
    EXPECT_EQ(box.height(), 38 + 36 + 24);
    const QList<QPushButton*> one = shownButtons(box);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0]->x(), (box.width() - one[0]->width()) / 2);
    EXPECT_EQ(one[0]->text(), QStringLiteral("OK(&O)"));

    // Lines 0 and 2 filled: the box reaches the lowest one, nothing is cut off.
    rec = withLines(0, {QStringLiteral("一行目"), QString(), QStringLiteral("三行目")});
    rec.DlgButtons = {mbOK, mbCancel};
    rec.DlgButtonCaption[0] = QStringLiteral("とても長いボタンの名前です");
    box.setMessageRec(rec);
    box.setPrepare(true);
    // The empty line in the middle keeps its place: three lines of 24 pixels make 72, and 146 with
    // the fixed parts.
    EXPECT_EQ(box.height(), 38 + 36 + 72);
    EXPECT_GE(box.height() - 38, box.Label(2)->geometry().bottom());
    const QList<QPushButton*> two = shownButtons(box);
    ASSERT_EQ(two.size(), 2);
    EXPECT_GT(two[0]->width(), 75); // widened to its caption
    // Two buttons stand 10 pixels either side of the middle. In a 530-pixel box the first ends at
    // 255 and the second starts at 275. The + 1 is needed because QRect::right() is the last pixel
    // inside the rectangle.
    const int h = box.width() / 2;
    EXPECT_EQ(two[0]->geometry().right() + 1, h - 10);
    EXPECT_EQ(two[1]->x(), h + 10);

    // Three: the second centred, the others 10 pixels beside it.
    rec.DlgButtons = {mbYes, mbNo, mbCancel};
    // The long caption is dropped, so the first button takes its standard text again.
    rec.DlgButtonCaption = {};
    box.setMessageRec(rec);
    const QList<QPushButton*> three = shownButtons(box);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[1]->x(), (box.width() - three[1]->width()) / 2);
    EXPECT_EQ(three[0]->geometry().right() + 1, three[1]->x() - 10);
    EXPECT_EQ(three[2]->x(), three[1]->geometry().right() + 1 + 10);

    // A long line widens the box; no line text at all keeps one line's height.
    rec = withLines(1, {QString(60, QChar(u'長'))});
    box.setMessageRec(rec);
    EXPECT_GT(box.width(), 530);
    // The width follows the label: its right edge plus 30 pixels, the same 30 that turn the
    // 500-pixel minimum into 530.
    EXPECT_EQ(box.width(), 30 + box.Label(0)->geometry().right() + 1);
    box.setMessageRec(withLines(1, {}));
    EXPECT_EQ(box.height(), 38 + 36 + 24);
}

TEST(z5MessageDlg2, AgreementEnablesTheFirstButton) {
    TMessage2InfoRec rec = withLines(3, {QStringLiteral("内容を確認しました。")});
    // No buttons are set here, so those of kind 3 from the initialised record apply. The first one
    // answers mrOk.
    rec.Agree = 1;
    rec.AgreeCaption = QStringLiteral("同意する");
    whenShown([](TMessageBox2* box) {
        // Until the box is ticked only the first button is locked, and the focus starts on the
        // check box, so Return or Space cannot confirm by accident.
        EXPECT_FALSE(box->Button(0)->isEnabled());
        EXPECT_TRUE(box->Button(1)->isEnabled());
        EXPECT_EQ(box->focusWidget(), box->AgreeBox());
        QTest::mouseClick(box->AgreeBox(), Qt::LeftButton, {}, QPoint(6, box->AgreeBox()->height() / 2));
        EXPECT_TRUE(box->Button(0)->isEnabled());
        QTest::keyClick(box->Button(0), Qt::Key_Space);
    });
    EXPECT_EQ(ShowMessageBox2(rec), mrOk);
    // The tick is written back into the caller's record, which is why the record is passed as a
    // variable.
    EXPECT_TRUE(rec.AgreeCheck);

    // A blank caption shows no check box and leaves the button enabled.
    TMessageBox2 box;
    rec.AgreeCaption = QStringLiteral("  ");
    // The agreement from the first part is taken back, so the button below is enabled because of
    // the blank caption and not because of an old tick.
    rec.AgreeCheck = false;
    box.setMessageRec(rec);
    box.setPrepare(true);
    EXPECT_TRUE(box.AgreeBox()->isHidden() || !box.AgreeBox()->isVisibleTo(&box));
    EXPECT_TRUE(box.Button(0)->isEnabled());
}

TEST(z5MessageDlg2, PredefinedTypesIgnoreTheCallersLines) {
    TMessageBox2 box;
    TMessage2InfoRec rec = withLines(1, {QStringLiteral("呼び出し側の行")});
    rec.Title = QStringLiteral("呼び出し側");
    // A predefined number replaces title, lines and buttons together: 4112 gives two buttons, 4113
    // below a single OK.
    rec.MessageType = 4112;
    box.setMessageRec(rec);
    box.setPrepare(true);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("確認"));
    EXPECT_EQ(box.Label(0)->text(),
              QStringLiteral("このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています。"));
    EXPECT_EQ(box.Label(4)->text(), QString());
    EXPECT_EQ(shownButtons(box).size(), 2);

    rec.MessageType = 4113;
    box.setMessageRec(rec);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("情報"));
    EXPECT_EQ(box.Label(3)->text(), QStringLiteral("または、過去バージョンのプログラムを起動し選択してください。"));
    ASSERT_EQ(shownButtons(box).size(), 1);
    EXPECT_EQ(shownButtons(box)[0]->text(), QStringLiteral("OK(&O)"));

    // A red line of a predefined message, and an unknown type: an empty information box.
    TMessage2InfoRec red;
    ASSERT_TRUE(ApplyPredefinedMessage(0x10002011, red));
    EXPECT_EQ(red.Caption[2].Color, clRed);
    TMessage2InfoRec unknown = withLines(0, {QStringLiteral("x")});
    // An unknown number still returns true, and the caller's own line is wiped as well.
    ASSERT_TRUE(ApplyPredefinedMessage(99, unknown));
    EXPECT_EQ(unknown.Title, QStringLiteral("情報"));
    EXPECT_TRUE(unknown.Caption[0].Text.isEmpty());
}

TEST(z5MessageDlg2, CtrlCCopiesTitleAndAllLines) {
    TMessage2InfoRec rec = withLines(1, {QStringLiteral("接続できません。"), QStringLiteral("設定を確認してください。")});
    whenShown([](TMessageBox2* box) {
        pressFocused(box, Qt::Key_C); // a plain C does nothing
        // Ctrl+C leaves the box open, so Escape has to follow to end the modal loop. That is where
        // the mrNone below comes from.
        QTest::keyClick(box->focusWidget(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
    });
    // The clipboard is emptied first, so that text left by something else cannot pass the check.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(ShowMessageBox2(rec), mrNone);
    QString expected = QStringLiteral("---------------------------\r\nエラー\r\n---------------------------\r\n"
                                      "接続できません。\r\n設定を確認してください。\r\n");
    // All fifteen caption lines are copied, empty ones included: two filled lines are followed by
    // thirteen bare line ends.
    for (int i = 2; i < 15; ++i) expected += QStringLiteral("\r\n");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

TEST(z5MessageDlg2, OnlyWebLinksAreOpened) {
    QList<QUrl> opened;
    // The replacement collects the addresses instead of starting a browser, and the call hands
    // back the opener that was set before.
    const TMessageBox2::TLinkOpener previous = TMessageBox2::SetLinkOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    TMessageBox2 box;
    TMessage2InfoRec rec = withLines(2, {QStringLiteral("詳しくはこちら"), QStringLiteral("ファイル"),
                                         QStringLiteral("別の形式")});
    rec.Caption[0].LinkURL = QStringLiteral("https://example.com/help.html");
    rec.Caption[1].LinkURL = QStringLiteral("/usr/bin/xterm");
    rec.Caption[2].LinkURL = QStringLiteral("file:///etc/passwd");
    box.setMessageRec(rec);
    box.setPrepare(true);
    showActive(&box);
    const QColor linkBlue(0, 0, 255);
    for (int i = 0; i < 3; ++i) {
        // All three lines look like links before they are clicked, including the two whose targets
        // will not be opened.
        EXPECT_EQ(box.Label(i)->palette().color(QPalette::WindowText), linkBlue);
        QTest::mouseClick(box.Label(i), Qt::LeftButton, {}, QPoint(3, 3));
    }
    // The opener is put back before the ASSERT below, which leaves the test on failure. Otherwise
    // the lambda would stay installed with a reference to a list that no longer exists.
    TMessageBox2::SetLinkOpener(previous);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.com/help.html")));
    // Only the link that was opened changes to the visited colour; the two refused ones stay blue.
    EXPECT_EQ(box.Label(0)->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x80));
    EXPECT_EQ(box.Label(1)->palette().color(QPalette::WindowText), linkBlue);
    EXPECT_EQ(box.Label(2)->palette().color(QPalette::WindowText), linkBlue);
}

// With the widget services installed, a prompt of core is a real message box and the pressed
// button reaches core.
TEST(z5MessageDlg2, CorePromptAppearsAsMessageBox) {
    testsupport::TempDir root;
    // The old value is kept so the variable can be restored at the end, since the environment
    // belongs to the whole test process.
    const QByteArray oldRoot = qgetenv("OVREN_SETTINGS_ROOT");
    qputenv("OVREN_SETTINGS_ROOT", QFile::encodeName(root.path()));

    QString seenLine;
    whenShown([&](TMessageBox2* box) {
        seenLine = box->Label(0)->text();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("警告"));
        EXPECT_FALSE(box->Button(1)->isHidden());
        QTest::keyClick(box->Button(1), Qt::Key_Space); // いいえ
    });
    // The prompt comes up only if the user running the test may not write to the root folder.
    QString folder = QStringLiteral("/");
    EXPECT_FALSE(fnCheckWriteFolder(folder));
    EXPECT_EQ(seenLine, QStringLiteral("この場所に保存するアクセス許可がありません。"));

    whenShown([](TMessageBox2* box) { QTest::keyClick(box->Button(0), Qt::Key_Space); }); // はい
    folder = QStringLiteral("/");
    EXPECT_TRUE(fnCheckWriteFolder(folder));
    // The folder is passed by reference: answering yes replaces it with the documents folder and
    // makes the check succeed.
    EXPECT_EQ(folder, fnGetMyDocuments());

    // A null value means the variable was not set before, so it is removed again and not left
    // behind as an empty one.
    if (oldRoot.isNull()) qunsetenv("OVREN_SETTINGS_ROOT");
    else qputenv("OVREN_SETTINGS_ROOT", oldRoot);
}

// The simpler message box of core, shown through the same box until it has its own form.
TEST(z5MessageDlg2, SimpleMessageBoxKeepsItsButtonsAndAgreement) {
    // The simpler message box is its own dialog now, installed with the widget services.
    TMessageInfoRec rec;
    InitMessageBoxRec(rec);
    rec.MessageType = 2;
    rec.WindowTitle = QStringLiteral("確認");
    rec.MainCaption = QStringLiteral("データを削除します。");
    // whenShown looks for a TMessageBox2 and would not find this dialog, so the same timer pattern
    // is repeated for the other class.
    QTimer::singleShot(0, [] {
        auto* box = dynamic_cast<TMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->cboxAgree->isHidden());
        EXPECT_FALSE(box->btnOK->isEnabled());
        EXPECT_EQ(box->lblMain->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // OK stays locked until the agreement is ticked, so the test leaves through Cancel, whose
        // result reaches the caller as mrCancel.
        box->btnCancel->click();
    });
    EXPECT_EQ(ShowMessageBox(rec), mrCancel);
}
