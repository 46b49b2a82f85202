/*
 * Declares a dialog that carries both a request and its answer. The inline setters only store
 * their values in private fields and touch no widget, and the text and the two dates are read back
 * from the same fields they were set in. ShowInputDlgBox takes its request by reference, so the
 * entered values return through it beside the Integer result.
 */
#pragma once
// The input dialog: one value asked of the operator, as a text, a masked text (a password), a
// choice from a list or a typed text, an amount, or a date range.
#include <QLabel>
#include <QLineEdit>

#include "controls/VemmerEdit.h"
#include <QPushButton>

#include "controls/xCheckBox.h"
#include "controls/xComboBox.h"

#include "controls/SDI.h"

// Declared by name only, since the class holds just pointers to it; code that uses members of
// txtHizuke1 or txtHizuke2 needs its full definition.
class TVemmerExDateEdit;

class TInputDlgBox : public TBSDI {
public:
    explicit TInputDlgBox(QWidget* AParent = nullptr);
    ~TInputDlgBox() override;

    // The inline setters change nothing on screen by themselves, so a value stored through them
    // still has to be carried to the widgets.
    void SetPrepare(bool Value);
    void SetProcType(Integer Value) { FProcType = Value; }
    void SetWindowTitle(const QString& Value) { FWindowTitle = Value; }
    void SetMainCaption(const QString& Value) { FMainCaption = Value; }
    void SetMainCaptionColor(TColor Value) { FMainCaptionColor = Value; }
    // Returns the stored field, not what txtInput shows at this moment; while the operator is
    // typing the two can differ.
    QString InputText() const { return FInputText; }
    void SetInputText(const QString& Value) { FInputText = Value; }
    TDateTime InputDate1() const { return FInputDate1; }
    void SetInputDate1(TDateTime Value) { FInputDate1 = Value; }
    TDateTime InputDate2() const { return FInputDate2; }
    void SetInputDate2(TDateTime Value) { FInputDate2 = Value; }
    // The limits are stored as they come: nothing here checks that a minimum lies before its
    // maximum or that a date lies between them.
    void SetMinDate1(TDateTime Value) { FMinDate1 = Value; }
    void SetMaxDate1(TDateTime Value) { FMaxDate1 = Value; }
    void SetMinDate2(TDateTime Value) { FMinDate2 = Value; }
    void SetMaxDate2(TDateTime Value) { FMaxDate2 = Value; }
    void SetInputHint(const QString& Value) { FInputHint = Value; }
    void SetInputMaxLength(Integer Value) { FInputMaxLength = Value; }
    void SetInputImeMode(TImeMode Value) { FInputImeMode = Value; }
    void SetInputCheck(bool Value) { FInputCheck = Value; }
    // 10 digits, "-" and "."; 20 letters; 30 digits and letters; 40 anything a file name takes.
    void SetInputType(Integer Value);
    void SetComboItems(const QStringList& Value) { FComboItems = Value; }
    void SetKingakuTani(Integer Value);
    void SetKinsiWords(const QString& Value);
    QString KinsiWordsMessage() const { return FKinsiWordsMessage; }
    void SetKinsiWordsMessage(const QString& Value) { FKinsiWordsMessage = Value; }
    // Refers to the dialog's own list, so the reference is valid only while the dialog lives and
    // shows later changes.
    const QStringList& ComboItems() const { return FComboItems; }
    const QStringList& KinsiWords() const { return FKinsiWords; }

    QWidget* pnlBottom;
    QWidget* PanelHint;
    QLabel* HintArea;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QWidget* pnlClient;
    QLabel* lblMain;
    QWidget* pnlText;
    QLineEdit* txtInput;
    TxCheckBox* btnFuseji;
    QWidget* pnlCombo;
    TxComboBox* cmbInput;
    QWidget* pnlKingaku;
    TVemmerEdit* txtKingaku;
    QLabel* lblKingakuTani;
    QWidget* pnlDate;
    TVemmerExDateEdit* txtHizuke1;
    TVemmerExDateEdit* txtHizuke2;

    void FormClose(QObject* Sender, TCloseAction& Action) override;

protected:
    void showEvent(QShowEvent* e) override;
    void FormDone(int r) override;
    // Ends with mrCancel instead of Qt's own Rejected, so callers can compare the result with the
    // mr values.
    void reject() override { done(mrCancel); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OkClick();
    void ApplyMasking();
    void ApplyKeyFilter();
    bool PasteBlocked() const;

    bool FPrepare = false;
    Integer FProcType = 0;
    QString FWindowTitle, FMainCaption;
    TColor FMainCaptionColor = 0;
    QString FInputText;
    TDateTime FInputDate1 = 0, FMinDate1 = 0, FMaxDate1 = 0;
    TDateTime FInputDate2 = 0, FMinDate2 = 0, FMaxDate2 = 0;
    QString FInputHint;
    Integer FInputMaxLength = 0;
    TImeMode FInputImeMode = imDontCare;
    bool FInputCheck = false;
    Integer FInputType = 0;
    QStringList FComboItems;
    Integer FKingakuTani = 0;
    QStringList FKinsiWords;
    QString FKinsiWordsMessage;
};

// The widget side of core's ShowInputDlg: shows a dialog made from the request and writes the
// values back after OK.
Integer ShowInputDlgBox(TInputDlgRequest& ARequest);
