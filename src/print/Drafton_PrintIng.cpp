/*
 * Prints a data file page by page over its form file, on the shared printer. A job checks its
 * files, brings the global record and the printer into line with the caller's record, may ask for
 * a page range, and then runs a modal progress dialog. That dialog's timer starts the page loop,
 * which reads the global record, CurrentDataFile, CurrentFormFile and PrintPageNo, so these must
 * be set before the dialog opens. The outcome comes back through AbortPrinting, not through the
 * dialog's result. Printing the current page takes the same path with a range of one page.
 */
#include "print/Drafton_PrintIng.h"

#include "core/uAccMessage.h"
#include "core/z5CodePage.h"
#include "platform/printer/printer_host.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_ImageOut_text.h"
#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_Vdb.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>
#include <utility>

// Until this is true, StartPrintJob and PrintCurrentPage return without touching the printer.
bool LibraryReady = false;
// Cleared at the start of a job and set by the cancel button or a failed page loop; StartPrintJob
// reads it after the dialog to choose its answer.
bool AbortPrinting = false;
bool PageRangeMode = false;
// Counts down within one pass and is set anew for the next: a range of 3 to 5 starts at 3, a full
// run at the number of pages in the data file.
int PagesToPrint = 0;
// Collation as chosen in the print dialog. PrintStart combines it with the record's own Collate
// and Copies.
bool DialogCollate = false;

namespace {

// While a runner is empty, the built-in dialog is used; a runner that is set replaces it
// completely.
TPrintDialogRunner g_printDialogRunner;
TPrinterSetupRunner g_printerSetupRunner;

// Ends the page loop after its message was shown: nothing is printed and the job has failed.
struct StopLoop {};

// Result of a progress dialog ended by the cancel button.
constexpr int kResultAbort = mrAbort;
// Bit of the record's Fields that PrintStart tests before it leaves the copies to the printer.
constexpr int kCollateField = 0x8000;

void ShowError(const QString& Text)
{
    ShowMessageText(1, Text, {mbOK});
}

platform::PrinterHost& Host()
{
    // Throwing here spares the callers a null check; they run inside a try block that logs the
    // failure and ends the job.
    if (!SharedPrinter)
        throw std::runtime_error("the shared printer does not exist");
    return SharedPrinter->Printer();
}

void SetLandscape(bool Landscape)
{
    try {
        Host().setLandscape(Landscape);
    } catch (const std::exception&) {
        // Without a printer there is no orientation to set; printing itself reports it.
    }
}

bool OpenText(TPrintTextFile& File, const QString& Path)
{
    // The path is bound to a TTextFile first, because TPrintTextFile opens from such an object and
    // not from a name. The answer is false when the file did not open.
    TTextFile f;
    AssignPrintText(f, Path);
    return File.Open(f);
}

// The printer dialog: the platform's print dialog over a printer object set up like the shared
// printer; the choice goes back to the shared printer.
bool RunPlatformPrintDialog(TPrintDialogState& State)
{
    platform::PrinterHost& host = Host();
    QPrinter printer(QPrinter::HighResolution);
    host.setUpDialogPrinter(printer);
    // The state's values are put in after the host's set-up, so that the dialog opens with the
    // job's copies, collation and range.
    printer.setCopyCount(State.Copies);
    printer.setCollateCopies(State.Collate);
    printer.setFromTo(State.FromPage, State.ToPage);
    printer.setPrintRange(State.PrintRange == prPageNums ? QPrinter::PageRange
                                                          : QPrinter::AllPages);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies |
                      QAbstractPrintDialog::PrintToFile);
    dialog.setMinMax(State.MinPage, State.MaxPage);
    // On cancel the state keeps its values and the host takes over nothing from the dialog.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    host.takeDialogChoice(printer);
    State.Copies = printer.copyCount();
    State.Collate = printer.collateCopies();
    State.PrintRange = printer.printRange() == QPrinter::PageRange ? prPageNums : prAllPages;
    if (State.PrintRange == prPageNums) {
        // The chosen range is held to the pages that exist: with pages 1 to 10, a choice of 8 to
        // 12 becomes 8 to 10. An end before the start is first raised to the start. For "all
        // pages" the state's old range stays.
        State.FromPage = std::max(State.MinPage, printer.fromPage());
        State.ToPage = std::min(State.MaxPage, std::max(State.FromPage, printer.toPage()));
    }
    return true;
}

