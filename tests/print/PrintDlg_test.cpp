// The print options dialog and the report colour dialog on a fresh definition database: the
// record's defaults, the OK/Preview/Copy/Cancel handling, the choices kept per operator and
// report in STYLECOLOR, and the report colours with the picker's custom colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "../core/DataModule_company_fixture.h"
#include "FocusKeys.h"
#include "controls/xCheckBox.h"
#include "controls/xEdit.h"
#include "controls/xRadioButton.h"
#include "print/z5PrintDlg.h"
#include "print/z5PrnColorSet.h"

namespace {

// The four colours differ, so a mix-up of two fields shows. Each reads the same with red and blue
// swapped, so byte order plays no part in them.
constexpr TColor kFrame = 0x111111, kGrid = 0x222222, kHead = 0xD7FFD7, kTotal = 0xC0C0C0;

// Runs AStep on the next modal dialog of type T once it is shown (a zero-time timer that retries
// until the dialog is up).
template <typename T>
void onModal(std::function<void(T&)> AStep) {
    // Call this before the click that opens the dialog, because that click returns only when the
    // dialog has closed. A modal dialog of another type is passed over and the timer goes on
    // waiting.
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, AStep] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            if (auto* t = dynamic_cast<T*>(d); t && t->isVisible()) {
                // The timer has to stop before the step runs: a step may open a further dialog,
                // whose event loop would fire the timer again and repeat the step. It is inside
                // its own signal here, hence deleteLater and not delete.
                timer->stop();
                timer->deleteLater();
                AStep(*t);
            }
        }
    });
    timer->start();
}

// Prepares print dialogs over the company fixture's database, with the operator's colours in
// SysDef set to known values. InitDefRecord copies those colours into a record, so the tests can
// tell a report's own colour from an inherited one.
class PrintDlgTest : public dmtest::CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        SysDef.LineColor1 = kFrame;
        SysDef.LineColor2 = kGrid;
        SysDef.NetColor1 = kHead;
        SysDef.NetColor2 = kTotal;
    }

    // A prepared dialog on `rec` with every area shown and the operator's choices used.
    std::unique_ptr<TPrintDlgBox> dialog(TDefaultPrintRec& rec, bool userColors = true) {
        // The settings come before SetPrepare, which already applies the saved choices to the
        // record. The dialog keeps the record's address and fills it when it ends, so declare the
        // record before the dialog.
        auto dlg = std::make_unique<TPrintDlgBox>();
        dlg->UserColorUse = userColors;
        dlg->DefaultPrintRec = &rec;
        dlg->WindowTitle = QStringLiteral("試算表の印刷");
        dlg->MainCaption = QStringLiteral("試算表を印刷します。");
        dlg->SetPrepare(true);
        return dlg;
    }
    static TDefaultPrintRec record(const QString& name) {
        TDefaultPrintRec rec;
        TPrintDlgBox::InitDefRecord(rec);
        // The name is set after InitDefRecord, which clears it.
        rec.PrintName = name;
        return rec;
    }
    // Shows the dialog modally and presses `button` in it; answers the modal result.
    static int press(TPrintDlgBox& dlg, QAbstractButton* button) {
        // The click is queued first and runs inside exec's event loop; a click made before exec
        // would not end it.
        QTimer::singleShot(0, button, [button] { button->click(); });
        return dlg.exec();
    }
    // Reads the row of the current operator in the order frame, grid, head, total, text. The key
    // must be in its stored form, prefix and capitals included, such as "020-SHISANHYO".
    QVariantList styleRow(const QString& key) {
        QVariantList row;
        for (const char* col : {"LINECOLOR1", "LINECOLOR2", "NETCOLOR1", "NETCOLOR2", "SSTR"})
            row << defValue(QStringLiteral("SELECT %1 FROM STYLECOLOR WHERE OPCODE=%2 AND STYLENAME='%3'")
                                .arg(QLatin1String(col)).arg(SysDef.OPCODE).arg(key));
        return row;
    }
    // Counts the rows of all operators and keys, so it also shows rows that a test did not expect.
    int styleRows() { return defValue(QStringLiteral("SELECT COUNT(*) FROM STYLECOLOR")).toInt(); }
};

