#include "print/Drafton_PrintIng.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

bool LibraryReady = false;
bool AbortPrinting = false;
bool PageRangeMode = false;
int PagesToPrint = 0;
bool DialogCollate = false;

void SetPrintDialogRunner(TPrintDialogRunner) {}
void SetPrinterSetupRunner(TPrinterSetupRunner) {}
bool ShowPrinterSetupDialog(QWidget*) { return false; }
bool StartPrintJob(TPDPVDEF&) { return false; }
void PrintCurrentPage(TPDPVDEF&, int, TPrinterOrientation) {}
int PrinterLeftPos(int X, const QString&, const QString&, int, const QString&, const QString&)
{
    return X;
}

TNowPrintingdlg::TNowPrintingdlg(QWidget* parent)
    : QDialog(parent), CancelButton(new QPushButton(this)), PrintMessage(new QLabel(this)),
      PageMessage(new QLabel(this)), Timer(new QTimer(this))
{
}

TNowPrintingdlg::~TNowPrintingdlg() = default;
void TNowPrintingdlg::PrintStart() {}
void TNowPrintingdlg::CancelButtonClick() {}
