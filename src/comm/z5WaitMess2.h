#pragma once
// The one-step list shown while the cloud-share use is checked: one check box beside a running
// animation; like the step list of a transfer, the caller drives it.
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include "comm/z5WaitMess.h"

// The window the next one-step list belongs to; set by the caller before it creates the form.
extern QPointer<QWidget> WaitMess2Owner;

class TfmWaitMess2 : public QDialog {
public:
    explicit TfmWaitMess2(QWidget* AOwner = nullptr);
    ~TfmWaitMess2() override;

    TxCheckBox* CheckBox1; // "クラウドシェア認証チェック"
    QTimer Timer1;

    TxAnimate* FAnimate1;
    TCommonAVI FCommonAVI = aviNone;
    QString AviFile;
    int FOldScale = 100, FNewScale = 100;

    void SetStep(QCheckBox* ABox, const QString& ACaption, TWaitStepState AState) {
        SetWaitStep(ABox, ACaption, AState);
    }
    void Refresh();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override {}
};