TEST_F(PrintDlgTest, FreshRecordAndTheKeyOfItsSavedChoices) {
    TDefaultPrintRec rec;
    // These fields get values other than the defaults, so the checks show that InitDefRecord
    // overwrites them.
    rec.PrintName = QStringLiteral("x");
    rec.Both = true;
    rec.Sonota = QStringLiteral("C010=1");
    TPrintDlgBox::InitDefRecord(rec);
    EXPECT_EQ(rec.PrintName, QString());
    EXPECT_EQ(rec.ColorKbn, 0);
    EXPECT_EQ(rec.StartPage, 1);
    EXPECT_FALSE(rec.Both);
    EXPECT_EQ(rec.PrintFontType, 0);
    EXPECT_EQ((QList<Integer>{rec.TitleFontSize, rec.HeaderFontSize, rec.DetailFontSize}), (QList<Integer>{16, 9, 10}));
    EXPECT_EQ((QList<TColor>{rec.LineColor1, rec.LineColor2, rec.NetColor1, rec.NetColor2}),
              (QList<TColor>{kFrame, kGrid, kHead, kTotal}));
    EXPECT_EQ(rec.Sonota, QString());

    // The key is "020-" and the name in capitals. At most 36 characters of the name are kept, so
    // the 50 letters below give a key of 40. A trailing blank is dropped while a leading one
    // stays.
    EXPECT_EQ(TPrintDlgBox::StyleColorKey(QStringLiteral("DataSentakuList")), QStringLiteral("020-DATASENTAKULIST"));
    const QString longName = QStringLiteral("abcdefghij").repeated(5);
    EXPECT_EQ(TPrintDlgBox::StyleColorKey(longName), QStringLiteral("020-") + longName.left(36).toUpper());
    EXPECT_EQ(TPrintDlgBox::StyleColorKey(QStringLiteral(" 月次 ")), QStringLiteral("020- 月次"));
}

