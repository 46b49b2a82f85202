#pragma once
// The print options dialog of the data-list print: the common print options dialog without its
// colour, start-page and double-sided choices, with the paper orientation instead. The
// orientation travels as the line "P010=0" or "P010=1" of the print record's other settings.
#include "print/z5PrintDlg.h"

class QGroupBox;

class TDataSentakuPrintDlg : public TPrintDlgBox {
public:
    explicit TDataSentakuPrintDlg(QWidget* AParent = nullptr);

    // 0 portrait, 1 landscape.
    Integer YousiHoukou() const { return FYousiHoukou; }
    void SetYousiHoukou(Integer AValue) { FYousiHoukou = AValue; }

    void SetPrepare(bool AValue) override;
    void InitDisplay() override;
    void InitHint() override;
    void btnOKClick(QObject* Sender) override;

    QLabel* lblYousi = nullptr;
    QGroupBox* grpYousi = nullptr;
    TxRadioButton* btnYousiTate = nullptr;
    TxRadioButton* btnYousiYoko = nullptr;

private:
    Integer FYousiHoukou = 0;
};

// Shows the dialog for the data-list print of an owner window and answers the operator's choice
// (the function core's data-list print seam holds).
TDataListPrintChoice ShowDataSentakuPrintDlg(QObject* AOwner, const TDataListPrintRequest& ARequest);
// Installs it into that seam; the program's executable calls it at start-up.
void InstallDataSentakuPrintDlg();
