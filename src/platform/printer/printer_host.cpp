/*
 * Keeps a list of printers with one block of device settings for each, and prints documents on the
 * selected one through QPrinter and QPainter. A printer has to be selected before settings,
 * metrics or documents can be used. beginDoc turns the current settings into a new QPrinter and
 * opens a painter on it, canvas hands that painter out, newPage moves on, and endDoc and abort
 * both close the document in Impl::finish, which records it. Between documents, metrics come from
 * short-lived printer objects built the same way, and canvas gives a painter on a small image of
 * matching resolution.
 */
#include "platform/printer/printer_host.h"

#include "platform/win/shell_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace platform {

namespace {

constexpr int kPdfResolution = 600;
constexpr int kCollateBit = 0x8000;
// Paper, orientation, copies, duplex, colour: what every printer here honours.
constexpr int kDriverFields = 0x0001 | 0x0002 | 0x0100 | 0x0800 | 0x1000;

// Papers the PDF printer offers, by the platform's paper numbers.
const int kPdfPapers[] = {9, 8, 11, 12, 13, 1, 5, 16, 17, 44, 45, 46, 90};

// Modes other than the two explicit ones, such as QPrinter::DuplexAuto, become 1, simplex.
int duplexNumber(QPrinter::DuplexMode mode)
{
    return mode == QPrinter::DuplexLongSide ? 2 : mode == QPrinter::DuplexShortSide ? 3 : 1;
}

QPrinter::DuplexMode duplexMode(int number)
{
    return number == 2 ? QPrinter::DuplexLongSide
           : number == 3 ? QPrinter::DuplexShortSide
                         : QPrinter::DuplexNone;
}

// Builds the settings a printer starts with and returns to on reset. The PDF printer keeps the
// defaults of DeviceSettings; a print queue that the system knows overrides paper, duplex and
// colour with its own.
DeviceSettings driverDefaults(const PrinterEntry& entry)
{
    DeviceSettings s;
    // The platform's settings block has room for 32 characters with the terminator, so names are
    // cut to 31.
    s.deviceName = entry.name.left(31);
    s.fields = kDriverFields;
    if (!entry.pdf) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(entry.name);
        if (!info.isNull()) {
            // A default paper without a platform number does not give a positive id; the preset
            // number 9 then stays.
            const int id = info.defaultPageSize().windowsId();
            if (id > 0)
                s.paperSize = id;
            s.duplex = duplexNumber(info.defaultDuplexMode());
            s.color = info.defaultColorMode() == QPrinter::GrayScale ? 1 : 2;
        }
        // Print queues copy and collate in the spooler.
        s.fields |= kCollateBit;
    }
    s.formName = QPageSize(QPageSize::id(s.paperSize)).name().left(31);
    return s;
}

// Makes a file name from a document title. Replacement comes before trimming, so " ../Q1: list "
// becomes ".._Q1_ list" and, without its leading dots, "_Q1_ list". A title with nothing left
// gives "print".
QString safeFileName(const QString& title)
{
    QString name;
    for (const QChar c : title) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            name += QLatin1Char('_');
        else
            name += c;
    }
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("print") : name;
}

} // namespace

QString noDefaultPrinterMessage()
{
    return QStringLiteral("デフォルトのプリンタが現在選択されていません");
}

// State of a host. printers and settings run in parallel, so index selects the same printer in
// both. A non-null painter is what marks a document as open; printer, file and page belong to that
// document.
struct PrinterHost::Impl {
    QList<PrinterEntry> printers;
    QList<DeviceSettings> settings;
    int index = -1;
    QString port;
    QString title;
    QHash<QString, int> written; // PDF files written since the port was set, by path
    std::unique_ptr<QPrinter> printer;
    // Declared after printer, so that it is destroyed first: a painter must not outlive the device
    // it draws on. The same holds for measureImage and measurePainter.
    std::unique_ptr<QPainter> painter;
    QString file;
    int page = 0;
    QImage measureImage;
    std::unique_ptr<QPainter> measurePainter;
    QList<PrintedDocument> documents;

