// The data-list print options dialog: the paper orientation read from and written to the "P010"
// line of the print record, kept for the operator in STYLECOLOR across showings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "../../core/DataModule_company_fixture.h"
#include "controls/xCheckBox.h"
#include "controls/xRadioButton.h"
#include "datamgmt/print/z5DataSentakuPrintDlg.h"

namespace {

// Acts on the data-list print options dialog once it is shown modally.
void onDialog(std::function<void(TDataSentakuPrintDlg&)> AStep) {
    // The dialog runs its own event loop and blocks the caller, so the test has to act from inside
    // that loop. An interval of 0 makes the timer look again on each pass until the dialog is up.
    auto* timer = new QTimer;
    timer->setInterval(0);
    // The step is captured by copy because onDialog() has returned long before the timer first
    // fires.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, AStep] {
        auto* d = dynamic_cast<TDataSentakuPrintDlg*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) return;
        // Stopping comes before the step, or the timer could fire again in an event loop the step
        // causes and run it twice. The timer is executing its own slot here, so it is released
        // with deleteLater() and not deleted directly.
        timer->stop();
        timer->deleteLater();
        AStep(*d);
    });
    timer->start();
}

class DataSentakuPrintDlgTest : public dmtest::CompanyFixture {
protected:
    // The dialog keeps a pointer to rec, so the record must outlive it. The pointer is set before
    // SetPrepare(), after which the tests expect the orientation buttons to reflect the record.
    std::unique_ptr<TDataSentakuPrintDlg> prepared(TDefaultPrintRec& rec) {
        auto dlg = std::make_unique<TDataSentakuPrintDlg>();
        dlg->DefaultPrintRec = &rec;
        dlg->CopyButton = false;
        dlg->SetPrepare(true);
        return dlg;
    }
    static TDataListPrintChoice show(std::function<void(TDataSentakuPrintDlg&)> AStep) {
        // The step must be scheduled first, since the next call does not return until the dialog
        // has been closed.
        onDialog(AStep);
        return ShowDataSentakuPrintDlg(nullptr, {QStringLiteral("データリストの印刷"), QStringLiteral("データリストを印刷します。"),
                                                 QStringLiteral("|hint")});
    }
    // Reads the row of the current operator alone, as the orientation is kept per operator code.
    QVariant storedSonota() {
        return defValue(QStringLiteral("SELECT SSTR FROM STYLECOLOR WHERE OPCODE=%1 AND STYLENAME='020-DATASENTAKULIST'")
                            .arg(SysDef.OPCODE));
    }
};

TEST_F(DataSentakuPrintDlgTest, OrientationOpensFromTheP010Line) {
    struct Case {
        const char* sonota;
        bool landscape;
        Integer yousiHoukou;
    };
    // Just the value 1 selects landscape. "P010=2" checks the portrait button but is still
    // reported as 2, and a value that is not a number, such as "yoko", falls back to 0.
    for (const Case& c : {Case{"", false, 0}, Case{"C010=1\r\nP010=1\r\n", true, 1}, Case{"P010=2", false, 2},
                          Case{"P010=yoko", false, 0}}) {
        SCOPED_TRACE(c.sonota);
        TDefaultPrintRec rec;
        TPrintDlgBox::InitDefRecord(rec);
        rec.Sonota = QString::fromLatin1(c.sonota);
        auto dlg = prepared(rec);
        EXPECT_EQ(dlg->btnYousiYoko->isChecked(), c.landscape);
        EXPECT_EQ(dlg->btnYousiTate->isChecked(), !c.landscape);
        EXPECT_EQ(dlg->YousiHoukou(), c.yousiHoukou);
        // The colour, start-page and double-sided areas stay hidden, whatever the caller set.
        EXPECT_FALSE(dlg->ColorArea || dlg->StartPageArea || dlg->BothArea);
        // isHidden() is asked because this dialog is never shown: isVisible() would be false for
        // every control and prove nothing.
        EXPECT_TRUE(dlg->grpColor->isHidden());
        EXPECT_TRUE(dlg->chkBoth->isHidden());
    }
}

