/*
 * Callers may preset a button with SetCheckedBtn, run the dialog and then read the confirmed
 * choice through CheckedBtn.
 */
#pragma once
// The file dialog with a choice in front: the chosen location, or the default place.
#include "controls/xRadioButton.h"
#include "controls/z5FileOperationDlg.h"

class TFileOperationBoxEx1 : public TFileOperationBox {
public:
    explicit TFileOperationBoxEx1(QWidget* AParent = nullptr);

    void SetPrepare(bool Value) override;
    Integer CheckedBtn() const { return FCheckedBtn; }
    void SetCheckedBtn(Integer Value);
    void SetBtnCaption1(const QString& Value) { btnSelect1->setText(Value); }
    void SetBtnCaption2(const QString& Value) { btnSelect2->setText(Value); }

    TxRadioButton* btnSelect1;
    TxRadioButton* btnSelect2;

protected:
    void InitDisplay() override;
    void InitHint() override;
    void OkClick() override;

private:
    void ApplyChoice();

    // 1 or 2, updated by OkClick; SetCheckedBtn moves the buttons but leaves this value alone.
    Integer FCheckedBtn = 1;
    // Set once the form has been given its taller size.
    bool FSized = false;
};
