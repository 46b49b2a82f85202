// Printing from the preview: the whole document through the printer dialog, and the page shown.
#include "PreviewTestSupport.h"

#include "print/Drafton_ImageOut.h"
#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace previewtest;

TEST(Preview, PrintingFromThePreviewKeepsThePageShown)
{
    LibraryScope lib;
    auto form = openPreview(lib.twoPageFile());
    ASSERT_TRUE(form);
    lib.host.setPort(lib.file(QStringLiteral("printed.pdf")));
    click(form->NextPage);
    PDPVDEF.ShowDLG = false;
    PDPVDEF.Zoom = 18;
    bool offered = false;
    SetPrintDialogRunner([&](TPrintDialogState&) {
        offered = true;
        return true;
    });
    click(form->PrintButton);
    SetPrintDialogRunner(nullptr);
    EXPECT_TRUE(offered); // the printer dialog is always offered from the preview
    EXPECT_FALSE(PDPVDEF.ShowDLG);
    EXPECT_EQ(PDPVDEF.Zoom, 10);
    EXPECT_EQ(PreviewPageNo, 2);
    EXPECT_EQ(form->WherePage->text(), QStringLiteral("2/2"));
    EXPECT_TRUE(lib.host.landscape());
    ASSERT_FALSE(lib.host.documents().isEmpty());
    int pages = 0;
    for (const auto& d : lib.host.documents()) pages += d.pages;
    EXPECT_EQ(pages, 2);

    const qsizetype before = lib.host.documents().size();
    click(form->CurrentPage);
    ASSERT_EQ(lib.host.documents().size(), before + 1);
    EXPECT_EQ(lib.host.documents().last().pages, 1);
    EXPECT_EQ(PrintPageNo, 2);
}

TEST(Preview, PrinterSetupLaysTheSheetOutAgain)
{
    LibraryScope lib;
    auto form = openPreview(lib.twoPageFile());
    ASSERT_TRUE(form);
    click(form->SpeedButton3);
    const int portraitWidth = form->PaperPanel->width();
    bool shown = false;
    SetPrinterSetupRunner([&](QWidget*) {
        shown = true;
        lib.printer.SetPaperSize(8); // the user chooses A3
        return true;
    });
    click(form->PrintSetupButton);
    SetPrinterSetupRunner(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(portraitWidth, 794);
    // 297 mm wide at 100 %, unless the window's fit took another zoom when it was active again.
    EXPECT_EQ(form->PaperPanel->width(), qRound(96 * 297 / 25.4 * PreviewZoom / 10.0));
}
