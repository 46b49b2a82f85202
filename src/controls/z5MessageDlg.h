#pragma once
// The simpler message box: a title, a coloured main caption, a scrolling area of lines, OK and
// Cancel, and for two kinds an agreement check box.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/SDI.h"
#include "controls/xCheckBox.h"

// What the common dialogs do when they show: a dialog whose creation did not finish says so
// and closes (answers false); otherwise the cursor returns to normal (answers true).
bool CommonDialogShown(TBSDI* AForm);
// Qt's placement for a form position of the records.
void ApplyFormPosition(TBSDI* AForm, TPosition APosition);
// Pieces the common dialogs are laid out with, in design coordinates.
QWidget* DialogPanel(QWidget* AParent, const QRect& AGeometry);
// A caption or hint area of several lines, wrapped, from the top left; a hint area is framed.
QLabel* DialogTextArea(QWidget* AParent, const QRect& AGeometry, bool AFramed = false);
QPushButton* DialogButton(const QString& AText, QWidget* AParent, const QRect& AGeometry);

class TMessageBox : public TBSDI {
public:
    explicit TMessageBox(QWidget* AParent = nullptr);
    ~TMessageBox() override;

    void SetPrepare(bool Value);
    Integer ProcType() const { return FProcType; }
    void SetProcType(Integer Value) { FProcType = Value; }
    void SetWindowTitle(const QString& Value) { FWindowTitle = Value; }
    void SetMainCaption(const QString& Value) { FMainCaption = Value; }
    void SetMainCaptionColor(TColor Value) { FMainCaptionColor = Value; }
    void SetMessageCaption(const QStringList& Value) { FMessageCaption = Value; }
    void SetAgreeCaption(const QString& Value) { FAgreeCaption = Value; }
    bool AgreeCheck() const { return cboxAgree->isChecked(); }
    void SetAgreeCheck(bool Value) { FAgreeCheck = Value; cboxAgree->setChecked(Value); }
    // mbOK or mbCancel: the button that has the focus when the box shows.
    TMsgDlgBtn BtnFocus() const { return FBtnFocus; }
    void SetBtnFocus(TMsgDlgBtn Value) { FBtnFocus = Value; }

    QWidget* pnlClient;
    QWidget* pnlBottom;
    QLabel* lblMain;
    QPlainTextEdit* MessageArea;
    TxCheckBox* cboxAgree;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void FormClose(QObject* Sender, TCloseAction& Action) override;

protected:
    void showEvent(QShowEvent* e) override;
    // Esc and the window's close button answer Cancel, as the dialog's modal results go.
    void reject() override { done(mrCancel); }

private:
    bool FPrepare = false;
    Integer FProcType = 0;
    QString FWindowTitle, FMainCaption;
    TColor FMainCaptionColor = 0;
    QStringList FMessageCaption;
    bool FAgree = false;
    QString FAgreeCaption;
    bool FAgreeCheck = false;
    Integer FWidth = 0, FHeight = 0;
    TMsgDlgBtn FBtnFocus = mbCancel;
};

// The widget side of core's InitMessageBoxRec / ShowMessageBox.
Integer ShowMessageBoxDialog(TMessageInfoRec& ARec);
// Fills the box from the request and prepares it for showing; placing it is the caller's.
void SetMessageBoxRec(TMessageBox& ABox, const TMessageInfoRec& ARec);
