// Printing a print data file through the printer stand-in's PDF printer, with the printer
// dialog answered by its seam and the progress dialog started (or cancelled) by a zero-time
// timer.
#include "PdfReadBack.h"
#include "TestSupport.h"

#include "core/uAccMessage.h"
#include "core/uAccServices.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "platform/printer/printer_host.h"
#include "print/Drafton_Class.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_ImageOut_text.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_Vdb.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pdfreadback;

namespace {

// Answers every message box with one button and keeps the texts.
class AnsweringMessages : public IMessageService {
public:
    // Installing returns the service it replaces, which the destructor puts back. Instances must
    // therefore end in the reverse order of their creation.
    explicit AnsweringMessages(Integer answer) : answer_(answer) { previous_ = SetMessageService(this); }
    ~AnsweringMessages() override { SetMessageService(previous_); }
    // Texts are collected from this call alone; showMessageBox answers without recording.
    Integer showMessageBox2(TMessage2InfoRec& rec) override
    {
        texts.append(MessageText(rec));
        return answer_;
    }
    Integer showMessageBox(TMessageInfoRec&) override { return answer_; }
    QStringList texts;

private:
    Integer answer_;
    IMessageService* previous_;
};

// Gives -1 for a file that cannot be opened, so that a missing PDF is not taken for one without
// pages.
int PdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    // Latin-1 turns each byte into one character, so binary data cannot upset the search. The
    // lookahead skips the /Type /Pages nodes of the page tree, which would otherwise be counted as
    // pages.
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

// Gives the first matching line, or -1, which callers must rule out before comparing positions.
int LineIndexOf(const QStringList& lines, const QString& text)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text))
            return i;
    return -1;
}

// Acts on the progress dialog once it runs modally.
void WhenProgressShows(std::function<void(TNowPrintingdlg*)> act)
{
    // StartPrintJob blocks while the dialog is modal, so the action is queued beforehand and runs
    // in the dialog's own event loop. It is captured by value because the caller's copy may be
    // gone by then.
    QTimer::singleShot(0, [act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TNowPrintingdlg*>(w); d && d->isVisible()) {
                act(d);
                return;
            }
        // The dialog is not up yet: queue again for the next turn of the event loop.
        WhenProgressShows(act);
    });
}

// Gives each test a PDF-only host, a wrapper installed as SharedPrinter and a two-page data file.
// A test usually alters the record from job(), queues an action for the progress dialog, runs
// StartPrintJob and then inspects the host's documents.
class Printing : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<platform::PrinterHost>(
            QList<platform::PrinterEntry>{{platform::PrinterHost::pdfPrinterName(), true, true}});
        printer = std::make_unique<TVDBPrint>(host.get());
        previousPrinter = SharedPrinter;
        // A plain pointer to an object the fixture owns. TearDown must put the old one back before
        // the members are destroyed.
        SharedPrinter = printer.get();
        savedRecord = PDPVDEF;
        savedReady = LibraryReady;
        savedFormFile = CurrentFormFile;
        savedDataFile = CurrentDataFile;
        CollectFaceNames();
        LibraryReady = true;
        // Comes after the old record is saved, as it overwrites the global that job() copies.
        InitPDPVDEF(PDPVDEF);
        dataFile = dir.path() + QStringLiteral("/list.txt");
        pdf = dir.path() + QStringLiteral("/out.pdf");
        writeData(QStringList{QStringLiteral("一頁目"), QStringLiteral("二頁目")});
    }
    void TearDown() override
    {
        // Other tests of this program share the library's globals.
        SetPrintDialogRunner(nullptr);
        SharedPrinter = previousPrinter;
        PDPVDEF = savedRecord;
        LibraryReady = savedReady;
        CurrentFormFile = savedFormFile;
        CurrentDataFile = savedDataFile;
        // Cancelled and failed jobs leave this set, and the next test must not start with it.
        AbortPrinting = false;
    }

    // Writes a header and one TEXT record per page. A test passes another magic line to get a file
    // that the job must refuse.
    void writeData(const QStringList& pages, const QString& magic = DraftonMagicLine(),
                   const QString& formFile = QString())
    {
        TDraftonHeader header;
        header.Title = QStringLiteral("一覧");
        header.FormFile = formFile;
        QStringList lines = DraftonHeaderLines(header);
        // The header's first line is the magic line, replaced here by the one passed in.
        lines[0] = magic;
        for (int i = 0; i < pages.size(); ++i) {
            // The separator stands between pages and not after the last, so two pages need one.
            if (i > 0)
                lines << QStringLiteral("E;");
            // A page text may bring records of its own after a "|".
            const QStringList parts = pages[i].split(QLatin1Char('|'));
            // For example "横の頁|ORIENTATION;1;" gives a TEXT record for 横の頁, then the line
            // ORIENTATION;1;. A page starting with "|" gets an empty text and then its own
            // records.
            lines << QStringLiteral("TEXT;200;200;%1;ＭＳ 明朝;12;;黒;OFF;0;0;0;").arg(parts[0]);
            lines << parts.mid(1);
        }
        QFile f(dataFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }

    // Copies the global record at the time of the call, so a test can change its copy before
    // handing it over.
    TPDPVDEF job()
    {
        TPDPVDEF p = PDPVDEF;
        p.DataFile = dataFile;
        p.PdfFileName = pdf;
        p.Title = QStringLiteral("一覧");
        p.DocTitlet = QStringLiteral("一覧");
        return p;
    }

    // Starts the page loop as soon as the progress dialog shows, instead of its 500 ms timer.
    void startLoopAtOnce()
    {
        // The call runs inside the dialog's modal loop, so it has to be queued before
        // StartPrintJob.
        WhenProgressShows([](TNowPrintingdlg* d) { d->PrintStart(); });
    }

    // Members are destroyed in reverse order: the wrapper goes before the host it points to, and
    // the folder goes last, after whatever may still use its files.
    testsupport::TempDir dir;
    std::unique_ptr<platform::PrinterHost> host;
    std::unique_ptr<TVDBPrint> printer;
    TVDBPrint* previousPrinter = nullptr;
    TPDPVDEF savedRecord;
    bool savedReady = false;
    QString savedFormFile;
    QString savedDataFile;
    QString dataFile;
    QString pdf;
};

