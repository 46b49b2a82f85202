// Printing from the preview: the whole document through the printer dialog, and the page shown;
// files that printing and the preview both refuse before anything is drawn.
#include "PreviewTestSupport.h"

#include "print/Drafton_ImageOut.h"
#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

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

// A data file that is a FIFO, a device or larger than the cap is said to be unreadable, with the
// reason, by both entry points; nothing is printed and no sheet opens. A form file that is no
// regular file is not found, said once. A file that is not print data (an empty one too) is
// refused with one message.
TEST(PrintAndPreview, AFileThatCannotBeReadIsSaidOnceAndNothingOpens)
{
    LibraryScope lib;
    const QString fifo = lib.file(QStringLiteral("pipe.tmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = lib.file(QStringLiteral("zero.tmp"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString large = lib.file(QStringLiteral("large.tmp"));
    {
        QFile f(large); // sparse: no disk is used for its length
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize((qint64(64) << 20) + 1));
    }
    const QString empty = lib.file(QStringLiteral("empty.tmp"));
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A text file of many lines, none with a field separator: each once showed a box.
    const QString text = lib.file(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 5000; ++i) f.write("a line of plain text\n");
    }
    const QString data = lib.twoPageFile();
    const QString notRegular = QStringLiteral("通常のファイルではありません。");
    const QString notPrintData = QStringLiteral("<DRAFTONX>印刷データではありません。");
    const struct {
        const char* name;
        QString dataFile, formFile, message;
    } cases[] = {
        {"FIFO as data", fifo, QString(), QStringLiteral("<%1> を読み込めません。").arg(fifo) + notRegular},
        {"device as data", device, QString(), QStringLiteral("<%1> を読み込めません。").arg(device) + notRegular},
        {"data over the cap", large, QString(),
         QStringLiteral("<%1> を読み込めません。%2 バイトを超えています。").arg(large).arg(qint64(64) << 20)},
        {"FIFO as form", data, fifo, QStringLiteral("<%1> が見つかりません。").arg(fifo)},
        {"empty data file", empty, QString(), notPrintData},
        {"plain text as data", text, QString(), notPrintData},
    };
    for (const auto& c : cases) {
        for (const bool printing : {true, false}) {
            const char* entry = printing ? "printing" : "preview";
            lib.messages.texts.clear();
            PDPVDEF.DataFile = c.dataFile;
            PDPVDEF.FormFile = c.formFile;
            PDPVDEF.PdfFileName = lib.file(QStringLiteral("out.pdf"));
            PDPVDEF.ShowDLG = false;
            if (printing) {
                EXPECT_FALSE(StartPrintJob(PDPVDEF)) << c.name;
            } else {
                std::unique_ptr<TImageDispForm> sheet(PreparePreview(PDPVDEF));
                EXPECT_EQ(sheet, nullptr) << c.name;
            }
            EXPECT_EQ(lib.messages.texts, QStringList{c.message}) << c.name << " " << entry;
            EXPECT_TRUE(lib.host.documents().isEmpty()) << c.name << " " << entry;
        }
    }
    EXPECT_FALSE(QFile::exists(lib.file(QStringLiteral("out.pdf"))));
}

// Print data whose records are not closed by ";" opens without a word: counting its pages and
// reading their orientations shows no box, and the landscape page is still found.
TEST(Preview, RecordsWithoutAClosingSeparatorOpenSilently)
{
    LibraryScope lib;
    QStringList records;
    for (int i = 0; i < 200; ++i) records << QStringLiteral("LINE;200;%1;1800;%1;2;0;黒").arg(300 + i);
    records << QStringLiteral("E;") << QStringLiteral("ORIENTATION;1") << QStringLiteral("LINE;200;300;1800;300;2;0;黒");
    auto form = openPreview(lib.writeDataFile(QStringLiteral("open.tmp"), records));
    ASSERT_TRUE(form);
    form->ImagePaintBox->grab();
    click(form->NextPage);
    form->ImagePaintBox->grab();
    EXPECT_EQ(lib.messages.texts, QStringList{});
    EXPECT_EQ(TotalPages, 2);
    EXPECT_GT(form->PaperPanel->width(), form->PaperPanel->height()); // page 2 is landscape
}
