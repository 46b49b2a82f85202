// The printer stand-in and the settings wrapper over it.
#include "TestSupport.h"
#include "controls/ControlServices.h"

#include "platform/printer/printer_host.h"
#include "platform/win/shell_folders.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_Vdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using platform::PrinterEntry;
using platform::PrinterHost;

QList<PrinterEntry> PdfOnly()
{
    // A single entry, so the PDF printer has index 0.
    return {{PrinterHost::pdfPrinterName(), true, true}};
}

TEST(PrinterSettings, WithoutAnyPrinterEverythingGivesItsDefault)
{
    testsupport::TempDir dir;
    // Set before the wrapper is built, because its constructor writes the error log that is read
    // back from this folder.
    qputenv("OVREN_SETTINGS_ROOT", dir.path().toUtf8());
    PrinterHost none{QList<PrinterEntry>{}};
    // Index -1 asks for the default printer, and an empty list has none to give.
    EXPECT_THROW(none.setPrinterIndex(-1), platform::PrinterError);
    TVDBPrint vdb(&none);
    EXPECT_TRUE(vdb.DefPrintErr());
    QFile log(ErrorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << qPrintable(ErrorLogPath());
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QStringLiteral("Vdb.Create:デフォルトのプリンタが現在選択されていません")));
    qunsetenv("OVREN_SETTINGS_ROOT");
    EXPECT_EQ(vdb.GetPaperSize(), 9);
    EXPECT_EQ(vdb.GetDuplex(), 1);
    EXPECT_EQ(vdb.GetTTOption(), 0);
    // Without a printer the answer is 0, not the fallback 9 passed as the last argument. With a
    // printer, a failed search returns that fallback.
    EXPECT_EQ(vdb.GetPaperNumber(QStringLiteral("A4"), 0, 0, 9), 0);
    // Both setters must do nothing and not throw here; the paper size read at the end is still 9.
    vdb.SetPaperSize(8);
    vdb.SetUserPaperSize(1000, 1000);
    TPDPVDEF p{};
    // A marker unlike the 0 of an empty record, so that an overwrite by GetDevMode would show.
    p.Copies = 7;
    vdb.GetDevMode(p);
    EXPECT_EQ(p.Copies, 7); // record unchanged
    EXPECT_EQ(vdb.GetPaperSize(), 9);
}

TEST(PrinterSettings, CreateSelectsTheDefaultPrinterWithGraphicFonts)
{
    PrinterHost host(PdfOnly());
    // The constructor itself selects the default printer and sets the font option to 1. Nothing
    // else in this test has touched the host by then.
    TVDBPrint vdb(&host);
    EXPECT_FALSE(vdb.DefPrintErr());
    EXPECT_EQ(host.printerIndex(), 0);
    EXPECT_EQ(vdb.GetTTOption(), 1);
    vdb.SetTTOption(2);
    EXPECT_EQ(vdb.GetTTOption(), 2);
    vdb.SetPaperSize(8);
    EXPECT_EQ(vdb.GetPaperSize(), 8);
    // Read from the host, not the wrapper: paper 8 is A3, 420 mm high while the printer is in
    // portrait.
    EXPECT_EQ(host.physicalHeightMM(), 420);
}

TEST(PrinterSettings, PaperNumberByNameOrSizeWithinOneMillimetre)
{
    PrinterHost host(PdfOnly());
    TVDBPrint vdb(&host);
    // Sizes are in tenths of a millimetre, length before width. An empty name leaves the search to
    // the size alone, and the last argument is the result when nothing matches.
    EXPECT_EQ(vdb.GetPaperNumber(QString(), 4200, 2970, 99), 8);     // A3
    // Length is 9 tenths over 4200 and width 9 under 2970. Both differences are below 10, so A3
    // matches; in the next call a difference of exactly 10 does not.
    EXPECT_EQ(vdb.GetPaperNumber(QString(), 4209, 2961, 99), 8);     // 0.9 mm off
    EXPECT_EQ(vdb.GetPaperNumber(QString(), 4210, 2970, 99), 99);    // 1 mm off: outside
    // Both sides are 10 off A4's 2970 by 2100, so by the strict limit this 9 is the fallback.
    EXPECT_EQ(vdb.GetPaperNumber(QString(), 2980, 2110, 9), 9);
    EXPECT_EQ(vdb.GetPaperNumber(QStringLiteral("A5"), 4200, 2970, 99), 11); // the name first
    EXPECT_EQ(vdb.GetPaperNumber(QStringLiteral("a5"), 0, 0, 99), 99);       // case-sensitive
}