TEST_F(Printing, TwoPagesIntoAPdfThroughTheDialog)
{
    TPrintDialogState seen;
    SetPrintDialogRunner([&](TPrintDialogState& s) {
        // Copies what the job offers the dialog; returning true stands for OK with nothing
        // changed.
        seen = s;
        return true;
    });
    startLoopAtOnce();
    TPDPVDEF p = job();
    EXPECT_TRUE(StartPrintJob(p));
    EXPECT_EQ(seen.MinPage, 1);
    EXPECT_EQ(seen.MaxPage, 2);
    EXPECT_EQ(seen.ToPage, 2);
    ASSERT_EQ(host->documents().size(), 1);
    const platform::PrintedDocument& doc = host->documents()[0];
    EXPECT_FALSE(doc.aborted);
    EXPECT_EQ(doc.pages, 2);
    EXPECT_EQ(doc.file, QFileInfo(pdf).absoluteFilePath());
    EXPECT_EQ(PdfPages(pdf), 2);
}

TEST_F(Printing, PageRangeAndCollatedCopies)
{
    SetPrintDialogRunner([](TPrintDialogState& s) {
        // Page 2 to page 2 of a two-page file, so one page is expected.
        s.PrintRange = prPageNums;
        s.FromPage = 2;
        s.ToPage = 2;
        return true;
    });
    startLoopAtOnce();
    TPDPVDEF p = job();
    EXPECT_TRUE(StartPrintJob(p));
    ASSERT_EQ(host->documents().size(), 1);
    EXPECT_EQ(host->documents()[0].pages, 1);
    EXPECT_EQ(PdfPages(pdf), 1);

    // Collate 1 with three copies: the whole document three times, each copy a document of its
    // own with a device copy count of 1, none overwriting the one before.
    SetPrintDialogRunner(nullptr);
    startLoopAtOnce();
    p = job();
    p.ShowDLG = false;
    p.Copies = 3;
    p.Collate = 1;
    EXPECT_TRUE(StartPrintJob(p));
    // One document from the first job plus three collated copies makes 4; the loop below looks at
    // indexes 1 to 3.
    ASSERT_EQ(host->documents().size(), 4);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(host->documents()[i].pages, 2);
        // The repetition is done by the job itself. A device count of 3 as well would print nine
        // copies.
        EXPECT_EQ(host->documents()[i].copies, 1);
        EXPECT_EQ(PdfPages(host->documents()[i].file), 2);
    }
    EXPECT_NE(host->documents()[1].file, host->documents()[2].file);
}

