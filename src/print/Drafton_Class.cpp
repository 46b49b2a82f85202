// The print-job component: settings, the document life cycle and the hand-over to the preview
// and the print job. The drawing calls are in Drafton_Class_draw.cpp.
#include "print/Drafton_Class.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>

#include "core/uAccFunction2.h"
#include "print/Drafton_Function.h"
#include "platform/files/replacing_file.h"
#include "platform/printer/printer_host.h"
#include "platform/win/shell_folders.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Vdb.h"

namespace {

// A provider, when one is set, replaces the font database entirely, even when its list is empty.
// Without a provider and without a GUI application the list is empty, so every name then counts as
// not installed.
QStringList installedFamilies() {
    if (const TFontListFunc& provider = FontListProvider()) return provider();
    // The font database needs the GUI application; without one no family is known.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    return QFontDatabase::families();
}

// The whole family name must match, ignoring case: "ocr-b" finds "OCR-B", but "OCR" does not. The
// list is fetched anew on each call, so one SetOcrFontName("") may fetch it twice.
bool familyInstalled(const QString& AName) {
    const QStringList families = installedFamilies();
    for (const QString& f : families)
        if (f.compare(AName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// True when AFormat formats with ACount integer arguments, as the run-time's Format would: every
// conversion must take an integer ("d", "u", "x"), "%%" is a literal, and no conversion may run
// out of arguments.
bool formatsWithIntegers(const QString& AFormat, int ACount) {
    // The argument the next conversion takes, counted from 0. An "n:" index moves it, and each "*"
    // uses up one argument before the value itself does.
    int next = 0;
    for (qsizetype i = 0; i < AFormat.size(); ++i) {
        if (AFormat.at(i) != QLatin1Char('%')) continue;
        // A "%" at the very end starts a conversion that has no type, so the format is refused.
        if (++i >= AFormat.size()) return false;
        if (AFormat.at(i) == QLatin1Char('%')) continue;
        // [index:] [-] [width] [.precision] type; "*" takes its value from the arguments.
        auto digitsOrStar = [&](bool& AStar) {
            AStar = false;
            if (i < AFormat.size() && AFormat.at(i) == QLatin1Char('*')) {
                AStar = true;
                ++i;
                return true;
            }
            const qsizetype start = i;
            while (i < AFormat.size() && AFormat.at(i).isDigit()) ++i;
            return i > start;
        };
        bool star = false;
        const qsizetype start = i;
        // Digits are an argument index only when a ":" follows. In "%1:d" they set next to 1, so
        // with two arguments the second is taken. In "%5d" there is no colon, so i goes back and
        // the 5 is read again as the width.
        if (digitsOrStar(star) && !star && i < AFormat.size() && AFormat.at(i) == QLatin1Char(':')) {
            next = AFormat.mid(start, i - start).toInt();
            ++i;
        } else {
            i = start;
        }
        if (i < AFormat.size() && AFormat.at(i) == QLatin1Char('-')) ++i;
        // A "*" width uses an integer of its own: "%*d" with one argument spends it here, and the
        // check after the type then finds none left for the value.
        if (digitsOrStar(star) && star && next++ >= ACount) return false;
        if (i < AFormat.size() && AFormat.at(i) == QLatin1Char('.')) {
            ++i;
            if (digitsOrStar(star) && star && next++ >= ACount) return false;
        }
        if (i >= AFormat.size()) return false;
        const QChar type = AFormat.at(i).toLower();
        if (type != QLatin1Char('d') && type != QLatin1Char('u') && type != QLatin1Char('x')) return false;
        if (next >= ACount) return false;
        ++next;
    }
    // Arguments left over are no error; only running out of them is.
    return true;
}

} // namespace

// What the component asks of the shared printer, the preview and the print job.
namespace DraftonLinks {
namespace {
// The system's current printer, when there is one and it was found without a default-printer
// error; -1 otherwise.
Integer CurrentPrinterIndex() {
    // Checked in this order because the printer may be asked for only once the shared object
    // exists. A host that lists no printers gives -1 as well.
    if (!SharedPrinter || SharedPrinter->DefPrintErr()) return -1;
    const platform::PrinterHost& host = SharedPrinter->Printer();
    return host.printerCount() > 0 ? host.printerIndex() : -1;
}
std::uint32_t CurrentPrinterFields() {
    if (!SharedPrinter) return 0;
    // Reading the device settings can throw. The caller only wants to know which flags are
    // supported, so a failed read counts as none.
    try {
        return std::uint32_t(SharedPrinter->Printer().deviceSettings().fields);
    } catch (const platform::PrinterError&) {
        return 0;
    }
}
// The platform's PDF-file printer stands for the desktop's print-to-PDF printer.
Integer PdfPrinterIndex() {
    if (!SharedPrinter) return -1;
    // indexOf gives -1 when the host does not list the PDF printer, the same value as for no
    // shared printer at all.
    return Integer(SharedPrinter->Printer().printerNames().indexOf(platform::PrinterHost::pdfPrinterName()));
}
// On false both arguments keep what the caller put in them.
bool CurrentPrinterAndCopies(Integer& APrinter, Integer& ACopies) {
    if (!SharedPrinter) return false;
    const platform::PrinterHost& host = SharedPrinter->Printer();
    APrinter = host.printerIndex();
    ACopies = host.copies();
    return true;
}
Integer Preview(TPDPVDEF& ARec) { return StartPreview(ARec); }
bool Print(TPDPVDEF& ARec) { return StartPrintJob(ARec); }
Integer LeftPos(Integer X, const QString& stDat, const QString& FontName, Integer FontSize, const QString& FontOption,
                const QString& Align) {
    return PrinterLeftPos(X, stDat, FontName, FontSize, FontOption, Align);
}
} // namespace
} // namespace DraftonLinks

// The fields set here are those TDrafton inherits from IDrafton, which its own member initialisers
// cannot reach; its own fields get their defaults in the header.
TDrafton::TDrafton(QObject* AOwner) : QObject(AOwner) {
    FPrnDlg = true;
    FPrintFom = true;
    FCopie = 1;
    FZoom = 10;
    FPaperSize = 9;
    FNetColor1 = FNetColor2 = 0xC0C0C0;
    FUserColor1 = FUserColor2 = 0;
    FPrinterNum = DraftonLinks::CurrentPrinterIndex();
    // An empty name makes the setter choose, so FOcrFontName has a value from the start.
    SetOcrFontName(QString());
}

TDrafton::~TDrafton() {
    // A document left open is closed with what was written.
    if (FFile.isOpen()) FFile.close();
}

// ---- Settings ----

void TDrafton::SetOcrFontName(const QString& AValue) {
    if (AValue.isEmpty()) {
        if (familyInstalled(QStringLiteral("OCR-B"))) FOcrFontName = QStringLiteral("OCR-B");
        else if (familyInstalled(QStringLiteral("OCRB"))) FOcrFontName = QStringLiteral("OCRB");
        else FOcrFontName = QStringLiteral("ＭＳ ゴシック");
        return;
    }
    // A name that is not installed is ignored and the former font stays. The last choice for an
    // empty name, by contrast, is taken without a check.
    if (familyInstalled(AValue)) FOcrFontName = AValue;
}

void TDrafton::SetCopie(Integer AValue) {
    // A value out of range leaves the former one in place, with no error. afterHandOver relies on
    // this when it passes on the printer's own copy count.
    if (AValue >= 1 && AValue <= 99) FCopie = AValue;
}

void TDrafton::SetZoom(Integer AValue) {
    if (AValue >= 5 && AValue <= 20) FZoom = AValue;
}

void TDrafton::SetScale(Integer AValue) {
    if (AValue >= 50 && AValue <= 150) FScale = AValue;
}

void TDrafton::SetPrintQuality(Integer AValue) {
    // The initial 0 lies outside the accepted range, so once a quality has been set this setter
    // cannot bring the 0 back. SetDuplex works the same way.
    if (AValue >= -4 && AValue <= -1) FPrintQuality = AValue;
}

// Unlike the neighbouring setters, a value out of range is not ignored but resets the mode to 0.
void TDrafton::SetColorMode(Integer AValue) { FColorMode = AValue >= 0 && AValue <= 2 ? AValue : 0; }

void TDrafton::SetDuplex(Integer AValue) {
    if (AValue >= 1 && AValue <= 3) FDuplex = AValue;
}

void TDrafton::SetCollate(Integer AValue) {
    if (AValue == 0 || AValue == 1) FCollate = AValue;
}

namespace {
// Takes an offset or a finished ratio; the two ranges do not overlap, so the value itself tells
// which is meant. -50 gives 950, 0 gives 1000, 1020 stays 1020, and 60 falls in neither range and
// gives 1000.
Integer ratio(Integer AValue) {
    if (AValue >= -50 && AValue <= 50) return 1000 + AValue;
    if (AValue >= 950 && AValue <= 1050) return AValue;
    return 1000;
}
} // namespace

void TDrafton::SetVRATIO(Integer AValue) { FVRATIO = ratio(AValue); }

void TDrafton::SetHRATIO(Integer AValue) { FHRATIO = ratio(AValue); }

void TDrafton::SetPageBangoFormat(const QString& AValue) {
    // Upper-casing lets "%d" and "%D" count alike. Only a bare "%d" counts: "%d/%d" gives 2, while
    // "%3d" gives 0 and so ends in the fallback format.
    const int count = int(AValue.toUpper().count(QStringLiteral("%D")));
    if ((count == 1 || count == 2) && formatsWithIntegers(AValue, count)) {
        FPageBango.ParamCount = count;
        FPageBango.Format = AValue;
        return;
    }
    FPageBango.ParamCount = count;
    FPageBango.Switch = false;
    FPageBango.Format = QStringLiteral("(%d/%d)");
}

TAlignment TDrafton::PageBangoAlignment() const {
    // The record's codes are 0 left, 1 centre, 2 right, but TAlignment numbers right as 1 and
    // centre as 2. A plain cast would swap the two, so both directions are mapped by hand.
    switch (FPageBango.Alignment) {
    case 0: return taLeftJustify;
    case 1: return taCenter;
    default: return taRightJustify;
    }
}

void TDrafton::SetPageBangoAlignment(TAlignment AValue) {
    FPageBango.Alignment = AValue == taLeftJustify ? 0 : AValue == taCenter ? 1 : 2;
}

void TDrafton::SetPageBango(Integer X, Integer Y, const QString& PageFormat, const QString& FontName,
                            Integer FontSize, TAlignment Alignment) {
    // Must come before SetPageBangoFormat, which turns the switch off again for a format it
    // refuses. Set afterwards, it would print page numbers the format check had just disabled.
    FPageBango.Switch = true;
    FPageBango.Left = X;
    FPageBango.Top = Y;
    SetPageBangoFormat(PageFormat);
    FPageBango.FontName = FontName;
    FPageBango.FontSize = FontSize;
    SetPageBangoAlignment(Alignment);
}

void TDrafton::ResetPrintStyle(Integer AColorKbn) {
    IDrafton::ResetPrintStyle(AColorKbn);
    // Only kind 0 clears the seven OCR colours; any other kind leaves them as they are, after the
    // base class has done its part.
    if (AColorKbn != 0) return;
    FOcrGreen = FOcrBlue = FOcrPink = FOcrBrown = FOcrOrange = FOcrViolet = FOcrPurple = 0;
}

// ---- Support ----

QString TDrafton::GetTempFile(const QString& TMPPATH) {
    QString folder = TMPPATH;
    if (folder.isEmpty()) {
        const QString temp = qEnvironmentVariable("TEMP");
        if (!temp.isEmpty() && QFileInfo(temp).isDir()) folder = temp; // check-sources: outside data roots
        else folder = platform::tempFolder();
    }
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QString(); // check-sources: outside data roots
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("~P3XXXXXX.tmp"))); // check-sources: outside data roots
    // The file has to outlive this object: only its name is returned, and BeginDoc opens it again
    // under that name. Removing it is left to whoever uses the name.
    file.setAutoRemove(false);
    // Failure is reported as an empty name, which BeginDoc turns into an exception.
    if (!file.open()) return QString();
    return file.fileName();
}

QString TDrafton::Int2Hex(Integer Val) {
    // The cast shows negative values as their 32-bit pattern: 255 gives "$0000FF", -1 gives
    // "$FFFFFFFF".
    return QStringLiteral("$") + QStringLiteral("%1").arg(quint32(Val), 6, 16, QLatin1Char('0')).toUpper();
}

std::uint32_t TDrafton::DevModeMemberTest(std::uint32_t Member) {
    static constexpr std::uint32_t kKnown[] = {
        0x00000001u, 0x00000002u, 0x00000004u, 0x00000008u, 0x00000010u, 0x00000100u, 0x00000200u,
        0x00000400u, 0x00000800u, 0x00001000u, 0x00002000u, 0x00004000u, 0x00008000u, 0x00010000u,
        0x00040000u, 0x00080000u, 0x00100000u, 0x00200000u, 0x00400000u};
    // Member must equal one listed flag exactly. A combination such as 0x3 matches no entry and
    // gives 0, even if the printer supports both bits.
    for (std::uint32_t flag : kKnown)
        if (flag == Member) return Member & DraftonLinks::CurrentPrinterFields();
    return 0;
}

// ---- Document life cycle ----

bool TDrafton::DocOpen() const { return FFile.isOpen(); }

void TDrafton::writeLine(const QString& ALine) {
    if (!FFile.isOpen())
        throw EInOutError(QStringLiteral("印刷データのファイルが開かれていません: %1").arg(FDataFile).toStdString());
    // The length compared below is that of the UTF-8 bytes, not of the characters, so Japanese
    // text is checked correctly. A short write counts as a failure just like an error.
    const QByteArray bytes = (ALine + QStringLiteral("\r\n")).toUtf8();
    if (FFile.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("%1: %2").arg(FDataFile, platform::fileDeviceErrorCause(FFile)).toStdString());
}

void TDrafton::writeRecord(const QString& AKind, const QStringList& AFields) {
    writeLine(DraftonRecord(AKind, AFields));
}

// Returns true or throws EInOutError; it never returns false.
bool TDrafton::BeginDoc(bool DataFile_ReName) {
    // A document the client did not end is closed first, so the new file gets its own header.
    if (FFile.isOpen()) EndDoc();
    // Taken before the renaming below, so the title comes from the client's file name and not from
    // the generated "~P3" one.
    if (FDocTitle.isEmpty()) FDocTitle = QFileInfo(FDataFile).completeBaseName();
    if (DataFile_ReName) FDataFile = GetTempFile(QFileInfo(FDataFile).absolutePath());
    // Catches both a name that was never set and a temporary file that could not be made.
    if (FDataFile.isEmpty()) throw EInOutError(QStringLiteral("印刷データのファイル名がありません。").toStdString());
    FFile.setFileName(FDataFile); // check-sources: outside data roots
    // Unbuffered: every record reaches the file at once, so a write error is seen by its writer
    // and closing the document cannot fail.
    errno = 0;
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw EInOutError(
            QStringLiteral("%1: %2").arg(FDataFile, platform::fileDeviceErrorCause(FFile)).toStdString());
    }
    DataHeader();
    return true;
}