TEST_F(DataSentakuPrintDlgTest, OkWritesExactlyTheP010LineAndButtonsSetTheOrientation) {
    TDefaultPrintRec rec;
    TPrintDlgBox::InitDefRecord(rec);
    // The record starts with a second line, C010=1, which is gone after OK: the text is written
    // afresh with the P010 line alone.
    rec.Sonota = QStringLiteral("P010=2\r\nC010=1\r\n");
    auto dlg = prepared(rec);
    EXPECT_EQ(dlg->YousiHoukou(), 2);
    dlg->btnYousiYoko->setChecked(true);
    // The click is queued before exec() and delivered by its event loop. Capturing dlg by
    // reference holds because exec() returns before dlg leaves scope.
    QTimer::singleShot(0, dlg.get(), [&dlg] { dlg->btnOK->click(); });
    EXPECT_EQ(dlg->exec(), mrOk);
    EXPECT_EQ(dlg->PrintResult(), mqprPrint);
    EXPECT_EQ(dlg->YousiHoukou(), 1);
    EXPECT_EQ(rec.Sonota, QStringLiteral("P010=1\r\n"));
    EXPECT_EQ(ControlHint(dlg->btnOK), QStringLiteral("|[ﾌﾟﾚﾋﾞｭｰ]ﾎﾞﾀﾝを押すと画面上に印刷ｲﾒｰｼﾞを出力します。"));
    EXPECT_TRUE(ControlHint(dlg->btnYousiYoko).startsWith(QStringLiteral("印刷帳票の用紙の向きを選択します。|")));
}

TEST_F(DataSentakuPrintDlgTest, TheChosenOrientationIsKeptForTheNextPrint) {
    // The operator has no stored row yet, so the first showing opens in portrait. Each of the
    // three showings depends on what the one before it left in STYLECOLOR.
    TDataListPrintChoice first = show([](TDataSentakuPrintDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("データリストの印刷"));
        EXPECT_EQ(d.lblMain->text(), QStringLiteral("データリストを印刷します。"));
        EXPECT_TRUE(d.btnPreview->isVisible());
        EXPECT_FALSE(d.btnCopy->isVisible());
        EXPECT_TRUE(d.btnYousiTate->isChecked());
        d.btnYousiYoko->setChecked(true);
        d.btnOK->click();
    });
    EXPECT_EQ(first.PrintResult, mqprPrint);
    EXPECT_EQ(first.YousiHoukou, 1);
    EXPECT_EQ(first.PrintRec.PrintName, QStringLiteral("DataSentakuList"));
    EXPECT_EQ(first.PrintRec.Sonota, QStringLiteral("P010=1\r\n"));
    EXPECT_EQ(storedSonota(), QVariant(QStringLiteral("P010=1\r\n")));

    // A new dialog opens in landscape, which can come just from the stored line.
    TDataListPrintChoice second = show([](TDataSentakuPrintDlg& d) {
        EXPECT_TRUE(d.btnYousiYoko->isChecked());
        d.btnPreview->click();
    });
    EXPECT_EQ(second.PrintResult, mqprPreview);
    EXPECT_EQ(second.YousiHoukou, 1);

    TDataListPrintChoice cancelled = show([](TDataSentakuPrintDlg& d) {
        // The orientation is changed before Cancel, so that a dialog which stored its state on
        // every close would be caught.
        d.btnYousiTate->setChecked(true);
        d.btnCancel->click();
    });
    EXPECT_EQ(cancelled.PrintResult, mqprNone);
    EXPECT_EQ(storedSonota(), QVariant(QStringLiteral("P010=1\r\n"))); // Cancel keeps the earlier choice
}

} // namespace
