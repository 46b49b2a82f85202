#pragma once
// Printing a print data file: the entry points, the printer dialog, and the printing-progress
// dialog whose timer runs the page loop.
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QRadioButton;
class QPushButton;
class QTimer;
struct TPDPVDEF;
namespace platform {
class PrinterHost;
}

enum TPrinterOrientation { poPortrait, poLandscape };
enum TPrintRange { prAllPages, prSelection, prPageNums };

// Process-wide print state (all false or 0 at start).
extern bool LibraryReady;  // set by the library's start-up once the printer object exists
extern bool AbortPrinting; // cancel pressed, or an exception in the page loop
extern bool PageRangeMode; // the printer dialog chose a page range
extern int PagesToPrint;   // pages still to print in the current pass
extern bool DialogCollate; // the printer dialog's collate choice

// What the printer dialog shows and the page loop reads back: the page range, copies and
// collation.
struct TPrintDialogState {
    int MinPage = 1;
    int MaxPage = 1;
    int FromPage = 1;
    int ToPage = 1;
    TPrintRange PrintRange = prAllPages;
    int Copies = 1;
    bool Collate = false;
};

// Shows the printer dialog over the state (the printer choice goes to the shared printer);
// answers true when confirmed. Tests install one that answers; nullptr restores the real one.
using TPrintDialogRunner = std::function<bool(TPrintDialogState&)>;
void SetPrintDialogRunner(TPrintDialogRunner Runner);

// The printer-setup dialog over the shared printer: printer, paper and orientation. True when
// confirmed (the choice is then in the shared printer). Tests install a runner that answers.
using TPrinterSetupRunner = std::function<bool(QWidget* Parent)>;
void SetPrinterSetupRunner(TPrinterSetupRunner Runner);
bool ShowPrinterSetupDialog(QWidget* Parent);

// Why a print data file cannot be printed or previewed (PrintFileProblem, or a file whose first
// line lacks the print data's mark: "<DRAFTONX>印刷データではありません。"); empty when it can.
QString PrintDataProblem(const QString& FileName);
// Prints a print data file; false when not ready, not permitted (the preview opens instead), a
// file is missing or wrong, the dialog was cancelled, the user aborted or an error was logged.
bool StartPrintJob(TPDPVDEF& PDPVPARA);
// Prints page Page of the current data file in the given orientation, without the dialog.
void PrintCurrentPage(TPDPVDEF& PDPVPARA, int Page, TPrinterOrientation Orientation);
// Left edge in 0.1 mm at which a text aligned at X starts, measured with the printer's metrics.
int PrinterLeftPos(int X, const QString& stDat, const QString& FontName, int FontSize,
                   const QString& FontOption, const QString& Align);

// The printer-setup dialog: printer, paper and orientation. Apply hands the choice to the
// printers.
class TPrinterSetupDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPrinterSetupDlg(platform::PrinterHost& Host, QWidget* parent = nullptr);
    void Apply();

    QComboBox* Printers;
    QComboBox* Papers;
    QRadioButton* Portrait;
    QRadioButton* Landscape;

private:
    void ShowPrinter(int Index);
    platform::PrinterHost& FHost;
};

// The printing-progress dialog: 500 ms after it is created its timer starts the page loop.
class TNowPrintingdlg : public QDialog {
    Q_OBJECT
public:
    explicit TNowPrintingdlg(QWidget* parent = nullptr);
    ~TNowPrintingdlg() override;

    QPushButton* CancelButton;
    QLabel* PrintMessage;
    QLabel* PageMessage;
    QTimer* Timer;

    // The page loop; runs once.
    void PrintStart();
    void CancelButtonClick();
    // The range the loop prints (the start dialog's print dialog).
    TPrintDialogState Range;
    // True while the page loop runs.
    bool Running() const { return FRunning; }

private:
    bool FRunning = false;
    bool FFinished = false;
};
