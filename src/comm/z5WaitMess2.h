#pragma once
// The one-step list shown while the cloud-share use is checked: one check box beside a running
// animation; like the step list of a transfer, the caller drives it.
#include <QPointer>

#include "comm/z5WaitMess.h"

// The window the next one-step list belongs to; set by the caller before it creates the form.
extern QPointer<QWidget> WaitMess2Owner;

class TfmWaitMess2 : public TWaitMessFrame {
public:
    explicit TfmWaitMess2(QWidget* AOwner = nullptr);

    TxCheckBox* CheckBox1; // "クラウドシェア認証チェック"
};
