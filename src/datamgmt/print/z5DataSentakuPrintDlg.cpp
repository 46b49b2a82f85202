/*
 * Lets the operator choose the paper orientation along with the common print options and hands the
 * choice back to the data-list print. The show function points the dialog at the print record
 * inside its answer, prepares it and runs it modally. The display step turns the saved orientation
 * into a checked button; the OK step turns the button back into a number, a settings line and the
 * record's text. Cancel skips that last step.
 */
#include "datamgmt/print/z5DataSentakuPrintDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "controls/xRadioButton.h"

namespace {

// Reading and writing share this key; if it changes, orientations saved under the old one are no
// longer found.
const QString kOrientationKey = QStringLiteral("P010");

} // namespace

TDataSentakuPrintDlg::TDataSentakuPrintDlg(QWidget* AParent) : TPrintDlgBox(AParent) {
    setObjectName(QStringLiteral("DataSentakuPrintDlg"));
    lblYousi = new QLabel(QStringLiteral("用紙向き:"), this);
    grpYousi = new QGroupBox(this);
    grpYousi->setObjectName(QStringLiteral("grpYousi"));
    btnYousiTate = new TxRadioButton(grpYousi);
    btnYousiTate->setObjectName(QStringLiteral("btnYousiTate"));
    btnYousiTate->setText(QStringLiteral("縦"));
    btnYousiTate->setGeometry(10, 4, 60, 22);
    btnYousiYoko = new TxRadioButton(grpYousi);
    btnYousiYoko->setObjectName(QStringLiteral("btnYousiYoko"));
    btnYousiYoko->setText(QStringLiteral("横"));
    btnYousiYoko->setProperty("Tag", 1);
    btnYousiYoko->setGeometry(80, 4, 60, 22);
    btnYousiTate->setChecked(true);
    HintObject = HintArea;
    Child_OKButton = btnOK;
}

// The three flags are cleared before the base call, so the base prepares with them off whatever a
// caller set.
void TDataSentakuPrintDlg::SetPrepare(bool AValue) {
    ColorArea = false;
    StartPageArea = false;
    BothArea = false;
    TPrintDlgBox::SetPrepare(AValue);
}

void TDataSentakuPrintDlg::InitHint() {
    TPrintDlgBox::InitHint();
    const QString yousi = QStringLiteral("印刷帳票の用紙の向きを選択します。|印刷帳票の用紙の向きを選択します。\r\n"
                                         "[横]を選択したときに限り、帳票上にコード情報を出力します。");
    SetControlHint(btnYousiTate, yousi);
    SetControlHint(btnYousiYoko, yousi);
    const QString preview = QStringLiteral("|[ﾌﾟﾚﾋﾞｭｰ]ﾎﾞﾀﾝを押すと画面上に印刷ｲﾒｰｼﾞを出力します。");
    for (QWidget* b : {btnPreview, btnOK, btnCancel})
        SetControlHint(b, preview);
}

void TDataSentakuPrintDlg::InitDisplay() {
    // The orientation is kept with the operator's saved choices, so they are always read.
    UserColorUse = true;
    TPrintDlgBox::InitDisplay();
    const Integer top = ArrangeControls(1);
    lblYousi->setGeometry(RowLeft, top + 8, FieldLeft - RowLeft - 4, 20);
    // The box must hold both buttons: the right one ends at 80 + 60 = 140 of its 160.
    grpYousi->setGeometry(FieldLeft, top, 160, 32);

    FYousiHoukou = 0;
    btnYousiTate->setChecked(true);
    ZenkaiGamenValueFukugen();
    bool ok = false;
    // Text that is not a number counts as 0, portrait.
    const Integer value = SonotaValue(FSonotaList, kOrientationKey).trimmed().toInt(&ok);
    FYousiHoukou = ok ? value : 0;
    // Both buttons share one parent, so checking this one unchecks portrait; any value but 1
    // leaves portrait checked.
    if (FYousiHoukou == 1) btnYousiYoko->setChecked(true);
}

void TDataSentakuPrintDlg::btnOKClick(QObject* Sender) {
    FYousiHoukou = btnYousiYoko->isChecked() ? 1 : 0;
    TPrintDlgBox::btnOKClick(Sender);
    GamenValue.clear();
    // Landscape adds "P010=1", which the display step reads back as 1.
    FSonotaList.append(QStringLiteral("%1=%2").arg(kOrientationKey).arg(FYousiHoukou));
    if (DefaultPrintRec) DefaultPrintRec->Sonota = SonotaText(FSonotaList);
    GamenValueHozon();
}

TDataListPrintChoice ShowDataSentakuPrintDlg(QObject* AOwner, const TDataListPrintRequest& ARequest) {
    TDataListPrintChoice choice;
    TPrintDlgBox::InitDefRecord(choice.PrintRec);
    choice.PrintRec.PrintName = QStringLiteral("DataSentakuList");
    // An owner that is null or no widget gives a dialog without a parent.
    TDataSentakuPrintDlg dlg(qobject_cast<QWidget*>(AOwner));
    dlg.ProcType = 0;
    dlg.UserColorUse = false;
    // The OK step writes through this pointer, so the answer must outlive the dialog.
    dlg.DefaultPrintRec = &choice.PrintRec;
    dlg.WindowTitle = ARequest.WindowTitle;
    dlg.MainCaption = ARequest.MainCaption;
    dlg.MainCaptionColor = clWindowText;
    dlg.MainHint = ARequest.MainHint;
    dlg.PreviewButton = true;
    dlg.CopyButton = false;
    dlg.SetPrepare(true);
    if (dlg.exec() == mrOk) {
        choice.PrintResult = dlg.PrintResult();
        choice.YousiHoukou = dlg.YousiHoukou();
    }
    return choice;
}

void InstallDataSentakuPrintDlg() { SetDataListPrintDialog(ShowDataSentakuPrintDlg); }
