/*
 * Adds two radio buttons to the file dialog: the first works with the inherited location and file
 * name controls, the second does without them. SetPrepare sizes and arranges the form before
 * handing over to the base class, and ApplyChoice keeps the location controls enabled or disabled
 * to match the checked button. OkClick stores the confirmed choice in FCheckedBtn and closes the
 * dialog itself when the second button is checked.
 */
#include "controls/z5FileOperationDlgEx1.h"

#include "core/uAccFunction2.h"

TFileOperationBoxEx1::TFileOperationBoxEx1(QWidget* AParent)
    : TFileOperationBox(AParent)
{
    setObjectName(QStringLiteral("FileOperationBoxEx1"));
    resize(495, 327);
    pnlClient->setGeometry(0, 0, 495, 206);
    pnlBottom->setGeometry(0, 206, 495, 121);
    PanelHint->resize(495, 81);
    HintArea->resize(469, 70);
    lblFileSelect->move(40, 83);
    cmbFileSelect->setGeometry(40, 99, 369, 22);
    btnSansyo->move(417, 99);
    btnHistDelete->move(339, 122);
    lblFileName->move(40, 131);
    txtFileName->move(40, 147);
    btnOK->move(286, 86);
    btnCancel->move(391, 86);
    btnSelect1 = new TxRadioButton(QStringLiteral("ファイルの場所を選択する"), pnlClient);
    btnSelect1->setGeometry(24, 59, 449, 17);
    btnSelect1->setChecked(true);
    btnSelect2 = new TxRadioButton(QStringLiteral("既定の場所から実行する"), pnlClient);
    btnSelect2->setGeometry(24, 178, 449, 17);
    // The first choice comes before the place it opens, the second after it.
    const QList<QWidget*> order{btnSelect1, cmbFileSelect, btnSansyo, btnHistDelete, txtFileName, btnSelect2, btnOK, btnCancel};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    QObject::connect(btnSelect1, &QAbstractButton::clicked, this, [this]() { ApplyChoice(); });
    QObject::connect(btnSelect2, &QAbstractButton::clicked, this, [this]() { ApplyChoice(); });
    HintObject = HintArea;
    Child_OKButton = btnOK;
    FCheckedBtn = 1;
}

void TFileOperationBoxEx1::SetPrepare(bool Value)
{
    // FSized limits the growth to the first preparation, so preparing the dialog again keeps its
    // size. With 96 DPI and a frame of 30, the client height becomes 330; a bottom panel of 121
    // then starts at 209.
    if (Value && !FSized) {
        FSized = true;
        // The outer height of 360 includes the window frame.
        const int frame = frameGeometry().height() - geometry().height();
        resize(width(), fnScaleDPI(360, PixelsPerInch, 96) - std::max(0, frame));
        // The buttons and the hint stay at the bottom of the taller form.
        pnlClient->resize(width(), height() - pnlBottom->height());
        pnlBottom->move(0, height() - pnlBottom->height());
    }
    // Reads FProcType, so SetProcType must come before SetPrepare(true).
    if (Value && (FProcType == 2 || FProcType == 3))
        btnSelect2->move(24, txtFileName->y());
    TFileOperationBox::SetPrepare(Value);
}

void TFileOperationBoxEx1::InitDisplay()
{
    // ApplyChoice follows the base step so that the checked button has the last word on what is
    // enabled.
    TFileOperationBox::InitDisplay();
    ApplyChoice();
}

void TFileOperationBoxEx1::InitHint()
{
    TFileOperationBox::InitHint();
    SetControlHint(btnSelect1, QStringLiteral(
        "選択した場所に保存されているﾃﾞｰﾀを復元する場合に選択します。|選択した場所に保存されているﾃﾞｰﾀを復元する場合に選択します。"));
    SetControlHint(btnSelect2, QStringLiteral(
        "ｼｽﾃﾑが随所で行う自動ﾊﾞｯｸｱｯﾌﾟﾃﾞｰﾀを復元し、ﾃﾞｰﾀを元に戻す場合に選択します。|「仕訳の全削除」、「仕訳のｲﾝﾎﾟｰﾄ」は処理実行時に実行前ﾃﾞｰﾀをﾊﾞｯｸｱｯﾌﾟするように設定されています。\r\n［OK］を押すと現在のﾃﾞｰﾀをこれらの処理を実行する前の状態に戻す事ができます。\r\n尚、ﾊﾞｯｸｱｯﾌﾟを取らずにこれらの処理を実行することも出来ますので、確実に実行前の状態に戻せるとは限りません。"));
}

void TFileOperationBoxEx1::SetCheckedBtn(Integer Value)
{
    // Values other than 1 and 2 leave the buttons as they are. setChecked does not emit clicked,
    // hence the direct call of ApplyChoice.
    if (Value == 1)
        btnSelect1->setChecked(true);
    else if (Value == 2)
        btnSelect2->setChecked(true);
    ApplyChoice();
}

void TFileOperationBoxEx1::ApplyChoice()
{
    const bool chosen = btnSelect1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblFileSelect, cmbFileSelect, btnSansyo,
                                                      btnHistDelete, lblFileName, txtFileName})
        w->setEnabled(chosen);
}

void TFileOperationBoxEx1::OkClick()
{
    if (btnSelect1->isChecked()) {
        FCheckedBtn = 1;
        TFileOperationBox::OkClick();
    } else {
        // The base OkClick is skipped here, so this path does not set FResultFilePath.
        FCheckedBtn = 2;
        done(mrOk);
    }
}