void TDrafton::DataHeader() {
    // BeginDoc already writes the header, so a later call does nothing until EndDoc clears the
    // flag. Settings changed after BeginDoc therefore no longer reach the header, only the
    // hand-over record.
    if (FHeaderWritten) return;
    TDraftonHeader h;
    h.Path = DraftonHeaderPath(FDataFile);
    h.Date = FormatDateTime(QStringLiteral("yyyy/mm/dd"), Now());
    h.Title = FTitle;
    h.FormFile = FFormFile;
    h.PaperSize = FPaperSize;
    h.OutPutPaper = FOutPutPaper;
    h.Orientation = FOrientation;
    h.TopMargin = FTopMargin;
    h.LeftMargin = FLeftMargin;
    h.FormTopMargin = FFormTopMargin;
    h.FormLeftMargin = FFormLeftMargin;
    h.NetColor1 = FNetColor1;
    h.NetColor2 = FNetColor2;
    h.UserColor1 = FUserColor1;
    h.UserColor2 = FUserColor2;
    h.FormPrint = FPrintFom;
    h.Copies = FCopie;
    h.PageNoSwitch = FPageBango.Switch;
    h.PageNoLeft = FPageBango.Left;
    h.PageNoTop = FPageBango.Top;
    h.PageNoAlignment = FPageBango.Alignment;
    h.PageNoFormat = FPageBango.Format;
    for (const QString& line : DraftonHeaderLines(h)) writeLine(line);
    FHeaderWritten = true;
}