bool RunPrinterSetupDialog(QWidget* Parent)
{
    TPrinterSetupDlg dialog(Host(), Parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog changes the printer for good only here, after OK.
    dialog.Apply();
    return true;
}

// Copies the fields a caller's record hands to the global one.
void CopyToGlobal(const TPDPVDEF& P)
{
    // The copy goes field by field, so a field added to the record reaches a job started with a
    // caller's own record only when it is added here or in one of the two helpers called below.
    TPDPVDEF& G = PDPVDEF;
    G.Title = P.Title;
    G.PRINTERNUM = P.PRINTERNUM;
    G.PaperSize = P.PaperSize;
    G.OutPutPaper = P.OutPutPaper;
    G.PaperName = P.PaperName;
    G.DocTitlet = P.DocTitlet;
    G.PdfFileName = P.PdfFileName;
    CopyOrientationThroughFormCorrection(G, P);
    G.NETCOLOR1 = P.NETCOLOR1;
    G.NETCOLOR2 = P.NETCOLOR2;
    G.UserColor1 = P.UserColor1;
    G.UserColor2 = P.UserColor2;
    G.OcrGreen = P.OcrGreen;
    G.OcrBlue = P.OcrBlue;
    G.OcrBrown = P.OcrBrown;
    G.OcrPink = P.OcrPink;
    G.OcrOrange = P.OcrOrange;
    G.OcrViolet = P.OcrViolet;
    G.OcrPurple = P.OcrPurple;
    G.FORMPRINT = P.FORMPRINT;
    G.ShowDLG = P.ShowDLG;
    G.Zoom = P.Zoom;
    G.ModeSw = P.ModeSw;
    CopyPaperLengthThroughCollate(G, P);
    G.YResolution = P.YResolution;
    G.PageBango = P.PageBango;
    G.V_RATIO = P.V_RATIO;
    G.H_RATIO = P.H_RATIO;
    G.GrayScale = P.GrayScale;
}

// Selects the record's printer and keeps the paper the current one had.
void SelectPrinterKeepingPaper(int PrinterNum)
{
    // Read before the switch, since afterwards the answer would be that of the newly selected
    // printer.
    const int paper = SharedPrinter->GetPaperSize();
    Host().setPrinterIndex(PrinterNum);
    SharedPrinter->SetPaperSize(paper);
}

// The page range of a data file for the print dialog: every page, nothing chosen yet.
TPrintDialogState RangeOfDataFile(int FromPage, int ToPage)
{
    TPrintDialogState state;
    // Without a data file the state keeps its default range.
    if (!CurrentDataFile.isEmpty()) {
        state.MinPage = 1;
        state.MaxPage = CountPages(CurrentDataFile, false);
        state.FromPage = FromPage;
        // A ToPage of 0 means "to the end": for 12 pages, (1, 0) gives 1 to 12, while (4, 4) gives
        // page 4 alone.
        state.ToPage = ToPage > 0 ? ToPage : state.MaxPage;
    }
    return state;
}

void RunProgressDialog(const TPrintDialogState& Range)
{
    TNowPrintingdlg dialog(QApplication::activeWindow());
    dialog.Range = Range;
    // Blocks until the page loop or the cancel button closes the dialog. The result is dropped
    // because AbortPrinting carries it.
    dialog.exec();
}

} // namespace

void SetPrintDialogRunner(TPrintDialogRunner Runner) { g_printDialogRunner = std::move(Runner); }
void SetPrinterSetupRunner(TPrinterSetupRunner Runner) { g_printerSetupRunner = std::move(Runner); }