    // entry() and current() index the lists unchecked, so methods call this first or test index
    // themselves.
    void requireSelection() const
    {
        if (index < 0 || index >= printers.size())
            throw PrinterError(noDefaultPrinterMessage().toStdString());
    }
    const PrinterEntry& entry() const { return printers[index]; }
    DeviceSettings& current() { return settings[index]; }
    const DeviceSettings& current() const { return settings[index]; }

    // Page size and orientation from the current settings, with no margins. A user-defined size
    // counts only when both field bits 0x4 and 0x8 are set and both lengths are positive: width
    // 1000 and length 1500 give 100 x 150 mm. The driver defaults do not set these bits, so they
    // must come in through setDeviceSettings.
    QPageLayout layout() const
    {
        const DeviceSettings& s = current();
        QPageSize size;
        if ((s.fields & 0xC) == 0xC && s.paperLength > 0 && s.paperWidth > 0)
            size = QPageSize(QSizeF(s.paperWidth / 10.0, s.paperLength / 10.0),
                             QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        else
            size = QPageSize(QPageSize::id(s.paperSize));
        // A paper number Qt does not know gives an invalid size, which falls back to A4.
        if (!size.isValid())
            size = QPageSize(QPageSize::A4);
        const QPageLayout::Orientation o =
            s.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait;
        return QPageLayout(size, o, QMarginsF(), QPageLayout::Millimeter);
    }

    // A printer object set up like the selected printer; without a file it only measures.
    std::unique_ptr<QPrinter> makePrinter(const QString& pdfFile) const
    {
        std::unique_ptr<QPrinter> p;
        if (entry().pdf) {
            p = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setResolution(kPdfResolution);
            // An empty name would switch QPrinter's file output off again, so a printer meant for
            // measuring gets none.
            if (!pdfFile.isEmpty())
                p->setOutputFileName(pdfFile); // check-sources: outside data roots (the file the operator chose)
        } else {
            p = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(entry().name),
                                           QPrinter::HighResolution);
        }
        const DeviceSettings& s = current();
        QPageLayout l = layout();
        // The PDF printer takes the whole layout, zero margins included. A queue is given paper
        // and orientation without the margins, so that the zeros do not replace those of its
        // driver.
        if (entry().pdf)
            p->setPageLayout(l);
        else {
            p->setPageSize(l.pageSize());
            p->setPageOrientation(l.orientation());
        }
        // setDeviceSettings stores the number of copies unchecked, so it is raised to at least 1
        // here and again in finish.
        p->setCopyCount(std::max(1, s.copies));
        p->setCollateCopies(s.collate == 1);
        p->setDuplex(duplexMode(s.duplex));
        p->setColorMode(s.color == 1 ? QPrinter::GrayScale : QPrinter::Color);
        p->setDocName(title);
        return p;
    }

    // Chooses the output file of the next PDF document. A path set as port is used as it is for
    // the first document, even when the file exists; later documents get a number, so "out.pdf" is
    // followed by "out-2.pdf" and "out-3.pdf". The count starts again when setPort is called or
    // another printer is selected.
    QString pdfTarget()
    {
        QString path = port;
        if (path.isEmpty()) {
            // A file of the same title from an earlier job stays: the new one takes a number.
            const QDir documents(documentsFolder()); // check-sources: names only
            const QString base = safeFileName(title);
            path = documents.filePath(base + QStringLiteral(".pdf"));
            for (int n = 2; QFileInfo::exists(path) && n < 10000; ++n) // check-sources: outside data roots
                path = documents.filePath(QStringLiteral("%1-%2.pdf").arg(base).arg(n));
            return QFileInfo(path).absoluteFilePath();
        }
        path = QFileInfo(path).absoluteFilePath();
        // A job that begins another document (an orientation change, a copy collated by the
        // library) must not overwrite the one it has just written.
        const int n = ++written[path];
        if (n > 1) {
            const QFileInfo fi(path); // check-sources: names only
            path = fi.dir().filePath(fi.completeBaseName() + QStringLiteral("-%1.").arg(n) +
                                     fi.suffix());
        }
        return path;
    }

