#pragma once
// The library's only door to the printer's device settings: paper, orientation, copies, duplex,
// collation. No operation raises: failures go to the error log and the operation gives its
// default.
#include <QString>

struct TPDPVDEF;
namespace platform {
class PrinterHost;
}

class TVDBPrint {
public:
    // Selects the default printer and sets TrueType fonts as graphics (TTOption 1). Works on the
    // process's printers unless a host is given (tests).
    explicit TVDBPrint(platform::PrinterHost* Host = nullptr);
    ~TVDBPrint();
    TVDBPrint(const TVDBPrint&) = delete;
    TVDBPrint& operator=(const TVDBPrint&) = delete;

    // True when there was no default printer; every operation then gives its default.
    bool DefPrintErr() const { return FDefPrintErr; }

    int GetPaperSize();
    void SetPaperSize(int Value);
    int GetTTOption();
    void SetTTOption(int Value);
    int GetDuplex();
    void SetUserPaperSize(int Length, int Width);
    void ResetUserPaperSize();
    void SetDevMode(const TPDPVDEF& PDPVPARA);
    void GetDevMode(TPDPVDEF& PDPVPARA);
    int GetPaperNumber(const QString& PNAME, int PLength, int PWidth, int DEFNO);
    void SetPdfName(const QString& PdfFileName);

    // The printers it works on (the canvas, documents and metrics of the selected printer).
    platform::PrinterHost& Printer() const { return *FHost; }

private:
    int FErrCnt = 0;
    bool FDefPrintErr = false;
    platform::PrinterHost* FHost;
};