bool ShowPrinterSetupDialog(QWidget* Parent)
{
    try {
        // With no shared printer, or when DefPrintErr reports an error, the answer is the same
        // false as for a cancelled dialog.
        if (!SharedPrinter || SharedPrinter->DefPrintErr())
            return false;
        return g_printerSetupRunner ? g_printerSetupRunner(Parent) : RunPrinterSetupDialog(Parent);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("PRINT.プリンタ設定"), E);
        return false;
    }
}

QString PrintDataProblem(const QString& FileName)
{
    // The general file check comes first, so its more exact message wins over the one about the
    // missing mark. An empty answer means that the data can be printed.
    if (QString problem = PrintFileProblem(FileName, false); !problem.isEmpty())
        return problem;
    TPrintTextFile data;
    // An empty file has no first line to carry the mark.
    if (!OpenText(data, FileName) || data.Eof() || !data.ReadLn().startsWith(DraftonMagic))
        return QStringLiteral("<DRAFTONX>印刷データではありません。");
    return QString();
}

bool StartPrintJob(TPDPVDEF& PDPVPARA)
{
    if (!LibraryReady)
        return false;
    // A record without Permit is only previewed. The answer is false even if the user printed from
    // the preview, because this call itself started no job.
    if (!PDPVPARA.Permit) {
        StartPreview(PDPVPARA);
        return false;
    }
    TPDPVDEF& G = PDPVDEF;
    try {
        // A cancelled earlier job leaves the flag set, and the page loop would then stop before
        // its first page.
        AbortPrinting = false;
        CurrentFormFile = PDPVPARA.FormFile;
        CurrentDataFile = PDPVPARA.DataFile;
        PrintPageNo = 1;

        if (const QString problem = PrintDataProblem(CurrentDataFile); !problem.isEmpty()) {
            ShowError(problem);
            return false;
        }
        // A blank form name means printing without a form, so there is nothing to check.
        if (!CurrentFormFile.trimmed().isEmpty()) {
            if (const QString problem = PrintFileProblem(CurrentFormFile, true); !problem.isEmpty()) {
                ShowError(problem);
                return false;
            }
        }

        // When the caller passes the global record itself there is nothing to copy, and the
        // printer keeps its current paper. Any other record is copied and brings its own paper.
        if (IsGlobalPDPVDEF(PDPVPARA)) {
            SelectPrinterKeepingPaper(G.PRINTERNUM);
        } else {
            CopyToGlobal(PDPVPARA);
            Host().setPrinterIndex(G.PRINTERNUM);
            if (G.PaperSize == 0)
                G.PaperSize =
                    SharedPrinter->GetPaperNumber(G.PaperName, G.PaperLength, G.PaperWidth, 9);
            // The output paper wins over the document's paper: PaperSize 8 with OutPutPaper 9
            // selects 9, with OutPutPaper 0 it selects 8.
            SharedPrinter->SetPaperSize(G.OutPutPaper != 0 ? G.OutPutPaper : G.PaperSize);
        }
        SharedPrinter->SetDevMode(PDPVPARA);

        // Values out of range fall back to the default and not to the nearest limit: 120 copies
        // become 1, and a Zoom of 16 becomes 10, not 15.
        if (G.Copies < 1 || G.Copies > 99)
            G.Copies = 1;
        // The print limit is 150 %; the preview goes further.
        if (G.Zoom < 5 || G.Zoom > 15)
            G.Zoom = 10;

        ComputeTotalPages();
        // In the record, 1 means landscape; the printer's device settings count differently, see
        // TPrinterSetupDlg::Apply.
        SetLandscape(G.Orientation == 1);
        Host().setCopies(G.Copies < 2 ? 1 : G.Copies);

        TPrintDialogState range = RangeOfDataFile(1, 0);
        range.Copies = G.Copies;
        // The choice made for an earlier job must not collate this one when no dialog is shown.
        DialogCollate = false;
        bool goAhead = true;
        if (G.ShowDLG) {
            goAhead = g_printDialogRunner ? g_printDialogRunner(range) : RunPlatformPrintDialog(range);
            if (goAhead) {
                // The dialog's copies and collation are the printer's from now on.
                platform::DeviceSettings s = Host().deviceSettings();
                s.copies = std::max(1, range.Copies);
                s.collate = range.Collate ? 1 : 0;
                Host().setDeviceSettings(s);
                // PrintStart takes this as the page on which each pass begins.
                PrintPageNo = range.PrintRange == prPageNums ? range.FromPage : 1;
                DialogCollate = range.Collate;
                // The printer's settings after the dialog are read back into the caller's record.
                // PrintStart reads only the global record, so a separate record has to pass its
                // copies, collation and colour on below.
                SharedPrinter->GetDevMode(PDPVPARA);
                if (!IsGlobalPDPVDEF(PDPVPARA)) {
                    G.Copies = PDPVPARA.Copies;
                    G.Collate = PDPVPARA.Collate;
                    G.Color = PDPVPARA.Color;
                }
            }
        }
        // Comes after the dialog, which may have changed the printer.
        UpdateScaleRatios();
        if (goAhead)
            RunProgressDialog(range);
        // The page loop may have turned the printer for a single page; the document's own
        // orientation is set again before leaving.
        if (AbortPrinting || !goAhead) {
            SetLandscape(G.Orientation == 1);
            return false;
        }
        return true;
    } catch (const std::exception& E) {
        LogException(QStringLiteral("PRINT.開始"), E);
        return false;
    }
}

