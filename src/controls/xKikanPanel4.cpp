/*
 * Maps a fiscal year onto four quarter buttons or two half-year buttons. SetBtnCnt picks the
 * layout and resets the selection and the usable range, so it has to run before SetKikan, which
 * enables the buttons the data covers and selects among them.
 */
#include "controls/xKikanPanel4.h"

#include "controls/xKikanPanel12.h"

TxKikanPanel4::TxKikanPanel4(QWidget* AParent)
    : TxKikanPanelBase(4, 80, AParent)
{
    for (int i = 0; i < 4; ++i)
        FButton[i]->setText(QString::number(i + 1));
    FStno = 0;
    FEdno = 3;
    FStMonth = FKikan = 3;
    iMousStartNo = FStno;
    iMousLastNo = FEdno;
    SetBtnPos();
}

void TxKikanPanel4::SetBtnCnt(int Value)
{
    // Counts other than 2 and 4 leave the panel as it is.
    if ((Value != 2 && Value != 4) || Value == FBTNCNT)
        return;
    FBTNCNT = Value;
    for (int i = 0; i < 4; ++i) {
        QLabel* b = FButton[i];
        if (Value == 4) {
            b->setText(QString::number(i + 1));
            b->setVisible(true);
        } else if (i < 2) {
            b->setText(i == 0 ? QStringLiteral("上") : QStringLiteral("下"));
            b->setVisible(true);
        } else {
            b->clear();
            b->setVisible(false);
        }
    }
    FStno = 0;
    FEdno = FStMonth = FKikan = Value - 1;
    FUseLow = 0;
    FUseHigh = Value - 1;
    iMousStartNo = FStno;
    iMousLastNo = FEdno;
    SetBtnPos();
}

void TxKikanPanel4::SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime)
{
    FKishu = tKishu;
    FKimatu = tKimatu;
    FKaisi = tKaisi;
    FSime = iSime;
    const int a = KikanMonthPos(iSime, tKishu, tKaisi);
    const int b = KikanMonthPos(iSime, tKishu, tKimatu);
    for (int i = 0; i < FBTNCNT; ++i) {
        FButton[i]->setVisible(true);
        FButton[i]->setEnabled(false);
        ApplyButtonFace(FButton[i]);
    }
    // Month positions count from 0: a = 4 and b = 10 give quarters 4 / 3 = 1 to 10 / 3 = 3, or
    // halves 0 to 1.
    if (FBTNCNT == 2) {
        FStno = a < 6 ? 0 : 1;
        FEdno = b < 6 ? 0 : 1;
    } else {
        FStno = a / 3;
        FEdno = b / 3;
    }
    for (int i = FStno; i <= FEdno; ++i)
        FButton[i]->setEnabled(true);
    // Saved before FEdno shrinks below, so the arrow keys still reach the last usable button.
    FUseLow = FStno;
    FUseHigh = FEdno;
    // The quarter panel starts on the first usable button alone when ranges are allowed.
    if (FKikanMove)
        FEdno = FStno;
    iMousStartNo = FStno;
    iMousLastNo = FEdno;
    SetBtnPos();
}