void TDrafton::EndDoc() {
    if (FFile.isOpen()) FFile.close();
    FHeaderWritten = false;
}

void TDrafton::Ejectpage() {
    ++FPageNo;
    // With FBlankPage set, a tiny box goes out before the page end, so that even a page with no
    // drawing of its own holds a record.
    if (FBlankPage != 0) Box(100, 100, 101, 101, 0, 0, QStringLiteral("黒"), QStringLiteral("白"), 1);
    writeLine(QStringLiteral("E;"));
}

void TDrafton::FillPDPVDEF(TPDPVDEF& R, bool APrintOut) const {
    R.FormFile = FFormFile;
    R.DataFile = FDataFile;
    R.Title = FTitle;
    R.PaperName = FPaperName;
    // The client's document title wins, then the form title, then a name built from the version,
    // so the job is never without a title.
    if (!FDocTitle.isEmpty()) R.DocTitlet = FDocTitle;
    else if (!FTitle.isEmpty()) R.DocTitlet = FTitle;
    else R.DocTitlet = QStringLiteral("DRAFTONX-") + DraftonVersion;
    R.PRINTERNUM = FPrinterNum;
    if (APrintOut) {
        R.PdfFileName = FPdfFileName;
        if (!FPdfFileName.isEmpty()) {
            const Integer pdf = DraftonLinks::PdfPrinterIndex();
            // The PDF printer is chosen only when the host lists it; otherwise the job keeps
            // FPrinterNum, although the PDF file name is still passed on.
            if (pdf >= 0) R.PRINTERNUM = pdf;
        }
    }
    R.PaperSize = FPaperSize;
    R.OutPutPaper = FOutPutPaper;
    R.Orientation = FOrientation;
    R.Scale = FScale;
    R.Copies = FCopie;
    R.PrintQuality = FPrintQuality;
    R.Color = FColorMode;
    R.Duplex = FDuplex;
    R.Collate = FCollate;
    R.TMARGIN = FTopMargin;
    R.LMARGIN = FLeftMargin;
    // Passed as the difference from the normal left margin: 150 for even pages with a left margin
    // of 100 gives 50. An even margin of 0 means none was set, so no difference is passed.
    R.ELMARGIN = FEvenLeftMargin != 0 ? FEvenLeftMargin - FLeftMargin : 0;
    R.THOSEI = FTopCorrect;
    R.LHOSEI = FLeftCorrect;
    R.FORM_THOSEI = FFormTopMargin;
    R.FORM_LHOSEI = FFormLeftMargin;
    R.NETCOLOR1 = FNetColor1;
    R.NETCOLOR2 = FNetColor2;
    R.UserColor1 = FUserColor1;
    R.UserColor2 = FUserColor2;
    R.OcrGreen = FOcrGreen;
    R.OcrBlue = FOcrBlue;
    R.OcrBrown = FOcrBrown;
    R.OcrPink = FOcrPink;
    R.OcrOrange = FOcrOrange;
    R.OcrViolet = FOcrViolet;
    R.OcrPurple = FOcrPurple;
    R.FORMPRINT = FPrintFom;
    R.ShowDLG = FPrnDlg;
    R.Zoom = FZoom;
    R.SizeChange = FSizeChange;
    R.ModeSw = FModeSw;
    R.PaperLength = FPaperLength;
    R.PaperWidth = FPaperWidth;
    R.Permit = FPermit;
    R.ImageOut = FImageOut;
    R.CurrentPage = FCurrentPage;
    R.V_RATIO = FVRATIO;
    R.H_RATIO = FHRATIO;
    R.GrayScale = FGrayScale;
    if (!APrintOut) {
        R.PrevPaperButton = FPrevPaperButton;
        R.NextPaperButton = FNextPaperButton;
    }
    R.PageBango = FPageBango;
}