void PrintCurrentPage(TPDPVDEF& PDPVPARA, int Page, TPrinterOrientation Orientation)
{
    // Set even when the library is not ready and nothing is printed.
    PrintPageNo = Page;
    if (!LibraryReady)
        return;
    try {
        AbortPrinting = false;
        CurrentFormFile = PDPVPARA.FormFile;
        CurrentDataFile = PDPVPARA.DataFile;
        SelectPrinterKeepingPaper(PDPVPARA.PRINTERNUM);
        // This writes into the caller's record, which keeps the single copy after the call.
        PDPVPARA.Copies = 1;
        if (!IsGlobalPDPVDEF(PDPVPARA)) {
            PDPVDEF.Color = PDPVPARA.Color;
            PDPVDEF.Copies = 1;
        }
        SetLandscape(Orientation == poLandscape);
        TPrintDialogState range = RangeOfDataFile(Page, Page);
        // Makes the page loop skip to the page and stop after it: a range of 4 to 4 gives
        // PagesToPrint = 4 - 4 + 1 = 1.
        range.PrintRange = prPageNums;
        UpdateScaleRatios();
        RunProgressDialog(range);
    } catch (const std::exception& E) {
        LogException(QStringLiteral("PRINT.現在のページ"), E);
    }
    // Stands outside the try block so that the orientation is set again after a failure too, or
    // after the loop turned the printer to suit the page list.
    SetLandscape(Orientation == poLandscape);
}

int PrinterLeftPos(int X, const QString& stDat, const QString& FontName, int FontSize,
                   const QString& FontOption, const QString& Align)
{
    // Falls back to the host's own instance, so a position can be measured without a shared
    // printer. The host must have a canvas at this point, as it is used at once.
    platform::PrinterHost& host =
        SharedPrinter ? SharedPrinter->Printer() : platform::PrinterHost::instance();
    QPainter* canvas = host.canvas();
    const int dpi = canvas->device()->logicalDpiX();
    // Measuring once makes sure the canvas has its device and font set up.
    QFontMetrics(canvas->font(), canvas->device()).horizontalAdvance(QStringLiteral("0"));
    return AlignedTextLeft(canvas, dpi, X, stDat, FontName, FontSize, FontOption, Align);
}

// ---------------------------------------------------------------------------------------------