    // Shared end of endDoc and abort. The record is filled first, because file and page are reset
    // below. Title, copies and orientation are read now, not at beginDoc, so changes made during
    // the document show in the record.
    void finish(bool aborted)
    {
        PrintedDocument doc;
        doc.printer = entry().name;
        doc.file = file;
        doc.title = title;
        doc.pages = page;
        doc.copies = std::max(1, current().copies);
        doc.collate = current().collate == 1;
        doc.landscape = current().orientation == 2;
        doc.aborted = aborted;
        // The painter has to end while its printer still exists; the printer object goes only
        // after that.
        if (painter && painter->isActive())
            painter->end();
        painter.reset();
        if (aborted) {
            printer->abort();
            // An aborted document leaves no half-written file behind.
            if (!file.isEmpty())
                QFile::remove(file); // check-sources: outside data roots
        }
        printer.reset();
        page = 0;
        file.clear();
        documents.append(doc);
    }
};

PrinterHost& PrinterHost::instance()
{
    // Runs once, on the first call, so queues added to the system later do not appear in the list.
    static PrinterHost host([] {
        QList<PrinterEntry> list;
        const QString def = QPrinterInfo::defaultPrinterName();
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
            list.append({info.printerName(), false, info.printerName() == def});
        bool anyDefault = false;
        for (const PrinterEntry& e : list)
            anyDefault = anyDefault || e.isDefault;
        // The PDF printer comes last and is the default only when no queue is, so selecting -1
        // finds a printer on this host even on a machine without queues.
        list.append({pdfPrinterName(), true, !anyDefault});
        return list;
    }());
    return host;
}

QString PrinterHost::pdfPrinterName()
{
    // The name Qt's print dialog gives its PDF printer in Japanese: one name in both dialogs.
    return QStringLiteral("PDF ファイルに出力");
}

// Fills settings in the order of printers, which keeps the two lists parallel. Nothing is selected
// yet.
PrinterHost::PrinterHost(QList<PrinterEntry> printers) : d(std::make_unique<Impl>())
{
    d->printers = std::move(printers);
    for (const PrinterEntry& e : d->printers)
        d->settings.append(driverDefaults(e));
}

// Ends painters that are still active before their devices go. A document left open is not added
// to documents().
PrinterHost::~PrinterHost()
{
    if (d->painter && d->painter->isActive())
        d->painter->end();
    if (d->measurePainter && d->measurePainter->isActive())
        d->measurePainter->end();
}

QStringList PrinterHost::printerNames() const
{
    QStringList names;
    for (const PrinterEntry& e : d->printers)
        names.append(e.name);
    return names;
}

int PrinterHost::printerCount() const { return d->printers.size(); }
int PrinterHost::printerIndex() const { return d->index; }

// If several entries are marked as default, -1 takes the last of them. The checks come before any
// change, so a failed call leaves the old selection in place.
void PrinterHost::setPrinterIndex(int index)
{
    if (index == -1) {
        index = -1;
        for (int i = 0; i < d->printers.size(); ++i)
            if (d->printers[i].isDefault)
                index = i;
        if (index < 0)
            throw PrinterError(noDefaultPrinterMessage().toStdString());
    }
    if (index < 0 || index >= d->printers.size())
        throw PrinterError("printer index out of range");
    // Port and file numbering belong to the selected printer and are dropped on a change, but
    // selecting the same printer again keeps them. The device settings of each printer survive
    // switching.
    if (index != d->index) {
        d->index = index;
        d->port.clear();
        d->written.clear();
    }
}

QString PrinterHost::printerName() const
{
    return d->index >= 0 ? d->entry().name : QString();
}

bool PrinterHost::isPdfPrinter() const { return d->index >= 0 && d->entry().pdf; }

DeviceSettings PrinterHost::deviceSettings() const
{
    d->requireSelection();
    DeviceSettings s = d->current();
    // The resolution is asked of the printer at each call, so the copy returned has the current
    // value whatever the stored block holds.
    s.yResolution = logPixelsY();
    return s;
}

