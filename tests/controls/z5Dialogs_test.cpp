/*
 * Runs the message, input and file dialogs through modal loops and checks their results, texts and
 * saved history. A test normally fills a dialog through its setters, calls SetPrepare(true) to
 * apply them to the controls, and then hands the user's actions to execWith, which runs them once
 * the dialog is up. Refused input goes through okExpectingMessage, which answers the message box
 * and cancels the dialog that stayed open. The file dialog tests share HistoryFixture, which keeps
 * the history file and the folders in a temporary directory.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <QTextDocument>

#include "Controls3TestApp.h"
#include "FocusKeys.h"
#include "TestSupport.h"
#include "controls/VemmerExDateEdit.h"
#include "controls/z5FileOperationDlg.h"
#include "controls/z5FileOperationDlgEx1.h"
#include "controls/z5InputDlg.h"
#include "controls/z5MessageDlg.h"
#include "core/uAccFunction2.h"

namespace {

using z5MessageDlg = ::testing::Test;
using z5InputDlg = ::testing::Test;
using z5FileOperationDlg = ::testing::Test;

// Runs `act` on the dialog once it is shown modally and answers its result.
template <class Dialog>
int execWith(Dialog& d, std::function<void(Dialog&)> act)
{
    // Must be registered before exec, which does not return until the dialog closes.
    onNextModal([&d, act](QWidget*) { act(d); });
    return d.exec();
}

// Clicks OK on the dialog and, when a message box comes up instead of the dialog closing,
// answers it and records its text; then cancels the dialog if it is still open.
template <class Dialog>
int okExpectingMessage(Dialog& d, QString* message)
{
    // The result tells the two outcomes apart: mrOk when the input was accepted, mrCancel when the
    // dialog stayed open and had to be cancelled. If no message box comes up, the caller's message
    // is left as it was.
    return execWith<Dialog>(d, [message](Dialog& dlg) {
        // Armed before the click, because the message box blocks inside it.
        acceptNextMessage(message);
        dlg.btnOK->click();
        if (dlg.isVisible())
            QTimer::singleShot(0, &dlg, [&dlg]() {
                // Checked again because the dialog may have closed between queuing this call and
                // running it.
                if (dlg.isVisible())
                    dlg.btnCancel->click();
            });
    });
}

} // namespace

TEST_F(z5MessageDlg, KindsOfButtonsAndAgreement)
{
    // Expected state per kind. Kind 1 hides btnOK and captions btnCancel as OK. Kinds 2 and 3 both
    // show the agreement box, but only 2 keeps OK disabled until it is ticked.
    struct Case { Integer type; bool okShown; QString cancelText; bool agree; bool okEnabled; };
    const Case cases[] = {{0, true, QStringLiteral("キャンセル"), false, true},
                          {1, false, QStringLiteral("OK"), false, true},
                          {2, true, QStringLiteral("キャンセル"), true, false},
                          {3, true, QStringLiteral("キャンセル"), true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TMessageBox box;
        box.SetProcType(c.type);
        box.SetMessageCaption({QStringLiteral("一行目"), QStringLiteral("二行目")});
        box.SetAgreeCaption(QString());
        box.SetPrepare(true);
        // The box has not been shown yet, so isVisible would be false for every control;
        // isVisibleTo asks whether it would appear along with the box.
        EXPECT_EQ(box.btnOK->isVisibleTo(&box), c.okShown);
        EXPECT_EQ(box.btnCancel->text(), c.cancelText);
        EXPECT_EQ(box.cboxAgree->isVisibleTo(&box), c.agree);
        EXPECT_EQ(box.btnOK->isEnabled(), c.okEnabled);
        if (c.agree) {
            EXPECT_TRUE(box.cboxAgree->text().isEmpty());
        }
    }

    // Kind 2: OK follows the check box; kind 1: the single button answers OK, Esc Cancel.
    TMessageBox agree;
    agree.SetProcType(2);
    agree.SetPrepare(true);
    EXPECT_EQ(execWith<TMessageBox>(agree, [](TMessageBox& b) {
                  b.cboxAgree->click();
                  EXPECT_TRUE(b.btnOK->isEnabled());
                  b.btnOK->click();
              }),
              mrOk);
    EXPECT_TRUE(agree.AgreeCheck());

    TMessageBox single;
    single.SetProcType(1);
    single.SetPrepare(true);
    // In kind 1 the button that answers mrOk is btnCancel, so its name does not tell its result.
    // The same box is then run a second time without being prepared again.
    EXPECT_EQ(execWith<TMessageBox>(single, [](TMessageBox& b) { b.btnCancel->click(); }), mrOk);
    EXPECT_EQ(execWith<TMessageBox>(single, [](TMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }),
              mrCancel);
}

// The data-state box: a reason of two lines ("\r" between them) and a single OK, which Return
// presses; in a box with OK and Cancel, Return presses the focused Cancel.
TEST_F(z5MessageDlg, CarriageReturnsBreakLinesAndReturnPressesTheFocusedButton)
{
    TMessageBox single;
    single.SetProcType(1);
    single.SetMainCaption(QStringLiteral("このデータは使用中のため処理が行えません。\r前回、異常終了した場合は…"));
    single.SetMessageCaption({QStringLiteral("【データフォルダ】\r\n　/data/0001")});
    single.SetPrepare(true);
    EXPECT_EQ(single.lblMain->text(),
              QStringLiteral("このデータは使用中のため処理が行えません。\n前回、異常終了した場合は…"));
    // "\r\n" counts as one break: two blocks, not three with an empty one between.
    EXPECT_EQ(single.MessageArea->document()->blockCount(), 2);
    const auto returnOnFocus = [](TMessageBox& b) {
        b.activateWindow();
        // The key goes to whichever widget has the focus, so the box must be the active window
        // first.
        if (!QTest::qWaitForWindowActive(&b, 2000)) ADD_FAILURE() << "the box never became active";
        testsupport::keyToFocus(Qt::Key_Return);
    };
    EXPECT_EQ(execWith<TMessageBox>(single, returnOnFocus), mrOk);

    TMessageBox both;
    both.SetProcType(0);
    both.SetPrepare(true);
    // With two buttons the focus starts on Cancel, so a stray Return does not confirm.
    EXPECT_EQ(execWith<TMessageBox>(both, returnOnFocus), mrCancel);
}

TEST_F(z5MessageDlg, NoLinesMakeTheBoxShorter)
{
    TMessageBox box;
    box.SetMessageCaption({QStringLiteral("行")});
    box.SetPrepare(true);
    const int full = box.height();
    EXPECT_EQ(full, 293);
    // The same box is prepared again with an empty list, so the height has to be worked out
    // afresh: 293 - 156 = 137.
    box.SetMessageCaption({});
    box.SetPrepare(true);
    EXPECT_FALSE(box.MessageArea->isVisibleTo(&box));
    EXPECT_EQ(box.height(), full - 156);
    // QRect's bottom is the last row inside the rectangle, hence the + 1. The button panel must
    // end flush with the shortened box.
    EXPECT_EQ(box.pnlBottom->geometry().bottom() + 1, box.height());
}

TEST_F(z5InputDlg, EmptyPasswordRefusedAndMasked)
{
    TInputDlgBox d;
    d.SetProcType(1);
    d.SetPrepare(true);
    EXPECT_EQ(d.txtInput->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(d.btnFuseji->isVisibleTo(&d));
    // The button switches the masked field to plain text.
    d.btnFuseji->click();
    EXPECT_EQ(d.txtInput->echoMode(), QLineEdit::Normal);
    QString message;
    // Nothing was typed, so OK brings the message and leaves the dialog open, and the helper
    // cancels it.
    EXPECT_EQ(okExpectingMessage(d, &message), mrCancel);
    EXPECT_EQ(message, QStringLiteral("入力してから[OK]ボタンを押して下さい。"));
}

TEST_F(z5InputDlg, ForbiddenWordsAndNamesOutsideThePath)
{
    struct Case { QString typed; Integer inputType; bool accepted; QString message; };
    const QString forbidden = QStringLiteral("使えません");
    const Case cases[] = {
        {QStringLiteral("  abc　"), 0, false, forbidden},
        {QStringLiteral("abcd"), 0, true, QString()},
        {QStringLiteral(" .. "), 40, false, forbidden},
        {QStringLiteral("."), 0, true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TInputDlgBox d;
        d.SetInputType(c.inputType);
        // The forbidden words come as one string with a word per line.
        d.SetKinsiWords(QStringLiteral("abc\r\nxyz"));
        d.SetKinsiWordsMessage(forbidden);
        d.SetPrepare(true);
        d.txtInput->setText(c.typed);
        QString message;
        EXPECT_EQ(okExpectingMessage(d, &message) == mrOk, c.accepted);
        EXPECT_EQ(message, c.message);
        if (c.accepted) {
            EXPECT_EQ(d.InputText(), c.typed);
        }
    }

    TInputDlgBox d;
    d.SetInputType(40);
    d.SetPrepare(true);
    d.txtInput->setText(QStringLiteral(".."));
    QString message;
    okExpectingMessage(d, &message);
    // Without a message of the caller's own, the dialog falls back on its built-in text.
    EXPECT_EQ(message, QStringLiteral("この名前は使用できません。"));
}

TEST_F(z5InputDlg, KeyFilterAppliesToKeysAndPaste)
{
    TInputDlgBox d;
    d.SetInputType(40);
    d.SetPrepare(true);
    d.show();
    d.txtInput->setFocus();
    QTest::keyClicks(d.txtInput, QStringLiteral("a:b\\c"));
    // Typed characters are filtered one at a time: the colon and the backslash drop out and the
    // letters around them stay.
    EXPECT_EQ(d.txtInput->text(), QStringLiteral("abc"));
    d.txtInput->insert(QStringLiteral("データ"));
    EXPECT_EQ(d.txtInput->text(), QStringLiteral("abcデータ"));
    d.txtInput->insert(QStringLiteral("x/y")); // a paste with a refused character is refused
    EXPECT_EQ(d.txtInput->text(), QStringLiteral("abcデータ"));

    // The new input type takes effect at once, without another SetPrepare.
    d.SetInputType(10);
    d.txtInput->clear();
    QTest::keyClicks(d.txtInput, QStringLiteral("1a-2.5"));
    // Type 10 lets digits, the minus sign and the point through, so just the "a" is lost.
    EXPECT_EQ(d.txtInput->text(), QStringLiteral("1-2.5"));
    // Type 0 lifts the filter and leaves the text already in the field alone.
    d.SetInputType(0);
    QTest::keyClicks(d.txtInput, QStringLiteral("z"));
    EXPECT_EQ(d.txtInput->text(), QStringLiteral("1-2.5z"));
    d.hide();
}

TEST_F(z5InputDlg, AmountComboAndDates)
{
    TInputDlgBox amount;
    amount.SetProcType(3);
    amount.SetKingakuTani(1);
    amount.SetPrepare(true);
    EXPECT_EQ(amount.lblKingakuTani->text(), QStringLiteral("千円"));
    amount.txtKingaku->setText(QStringLiteral("  "));
    EXPECT_EQ(execWith<TInputDlgBox>(amount, [](TInputDlgBox& d) { d.btnOK->click(); }), mrOk);
    // A blank amount is not refused; it comes back as "0".
    EXPECT_EQ(amount.InputText(), QStringLiteral("0"));

    // Amounts typed into the focused field: 11 digits whatever the commas add, and the keypad's
    // point types "000".
    const struct {
        QString keys;
        bool keypadPointAfter;
        QString want;
    } typed[] = {
        {QStringLiteral("1234567890"), false, QStringLiteral("1,234,567,890")},
        {QStringLiteral("12345678901"), false, QStringLiteral("12,345,678,901")},
        {QStringLiteral("123456789012"), false, QStringLiteral("12,345,678,901")},
        {QStringLiteral("-98765"), true, QStringLiteral("-98,765,000")},
    };
    for (const auto& t : typed) {
        TInputDlgBox box;
        box.SetProcType(3);
        box.SetPrepare(true);
        EXPECT_EQ(execWith<TInputDlgBox>(box, [&t](TInputDlgBox& d) {
                      ASSERT_TRUE(testsupport::showActive(&d));
                      EXPECT_EQ(testsupport::focusedWidget(), d.txtKingaku);
                      // Selected so that the typed keys replace whatever the field was prepared
                      // with.
                      d.txtKingaku->selectAll();
                      testsupport::textToFocus(t.keys);
                      // The keypad modifier is what tells this key from the ordinary full stop.
                      if (t.keypadPointAfter) QTest::keyClick(testsupport::focusedWidget(), Qt::Key_Period, Qt::KeypadModifier);
                      d.btnOK->click();
                  }),
                  mrOk);
        EXPECT_EQ(box.InputText(), t.want) << t.keys.toStdString();
    }

    // The same dialog shown twice keeps working; the list value comes back untrimmed.
    TInputDlgBox combo;
    // The second round shows that preparing again refills the list: the count is 2, not 4. The
    // items are set in both rounds because ComboItems is empty once the dialog has run.
    for (int round = 0; round < 2; ++round) {
        combo.SetProcType(2);
        combo.SetComboItems({QStringLiteral("甲"), QStringLiteral("乙")});
        combo.SetInputCheck(true);
        combo.SetPrepare(true);
        EXPECT_EQ(combo.cmbInput->count(), 2);
        // A value that is not in the list is accepted, even with the input check on.
        combo.cmbInput->setEditText(QStringLiteral(" 丙 "));
        EXPECT_EQ(execWith<TInputDlgBox>(combo, [](TInputDlgBox& d) { d.btnOK->click(); }), mrOk);
        EXPECT_EQ(combo.InputText(), QStringLiteral(" 丙 "));
        EXPECT_TRUE(combo.ComboItems().isEmpty());
    }
    combo.SetPrepare(true);
    // A full-width space alone counts as empty. The input check set in the loop is still in force.
    combo.cmbInput->setEditText(QStringLiteral("　"));
    QString message;
    okExpectingMessage(combo, &message);
    EXPECT_EQ(message, QStringLiteral("入力または選択してから[OK]ボタンを押して下さい。"));

    TInputDlgBox dates;
    dates.SetProcType(4);
    dates.SetInputDate1(EncodeDate(2024, 4, 1));
    dates.SetPrepare(true);
    // The date is shown in the Japanese calendar; 1 April 2024 falls in the era 令和.
    EXPECT_EQ(dates.txtHizuke1->GengoCombo->currentText(), QStringLiteral("令和"));
    EXPECT_TRUE(dates.txtHizuke2->IsEmpty());
    EXPECT_EQ(execWith<TInputDlgBox>(dates, [](TInputDlgBox& d) { d.btnOK->click(); }), mrOk);
    EXPECT_DOUBLE_EQ(dates.InputDate1(), EncodeDate(2024, 4, 1));
    // The second date was not set and stays empty, which reads back as 0.
    EXPECT_EQ(dates.InputDate2(), 0);

    // A date the edit refuses keeps the dialog open.
    dates.SetPrepare(true);
    // Month 13 cannot be converted, so OK brings the message and the dialog stays open.
    dates.txtHizuke2->MonthEdit->setText(QStringLiteral("13"));
    dates.txtHizuke2->YearEdit->setText(QStringLiteral("6"));
    dates.txtHizuke2->DayEdit->setText(QStringLiteral("1"));
    dates.txtHizuke2->GengoCombo->setCurrentIndex(0);
    EXPECT_EQ(okExpectingMessage(dates, &message), mrCancel);
    EXPECT_EQ(message, QStringLiteral("日付が正しくありません（変換できません）．　　"));
}

namespace {

// Holds a temporary directory with the history file hist.ini and any folders a test asks for. The
// dialogs are pointed at it by setUp.
struct HistoryFixture {
    testsupport::TempDir dir;
    QString iniFolder() const { return dir.path(); }
    QString iniPath() const { return dir.file(QStringLiteral("hist.ini")); }
    // Creates the folder as well as naming it, so the paths put into the history exist.
    QString folder(const QString& name) const
    {
        const QString p = dir.file(name);
        QDir().mkpath(p);
        return p;
    }
    void writeIni(const QByteArray& utf8)
    {
        QFile f(iniPath());
        // A failed assertion leaves just this helper; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(utf8);
    }
    // The file, section and default place are set before SetPrepare, which fills the list from
    // them. Type 1 asks for a folder and a file name; type 2 asks for a folder alone.
    void setUp(TFileOperationBox& d, Integer type = 1)
    {
        d.SetProcType(type);
        d.SetIniFolder(iniFolder());
        d.SetIniFile(QStringLiteral("hist.ini"));
        d.SetIniSection(QStringLiteral("Save"));
        d.SetIniWrite(true);
        d.SetDefaultFolder(folder(QStringLiteral("default")));
        d.SetDefaultFile(QStringLiteral("out.xml"));
        d.SetPrepare(true);
    }
    QStringList listed(const TFileOperationBox& d) const
    {
        QStringList out;
        for (int i = 0; i < d.cmbFileSelect->count(); ++i)
            out << d.cmbFileSelect->itemText(i);
        return out;
    }
};

} // namespace

TEST_F(z5FileOperationDlg, HistoryReadRememberedAndRewritten)
{
    HistoryFixture h;
    {
        TFileOperationBox d; // no history file: the default only
        h.setUp(d);
        // With no history file the list is not empty: the default folder is its single entry.
        EXPECT_EQ(h.listed(d), QStringList{d.DefaultFolder()});
    }

    QByteArray ini = "[Save]\r\n";
    QStringList eight;
    for (int i = 1; i <= 8; ++i) {
        eight << h.folder(QStringLiteral("h%1").arg(i));
        // The third key is deliberately not a HIST key. Its folder is still listed, so the reader
        // goes by the section's lines and not by the key names.
        const QString key = i == 3 ? QStringLiteral("Other") : QStringLiteral("HIST%1").arg(i);
        ini += (key + QLatin1Char('=') + eight.last() + QStringLiteral("\r\n")).toUtf8();
    }
    h.writeIni(ini);

    TFileOperationBox d;
    h.setUp(d);
    // The entries keep the order of the file and the default folder is added after them, at index
    // 8.
    EXPECT_EQ(h.listed(d), eight + QStringList{d.DefaultFolder()});
    d.cmbFileSelect->setCurrentIndex(8);
    EXPECT_EQ(execWith<TFileOperationBox>(d, [](TFileOperationBox& b) { b.btnOK->click(); }), mrOk);
    EXPECT_EQ(d.ResultFilePath(), QDir(d.DefaultFolder()).filePath(QStringLiteral("out.xml")));

    QFile f(h.iniPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GE(bytes.size(), 2);
    // The test wrote the file as UTF-8 without a mark. The dialog reads that but writes the
    // history back as UTF-16, little endian.
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2)); // UTF-16 with its mark
    QString text;
    pcReadIniSection(h.iniPath(), QStringLiteral("Save"), text);
    // The chosen folder moves to the front and the others shift down by one. The list is cut at
    // eight: HIST2 to HIST8 hold h1 to h7, and h8 drops out.
    QStringList expected{QStringLiteral("HIST1=") + d.DefaultFolder()};
    for (int i = 0; i < 7; ++i)
        expected << QStringLiteral("HIST%1=%2").arg(i + 2).arg(eight[i]);
    EXPECT_EQ(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts).replaceInStrings(QStringLiteral("\r"), QString()),
              expected);

    // Deleting the history keeps the shown location only.
    TFileOperationBox again;
    h.setUp(again);
    // Index 2 is now h2, since the previous run put the default folder first.
    again.cmbFileSelect->setCurrentIndex(2);
    const QString kept = again.cmbFileSelect->currentText();
    // The confirmation goes through core's message seam.
    struct Yes : IMessageService {
        Integer showMessageBox2(TMessage2InfoRec&) override { return mrOk; }
        Integer showMessageBox(TMessageInfoRec&) override { return mrOk; }
    } yes;
    IMessageService* old = SetMessageService(&yes);
    again.btnHistDelete->click();
    // The old service goes back before yes leaves its scope, as the seam holds a pointer to it.
    SetMessageService(old);
    EXPECT_EQ(h.listed(again), QStringList{kept});
    text.clear();
    pcReadIniSection(h.iniPath(), QStringLiteral("Save"), text);
    // The file is rewritten by the delete button itself; the dialog is never confirmed. The kept
    // folder becomes HIST1.
    EXPECT_EQ(text.trimmed(), QStringLiteral("HIST1=") + kept);
}

TEST_F(z5FileOperationDlg, FileNameMustBePlainAndFoldersHaveNoName)
{
    HistoryFixture h;
    // Names with a path part, the parent folder and a full-width blank are refused alike, with the
    // same message as for a missing name.
    for (const QString& name : {QStringLiteral("../x.xml"), QStringLiteral("a/b"), QStringLiteral(".."),
                                QStringLiteral("　")}) {
        SCOPED_TRACE(name.toStdString());
        TFileOperationBox d;
        h.setUp(d);
        d.txtFileName->setText(name);
        QString message;
        EXPECT_EQ(okExpectingMessage(d, &message), mrCancel);
        EXPECT_EQ(message, QStringLiteral("ファイル名を入力または[参照]ボタンより選択して下さい。\n"));
    }

    TFileOperationBox folder;
    h.setUp(folder, 2);
    EXPECT_FALSE(folder.txtFileName->isVisibleTo(&folder));
    EXPECT_EQ(execWith<TFileOperationBox>(folder, [](TFileOperationBox& b) { b.btnOK->click(); }), mrOk);
    // In folder mode there is no name to append, so the result is the folder itself.
    EXPECT_EQ(folder.ResultFilePath(), folder.DefaultFolder());
}

TEST_F(z5FileOperationDlg, BrowseTakesTheChosenFilesFolderAndName)
{
    HistoryFixture h;
    const QString other = h.folder(QStringLiteral("elsewhere"));
    TFileOperationBox d;
    h.setUp(d, 1);
    execWith<TFileOperationBox>(d, [other](TFileOperationBox& b) {
        // A second handler is armed inside the first, because the browse click blocks until the
        // file dialog it opens has closed.
        onNextModal([other](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->windowTitle(), QStringLiteral("ファイルの選択"));
            fd->selectFile(QDir(other).filePath(QStringLiteral("chosen.xml")));
            // QFileDialog's accept is protected, so it is invoked by name through the meta-object
            // system.
            QMetaObject::invokeMethod(fd, "accept");
        });
        b.btnSansyo->click();
        // Cancelling ends the run, yet the controls keep what browsing put into them, and the
        // checks below read that.
        b.btnCancel->click();
    });
    EXPECT_EQ(d.cmbFileSelect->currentText(), other);
    // The chosen folder is inserted at the top of the list, not added at the end.
    EXPECT_EQ(d.cmbFileSelect->itemText(0), other);
    EXPECT_EQ(d.txtFileName->text(), QStringLiteral("chosen.xml"));
}

// Tab reaches every control of the save and the restore dialogs, down the form.
TEST_F(z5FileOperationDlg, TabReachesTheBrowseAndHistoryButtons)
{
    HistoryFixture h;
    TFileOperationBox save;
    h.setUp(save, 3);
    TFileOperationBoxEx1 restore;
    h.setUp(restore, 2);
    const struct {
        const char* name;
        TFileOperationBox* box;
        QList<QWidget*> order;
    } cases[] = {
        {"save", &save, {save.cmbFileSelect, save.btnSansyo, save.btnHistDelete}},
        {"restore", &restore, {restore.btnSelect1, restore.cmbFileSelect, restore.btnSansyo, restore.btnHistDelete}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::showActive(c.box));
        // The first control gets the focus directly; each further one must be reached by a single
        // Tab, so a control missing from the tab order shifts the rest of the list.
        c.order.first()->setFocus();
        QList<QWidget*> reached{QApplication::focusWidget()};
        for (int i = 1; i < c.order.size(); ++i) {
            testsupport::keyToFocus(Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        EXPECT_EQ(reached, c.order);
        // Hidden so that the next dialog can become the active window.
        c.box->hide();
    }
}

TEST_F(z5FileOperationDlg, VariantWithDefaultPlaceClosesAtOnce)
{
    HistoryFixture h;
    TFileOperationBoxEx1 d;
    h.setUp(d);
    // Button 2 stands for the default place: the folder list is disabled and the file name is not
    // checked, so even "../bad" lets OK through. The result path is then empty, and the caller has
    // to go by CheckedBtn.
    d.SetCheckedBtn(2);
    EXPECT_FALSE(d.cmbFileSelect->isEnabled());
    d.txtFileName->setText(QStringLiteral("../bad"));
    EXPECT_EQ(execWith<TFileOperationBoxEx1>(d, [](TFileOperationBoxEx1& b) { b.btnOK->click(); }), mrOk);
    EXPECT_EQ(d.CheckedBtn(), 2);
    EXPECT_TRUE(d.ResultFilePath().isEmpty());

    // Back on button 1 the same dialog enables the list again and builds its result from folder
    // and name. There is no history file, so the folder is the default one.
    d.SetCheckedBtn(1);
    EXPECT_TRUE(d.cmbFileSelect->isEnabled());
    d.txtFileName->setText(QStringLiteral("good.dat"));
    EXPECT_EQ(execWith<TFileOperationBoxEx1>(d, [](TFileOperationBoxEx1& b) { b.btnOK->click(); }), mrOk);
    EXPECT_EQ(d.CheckedBtn(), 1);
    EXPECT_EQ(d.ResultFilePath(), QDir(d.DefaultFolder()).filePath(QStringLiteral("good.dat")));
}