TPrinterSetupDlg::TPrinterSetupDlg(platform::PrinterHost& Host, QWidget* parent)
    : QDialog(parent), FHost(Host)
{
    setWindowTitle(QStringLiteral("プリンタの設定"));
    setMinimumWidth(320);
    Printers = new QComboBox(this);
    // The list keeps the host's order, because a row number is used directly as the printer index
    // in ShowPrinter and Apply.
    Printers->addItems(FHost.printerNames());
    Papers = new QComboBox(this);
    Portrait = new QRadioButton(QStringLiteral("縦"), this);
    Landscape = new QRadioButton(QStringLiteral("横"), this);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(Portrait);
    orientation->addWidget(Landscape);
    orientation->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("プリンタ名:"), Printers);
    form->addRow(QStringLiteral("用紙サイズ:"), Papers);
    form->addRow(QStringLiteral("印刷の向き:"), orientation);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // With no printer selected the index is negative, and the first row is shown instead.
    Printers->setCurrentIndex(std::max(0, FHost.printerIndex()));
    // Called directly because the first row is already current after addItems, so setting it again
    // emits no signal. Connecting only afterwards keeps the papers from being filled twice.
    ShowPrinter(Printers->currentIndex());
    connect(Printers, &QComboBox::currentIndexChanged, this, &TPrinterSetupDlg::ShowPrinter);
}

void TPrinterSetupDlg::ShowPrinter(int Index)
{
    // Looking at another printer's papers must not select it before OK.
    const int keep = FHost.printerIndex();
    // Papers, paper size and orientation can be asked only of the selected printer, so the host is
    // switched for the reading and switched back at the end.
    FHost.setPrinterIndex(Index);
    const int current = FHost.deviceSettings().paperSize;
    Papers->clear();
    for (const platform::PaperInfo& p : FHost.papers()) {
        // The paper number travels as the row's data, and Apply reads it from there.
        Papers->addItem(p.name, p.number);
        if (p.number == current)
            Papers->setCurrentIndex(Papers->count() - 1);
    }
    (FHost.landscape() ? Landscape : Portrait)->setChecked(true);
    if (keep >= 0)
        FHost.setPrinterIndex(keep);
}

void TPrinterSetupDlg::Apply()
{
    // The printer is selected first, so the settings read next are its own. They are changed and
    // written back as a whole, which preserves everything the dialog does not show.
    FHost.setPrinterIndex(Printers->currentIndex());
    platform::DeviceSettings s = FHost.deviceSettings();
    // A printer that lists no papers has no current row and keeps its paper size.
    if (Papers->currentIndex() >= 0)
        s.paperSize = Papers->currentData().toInt();
    // Device settings use 2 for landscape and 1 for portrait, whereas in the print record 1 is
    // landscape.
    s.orientation = Landscape->isChecked() ? 2 : 1;
    FHost.setDeviceSettings(s);
}

// ---------------------------------------------------------------------------------------------

TNowPrintingdlg::TNowPrintingdlg(QWidget* parent)
    : QDialog(parent), CancelButton(new QPushButton(this)), PrintMessage(nullptr),
      PageMessage(nullptr), Timer(new QTimer(this))
{
    setWindowTitle(QStringLiteral("印刷"));
    setFixedSize(280, 125);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(8, 8, 264, 64);
    PrintMessage = new QLabel(QStringLiteral(" 印刷中です。"), panel);
    PrintMessage->setObjectName(QStringLiteral("PrintMessage"));
    PrintMessage->setAlignment(Qt::AlignCenter);
    PrintMessage->setWordWrap(true);
    PrintMessage->setGeometry(4, 8, 256, 22);
    PageMessage = new QLabel(panel);
    PageMessage->setObjectName(QStringLiteral("PageMessage"));
    PageMessage->setAlignment(Qt::AlignCenter);
    PageMessage->setGeometry(4, 34, 256, 22);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setText(QStringLiteral("ｷｬﾝｾﾙ"));
    CancelButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    CancelButton->setGeometry(95, 84, 90, 30);
    connect(CancelButton, &QPushButton::clicked, this, &TNowPrintingdlg::CancelButtonClick);
    Timer->setObjectName(QStringLiteral("Timer"));
    // The delay gives the dialog time to appear before the page loop occupies the thread.
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TNowPrintingdlg::PrintStart);
    // The timer can fire only once events are processed, that is in exec, and by then
    // RunProgressDialog has filled in Range.
    Timer->start();
}