void TDrafton::afterHandOver() {
    // FDelFile is true by default, so the data file lasts for one hand-over only. A client that
    // previews and then prints the same file must switch it off first.
    if (FDelFile) {
        const QFileInfo data(FDataFile); // check-sources: outside data roots
        if (data.exists()) QFile::remove(data.absoluteFilePath()); // check-sources: outside data roots
        const QString chart = data.dir().filePath(QStringLiteral("CHART.WMF"));
        if (QFileInfo::exists(chart)) QFile::remove(chart); // check-sources: outside data roots
    }
    Integer printer = FPrinterNum, copies = FCopie;
    // Takes over the printer and copies the shared printer holds after the hand-over, so the next
    // document starts from them. Without a shared printer the settings stay.
    if (DraftonLinks::CurrentPrinterAndCopies(printer, copies)) {
        PDPVDEF.PRINTERNUM = printer;
        PDPVDEF.Copies = copies;
        FPrinterNum = printer;
        SetCopie(copies);
    }
    // These three hold for one document only. With the title cleared the next BeginDoc derives a
    // new one, and with the PDF name cleared the next PrintOut is not sent to the PDF printer by
    // it.
    FPageBango.Switch = false;
    FDocTitle.clear();
    FPdfFileName.clear();
}

bool TDrafton::Preview() {
    // The preview fills the lasting PDPVDEF, so fields that FillPDPVDEF does not set keep their
    // earlier values; PrintOut starts from an empty record instead.
    FillPDPVDEF(PDPVDEF, false);
    FPreviewCloseNum = DraftonLinks::Preview(PDPVDEF);
    // Must follow the preview, since it may delete the data file the preview reads.
    afterHandOver();
    return FPreviewCloseNum != 0;
}

bool TDrafton::PrintOut() {
    TPDPVDEF rec{};
    rec.PageBango = TPAGEBANGO{};
    FillPDPVDEF(rec, true);
    const bool ok = DraftonLinks::Print(rec);
    // Sets the same number Preview does, so PreviewCloseNum tells the outcome of the last
    // hand-over, whichever kind it was.
    FPreviewCloseNum = ok ? 1 : 0;
    afterHandOver();
    return ok;
}

Integer TDrafton::GetLeftPos(Integer X, const QString& stDat, const QString& FontName, Integer FontSize,
                             const QString& FontOption, const QString& Align) {
    return DraftonLinks::LeftPos(X, stDat, FontName, FontSize, FontOption, Align);
}

// Made without a QObject parent, so the returned pointer is its only owner.
std::unique_ptr<IDrafton> CreateDraftonObject() { return std::make_unique<TDrafton>(); }
