// The one-step list of the cloud-share check.
#include "comm/z5WaitMess2.h"

#include <QShowEvent>

QPointer<QWidget> WaitMess2Owner;

TfmWaitMess2::TfmWaitMess2(QWidget* AOwner) : QDialog(AOwner ? AOwner : WaitMess2Owner.data()) {
    setObjectName(QStringLiteral("fmWaitMess2"));
    BuildWaitFrame(this, FAnimate1, Timer1, FNewScale * 100 / FOldScale);
    CheckBox1 = new TxCheckBox(QStringLiteral("クラウドシェア認証チェック"), this);
    CheckBox1->setGeometry(144, 75, 265, 21);
    CheckBox1->setChecked(true);
    AviFile = FAnimate1->FileName();
}

TfmWaitMess2::~TfmWaitMess2() { Timer1.stop(); }

void TfmWaitMess2::Refresh() { repaint(); }

void TfmWaitMess2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    CentreWaitFrame(this);
    FAnimate1->SetActive(true);
    Timer1.start();
}
