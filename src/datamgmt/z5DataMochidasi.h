#pragma once
// The carry-out dialog: asks whether a data set of the data server is being taken out onto this
// computer or has been brought back. The take-out command carries out the chosen direction; the
// dialog only returns the choice. Created once by its owner, hidden when closed and reused.
#include "controls/SDI.h"

class QLabel;
class QPushButton;
class QRadioButton;

class TDataMochidashiBox : public TBSDI {
public:
    explicit TDataMochidashiBox(QWidget* AParent = nullptr);

    void SetPrepar(bool AValue);
    void SetProcType(Integer AValue) { FProcType = AValue; }
    // 0 take out, 1 bring back.
    Integer DataSyoriKbn() const { return FDataSyoriKbn; }
    void SetDataSyoriKbn(Integer AValue) { FDataSyoriKbn = AValue; }
    // The row's lock flag; 1 (already taken out) disables taking out.
    Integer DataLockKbn() const { return FDataLockKbn; }
    void SetDataLockKbn(Integer AValue) { FDataLockKbn = AValue; }

    void FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) override;
    void btnOKClick();

    QRadioButton* btnMochidashi = nullptr;
    QRadioButton* btnMochikaeri = nullptr;
    QLabel* HintArea = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    bool FPrepare = false;
    Integer FProcType = 0;
    Integer FDataSyoriKbn = 0;
    Integer FDataLockKbn = 0;
};