TEST_F(Printing, CopiesOutsideTheirRangePrintOnce)
{
    // Both values lie outside the accepted range, one below and one above, and both must come out
    // as 1.
    for (int copies : {0, 100}) {
        startLoopAtOnce();
        TPDPVDEF p = job();
        p.ShowDLG = false;
        p.Copies = copies;
        p.Zoom = 18; // the preview's zoom; paper takes 100 %
        EXPECT_TRUE(StartPrintJob(p));
        EXPECT_EQ(PDPVDEF.Copies, 1);
        // Zoom counts in tenths, so 10 is the 100 % used on paper.
        EXPECT_EQ(PDPVDEF.Zoom, 10);
        // The host is shared by both rounds, so the newest document is the one to check.
        EXPECT_EQ(host->documents().back().copies, 1);
    }
}

TEST_F(Printing, AnOrientationChangeStartsANewDocument)
{
    // The record stands in the second page only: the first page stays portrait and closes its
    // document, then the second opens one in landscape.
    writeData({QStringLiteral("縦の頁"), QStringLiteral("横の頁|ORIENTATION;1;")});
    startLoopAtOnce();
    TPDPVDEF p = job();
    p.ShowDLG = false;
    EXPECT_TRUE(StartPrintJob(p));
    ASSERT_EQ(host->documents().size(), 2);
    EXPECT_FALSE(host->documents()[0].landscape);
    EXPECT_TRUE(host->documents()[1].landscape);
    EXPECT_EQ(host->documents()[0].pages, 1);
    EXPECT_EQ(host->documents()[1].pages, 1);
    EXPECT_EQ(PdfPages(host->documents()[1].file), 1);
}

TEST_F(Printing, FormPagesUnderTheData)
{
    // A two-page form: one data page still gets the form's second page after it; a range of
    // data pages gets none.
    const QString form = dir.path() + QStringLiteral("/form.txt");
    QFile f(form);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A form has no header lines here; its two pages are split by the same E; record as data
    // pages.
    f.write(QStringLiteral("BOX;100;100;1000;500;1;0;黒;白;1;\r\nE;\r\nBOX;100;100;1000;500;1;0;黒;白;1;\r\n").toUtf8());
    f.close();
    writeData({QStringLiteral("一頁目")}, DraftonMagicLine(), form);
    startLoopAtOnce();
    TPDPVDEF p = job();
    p.FormFile = form;
    p.ShowDLG = false;
    EXPECT_TRUE(StartPrintJob(p));
    ASSERT_EQ(host->documents().size(), 1);
    // One data page over the form's first page, then the form's second page alone.
    EXPECT_EQ(host->documents()[0].pages, 2);

    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("%1頁目").arg(i);
    writeData(ten, DraftonMagicLine(), form);
    SetPrintDialogRunner([](TPrintDialogState& s) {
        s.PrintRange = prPageNums;
        // Pages 3 and 4 of ten give 2 pages. An extra form page, as in the first job, would make
        // it 3.
        s.FromPage = 3;
        s.ToPage = 4;
        return true;
    });
    startLoopAtOnce();
    // The range comes from the dialog runner, which the first job had switched off.
    p.ShowDLG = true;
    EXPECT_TRUE(StartPrintJob(p));
    ASSERT_EQ(host->documents().size(), 2);
    EXPECT_EQ(host->documents()[1].pages, 2);
}

TEST_F(Printing, PrinterSetupDialogChangesPaperAndOrientation)
{
    // The dialog takes its starting values from the host: paper 9, portrait.
    TPrinterSetupDlg dialog(*host);
    ASSERT_EQ(dialog.Printers->count(), 1);
    EXPECT_EQ(dialog.Papers->currentData().toInt(), 9);
    EXPECT_TRUE(dialog.Portrait->isChecked());
    // Found by paper number, so the test does not depend on the order or wording of the list.
    dialog.Papers->setCurrentIndex(dialog.Papers->findData(8));
    dialog.Landscape->setChecked(true);
    EXPECT_EQ(printer->GetPaperSize(), 9); // nothing changes before OK
    // Does the work of OK directly, without running the dialog modally.
    dialog.Apply();
    EXPECT_EQ(printer->GetPaperSize(), 8);
    EXPECT_TRUE(host->landscape());
}

