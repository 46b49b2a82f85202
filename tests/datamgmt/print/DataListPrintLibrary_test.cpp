// F8 of the data-selection dialog through the installed dialog and the print library's own
// print-job component: the options dialog answered by the test, the list handed to the preview
// in the chosen orientation, the orientation kept for the operator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include "TestSupport.h"
#include "../DataSentakuCommandsFixture.h"
#include "controls/xRadioButton.h"
#include "datamgmt/print/z5DataSentakuPrintDlg.h"
#include "platform/printer/printer_host.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_Vdb.h"
#include "print/PrintLibrary.h"

using namespace dscmdtest;

namespace {

class DataListPrintLibraryTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        previousDialog = SetDataListPrintDialog(ShowDataSentakuPrintDlg);
        previousFactory = SetPrintObjectFactory(nullptr);
        // The library as the program starts it: its component, the renderer and the preview.
        InstallPrintLibrary();
    }
    void TearDown() override {
        SetPrintObjectFactory(previousFactory);
        SetDataListPrintDialog(previousDialog);
        DataListStoreFixture::TearDown();
    }
    TDataListPrintDialogFunc previousDialog;
    TPrintObjectFactory previousFactory;
};

TEST_F(DataListPrintLibraryTest, F8PreviewsTheListInTheChosenOrientation) {
    company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    company(2, QStringLiteral("乙株式会社"), QStringLiteral("乙"));
    auto box = dialog();
    bool answered = false;
    QString previewed; // the print data file while the preview shows it
    // The options dialog: landscape and Preview; then the preview window, read and closed.
    auto* timer = new QTimer(box.get());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [&answered, &previewed] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* d = dynamic_cast<TDataSentakuPrintDlg*>(modal); d && !answered) {
            answered = true;
            d->btnYousiYoko->setChecked(true);
            d->btnPreview->click();
        } else if (answered) {
            QFile data(PDPVDEF.DataFile);
            if (data.open(QIODevice::ReadOnly)) previewed = QString::fromUtf8(data.readAll());
            modal->close();
        }
    });
    timer->start();
    Boxes boxes;
    box->FKeyClick(8);
    timer->stop();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(boxes.texts.isEmpty()) << qPrintable(boxes.texts.join('\n'));
    EXPECT_EQ(PDPVDEF.Orientation, 1);
    EXPECT_EQ(PDPVDEF.Title.str(), QStringLiteral("印刷プレビュー"));
    // The list went to a print data file of its own in the temporary folder.
    EXPECT_TRUE(PDPVDEF.DataFile.str().startsWith(SysDef.TEMP + QLatin1Char('/'))) << qPrintable(PDPVDEF.DataFile.str());
    EXPECT_TRUE(previewed.contains(QStringLiteral("データリスト")));
    EXPECT_TRUE(previewed.contains(QStringLiteral("甲")));
    EXPECT_TRUE(previewed.contains(QStringLiteral("乙")));
    EXPECT_EQ(defValue(QStringLiteral("SELECT SSTR FROM STYLECOLOR WHERE STYLENAME='020-DATASENTAKULIST'")),
              QVariant(QStringLiteral("P010=1\r\n")));
}

TEST_F(DataListPrintLibraryTest, F8PrintedToPdfReadsBackWithEveryNameDigitAndPageNumber) {
    const QStringList names{QStringLiteral("株式会社デモ商事"), QStringLiteral("有限会社みどり工房"),
                            QStringLiteral("第一日行産業")};
    for (int i = 0; i < names.size(); ++i) company(i + 1, names[i], names[i]);
    auto box = dialog();
    ASSERT_NE(SharedPrinter, nullptr);
    platform::PrinterHost& host = SharedPrinter->Printer();
    host.setPrinterIndex(host.printerNames().indexOf(platform::PrinterHost::pdfPrinterName()));
    host.setPort(SysDef.TEMP + QStringLiteral("/datalist.pdf"));
    SetPrintDialogRunner([](TPrintDialogState&) { return true; });
    bool answered = false;
    // The options dialog: portrait and OK (print); then the printing window starts at once.
    auto* timer = new QTimer(box.get());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [&answered] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* d = dynamic_cast<TDataSentakuPrintDlg*>(modal); d && !answered) {
            answered = true;
            d->btnYousiTate->setChecked(true);
            d->btnOK->click();
        } else if (auto* p = dynamic_cast<TNowPrintingdlg*>(modal)) {
            p->PrintStart();
        }
    });
    timer->start();
    Boxes boxes;
    box->FKeyClick(8);
    timer->stop();
    SetPrintDialogRunner(nullptr);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(boxes.texts.isEmpty()) << qPrintable(boxes.texts.join('\n'));
    ASSERT_FALSE(host.documents().isEmpty());
    const QString pdf = host.documents().back().file;
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(testsupport::ChildDeadlineMs) && text.exitCode() == 0) << "pdftotext (poppler-utils) failed";
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& name : names) EXPECT_TRUE(out.contains(name)) << qPrintable(name) << "\n" << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("データリスト"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("PAGE\\s+1")))) << qPrintable(out);
    for (const char* row : {"1", "2", "3"})
        EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*%1\\s+\\S").arg(QLatin1String(row)))))
            << "row number " << row << "\n" << qPrintable(out);
}

} // namespace