// Stores the caller's block for the selected printer, but derives device and form name anew from
// the printer and the paper number. An open document keeps the printer object it began with; the
// new values apply from the next beginDoc.
void PrinterHost::setDeviceSettings(const DeviceSettings& settings)
{
    d->requireSelection();
    DeviceSettings s = settings;
    s.deviceName = d->entry().name.left(31);
    s.formName = QPageSize(QPageSize::id(s.paperSize)).name().left(31);
    d->current() = s;
}

void PrinterHost::resetDeviceSettings()
{
    d->requireSelection();
    d->current() = driverDefaults(d->entry());
}

QString PrinterHost::port() const { return d->port; }

void PrinterHost::setPort(const QString& port)
{
    d->port = port;
    d->written.clear();
}

QList<PaperInfo> PrinterHost::papers() const
{
    d->requireSelection();
    QList<PaperInfo> list;
    auto add = [&list](const QPageSize& size) {
        const QSizeF mm = size.size(QPageSize::Millimeter);
        // DeviceSettings measures paper in 0.1 mm as well: A4, 210 x 297 mm, is listed as 2100 x
        // 2970.
        list.append({size.windowsId(), size.name(), qRound(mm.width() * 10), qRound(mm.height() * 10)});
    };
    if (d->entry().pdf) {
        for (int n : kPdfPapers)
            add(QPageSize(QPageSize::id(n)));
    } else {
        for (const QPageSize& size : QPrinterInfo::printerInfo(d->entry().name).supportedPageSizes())
            add(size);
    }
    return list;
}

void PrinterHost::setUpDialogPrinter(QPrinter& printer) const
{
    d->requireSelection();
    const DeviceSettings& s = d->current();
    if (d->entry().pdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(d->port); // check-sources: outside data roots (the file the operator chose)
    } else {
        printer.setPrinterName(d->entry().name);
    }
    const QPageLayout l = d->layout();
    printer.setPageSize(l.pageSize());
    printer.setPageOrientation(l.orientation());
    printer.setDuplex(duplexMode(s.duplex));
    printer.setColorMode(s.color == 1 ? QPrinter::GrayScale : QPrinter::Color);
}

// Selects the printer first and only then changes settings, so values the dialog does not hand
// back, such as copies and scale, are those stored for the newly chosen printer.
void PrinterHost::takeDialogChoice(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        for (int i = 0; i < d->printers.size(); ++i)
            if (d->printers[i].pdf)
                setPrinterIndex(i);
        // Must follow setPrinterIndex, which clears the port when the printer changes.
        setPort(printer.outputFileName());
    } else {
        // A name that is not in the list leaves the selection as it was; with nothing selected,
        // deviceSettings below then throws.
        const int index = printerNames().indexOf(printer.printerName());
        if (index >= 0)
            setPrinterIndex(index);
    }
    DeviceSettings s = deviceSettings();
    s.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    // Without a positive platform number the paper stored before is kept.
    const int paper = printer.pageLayout().pageSize().windowsId();
    if (paper > 0)
        s.paperSize = paper;
    s.duplex = duplexNumber(printer.duplex());
    s.color = printer.colorMode() == QPrinter::GrayScale ? 1 : 2;
    setDeviceSettings(s);
}

// Answers from the open document's printer while printing. Otherwise a printer object is built
// just for this question, so callers that need the value often should keep it.
int PrinterHost::logPixelsX() const
{
    d->requireSelection();
    if (d->printer)
        return d->printer->logicalDpiX();
    return d->makePrinter(QString())->logicalDpiX();
}

int PrinterHost::logPixelsY() const
{
    d->requireSelection();
    if (d->printer)
        return d->printer->logicalDpiY();
    return d->makePrinter(QString())->logicalDpiY();
}

// Builds a printer from the current settings even while a document is open, so changed paper or
// orientation shows here before it affects any output.
int PrinterHost::horzSizeMM() const
{
    d->requireSelection();
    return qRound(d->makePrinter(QString())->pageRect(QPrinter::Millimeter).width());
}

int PrinterHost::vertSizeMM() const
{
    d->requireSelection();
    return qRound(d->makePrinter(QString())->pageRect(QPrinter::Millimeter).height());
}

