/*
 * Selects a range of months on a row of twelve buttons. SetKikan turns the year's dates into
 * button positions, labels and enables the buttons, and puts the selection on the starting month
 * or, with FKikanMove set, from there to the last month. Later writes to either end go through
 * Normalise, which bounds and orders both.
 */
#include "controls/xKikanPanel12.h"

#include <algorithm>

int KikanMonthPos(int ASime, TDateTime AStart, TDateTime ADate)
{
    const int n = KikanMonthDiff(ASime, AStart, ADate);
    return (n >= 0 && n <= 11) ? n : 11;
}

TxKikanPanel12::TxKikanPanel12(QWidget* AParent)
    : TxKikanPanelBase(12, 242, AParent)
{
    // Skips 3, 7 and 11, the adjustment slots of the sixteen-button numbering, so button 3 reports
    // 4 and button 11 reports 14.
    FNUM = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    const int y = YearOf(Date());
    SetKikan(EncodeDate(y, 1, 1), EncodeDate(y, 12, 31), EncodeDate(y, 1, 1), 99);
}

void TxKikanPanel12::SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime)
{
    FKishu = tKishu;
    FKimatu = tKimatu;
    FKaisi = tKaisi;
    FSime = iSime;
    FKikan = KikanMonthPos(iSime, tKishu, tKimatu);
    FLASTPANELNO = FKikan;
    FStMonth = KikanMonthPos(iSime, tKishu, tKaisi);
    FStno = FStMonth;
    FEdno = FKikanMove ? FKikan : FStno;
    FNUM = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};

    ResetButtons();
    for (int i = 0; i < FStMonth; ++i)
        FButton[i]->setEnabled(false);
    for (int i = 0; i <= FKikan; ++i)
        FButton[i]->setText(QString::number(MonthOf(GetSimeDate(i, iSime, tKishu))));
    for (int i = FKikan + 1; i < 12; ++i) {
        FButton[i]->setEnabled(false);
        FButton[i]->clear();
    }
    iMousStartNo = FStno;
    iMousLastNo = FEdno;
    SetBtnPos();
}

// With FKikan 11, a start of 14 and an end of 3 become 3 to 11.
void TxKikanPanel12::Normalise()
{
    const int a = std::clamp(FStno, 0, FKikan);
    const int b = std::clamp(FEdno, 0, FKikan);
    FStno = std::min(a, b);
    FEdno = std::max(a, b);
    SyncDrag();
}

void TxKikanPanel12::SetStno(int Value)
{
    if (Value == FStno)
        return;
    FStno = Value;
    Normalise();
}

void TxKikanPanel12::SetEdno(int Value)
{
    if (Value == FEdno)
        return;
    FEdno = Value;
    Normalise();
}

int TxKikanPanel12::StMonNo() const
{
    return (FStno >= 0 && FStno <= 11) ? FNUM[FStno] : FStno;
}

int TxKikanPanel12::EdMonNo() const
{
    return (FEdno >= 0 && FEdno <= 11) ? FNUM[FEdno] : FEdno;
}