TEST_F(Printing, RefusedBeforePrinting)
{
    // Answers the refusal messages, which would otherwise wait for a user.
    AnsweringMessages messages(mrOk);
    TPDPVDEF p = job();

    // Cancelling gives no message: after the next refusal the list still holds just one text.
    SetPrintDialogRunner([](TPrintDialogState&) { return false; });
    EXPECT_FALSE(StartPrintJob(p)); // dialog cancelled

    // The runner still answers false, so this message shows that the file is checked before the
    // dialog's answer counts. The text quotes the name found in the magic line.
    writeData({QStringLiteral("一頁目")}, QStringLiteral("*DRAFTONX□") + QString(60, QLatin1Char('*')));
    EXPECT_FALSE(StartPrintJob(p));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], QStringLiteral("<DRAFTONX>印刷データではありません。"));

    // The same record with a new file name, now one that does not exist.
    p.DataFile = dir.path() + QStringLiteral("/none.txt");
    EXPECT_FALSE(StartPrintJob(p));
    EXPECT_EQ(messages.texts.last(), QStringLiteral("<") + p.DataFile.str() +
                                         QStringLiteral("> が見つかりません。"));
    // Covers all three refusals: none of them may have begun a document.
    EXPECT_TRUE(host->documents().isEmpty());
    EXPECT_FALSE(QFile::exists(pdf));
}

