// The password confirmation before a slot's data is deleted or its cloud use released.
#include "comm/z5TusinSetteiPas.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "controls/z5MessageDlg.h"

namespace {

// These captions also carry the mode: btnOKClick compares the box's text with kRelease to pick its
// message, so SetKaijyo and that test must use the same constant.
const QString kDelete = QStringLiteral("削除処理を実行します");
const QString kRelease = QStringLiteral("解除処理を実行します");

// Decides which key presses reach the password field: eventFilter swallows a key for which this
// answers false. Editing keys and shortcuts pass, and typed text passes only when it is made up of
// ASCII letters and digits.
bool isPasswordKey(const QKeyEvent* k) {
    if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste)) return true;
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace: return true;
    default: break;
    }
    const QString text = k->text();
    // Keys without a character (arrows, Tab, Delete) are not typing.
    if (text.isEmpty() || (text.size() == 1 && text.at(0).unicode() < 0x20)) return true;
    // The ranges are half-width only: 'a' (0x61) passes, while the full-width 'Ａ' (U+FF21), a
    // blank or a hyphen lies outside all three and is refused.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))) return false;
    }
    return true;
}

} // namespace

TfmTusinSettiPas::TfmTusinSettiPas(QWidget* AOwner) : TBSDI(AOwner, bsDialog) {
    setObjectName(QStringLiteral("fmTusinSettiPas"));
    setWindowTitle(QStringLiteral("削除"));
    resize(452, 242);
    Position = poOwnerFormCenter;
    // The caller reads the answer after the modal show and frees the dialog itself.
    ManualFree = true;
    QWidget* pnlClient = DialogPanel(this, QRect(0, 0, 452, 114));
    QWidget* pnlBottom = DialogPanel(this, QRect(0, 114, 452, 128));
    QWidget* PanelHint = DialogPanel(pnlBottom, QRect(0, 0, 452, 81));
    HintArea = DialogTextArea(PanelHint, QRect(16, 8, 420, 65), true);
    HintArea->setText(QStringLiteral("「削除処理を実行します」 にチェックをして、パスワードを入力します。"));

    CheckBox1 = new TxCheckBox(kDelete, pnlClient);
    CheckBox1->setGeometry(32, 20, 300, 21);
    Label1 = new QLabel(QStringLiteral("パスワード:"), pnlClient);
    Label1->setGeometry(48, 58, 80, 17);
    txtConPasswd = new TxEdit(pnlClient);
    txtConPasswd->setObjectName(QStringLiteral("txtConPasswd"));
    txtConPasswd->setGeometry(132, 55, 80, 22);
    txtConPasswd->setMaxLength(6);
    txtConPasswd->setAttribute(Qt::WA_InputMethodEnabled, false);
    txtConPasswd->setEchoMode(QLineEdit::Password);
    // Sends the field's key and focus events through eventFilter first, where typing is restricted
    // and leaving the field is checked.
    txtConPasswd->installEventFilter(this);
    Label3 = new QLabel(QStringLiteral("例： ABC123"), pnlClient);
    Label3->setGeometry(224, 58, 120, 17);
    Label4 = new QLabel(QStringLiteral("（英数半角６桁以内）"), pnlClient);
    Label4->setGeometry(132, 84, 200, 17);
    Label2 = new QLabel(pnlClient);
    Label2->hide();

    btnOK = DialogButton(QStringLiteral("ＯＫ"), pnlBottom, QRect(250, 88, 90, 26));
    btnESC = DialogButton(QStringLiteral("ESC:ｷｬﾝｾﾙ"), pnlBottom, QRect(346, 88, 90, 26));
    QObject::connect(btnOK, &QPushButton::clicked, this, [this]() { btnOKClick(); });
    QObject::connect(btnESC, &QPushButton::clicked, this, [this]() { done(mrCancel); });

    MenuMin = MultiShow = FormSize = Zoom = false;
    HintObject = HintArea;
    Child_OKButton = btnOK;
    InitFlg = true;
}

TfmTusinSettiPas::~TfmTusinSettiPas() = default;

// Call before the dialog is shown; the constructor sets the delete wording, and the new box
// caption also switches the message in btnOKClick.
void TfmTusinSettiPas::SetKaijyo() {
    CheckBox1->setText(kRelease);
    HintArea->setText(QStringLiteral("「解除処理を実行します」をチェックして、パスワードを入力します。"));
}

// Checks the tick first and the password second, so with both wrong only the tick is asked for.
// The comparison with Label2 is exact, case included: "abc123" does not match "ABC123". A refusal
// leaves the dialog open with the typed text kept.
void TfmTusinSettiPas::btnOKClick() {
    setResult(mrNone);
    if (!CheckBox1->isChecked()) {
        ShowMessageText(2, CheckBox1->text() == kRelease ? QStringLiteral("「解除処理を実行します」をチェックしてください。")
                                                         : QStringLiteral("「削除処理を実行します」をチェックしてください。"),
                        {mbOK});
    } else if (txtConPasswd->text() != Label2->text()) {
        ShowMessageText(2, QStringLiteral("パスワードが違います。"), {mbOK});
    } else {
        done(mrOk);
        return;
    }
    // Reached only after a refusal, since the accepted case has already returned.
    txtConPasswd->setFocus();
}

// Looks for the half-width blank and the full-width one (U+3000) and answers true when neither is
// present. It moves the focus back itself, so eventFilter can ignore the answer.
bool TfmTusinSettiPas::txtConPasswdExit() {
    const QString text = txtConPasswd->text();
    if (!text.contains(QLatin1Char(' ')) && !text.contains(QChar(0x3000))) return true;
    ShowMessageText(2, QStringLiteral("パスワードはスペース（空白）なしの英数６桁以内で入力して下さい。"), {mbYes});
    txtConPasswd->setFocus();
    return false;
}

bool TfmTusinSettiPas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtConPasswd) {
        // Answering true ends the event here, so the field never sees the refused key.
        if (event->type() == QEvent::KeyPress && !isPasswordKey(static_cast<QKeyEvent*>(event))) return true;
        if (event->type() == QEvent::FocusOut) {
            // Only a move to another control of the dialog leaves the field; a message box or
            // another window taking the focus does not.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) txtConPasswdExit();
        }
    }
    // Focus events go on to the base class even after the blank check, so the field still does its
    // own focus handling.
    return TBSDI::eventFilter(watched, event);
}
