#pragma once
// The printer as the print library sees it: a list of printers (the system's print queues and a
// PDF-file printer that is always there), the selected one, its device settings, and documents
// drawn page by page onto a canvas. Stands in for the desktop platform's printer object and its
// device-settings block, so that printing works and can be checked on a machine with no printer.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QPainter;
class QPrinter;

namespace platform {

// Thrown when there is no printer to select; the text is the one the print library tests for.
class PrinterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The message of a missing default printer.
QString noDefaultPrinterMessage();

// Device settings of the selected printer. Numbers follow the desktop platform's device-settings
// block (paper numbers, orientation 1 portrait / 2 landscape, duplex 1 simplex / 2 long edge /
// 3 short edge, colour 1 monochrome / 2 colour), so stored parameters keep their meaning.
struct DeviceSettings {
    QString deviceName;
    QString formName;
    int fields = 0; // which of the values the driver honours (bit 0x8000: collation)
    int orientation = 1;
    int paperSize = 9;
    int paperLength = 0; // 0.1 mm, user-defined paper only
    int paperWidth = 0;
    int scale = 100;
    int copies = 1;
    int defaultSource = 7;
    int printQuality = -4;
    int color = 2;
    int duplex = 1;
    int yResolution = 0;
    int ttOption = 1;
    int collate = 0;
};

// One paper a printer offers: its number, name and size in 0.1 mm.
struct PaperInfo {
    int number = 0;
    QString name;
    int width = 0;
    int length = 0;
};

// One printer of the list.
struct PrinterEntry {
    QString name;
    bool pdf = false;       // writes PDF files; its port is the file name
    bool isDefault = false; // the system's default printer
};

// A finished document, for whoever wants to know what was printed (tests, logs).
struct PrintedDocument {
    QString printer;
    QString file; // the PDF file, empty for a print queue
    QString title;
    int pages = 0;
    int copies = 1;
    bool collate = false;
    bool landscape = false;
    bool aborted = false;
};

class PrinterHost {
public:
    // The process's printers: the system's queues and the PDF printer.
    static PrinterHost& instance();
    // Name of the PDF-file printer.
    static QString pdfPrinterName();

    // A host over a given list (tests); an empty list is a machine with no printer at all.
    explicit PrinterHost(QList<PrinterEntry> printers);
    ~PrinterHost();
    PrinterHost(const PrinterHost&) = delete;
    PrinterHost& operator=(const PrinterHost&) = delete;

    QStringList printerNames() const;
    int printerCount() const;
    // -1 until a printer was selected.
    int printerIndex() const;
    // Selects a printer; -1 selects the default one (the system's default queue, else the PDF
    // printer). Throws PrinterError when there is no printer to select.
    void setPrinterIndex(int index);
    QString printerName() const;
    bool isPdfPrinter() const;

    // The selected printer's device settings; setDeviceSettings hands a changed block back.
    // Both throw PrinterError without a selected printer.
    DeviceSettings deviceSettings() const;
    void setDeviceSettings(const DeviceSettings& settings);
    // The driver's own settings again.
    void resetDeviceSettings();
    // The port: the output file of the PDF printer (empty: a file named after the document in
    // the documents folder).
    QString port() const;
    void setPort(const QString& port);

    QList<PaperInfo> papers() const;

    // The platform's print dialog works on a printer object: set one up like the selected
    // printer, and take the dialog's choice (printer or PDF file, paper, orientation, duplex,
    // colour) back.
    void setUpDialogPrinter(QPrinter& printer) const;
    void takeDialogChoice(const QPrinter& printer);

    // Device metrics of the selected printer at its current paper and orientation.
    int logPixelsX() const;
    int logPixelsY() const;
    int horzSizeMM() const; // printable area
    int vertSizeMM() const;
    int physicalWidthMM() const;
    int physicalHeightMM() const;

    bool landscape() const;
    void setLandscape(bool landscape);
    int copies() const;
    void setCopies(int copies);
    QString title() const;
    void setTitle(const QString& title);

    // Documents. beginDoc opens a document with the current settings; newPage ends a page and
    // starts the next; endDoc finishes it; abort throws it away.
    void beginDoc();
    void newPage();
    void endDoc();
    void abort();
    bool printing() const;
    // 1-based number of the page being drawn (0 outside a document).
    int pageNumber() const;
    // The canvas: the document's painter while printing, else a painter over a small image at
    // the printer's resolution that measures texts like the printer would.
    QPainter* canvas();
    // Documents finished (or aborted) by this host, oldest first.
    const QList<PrintedDocument>& documents() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
