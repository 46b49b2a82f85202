/*
 * Asks whether data is being taken out or brought back and keeps the answer in FDataSyoriKbn, 0
 * for out and 1 for back. The dialog only records the choice and copies no data itself.
 * FDataSyoriKbn and FDataLockKbn must hold their values before SetPrepar, which derives the
 * enabled and checked buttons from them; OK then overwrites FDataSyoriKbn.
 */
#include "datamgmt/z5DataMochidasi.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

TDataMochidashiBox::TDataMochidashiBox(QWidget* AParent) : TBSDI(AParent, bsDialog) {
    setObjectName(QStringLiteral("DataMochidashiBox"));
    setWindowTitle(QStringLiteral("データの持ち出し／持ち帰り"));
    resize(420, 250);
    auto* group = new QGroupBox(QStringLiteral("データの処理方法:"), this);
    group->setGeometry(12, 8, 396, 92);
    // Both radio buttons have the same parent, which is what makes Qt treat them as mutually
    // exclusive.
    btnMochidashi = new QRadioButton(QStringLiteral("データを持ち出します"), group);
    btnMochidashi->setObjectName(QStringLiteral("btnMochidashi"));
    btnMochidashi->setGeometry(24, 26, 340, 24);
    btnMochikaeri = new QRadioButton(QStringLiteral("データを持ち帰りました"), group);
    btnMochikaeri->setObjectName(QStringLiteral("btnMochikaeri"));
    btnMochikaeri->setGeometry(24, 56, 340, 24);
    HintArea = new QLabel(this);
    HintArea->setGeometry(12, 108, 396, 84);
    HintArea->setWordWrap(true);
    HintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HintArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(218, 206, 90, 30);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setGeometry(318, 206, 90, 30);
    for (QPushButton* b : {btnOK, btnCancel}) b->setAutoDefault(false);
    QObject::connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    MenuMin = MultiShow = FormSize = Zoom = false;
    HintObject = HintArea;
    Child_OKButton = btnOK;
    // The owner keeps the dialog and shows it again.
    ManualFree = true;
    FPrepare = false;
    FProcType = FDataSyoriKbn = FDataLockKbn = 0;
    btnMochidashi->setChecked(true);
    InitFlg = true;
}

void TDataMochidashiBox::SetPrepar(bool AValue) {
    FPrepare = AValue;
    SetControlHint(btnMochidashi, QStringLiteral(
        "データの処理方法を選択します。|データを持ち出すため、「データ選択（サーバ）」画面で選択した場所にあるデータをコンピュータ内のデータエリアへコピーします。"));
    SetControlHint(btnMochikaeri, QStringLiteral(
        "データの処理方法を選択します。|データを持ち帰ったため、「データ選択（サーバ）」画面で選択した場所へコンピュータ内のデータエリアよりコピーします。"));
    SetControlHint(btnOK, QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    SetControlHint(btnCancel, QStringLiteral("画面を閉じます。|画面を閉じます。"));
    // The dialog is reused, so a button disabled for an earlier data item has to be enabled again
    // first.
    btnMochidashi->setEnabled(true);
    btnMochikaeri->setEnabled(true);
    // Lock value 1 rules out taking out altogether. Any other non-zero value merely preselects
    // bringing back and leaves both choices open.
    if (FDataLockKbn == 1) btnMochidashi->setEnabled(false);
    if (FDataLockKbn != 0 || FDataSyoriKbn != 0) btnMochikaeri->setChecked(true);
    else btnMochidashi->setChecked(true);
    FirstTimeFlg = false;
}

void TDataMochidashiBox::showEvent(QShowEvent* AEvent) {
    TBSDI::showEvent(AEvent);
    // Focus goes to the first enabled button, which need not be the checked one.
    if (btnMochidashi->isEnabled()) btnMochidashi->setFocus();
    else if (btnMochikaeri->isEnabled()) btnMochikaeri->setFocus();
    unsetCursor();
}

// Swallows F1 to F8 and F12; F9 to F11 and all other keys still reach the base class.
void TDataMochidashiBox::FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) {
    // The function keys do nothing here; F12 in particular does not press OK.
    if ((Key >= VK_F1 && Key <= VK_F1 + 7) || Key == VK_F12) {
        Key = 0;
        return;
    }
    TBSDI::FormKeyUp(Sender, Key, Shift);
}

// A choice counts only if its button is enabled as well as checked. With lock value 1 the result
// is therefore 1.
void TDataMochidashiBox::btnOKClick() {
    if (btnMochidashi->isEnabled() && btnMochidashi->isChecked()) FDataSyoriKbn = 0;
    else if (btnMochikaeri->isEnabled() && btnMochikaeri->isChecked()) FDataSyoriKbn = 1;
    else FDataSyoriKbn = 0;
    done(mrOk);
}