// The action does not call PrintStart, and the click comes before the 500 ms timer fires, so the
// page loop never begins.
TEST_F(Printing, CancelBeforeTheLoopStartsPrintsNothing)
{
    AnsweringMessages yes(mrYes);
    WhenProgressShows([](TNowPrintingdlg* d) {
        EXPECT_EQ(d->CancelButton->text(), QStringLiteral("ｷｬﾝｾﾙ"));
        // The delay before the dialog starts the loop by itself; the timer must be running while
        // Cancel can still stop it.
        EXPECT_EQ(d->Timer->interval(), 500);
        EXPECT_TRUE(d->Timer->isActive());
        d->CancelButton->click();
    });
    TPDPVDEF p = job();
    p.ShowDLG = false;
    EXPECT_FALSE(StartPrintJob(p));
    // Left set after the job, so a caller can tell a cancelled job by it.
    EXPECT_TRUE(AbortPrinting);
    ASSERT_EQ(yes.texts.size(), 1);
    EXPECT_EQ(yes.texts[0], QStringLiteral("印刷を中止しますか？"));
    EXPECT_TRUE(host->documents().isEmpty());
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(Printing, CancelAnsweredNoKeepsPrinting)
{
    AnsweringMessages no(mrNo);
    WhenProgressShows([](TNowPrintingdlg* d) {
        // click() returns after the question has been answered, so the next line already sees the
        // result of No: the dialog stays open and the loop can start.
        d->CancelButton->click();
        EXPECT_TRUE(d->isVisible());
        d->PrintStart();
    });
    TPDPVDEF p = job();
    p.ShowDLG = false;
    EXPECT_TRUE(StartPrintJob(p));
    EXPECT_EQ(PdfPages(pdf), 2);
}

// Both failures arise inside the page loop, after the progress dialog is up. The job must show one
// message, set AbortPrinting, close its own window and leave no document.
TEST_F(Printing, AJobWhoseFilesAreGoneFailsAndClosesItsWindowAfterTheMessage)
{
    struct Case {
        const char* name;
        bool currentPage;
        QString expectedMessage;
    };
    const Case cases[] = {
        {"data file removed before the loop", false, QStringLiteral("<%1> が見つかりません。").arg(dataFile)},
        {"current page without a data file name", true, QStringLiteral("印刷ファイルの指定がありません。")},
    };
    for (const Case& c : cases) {
        // Written anew because the action of the previous round removed it.
        writeData(QStringList{QStringLiteral("一頁目")});
        // A new object per round, so the texts start empty and the comparison below means exactly
        // one message.
        AnsweringMessages ok(mrOk);
        bool closedItself = false;
        WhenProgressShows([&](TNowPrintingdlg* d) {
            // Removed here, after StartPrintJob has accepted the file, so that the loop is what
            // finds it missing.
            QFile::remove(dataFile);
            d->PrintStart();
            closedItself = !d->isVisible();
            // If the dialog were still open, the modal call would never return. Closing it turns a
            // hang into a failed expectation.
            if (!closedItself)
                d->reject();
        });
        TPDPVDEF p = job();
        p.ShowDLG = false;
        // PrintCurrentPage gives no result to check, so this case is judged by AbortPrinting and
        // the message.
        if (c.currentPage) {
            p.DataFile = QString();
            PrintCurrentPage(p, 1, poPortrait);
        } else {
            EXPECT_FALSE(StartPrintJob(p)) << c.name;
        }
        EXPECT_TRUE(AbortPrinting) << c.name;
        EXPECT_TRUE(closedItself) << c.name;
        EXPECT_EQ(ok.texts, QStringList{c.expectedMessage}) << c.name;
        EXPECT_TRUE(host->documents().isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(pdf)) << c.name;
    }
}

TEST_F(Printing, ThePdfReadsBackWithEveryTextItsPageNumbersAndItsSize)
{
    // Written by the print-job component, as the program's lists are.
    TDrafton writer;
    writer.SetDataFile(dataFile);
    writer.BeginDoc(false);
    const QString gothic = QStringLiteral("ＭＳ ゴシック");
    writer.NText(200, 200, QStringLiteral("一頁目の見出し"), gothic, 12, QString(), QStringLiteral("黒"),
                 QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
    // The memo's text holds a line break, followed up in the PDF's lines at the end of the test.
    writer.Memo(200, 400, 1500, 800, QStringLiteral("メモの一行目\r\nメモの二行目"), -1, gothic, 12, QString(),
                QStringLiteral("黒"), QStringLiteral("OFF"));
    writer.Ejectpage();
    writer.NText(200, 200, QStringLiteral("二頁目の本文 ABC 123"), gothic, 12, QString(), QStringLiteral("黒"),
                 QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
    writer.NText(200, 400, QStringLiteral("明朝の行 10pt 日一行 2026年"), QStringLiteral("ＭＳ 明朝"), 10, QString(),
                 QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
    // Ends the data file before the print jobs below read it.
    writer.EndDoc();

    for (int orientation : {0, 1}) {
        // Without this, a failed landscape round could be judged by the portrait round's PDF.
        QFile::remove(pdf);
        startLoopAtOnce();
        TPDPVDEF p = job();
        p.ShowDLG = false;
        p.Orientation = orientation;
        p.PageBango.Switch = true;
        // The two parameters are the page and the page count, giving (1/2) and (2/2).
        p.PageBango.Format = QStringLiteral("(%d/%d)");
        p.PageBango.ParamCount = 2;
        p.PageBango.Left = 1000;
        // In tenths of a millimetre, 180 mm down: inside the page in both orientations, as
        // landscape A4 is 210 mm high.
        p.PageBango.Top = 1800;
        p.PageBango.Alignment = 1;
        ASSERT_TRUE(StartPrintJob(p)) << orientation;

        // Sizes are in points: 210 mm / 25.4 * 72 is 595.3 and 297 mm gives 841.9. The expected
        // sides change places for landscape.
        const PdfInfo info = ReadPdfInfo(pdf);
        EXPECT_EQ(info.pages, 2) << orientation;
        // A4: 595.28 x 841.89 points, turned for landscape.
        EXPECT_NEAR(orientation == 1 ? info.height : info.width, 595.3, 1.0) << orientation;
        EXPECT_NEAR(orientation == 1 ? info.width : info.height, 841.9, 1.0) << orientation;

        const QStringList lines = PdfTextLines(pdf);
        const QString text = lines.join(QLatin1Char('\n'));
        for (const char16_t* expected : {u"一頁目の見出し", u"二頁目の本文 ABC 123", u"明朝の行 10pt 日一行 2026年", u"(1/2)", u"(2/2)"})
            EXPECT_TRUE(text.contains(QString::fromUtf16(expected)))
                << QString::fromUtf16(expected).toStdString() << " missing in:\n" << text.toStdString();
        // The MEMO's line break is a line break on paper.
        const int first = LineIndexOf(lines, QStringLiteral("メモの一行目"));
        const int second = LineIndexOf(lines, QStringLiteral("メモの二行目"));
        // Rules out -1, so the comparison below also proves that the second line was found and
        // comes later.
        EXPECT_GE(first, 0);
        EXPECT_GT(second, first);
        // value() gives an empty string for an index out of range, so a missing line fails above
        // without crashing here.
        EXPECT_FALSE(lines.value(first).contains(QStringLiteral("二行目")));
    }
}

// The data list printed on paper of either orientation: every word lies inside the page, and a
// folder too long for its column is cut at its start with an ellipsis, its end kept.
TEST_F(Printing, TheDataListsColumnsStayInsideThePaper)
{
    // Counting full-width characters as two, this is 60 columns: too long for the 25 in portrait,
    // short enough for the 64 in landscape.
    const QString longFolder = QStringLiteral("/srv/会計データ/共有フォルダ/令和六年度/東京本社/決算用/0001");
    const TSystemDef savedSysDef = SysDef;
    // Sends the list's working file into the test's own folder.
    SysDef.TEMP = dir.path();
    // Must be installed before a list is created, since the cast of PTool() below relies on
    // getting a TDrafton.
    const TPrintObjectFactory previous = SetPrintObjectFactory(CreateDraftonObject);
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        {
            TPrDataList list;
            auto* writer = dynamic_cast<TDrafton*>(list.PTool());
            ASSERT_NE(writer, nullptr);
            // The data file has to outlast the list's output, because it is moved and printed
            // afterwards.
            writer->SetDelFile(false);
            for (Integer i = 0; i < 3; ++i) {
                TDataSentakuRec r;
                r.Data.Rec = i + 1;
                r.Data.DataCode = QStringLiteral("C%1").arg(i + 1);
                r.Data.DataListName = r.Data.Display_DataListName = QStringLiteral("東西商事株式会社　第%1営業部").arg(i + 1);
                r.Data.Nendo = 12;
                r.Data.Kikan = QStringLiteral("2026/04/01 ～ 2027/03/31");
                // The first row has the long folder; the short ones in the other rows must come
                // through whole in both orientations.
                r.Data.DataPath = i == 0 ? longFolder : QStringLiteral("/data/%1").arg(i + 1);
                list.AllSentakuListRec << r;
                list.SentakuListRec << TDataSentakuRecDisp{i};
            }
            list.YousiHoukou = orientation;
            LibraryReady = false; // written, not previewed
            list.PrintOut(0, false, 1);
            LibraryReady = true;
            // QFile::rename does not replace an existing file, and one is there from SetUp or the
            // previous round.
            QFile::remove(dataFile);
            ASSERT_TRUE(QFile::rename(writer->DataFile(), dataFile));
        }
        QFile::remove(pdf);
        startLoopAtOnce();
        TPDPVDEF p = job();
        p.ShowDLG = false;
        p.Orientation = orientation;
        ASSERT_TRUE(StartPrintJob(p));

        // With -bbox, pdftotext writes the page size and the box of each word, in points.
        const QString boxes = Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        const double width =
            QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\"")).match(boxes).captured(1).toDouble();
        // A failed match turns into 0, so this also catches output without a page. The narrow side
        // of A4 is about 595.
        ASSERT_GT(width, 500);
        int words = 0;
        // Captures the left edge, the right edge and the word itself, skipping the vertical
        // coordinates.
        auto it = QRegularExpression(QStringLiteral("<word xMin=\"([\\d.-]+)\"[^>]*xMax=\"([\\d.-]+)\"[^>]*>([^<]*)<"))
                      .globalMatch(boxes);
        while (it.hasNext()) {
            const auto m = it.next();
            ++words;
            EXPECT_GE(m.captured(1).toDouble(), 0) << m.captured(3).toStdString();
            EXPECT_LE(m.captured(2).toDouble(), width) << m.captured(3).toStdString() << " runs off the paper";
        }
        // Without a minimum, a page with no words would pass the edge checks unnoticed.
        EXPECT_GT(words, 20);

        const QStringList lines = PdfTextLines(pdf);
        const QString text = lines.join(QLatin1Char('\n'));
        // The last text is the tail of the long folder, which must survive the cut in portrait
        // too.
        for (const char16_t* expected : {u"データフォルダ", u"会計期間", u"/data/2", u"/data/3", u"決算用/0001"})
            EXPECT_TRUE(text.contains(QString::fromUtf16(expected)))
                << QString::fromUtf16(expected).toStdString() << " missing in:\n" << text.toStdString();
        // 25 columns from the portrait folder column to the paper's edge, 64 in landscape.
        EXPECT_EQ(text.contains(longFolder), orientation == 1) << "the long folder whole only on landscape paper";
        // The ellipsis may appear just where something was cut, so landscape must have none.
        EXPECT_EQ(text.contains(QStringLiteral("…")), orientation == 0);
    }
    SetPrintObjectFactory(previous);
    SysDef = savedSysDef;
}

TEST_F(Printing, ATextUnderAnAndFillStaysVisibleInThePdf)
{
    // The fill comes after the text and covers it. With an AND, black stays black and white paper
    // takes the fill's colour; an opaque fill would hide the text.
    writeData({QStringLiteral("■■■■|FRECT;150;150;1500;400;黄;2;")});
    startLoopAtOnce();
    TPDPVDEF p = job();
    p.ShowDLG = false;
    ASSERT_TRUE(StartPrintJob(p));
    const QImage page = PdfPageImage(pdf, dir.path() + QStringLiteral("/page"));
    ASSERT_FALSE(page.isNull());
    int dark = 0, tinted = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // qGray gives 0 for black, 215 for pure yellow and 255 for white. The bands below 80
            // and between 180 and 245 separate text from fill and leave out bare paper.
            const int v = qGray(page.pixel(x, y));
            dark += v < 80;
            tinted += v > 180 && v < 245;
        }
    EXPECT_GT(dark, 50);    // the text
    EXPECT_GT(tinted, 1000); // and the fill
}

