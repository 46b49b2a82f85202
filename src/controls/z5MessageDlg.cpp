/*
 * Builds a fixed-size message box in design coordinates and holds the helpers that lay out, place
 * and check dialogs of this kind. ShowMessageBoxDialog copies a record into the box's fields,
 * SetPrepare turns those fields into widget texts, visibility and sizes, and only then is the box
 * placed and run. The kind in FProcType decides the buttons and the agreement: 1 leaves a single
 * button, 2 ties OK to the check box, and 3 shows the check box without that tie.
 */
#include "controls/z5MessageDlg.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "controls/ControlTypes.h"
#include "controls/WaitWindows.h"

bool CommonDialogShown(TBSDI* AForm)
{
    if (!AForm->InitFlg) {
        QMessageBox::critical(AForm, AForm->windowTitle(),
                              QStringLiteral("%1画面の初期化に失敗しました。\n処理を終了します。")
                                  .arg(AForm->windowTitle()),
                              QMessageBox::Yes);
        // Queued because this runs inside the show event: the close waits until the event loop has
        // finished showing the form.
        QMetaObject::invokeMethod(AForm, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    AForm->update();
    // Qt keeps override cursors on a stack and each restore removes one, so nested wait cursors
    // need the loop.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    return true;
}

void ApplyFormPosition(TBSDI* AForm, TPosition APosition)
{
    AForm->Position = APosition;
    if (APosition == poScreenCenter || APosition == poDesktopCenter)
        return; // the base form centres these when it shows
    QWidget* owner = AForm->parentWidget() ? AForm->parentWidget()->window()
                                           : QApplication::activeWindow();
    // Uses the dialog's current size, so the size must be final before this is called. An owner at
    // x 100, 800 wide, puts a 504 wide dialog at 100 + 148 = 248. Without a visible owner the
    // dialog is not moved.
    if (owner && owner != AForm && owner->isVisible()) {
        const QRect o = owner->frameGeometry();
        AForm->move(o.x() + (o.width() - AForm->width()) / 2,
                    o.y() + (o.height() - AForm->height()) / 2);
    }
}

QWidget* DialogPanel(QWidget* AParent, const QRect& AGeometry)
{
    auto* p = new QWidget(AParent);
    p->setGeometry(AGeometry);
    return p;
}

QLabel* DialogTextArea(QWidget* AParent, const QRect& AGeometry, bool AFramed)
{
    auto* l = new QLabel(AParent);
    l->setGeometry(AGeometry);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (AFramed)
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}

namespace {

// The messages break their lines with "\r" (or "\r\n"); a label would show it as a blank.
QString withLineBreaks(QString AText)
{
    // The pair goes first; replacing the single "\r" first would turn "\r\n" into two line breaks.
    AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    AText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return AText;
}

} // namespace

QPushButton* DialogButton(const QString& AText, QWidget* AParent, const QRect& AGeometry)
{
    auto* b = new QPushButton(AText, AParent);
    b->setGeometry(AGeometry);
    // Keeps a button from becoming the default just by getting the focus; showEvent picks the
    // default itself.
    b->setAutoDefault(false);
    return b;
}

TMessageBox::TMessageBox(QWidget* AParent)
    : TBSDI(AParent, bsDialog)
{
    setObjectName(QStringLiteral("MessageBox"));
    resize(504, 293);
    pnlClient = DialogPanel(this, QRect(0, 0, 504, 252));
    lblMain = DialogTextArea(pnlClient, QRect(24, 16, 445, 49));
    lblMain->setText(QStringLiteral("メッセージ"));
    MessageArea = new QPlainTextEdit(pnlClient);
    MessageArea->setGeometry(24, 72, 465, 156);
    MessageArea->setReadOnly(true);
    MessageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MessageArea->setFocusPolicy(Qt::NoFocus);
    cboxAgree = new TxCheckBox(QStringLiteral("同意する。"), pnlClient);
    cboxAgree->setGeometry(24, 234, 441, 17);
    pnlBottom = DialogPanel(this, QRect(0, 252, 504, 41));
    btnOK = DialogButton(QStringLiteral("OK"), pnlBottom, QRect(295, 6, 90, 26));
    btnCancel = DialogButton(QStringLiteral("キャンセル"), pnlBottom, QRect(399, 6, 90, 26));

    QObject::connect(cboxAgree, &QAbstractButton::clicked, this, [this]() {
        if (FProcType == 2)
            btnOK->setEnabled(cboxAgree->isChecked());
    });
    QObject::connect(btnOK, &QPushButton::clicked, this, [this]() { done(QDialog::Accepted); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this]() {
        // With a single button the Cancel button stands for OK.
        done(FProcType == 1 ? mrOk : mrCancel);
    });

    MenuMin = MultiShow = FormSize = Zoom = false;
    Child_OKButton = btnOK;
    FMainCaptionColor = tcolorFromColor(palette().color(QPalette::WindowText));
    FAgreeCaption = QStringLiteral("同意する");
    // Keeps the full design size, 504 by 293, because SetPrepare may shrink the form and has to
    // start again from here.
    FWidth = width();
    FHeight = height();
    SetupKikanPanelsAndDateEdits();
    // Set last, since CommonDialogShown takes a false value as a creation that did not finish.
    InitFlg = true;
}

TMessageBox::~TMessageBox() = default;

void TMessageBox::SetPrepare(bool Value)
{
    FPrepare = Value;
    if (!Value)
        return;
    FAgree = FProcType == 2 || FProcType == 3;
    // Everything returns to the full layout first, so a box that was shrunk for one message can be
    // prepared for another.
    resize(FWidth, FHeight);
    MessageArea->setGeometry(24, 72, 465, 156);
    cboxAgree->move(24, 234);
    pnlClient->setGeometry(0, 0, FWidth, FHeight - 41);
    pnlBottom->setGeometry(0, FHeight - 41, FWidth, 41);

    btnOK->show();
    btnOK->setText(QStringLiteral("OK"));
    btnCancel->show();
    btnCancel->setText(QStringLiteral("キャンセル"));
    if (FProcType == 1) {
        btnOK->hide();
        btnCancel->setText(QStringLiteral("OK"));
    }
    setWindowTitle(FWindowTitle);
    lblMain->setText(withLineBreaks(FMainCaption));
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, colorFromTColor(FMainCaptionColor));
    lblMain->setPalette(pal);
    MessageArea->setPlainText(withLineBreaks(FMessageCaption.join(QLatin1Char('\n'))));
    // Without lines the whole area goes: shrink is 156, the form becomes 293 - 156 = 137 high, the
    // check box moves to 78 and the buttons' panel to 96. A list holding one empty string is not
    // empty and keeps the area.
    const int shrink = FMessageCaption.isEmpty() ? MessageArea->height() : 0;
    MessageArea->setVisible(shrink == 0);
    if (shrink) {
        // The check box and the buttons move up with the shorter form.
        cboxAgree->move(24, 234 - shrink);
        pnlClient->resize(FWidth, FHeight - 41 - shrink);
        pnlBottom->move(0, FHeight - 41 - shrink);
        resize(FWidth, FHeight - shrink);
    }
    cboxAgree->setVisible(FAgree);
    cboxAgree->setText(FAgreeCaption);
    cboxAgree->setChecked(FAgreeCheck);
    // setChecked does not emit clicked, so the handler that enables OK has not run and its state
    // is set here.
    btnOK->setEnabled(FProcType != 2 || cboxAgree->isChecked());
    FirstTimeFlg = false;
}

void TMessageBox::showEvent(QShowEvent* e)
{
    TBSDI::showEvent(e);
    if (!CommonDialogShown(this))
        return;
    // Return presses the button that has the focus, as Space does (the single button is OK).
    QPushButton* focused = FBtnFocus == mbOK && btnOK->isVisible() && btnOK->isEnabled() ? btnOK : btnCancel;
    // Cancel takes the focus whenever OK is hidden or disabled, whatever button was asked for.
    focused->setDefault(true);
    focused->setFocus();
}

void TMessageBox::FormClose(QObject* Sender, TCloseAction& Action)
{
    TBSDI::FormClose(Sender, Action);
    // Set after the base call so that it has the last word: the box may be a local variable, as in
    // ShowMessageBoxDialog, and must outlive its closing.
    Action = caHide;
}

// SetPrepare comes last because it is what copies the stored fields into the widgets.
void SetMessageBoxRec(TMessageBox& ABox, const TMessageInfoRec& ARec)
{
    ABox.SetProcType(ARec.MessageType);
    ABox.SetWindowTitle(ARec.WindowTitle);
    ABox.SetMainCaption(ARec.MainCaption);
    ABox.SetMainCaptionColor(ARec.MainCaptionColor);
    ABox.SetMessageCaption(ARec.MessageCaption);
    ABox.SetAgreeCaption(ARec.AgreeCaption);
    ABox.SetPrepare(true);
}

Integer ShowMessageBoxDialog(TMessageInfoRec& ARec)
{
    TMessageBox box(BoxOwner());
    SetMessageBoxRec(box, ARec);
    // Placed after preparing, when a box without lines already has its smaller height.
    ApplyFormPosition(&box, ARec.WindowPosition);
    return box.exec();
}
