// The one-step list of the cloud-share check.
#include "comm/z5WaitMess2.h"

QPointer<QWidget> WaitMess2Owner;

// An explicit owner wins over WaitMess2Owner, which reads null once its window is destroyed,
// leaving the form without a parent.
TfmWaitMess2::TfmWaitMess2(QWidget* AOwner) : TWaitMessFrame(AOwner ? AOwner : WaitMess2Owner.data()) {
    setObjectName(QStringLiteral("fmWaitMess2"));
    CheckBox1 = new TxCheckBox(QStringLiteral("クラウドシェア認証チェック"), this);
    CheckBox1->setGeometry(144, 75, 265, 21);
    CheckBox1->setChecked(true);
}