// Computed from the layout alone, without a printer object. Orientation is included: A4 landscape
// gives 297 here and 210 for the height.
int PrinterHost::physicalWidthMM() const
{
    d->requireSelection();
    return qRound(d->layout().fullRect(QPageLayout::Millimeter).width());
}

int PrinterHost::physicalHeightMM() const
{
    d->requireSelection();
    return qRound(d->layout().fullRect(QPageLayout::Millimeter).height());
}

// Without a selection this answers false, and copies() answers 1, while the matching setters
// throw.
bool PrinterHost::landscape() const
{
    return d->index >= 0 && d->current().orientation == 2;
}

void PrinterHost::setLandscape(bool landscape)
{
    d->requireSelection();
    d->current().orientation = landscape ? 2 : 1;
}

int PrinterHost::copies() const { return d->index >= 0 ? d->current().copies : 1; }

void PrinterHost::setCopies(int copies)
{
    d->requireSelection();
    d->current().copies = std::max(1, copies);
}

QString PrinterHost::title() const { return d->title; }
// Set the title before beginDoc: the PDF file name and the printer's document name are taken from
// it there.
void PrinterHost::setTitle(const QString& title) { d->title = title; }

// Opens a document on a printer built from the settings of this moment. When the painter cannot
// start, painter, printer and file are put back, so printing() stays false and another attempt is
// possible.
void PrinterHost::beginDoc()
{
    d->requireSelection();
    if (d->painter)
        throw PrinterError("a document is already being printed");
    d->file = d->entry().pdf ? d->pdfTarget() : QString();
    if (!d->file.isEmpty())
        QDir().mkpath(QFileInfo(d->file).absolutePath()); // check-sources: outside data roots
    d->printer = d->makePrinter(d->file);
    d->painter = std::make_unique<QPainter>();
    if (!d->painter->begin(d->printer.get())) {
        d->painter.reset();
        d->printer.reset();
        // Taken before file is cleared, since the message names the PDF file, or the queue when
        // there is none.
        const QString what = d->file.isEmpty() ? d->entry().name : d->file;
        d->file.clear();
        throw PrinterError(QStringLiteral("印刷を開始できません: %1").arg(what).toStdString());
    }
    // Starting the painter opens the first page, so a document of three pages calls newPage twice.
    d->page = 1;
}

void PrinterHost::newPage()
{
    if (!d->painter)
        throw PrinterError("no document is being printed");
    d->printer->newPage();
    ++d->page;
}

// Does nothing without an open document, so a second endDoc, or an abort after it, adds no second
// record.
void PrinterHost::endDoc()
{
    if (d->painter)
        d->finish(false);
}

void PrinterHost::abort()
{
    if (d->painter)
        d->finish(true);
}

bool PrinterHost::printing() const { return d->painter != nullptr; }
int PrinterHost::pageNumber() const { return d->page; }

// The pointer stays owned by the host. Ask for it again after beginDoc, endDoc, abort or a change
// of printer, as each of these can replace the painter behind it.
QPainter* PrinterHost::canvas()
{
    if (d->painter)
        return d->painter.get();
    const int dpi = d->index >= 0 ? logPixelsX() : kPdfResolution;
    // Images hold their resolution in dots per metre: 600 dpi / 0.0254 gives 23622.
    const int dpm = qRound(dpi / 0.0254);
    // The measuring painter, with the font and other state set on it, is reused until the
    // resolution changes.
    if (!d->measurePainter || d->measureImage.dotsPerMeterX() != dpm) {
        if (d->measurePainter)
            d->measurePainter->end();
        // The old painter has ended by now, and the new one is created only after the resolution
        // is set, because fonts are scaled by the device's resolution.
        d->measureImage = QImage(64, 64, QImage::Format_RGB32);
        d->measureImage.setDotsPerMeterX(dpm);
        d->measureImage.setDotsPerMeterY(dpm);
        d->measurePainter = std::make_unique<QPainter>(&d->measureImage);
    }
    return d->measurePainter.get();
}

const QList<PrintedDocument>& PrinterHost::documents() const { return d->documents; }

} // namespace platform
