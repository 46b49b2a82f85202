#pragma once
// The twelve-month panel: one button per month of the fiscal year, no adjustment periods.
#include "controls/xKikanPanel16.h"

// Month position of ADate in the year starting at AStart: 0..11, anything else 11.
int KikanMonthPos(int ASime, TDateTime AStart, TDateTime ADate);

class TxKikanPanel12 : public TxKikanPanelBase {
    Q_OBJECT
public:
    explicit TxKikanPanel12(QWidget* AParent = nullptr);

    void SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime) override;
    void SetStno(int Value) override;
    void SetEdno(int Value) override;

    int StMonNo() const;
    int EdMonNo() const;
    int LastNo() const { return FLASTPANELNO; }

private:
    void Normalise();

    QList<int> FNUM;
    int FLASTPANELNO = 0;
};