TEST(PrinterSettings, DevModeRoundTrip)
{
    PrinterHost host(PdfOnly());
    TVDBPrint vdb(&host);
    // The driver gets values other than 0 first, so that a 0 in the record can be told apart from
    // a value written through.
    platform::DeviceSettings before = host.deviceSettings();
    before.color = 2;
    before.duplex = 3;
    before.printQuality = 600;
    host.setDeviceSettings(before);

    TPDPVDEF p{};
    p.Scale = 90;
    p.Copies = 4;
    p.Collate = 1;
    vdb.SetDevMode(p); // Color, Duplex and PrintQuality 0 leave the driver's values
    platform::DeviceSettings after = host.deviceSettings();
    EXPECT_EQ(after.color, 2);
    EXPECT_EQ(after.duplex, 3);
    EXPECT_EQ(after.printQuality, 600);
    EXPECT_EQ(after.scale, 90);
    EXPECT_EQ(after.copies, 4);
    EXPECT_EQ(after.collate, 1);
    EXPECT_TRUE(after.fields & 0x8000);

    // Turned on the host directly, so the Orientation of 1 below proves that GetDevMode reads the
    // printer and not an earlier record.
    host.setLandscape(true);
    // A fresh record: its Color stays 0 although the driver still holds 2.
    TPDPVDEF back{};
    vdb.GetDevMode(back);
    EXPECT_EQ(back.Orientation, 1);
    EXPECT_EQ(back.Copies, 4);
    EXPECT_EQ(back.Duplex, 3);
    EXPECT_EQ(back.PRINTERNUM, 0);
    EXPECT_EQ(back.DeviceName.str(), PrinterHost::pdfPrinterName());
    EXPECT_EQ(back.Color, 0); // not read back

    // 1000 tenths of a millimetre is the 100 mm expected across the landscape sheet.
    vdb.SetUserPaperSize(1000, 800);
    EXPECT_EQ(host.physicalWidthMM(), 100); // landscape: the long side across
    // Going back to a listed paper has to clear the length and the two mask bits in 0xC together;
    // otherwise the mask would still announce a user size.
    vdb.ResetUserPaperSize();
    EXPECT_EQ(host.deviceSettings().paperLength, 0);
    EXPECT_EQ(host.deviceSettings().fields & 0xC, 0);
}

// The print library's printer dialog and Qt's print dialog call the PDF printer alike.
TEST(PrinterStandIn, ThePdfPrinterHasQtsJapaneseName)
{
    // Needed first, since translate returns the English source text when no translation is loaded.
    installQtJapanese();
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"), platform::PrinterHost::pdfPrinterName());
}

TEST(PrinterStandIn, PdfDocumentsKeepEveryFileOfAJob)
{
    testsupport::TempDir dir;
    PrinterHost host(PdfOnly());
    TVDBPrint vdb(&host);
    const QString file = dir.path() + QStringLiteral("/a.pdf");
    // One name for the whole job: the first document takes it as it stands, the second gets -2
    // before the extension.
    vdb.SetPdfName(file);
    host.beginDoc();
    host.canvas()->drawText(100, 100, QStringLiteral("一"));
    host.newPage();
    EXPECT_EQ(host.pageNumber(), 2);
    host.endDoc();
    host.beginDoc(); // a second document of the same job
    host.endDoc();
    host.beginDoc();
    // An aborted document stays in the list with its flag set, so the count is 3 although two
    // files remain.
    host.abort(); // leaves no file
    ASSERT_EQ(host.documents().size(), 3);
    EXPECT_EQ(host.documents()[0].pages, 2);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/a-2.pdf")));
    EXPECT_TRUE(host.documents()[2].aborted);
    EXPECT_FALSE(QFile::exists(host.documents()[2].file));
    EXPECT_EQ(host.logPixelsX(), 600);
    EXPECT_EQ(host.canvas()->device()->logicalDpiX(), 600);
}

TEST(PrinterStandIn, TitleCannotLeadTheDefaultFileOutOfTheDocumentsFolder)
{
    testsupport::TempDir dir;
    qputenv("OVREN_SETTINGS_ROOT", dir.path().toUtf8());
    PrinterHost host(PdfOnly());
    // Selects the default printer, which exists here. No PDF name is set, so the file name has to
    // come from the title.
    host.setPrinterIndex(-1);
    host.setTitle(QStringLiteral("../../etc/一覧"));
    host.beginDoc();
    host.endDoc();
    const QString file = host.documents()[0].file;
    EXPECT_TRUE(file.startsWith(dir.path())) << qPrintable(file);
    // Stricter than the prefix check above: the file must lie directly in the documents folder,
    // not in a folder below it that the title's slashes might name.
    EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(platform::documentsFolder()).absolutePath());
    EXPECT_TRUE(QFile::exists(file));

    // A later job of the same title keeps the earlier file and numbers its own.
    const QByteArray earlier = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    host.beginDoc();
    // The text makes this document differ from the empty first one, so an overwrite would change
    // the bytes compared below.
    host.canvas()->drawText(100, 100, QStringLiteral("二"));
    host.endDoc();
    ASSERT_EQ(host.documents().size(), 2);
    EXPECT_EQ(QFileInfo(host.documents()[1].file).fileName(), QFileInfo(file).completeBaseName() + QStringLiteral("-2.pdf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    qunsetenv("OVREN_SETTINGS_ROOT");
}

} // namespace