TNowPrintingdlg::~TNowPrintingdlg() = default;

void TNowPrintingdlg::CancelButtonClick()
{
    // Any answer but Yes, closing the message included, lets the job go on.
    if (ShowMessageText(3, QStringLiteral("印刷を中止しますか？"), {mbYes, mbNo}) != mrYes)
        return;
    AbortPrinting = true;
    // A running page loop stops after the page in hand and closes the dialog itself.
    if (!FRunning)
        done(kResultAbort);
}

// Prints the whole job in one call: it settles who makes the copies, checks and opens the files,
// works out the offsets, and then runs one pass over the data for each copy it makes itself.
// Whatever happens after the entry check, it closes both files and ends the dialog.
void TNowPrintingdlg::PrintStart()
{
    // The loop runs once, whoever starts it.
    Timer->stop();
    disconnect(Timer, nullptr, this, nullptr);
    if (FFinished || FRunning)
        return;
    FRunning = true;

    TPDPVDEF& R = PDPVDEF;
    TPrintTextFile formFile;
    TPrintTextFile dataFile;
    try {
        platform::PrinterHost& host = Host();
        int passes = 1;
        // Kept apart because PrintPageNo moves on with the pages, and each pass has to start from
        // the same page.
        const int firstPage = PrintPageNo;

        // Collation: left to the driver when it can, else done here one copy after the other.
        const bool driverCollates = (R.Fields & kCollateField) != 0;
        // With the driver's bit set and no collation wanted, the copies stay with the printer, and
        // the settings are sent again only for Color 1.
        if (driverCollates && R.Collate != 1 && !(R.Copies > 1 && DialogCollate)) {
            if (R.Color == 1)
                SharedPrinter->SetDevMode(R);
        } else if (R.Collate == 1 || (R.Copies > 1 && DialogCollate)) {
            DialogCollate = true;
            // Wanted collation turns copies into passes, whatever the driver's bit says: 3 copies
            // of 2 pages come out as 1 2, 1 2, 1 2. The printer must then make one copy only, or
            // it would print 9. R is the global record, so it still says one copy after the job.
            passes = R.Copies;
            R.Collate = 0;
            R.Copies = 1;
            SharedPrinter->SetDevMode(R);
        }

        // Printer dots per tenth of a millimetre, as an inch has 254 of them: 600 dpi gives about
        // 2.36.
        const double XScale = host.logPixelsX() / 254.0;
        const double YScale = host.logPixelsY() / 254.0;
        host.setTitle(QString(R.DocTitlet).left(64));

        // Each file is checked before anything reads it, so that its message comes once.
        if (!CurrentFormFile.isEmpty()) {
            if (const QString problem = PrintFileProblem(CurrentFormFile, true); !problem.isEmpty()) {
                ShowError(problem);
                throw StopLoop();
            }
            ReadFormVersion(CurrentFormFile);
            HensuuYomikomi(CurrentFormFile, 0, 0, XScale, YScale);
            // The result is not needed here; withForm asks later whether the file is open.
            OpenText(formFile, CurrentFormFile);
        }
        if (CurrentDataFile.isEmpty()) {
            ShowError(QStringLiteral("印刷ファイルの指定がありません。"));
            throw StopLoop();
        }
        if (const QString problem = PrintFileProblem(CurrentDataFile, false); !problem.isEmpty()) {
            ShowError(problem);
            throw StopLoop();
        }
        OpenText(dataFile, CurrentDataFile);
        dataFile.Reset();
        // Empty lines are kept, so that entry 0 always belongs to page 1, entry 1 to page 2 and so
        // on.
        const QStringList orientations =
            ReadOrientationList(CurrentDataFile, R.Orientation).split(QLatin1Char('\n'));
        // Takes an index counted from 0. False means the page names no orientation and the printer
        // stays as it is; the callers then do not look at landscape, which keeps its old value.
        auto orientationOf = [&](int index, bool& landscape) {
            if (index < 0 || index >= orientations.size() || orientations[index].isEmpty())
                return false;
            landscape = orientations[index].trimmed().toInt() == 1;
            return true;
        };

        // Paper and the offsets that centre the printable area on the sheet.
        Integer W = 0;
        Integer H = 0;
        PaperSizeMM(SharedPrinter->GetPaperSize(), W, H);
        SharedPrinter->ResetUserPaperSize();
        const int horz = host.horzSizeMM();
        const int vert = host.vertSizeMM();
        // Brings the sheet's sides into the order of the printable area: 210 by 297 becomes 297 by
        // 210 in landscape.
        if (UnlistedPaper < 2 && host.landscape())
            std::swap(W, H);
        if (UnlistedPaper == 2) {
            // With no sheet size to go by, 10 mm of unprintable edge is assumed on each side,
            // which makes the offset the margin minus 100.
            W = horz + 20;
            H = vert + 20;
        }
        // Offsets are in tenths of a millimetre: a sheet 210 wide with 200 printable leaves 5 mm
        // on each side, so an LMARGIN of 30 gives 30 - 50 = -20.
        LeftOffset = R.LMARGIN - 10 * Nearest((W - horz) / 2.0);
        TopOffset = R.TMARGIN - 10 * Nearest((H - vert) / 2.0);
        EvenLeftMargin = R.ELMARGIN;

        SharedPrinter->SetTTOption(1);
        bool landscape = false;
        // Settled before beginDoc, because later a turn costs ending or dropping the document.
        if (orientationOf(firstPage - 1, landscape) && landscape != host.landscape())
            host.setLandscape(landscape);
        if (!QString(R.PdfFileName).isEmpty())
            SharedPrinter->SetPdfName(R.PdfFileName);
        host.beginDoc();
        const int dpi = host.logPixelsX();
        // A form that could not be opened is left out, and the data is printed alone.
        const bool withForm = R.FORMPRINT && formFile.IsOpen();
        // Set when the data page to come had its AND fills and pictures painted under its form.
        bool andUnderlayDrawn = false;
        // Draws the form page and answers whether the form file has ended. The underlay must be
        // painted first, and only when a data page goes on the same sheet; the flag then tells
        // that page's RenderPage what is already there.
        auto drawForm = [&](bool dataPageFollows) {
            // A printer cannot combine by AND: such fills of the data page go under the form, as
            // they tint it on the screen, instead of hiding it.
            andUnderlayDrawn = dataPageFollows &&
                               RenderAndUnderlay(dataFile, host.canvas(), dpi, XScale, YScale, R.Zoom,
                                                 host.pageNumber() % 2 == 0);
            return RenderPage(QStringLiteral("FOM"), formFile, host.canvas(), dpi, XScale, YScale,
                              R.Zoom, host.pageNumber() % 2 == 0, 0, 0, 0);
        };
        auto showPendingMessage = [&]() {
            if (!PendingPageMessage.isEmpty())
                ShowMessageText(2, PendingPageMessage, {mbOK});
        };

        while (passes > 0) {
            dataFile.Reset();
            PrintPageNo = firstPage;
            PageRangeMode = Range.PrintRange == prPageNums;
            PagesToPrint = PageRangeMode ? Range.ToPage - Range.FromPage + 1 : Range.MaxPage;
            int index = 0;
            PageMessage->clear();

            if (PageRangeMode) {
                SkipToPage(dataFile, Range.FromPage, false);
                // Index counts from 0 and names the page about to be printed: 2 for a range
                // starting at page 3.
                index = Range.FromPage - 1;
                // Turned before the form is drawn, so the first page keeps its form.
                if (orientationOf(index, landscape) && landscape != host.landscape()) {
                    // Nothing has been drawn yet, so the document is dropped rather than ended,
                    // which would put out an empty page. A later pass can need this as well, since
                    // the printer was turned back to the document's orientation between passes.
                    host.abort();
                    host.setLandscape(landscape);
                    host.beginDoc();
                }
            }
            bool formEnd = false;
            if (withForm) {
                formFile.Reset();
                // A form of several pages is moved forward with the data, so that both start at
                // the same page.
                if (PageRangeMode && FormLastPage >= 1)
                    SkipToPage(formFile, Range.FromPage, true);
                formEnd = drawForm(!dataFile.Eof() && PagesToPrint > 0);
            }

            try {
                while (!AbortPrinting && !dataFile.Eof() && PagesToPrint > 0) {
                    // From here on index names the following page, whose orientation is looked up
                    // after this one is drawn.
                    ++index;
                    // Lowered before drawing, so the test below asks whether another page is due
                    // and no empty sheet follows the last one.
                    --PagesToPrint;
                    const int n = FormLastPage + 1;
                    // Form page under this data page, counted from 0: with a two-page form and a
                    // range from page 3, the first sheet gives (1 + 3 - 2) % 2 = 0, the form's
                    // first page.
                    const int k = n > 0 ? (host.pageNumber() + Range.FromPage - 2) % n : 0;
                    // The underlay flag is handed over and cleared in one step, so it counts for
                    // this page only.
                    const bool dataEnd =
                        RenderPage(QStringLiteral("DAT"), dataFile, host.canvas(), dpi, XScale,
                                   YScale, R.Zoom, host.pageNumber() % 2 == 0, k, 0, 0,
                                   std::exchange(andUnderlayDrawn, false));
                    if (!dataEnd && PagesToPrint >= 1) {
                        // The orientation is changed only between documents, so a turned page
                        // begins a new one.
                        if (orientationOf(index, landscape) && landscape != host.landscape()) {
                            host.endDoc();
                            host.setLandscape(landscape);
                            showPendingMessage();
                            host.beginDoc();
                        } else if (!PendingPageMessage.isEmpty()) {
                            // The document is ended before the message waits for the user, and the
                            // remaining pages go into a new one.
                            host.endDoc();
                            showPendingMessage();
                            host.beginDoc();
                        } else {
                            host.newPage();
                        }
                        PageMessage->setText(QStringLiteral("(Page=%1)").arg(host.pageNumber()));
                        if (withForm) {
                            // A form that has run out starts over, so a one-page form lies under
                            // every data page.
                            if (formEnd)
                                formFile.Reset();
                            formEnd = drawForm(!dataFile.Eof());
                        }
                    }
                    ++PrintPageNo;
                }
            } catch (...) {
                // Also catches exceptions that are not std::exception, then passes them on, so the
                // job counts as aborted in either case.
                AbortPrinting = true;
                throw;
            }

            // When a full run has used up its data but the form has pages left, these are printed
            // without data. A page range or an aborted job skips them.
            if (withForm && !AbortPrinting && !PageRangeMode && !formEnd) {
                do {
                    host.newPage();
                    PageMessage->setText(QStringLiteral("(Page=%1)").arg(host.pageNumber()));
                    formEnd = drawForm(false);
                } while (!formEnd);
            }

            --passes;
            if (AbortPrinting)
                passes = 0;
            // Each collated copy is a document of its own and starts from the document's
            // orientation, not from that of the last page printed.
            if (passes > 0) {
                host.endDoc();
                host.setLandscape(R.Orientation == 1);
                host.beginDoc();
            }
        }
        if (AbortPrinting)
            host.abort();
        else
            host.endDoc();
    } catch (const StopLoop&) {
        // The user has already seen the message, so nothing is logged here.
        AbortPrinting = true;
        if (SharedPrinter)
            SharedPrinter->Printer().abort();
    } catch (const std::exception& E) {
        AbortPrinting = true;
        LogException(QStringLiteral("PRINT.メイン"), E);
        if (SharedPrinter)
            SharedPrinter->Printer().abort();
    }
    // Reached after success and after both kinds of handled failure.
    formFile.Close();
    dataFile.Close();
    FRunning = false;
    FFinished = true;
    // Ends the exec call in RunProgressDialog, after which StartPrintJob reads AbortPrinting.
    done(AbortPrinting ? kResultAbort : QDialog::Accepted);
}
