#pragma once
// The confirmation asked before the data of a slot is deleted or its cloud use released: the
// operator ticks the box and types the slot's password; OK closes the dialog only when both are
// right.
#include <QLabel>
#include <QPushButton>

#include "controls/SDI.h"
#include "controls/xCheckBox.h"
#include "controls/xEdit.h"

class TfmTusinSettiPas : public TBSDI {
public:
    explicit TfmTusinSettiPas(QWidget* AOwner = nullptr);
    ~TfmTusinSettiPas() override;

    TxCheckBox* CheckBox1;   // "削除処理を実行します" (a release: "解除処理を実行します")
    TxEdit* txtConPasswd;    // at most 6 letters and digits
    QLabel* Label1;          // "パスワード:"
    QLabel* Label2;          // hidden: the password to compare with, set by the caller
    QLabel* Label3;          // "例： ABC123"
    QLabel* Label4;          // "（英数半角６桁以内）"
    QLabel* HintArea;
    QPushButton* btnOK;      // "ＯＫ"
    QPushButton* btnESC;     // "ESC:ｷｬﾝｾﾙ"

    void SetPrepare(bool) {}
    // What the caller sets for a release instead of a delete.
    void SetKaijyo();

    void btnOKClick();
    // Leaving the password with a blank in it is refused (the focus comes back).
    bool txtConPasswdExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override { done(mrCancel); }
};
