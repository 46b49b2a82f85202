#pragma once
// The quarter panel: four quarter buttons "1".."4", or two half-year buttons "上" and "下".
#include "controls/xKikanPanel16.h"

class TxKikanPanel4 : public TxKikanPanelBase {
    Q_OBJECT
public:
    explicit TxKikanPanel4(QWidget* AParent = nullptr);

    void SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime) override;

    int BtnCnt() const { return FBTNCNT; }
    void SetBtnCnt(int Value);

protected:
    // The arrow keys stay on the usable buttons: a move past them would select a quarter
    // outside the data.
    int KeyLow() const override { return FUseLow; }
    int KeyHigh() const override { return FUseHigh; }
    bool HasKakutei() const override { return false; }
    int LayoutCount() const override { return FBTNCNT; }

private:
    int FBTNCNT = 4;
    int FUseLow = 0;
    int FUseHigh = 3;
};