TEST_F(Printing, AFormUnderAnAndFillStaysVisibleInThePdf)
{
    // The form's rule and caption lie under the data page's AND fill: on the screen the fill
    // tints them, so on paper they must show through it too.
    const QString form = dir.path() + QStringLiteral("/form.txt");
    QFile f(form);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("TEXT;300;1000;帳票の文字;ＭＳ 明朝;14;;黒;OFF;0;0;0;\r\n"
                           "LINE;200;1300;1800;1300;5;0;黒;\r\n")
                .toUtf8());
    f.close();
    // The page text is empty, so dark pixels within the fill can come only from the form.
    writeData({QStringLiteral("|FRECT;150;900;1900;1500;黄;2;")}, DraftonMagicLine(), form);
    startLoopAtOnce();
    TPDPVDEF p = job();
    p.FormFile = form;
    p.FORMPRINT = true;
    p.ShowDLG = false;
    ASSERT_TRUE(StartPrintJob(p));
    const QImage page = PdfPageImage(pdf, dir.path() + QStringLiteral("/page"));
    ASSERT_FALSE(page.isNull());
    // Starts null and grows by each tinted pixel into the bounding box of the fill, so the search
    // below does not depend on the resolution.
    QRect fill;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (const int v = qGray(page.pixel(x, y)); v > 180 && v < 245)
                fill |= QRect(x, y, 1, 1);
    ASSERT_GT(fill.width(), 300); // the fill, about 175 mm wide
    int ruleRows = 0, captionInk = 0;
    for (int y = fill.top(); y <= fill.bottom(); ++y) {
        int dark = 0;
        for (int x = fill.left(); x <= fill.right(); ++x)
            dark += qGray(page.pixel(x, y)) < 80;
        // The rule runs from 200 to 1800, or 1600 of the fill's 1750 tenths of a millimetre, well
        // over half a row. Five 14-point characters span about 25 mm, so caption rows fall into
        // the other branch.
        if (dark > fill.width() / 2)
            ++ruleRows;
        else
            captionInk += dark;
    }
    EXPECT_GE(ruleRows, 1);     // the rule runs across the fill
    EXPECT_GT(captionInk, 30);  // and the caption's strokes show in it
}

TEST_F(Printing, CurrentPageOnlyWithoutTheDialog)
{
    bool asked = false;
    // The assignment is also the result: a runner called by mistake is recorded and answers OK, so
    // the job goes on to the check below.
    SetPrintDialogRunner([&](TPrintDialogState&) { return asked = true; });
    startLoopAtOnce();
    TPDPVDEF p = job();
    // Page and orientation come from the arguments: page 2 alone, in landscape, although ShowDLG
    // is not switched off in the record.
    PrintCurrentPage(p, 2, poLandscape);
    EXPECT_FALSE(asked);
    ASSERT_EQ(host->documents().size(), 1);
    EXPECT_EQ(host->documents()[0].pages, 1);
    EXPECT_TRUE(host->landscape());
}

} // namespace