TEST_F(PrintDlgTest, ButtonsFillTheRecordAndTellWhichEndedTheDialog) {
    struct Case {
        const char* startPage;
        bool colour, both;
        int button; // 0 OK, 1 Preview, 2 Copy
        Integer page;
        TMqPrintModalResult result;
        const char* sonota;
    };
    // Text that is no number and "0" both give page 1, yet "-3" is taken as it stands. Colour adds
    // the line "C010=1" and both adds "C020=1", each ended by CR LF; a choice that is off adds no
    // line.
    const Case cases[] = {
        {"5", false, false, 0, 5, mqprPrint, ""},
        {"abc", true, false, 1, 1, mqprPreview, "C010=1\r\n"},
        {"0", true, true, 2, 1, mqprCopy, "C010=1\r\nC020=1\r\n"},
        {"-3", false, true, 0, -3, mqprPrint, "C020=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startPage);
        TDefaultPrintRec rec = record(QString());
        auto dlg = dialog(rec);
        dlg->txtStartPage->setText(QString::fromLatin1(c.startPage));
        (c.colour ? dlg->btnColor : dlg->btnMono)->setChecked(true);
        dlg->chkBoth->setChecked(c.both);
        QPushButton* buttons[] = {dlg->btnOK, dlg->btnPreview, dlg->btnCopy};
        // OK, Preview and Copy all close the dialog with mrOk, so only PrintResult tells them
        // apart.
        EXPECT_EQ(press(*dlg, buttons[c.button]), mrOk);
        EXPECT_EQ(dlg->PrintResult(), c.result);
        EXPECT_EQ(rec.StartPage, c.page);
        EXPECT_EQ(rec.ColorKbn, c.colour ? 1 : 0);
        EXPECT_EQ(rec.Both, c.both);
        EXPECT_EQ(rec.Sonota, QString::fromLatin1(c.sonota));
    }
    EXPECT_EQ(styleRows(), 0); // no report name: nothing is kept
}

TEST_F(PrintDlgTest, AreasButtonsAndHeightFollowTheSettings) {
    TDefaultPrintRec rec = record(QString());
    auto all = dialog(rec);
    // The full height with every area shown; with the four options off, the same dialog shrinks to
    // 181 below.
    EXPECT_EQ(all->height(), 300);
    EXPECT_EQ(all->width(), 457);
    EXPECT_EQ(all->windowTitle(), QStringLiteral("試算表の印刷"));
    EXPECT_EQ(all->lblMain->text(), QStringLiteral("試算表を印刷します。"));

    auto plain = std::make_unique<TPrintDlgBox>();
    plain->DefaultPrintRec = &rec;
    plain->ColorArea = plain->StartPageArea = plain->BothArea = plain->CopyButton = false;
    plain->SetPrepare(true);
    // The dialog has to be shown, because isVisible is false for every child of a hidden window
    // and the checks would prove nothing.
    plain->show();
    EXPECT_EQ(plain->height(), 181);
    EXPECT_FALSE(plain->grpColor->isVisible());
    EXPECT_FALSE(plain->btnColorSelect->isVisible());
    EXPECT_FALSE(plain->txtStartPage->isVisible());
    EXPECT_FALSE(plain->chkBoth->isVisible());
    EXPECT_FALSE(plain->btnCopy->isVisible());
    EXPECT_TRUE(plain->btnPreview->isVisible());

    // Colour chosen but its area off: the choice is not kept as "C010".
    plain->btnColor->setChecked(true);
    EXPECT_EQ(press(*plain, plain->btnOK), mrOk);
    EXPECT_EQ(rec.ColorKbn, 1);
    EXPECT_EQ(rec.Sonota, QString());

    // Cancel ends without a print result.
    auto cancelled = dialog(rec);
    EXPECT_EQ(press(*cancelled, cancelled->btnCancel), mrCancel);
    EXPECT_EQ(cancelled->PrintResult(), mqprNone);
}

TEST_F(PrintDlgTest, ChoicesAreKeptPerReportAndOnlyColoursThatDifferAreStored) {
    TDefaultPrintRec rec = record(QStringLiteral("ShisanHyo"));
    // Changed before the dialog is prepared, so the dialog takes it as the report's own colour.
    rec.NetColor2 = 0x00FFFF; // differs from the operator's
    auto dlg = dialog(rec);
    dlg->btnColor->setChecked(true);
    dlg->chkBoth->setChecked(true);
    EXPECT_EQ(press(*dlg, dlg->btnOK), mrOk);
    // A stored -1 means "same as the operator's colour". Only the total colour differs, so it
    // alone is stored by value.
    EXPECT_EQ(styleRow("020-SHISANHYO"), (QVariantList{-1, -1, -1, 0x00FFFF, "C010=1\r\nC020=1\r\n"}));

    // A later change of the operator's colours shows through the ones stored as -1.
    SysDef.LineColor1 = 0x333333;
    // The name is in small letters here but gives the same key, so the row saved above is found.
    TDefaultPrintRec again = record(QStringLiteral("shisanhyo"));
    auto restored = dialog(again);
    EXPECT_TRUE(restored->btnColor->isChecked());
    EXPECT_TRUE(restored->chkBoth->isChecked());
    EXPECT_EQ(again.ColorKbn, 1);
    EXPECT_TRUE(again.Both);
    // The frame colour was stored as -1 and follows the operator's new value, while the total
    // colour comes from the row.
    EXPECT_EQ(again.LineColor1, TColor(0x333333));
    EXPECT_EQ(again.NetColor2, TColor(0x00FFFF));

    // Without the operator's choices in use nothing is read.
    TDefaultPrintRec other = record(QStringLiteral("ShisanHyo"));
    auto unused = dialog(other, false);
    EXPECT_TRUE(unused->btnMono->isChecked());
    EXPECT_EQ(other.Sonota, QString());
}

TEST_F(PrintDlgTest, CancelStillKeepsTheUnchangedChoicesAndMissingKeysChangeNothing) {
    // The operator number must equal SysDef.OPCODE, since both the dialog and styleRow look the
    // row up by it.
    def({"INSERT INTO STYLECOLOR (OPCODE, STYLENAME, LINECOLOR1, LINECOLOR2, LINECOLOR3, LINECOLOR4, LINECOLOR5, "
         "NETCOLOR1, NETCOLOR2, SSTR) VALUES (10010, '020-MOTOCHO', -1, -1, -1, -1, -1, -1, -1, 'C020=1')"});
    TDefaultPrintRec rec = record(QStringLiteral("Motocho"));
    rec.ColorKbn = 1; // no "C010" line: stays as it was
    auto dlg = dialog(rec);
    EXPECT_EQ(rec.ColorKbn, 1);
    // The button stays on mono although the record holds 1: without a "C010" line the saved text
    // moves neither of them.
    EXPECT_TRUE(dlg->btnMono->isChecked());
    EXPECT_TRUE(dlg->chkBoth->isChecked());
    EXPECT_EQ(press(*dlg, dlg->btnCancel), mrCancel);
    // The text is still without the CR LF that OK would write after it, so Cancel left the choices
    // in their old form.
    EXPECT_EQ(styleRow("020-MOTOCHO"), (QVariantList{-1, -1, -1, -1, "C020=1"}));

    // A report shown for the first time gets its row when the dialog closes, whatever ended it.
    TDefaultPrintRec fresh = record(QStringLiteral("Shiwake"));
    auto first = dialog(fresh);
    // Shown and closed without exec or any button, the dialog still writes its row, with no own
    // colours and an empty text.
    first->show();
    first->close();
    EXPECT_EQ(styleRow("020-SHIWAKE"), (QVariantList{-1, -1, -1, -1, ""}));
}

TEST_F(PrintDlgTest, F12PressesOkOnceItIsTheOkButton) {
    TDefaultPrintRec rec = record(QString());
    auto dlg = dialog(rec);
    dlg->SetOKButtonToF12();
    // The key goes to the start page field and not to the button, so the test shows that F12 works
    // while the user is typing.
    QTimer::singleShot(0, dlg.get(), [&dlg] { QTest::keyClick(dlg->txtStartPage, Qt::Key_F12); });
    EXPECT_EQ(dlg->exec(), mrOk);
    EXPECT_EQ(dlg->PrintResult(), mqprPrint);
}

// Return presses the button that has the focus, reached with Tab as a user reaches it; the focus
// frame shows from the start.
TEST_F(PrintDlgTest, ReturnPressesTheFocusedButton) {
    // The button is held as a pointer to member because each case builds a new dialog, on which it
    // is resolved.
    const struct {
        const char* name;
        QPushButton* TPrintDlgBox::*button;
        int modal;
        TMqPrintModalResult result;
    } cases[] = {
        {"OK", &TPrintDlgBox::btnOK, mrOk, mqprPrint},
        {"Preview", &TPrintDlgBox::btnPreview, mrOk, mqprPreview},
        {"Cancel", &TPrintDlgBox::btnCancel, mrCancel, mqprNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDefaultPrintRec rec = record(QString());
        auto dlg = dialog(rec);
        QPushButton* target = (*dlg).*c.button;
        bool framed = false, reached = false;
        QTimer::singleShot(0, dlg.get(), [&] {
            // Read before the first Tab, because pressing Tab would itself turn the attribute on.
            framed = dlg->testAttribute(Qt::WA_KeyboardFocusChange);
            dlg->activateWindow();
            // Focus can be followed only in an active window. The failure is recorded without
            // leaving the lambda, so the code below still closes the dialog and exec returns.
            if (!QTest::qWaitForWindowActive(dlg.get(), 2000)) ADD_FAILURE() << "the dialog never became active";
            // The limit of 12 turns a button that Tab cannot reach into a failed check instead of
            // an endless loop.
            for (int i = 0; i < 12 && QApplication::focusWidget() != target; ++i) testsupport::keyToFocus(Qt::Key_Tab);
            reached = QApplication::focusWidget() == target;
            testsupport::keyToFocus(Qt::Key_Return);
            if (dlg->isVisible()) dlg->reject(); // Return did nothing
        });
        EXPECT_EQ(dlg->exec(), c.modal);
        EXPECT_TRUE(reached);
        EXPECT_TRUE(framed) << "no focus frame before the first Tab";
        EXPECT_EQ(dlg->PrintResult(), c.result);
    }
}

TEST_F(PrintDlgTest, ColourSelectionTakesTheReportColoursAndSavesThemAtOnce) {
    TDefaultPrintRec rec = record(QStringLiteral("Kamoku"));
    auto dlg = dialog(rec);
    // The -1 would remain if the step below never ran, which sets it apart from a hidden label
    // (0).
    int procTypeShown = -1;
    // Each step is queued before the click that needs it: this one before btnColorSelect, the
    // picker's before btnLineColor1. Each click returns only when the dialog it opened has closed,
    // so OK is pressed after the colour has been picked.
    onModal<TPrnColorSetBox>([&procTypeShown](TPrnColorSetBox& box) {
        procTypeShown = box.lblKankyoColor->isVisibleTo(&box) ? 1 : 0;
        EXPECT_EQ(box.PanelColor(0), kFrame);
        onModal<QColorDialog>([](QColorDialog& picker) {
            picker.setCurrentColor(QColor(0x12, 0x34, 0x56));
            picker.accept();
        });
        box.btnLineColor1->click();
        box.btnOK->click();
    });
    dlg->btnColorSelect->click();
    EXPECT_EQ(procTypeShown, 1);
    // A TColor holds blue, green, red from the high byte down, so the picked red 0x12, green 0x34,
    // blue 0x56 reads 0x563412.
    EXPECT_EQ(rec.LineColor1, TColor(0x563412));
    EXPECT_EQ(rec.LineColor2, kGrid);
    // The print dialog is still open here, so the row was written when the colour dialog was
    // accepted and not on closing.
    EXPECT_EQ(styleRow("020-KAMOKU"), (QVariantList{0x563412, -1, -1, -1, ""}));
    EXPECT_EQ(SysDef.LineColor1, kFrame); // the report's colour, not the operator's
}

// ---- Report colour dialog ----

class PrnColorSetTest : public PrintDlgTest {
protected:
    std::unique_ptr<TPrnColorSetBox> colours(Integer procType) {
        auto box = std::make_unique<TPrnColorSetBox>();
        // The type is set before SetPrepare. With 0 the dialog edits the operator's colours in
        // SysDef; with 1 it edits a report's colours, leaves SysDef alone and shows the label that
        // leads back to the operator's.
        box->SetProcType(procType);
        box->SetPrepare(true);
        return box;
    }
    QString custom() { return dm->ZenkaiKeyValue(SysDef.OPCODE, QStringLiteral("Pallet_CustomColor")); }
    // Changes the frame panel through its picker.
    static void pickFrame(TPrnColorSetBox& box, const QColor& colour) {
        // The step is queued first because the click blocks until the picker closes. Afterwards
        // the panel shows the new colour, but LineColor1 gives it only once OK has been pressed.
        onModal<QColorDialog>([colour](QColorDialog& picker) {
            picker.setCurrentColor(colour);
            picker.accept();
        });
        box.btnLineColor1->click();
    }
};

TEST_F(PrnColorSetTest, WithoutSavedCustomColoursAllSixteenAreWhite) {
    // Qt keeps the custom colours for the whole application, not for one dialog. The red one set
    // here shows that preparing the box clears what was left behind.
    QColorDialog::setCustomColor(3, QColor(Qt::red));
    auto box = colours(0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(QColorDialog::customColor(i), QColor(Qt::white)) << i;
    EXPECT_FALSE(box->lblKankyoColor->isVisibleTo(box.get()));
    EXPECT_EQ(box->LineColor1(), kFrame);
    EXPECT_EQ(box->NetColor2(), kTotal);
}

TEST_F(PrnColorSetTest, CancelTakesNoColourButKeepsTheCustomColours) {
    auto box = colours(0);
    pickFrame(*box, QColor(Qt::blue));
    // Pure blue is 0xFF0000 as a TColor. The panel takes it at once, while LineColor1 still gives
    // the old colour after Cancel.
    EXPECT_EQ(box->PanelColor(0), TColor(0xFF0000));
    QColorDialog::setCustomColor(1, QColor(Qt::red));
    QTimer::singleShot(0, box.get(), [&box] { box->btnCancel->click(); });
    EXPECT_EQ(box->exec(), mrCancel);
    EXPECT_EQ(box->LineColor1(), kFrame);
    EXPECT_EQ(SysDef.LineColor1, kFrame);
    // The slots 0 to 15 are saved as ColorA to ColorP, with blue first in the hex digits: red in
    // slot 1 becomes "ColorB=0000FF".
    EXPECT_TRUE(custom().startsWith(QStringLiteral("ColorA=FFFFFF\r\nColorB=0000FF\r\nColorC=FFFFFF\r\n")));
    EXPECT_TRUE(custom().endsWith(QStringLiteral("ColorP=FFFFFF\r\n")));

    // The next opening shows the kept custom colours.
    QColorDialog::setCustomColor(1, QColor(Qt::white));
    auto again = colours(0);
    EXPECT_EQ(QColorDialog::customColor(1), QColor(Qt::red));
}

TEST_F(PrnColorSetTest, OkWritesTheOperatorsColoursOnlyForTheEnvironment) {
    // Type 1 has to run first: the pass with 0 changes SysDef.LineColor1, and the check for kFrame
    // would then fail.
    for (Integer procType : {1, 0}) {
        SCOPED_TRACE(procType);
        auto box = colours(procType);
        pickFrame(*box, QColor(0x12, 0x34, 0x56));
        QTimer::singleShot(0, box.get(), [&box] { box->btnOK->click(); });
        EXPECT_EQ(box->exec(), mrOk);
        EXPECT_EQ(box->LineColor1(), TColor(0x563412));
        EXPECT_EQ(SysDef.LineColor1, procType == 0 ? TColor(0x563412) : kFrame);
    }
}

TEST_F(PrnColorSetTest, BackToTheEnvironmentColoursAsksAndThenCancelStoresNothing) {
    auto box = colours(1);
    // Gives the report colours of its own, so that going back to the operator's colours can be
    // seen in the panels.
    box->SetLineColor1(0x0000FF);
    box->SetNetColor1(0x00FF00);
    EXPECT_TRUE(box->lblKankyoColor->isVisibleTo(box.get()));
    {
        // The recorder's next answer is set before the click; with No the panels stay as they are.
        messages.answers = {mrNo};
        box->lblKankyoColorClick();
        EXPECT_EQ(box->PanelColor(0), TColor(0x0000FF));
    }
    messages.answers = {mrYes};
    QTest::mouseClick(box->lblKankyoColor, Qt::LeftButton);
    EXPECT_EQ(messages.lastText(), QStringLiteral("帳票の色を環境設定の色に戻します。\rよろしいですか？"));
    // Yes puts the operator's colours into the panels at once, for the frame (0) as well as the
    // head (2).
    EXPECT_EQ(box->PanelColor(0), kFrame);
    EXPECT_EQ(box->PanelColor(2), kHead);
    QTimer::singleShot(0, box.get(), [&box] { box->btnCancel->click(); });
    EXPECT_EQ(box->exec(), mrCancel);
    EXPECT_EQ(SysDef.LineColor1, kFrame);
    EXPECT_EQ(styleRows(), 1); // only the custom colours
}

} // namespace
