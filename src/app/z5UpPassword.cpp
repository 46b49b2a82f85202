/*
 * Asks for a new password, after the current one if there is one, and hands it over without
 * storing it anywhere. SetNowPassword decides between changing and first setting, lays out the
 * rows to match and empties the fields, so it belongs before the dialog is shown. While the
 * operator types, the event filter lets only permitted keys through to the edits. OK or F12 then
 * runs the checks, and only when all of them pass is FNewPassword filled and the dialog accepted.
 */
#include "app/z5UpPassword.h"
#include "controls/DialogKeys.h"
#include "app/ShellHeader.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QStyle>

#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"

namespace {

constexpr int HeaderHeight = 52;

int scaled(int size) { return fnScaleDPI(size, 96, 96); }

// Passwords are ASCII letters and digits; Enter and Backspace pass as well.
bool keyAllowed(const QKeyEvent* key) {
    // These keys are passed by code before the text is looked at: Enter, Backspace, Tab or Escape
    // can carry a control character as text, which the letter and digit test below would refuse.
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
        return true;
    default: break;
    }
    const QString text = key->text();
    if (text.isEmpty()) return true; // function keys and modifiers
    // Every character must pass: "a" or "7" does, while a space, a sign or a full-width digit
    // makes the key refused.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))) return false;
    }
    return true;
}

} // namespace

TUpPasswordBox::TUpPasswordBox(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("パスワードの変更"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(380, 250);

    QFrame* header = MakeDialogHeader(this, 380, HeaderHeight);
    Label1 = new QLabel(header);
    Label1->setGeometry(56, 16, 310, 20);

    auto* box = new QGroupBox(this);
    box->setGeometry(8, HeaderHeight + 6, 364, 134);
    lblNow = new QLabel(QStringLiteral("現在のパスワード:"), box);
    lblNew1 = new QLabel(QStringLiteral("新しいパスワード:"), box);
    lblNew2 = new QLabel(QStringLiteral("新しいパスワード(確認):"), box);
    txtPasswordNow = new QLineEdit(box);
    txtPasswordNow->setToolTip(QStringLiteral("現在のパスワードを入力します。"));
    txtPasswordNew1 = new QLineEdit(box);
    txtPasswordNew1->setToolTip(QStringLiteral("新しいパスワードを入力します。"));
    txtPasswordNew2 = new QLineEdit(box);
    txtPasswordNew2->setToolTip(QStringLiteral("もう一度、新しいパスワードを入力します。"));
    for (QLineEdit* e : {txtPasswordNow, txtPasswordNew1, txtPasswordNew2}) {
        e->setMaxLength(10);
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        e->installEventFilter(this);
    }

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setGeometry(192, 208, 84, 28);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press one
    // of them.
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setGeometry(284, 208, 84, 28);
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    InstallDialogKeys(this);
    // Starts in the mode for setting a first password, so the rows have a layout even if the
    // caller never gives a current one.
    SetNowPassword(QString());
}

// An empty value means that there is no password yet: the current field is hidden and btnOkClick
// skips its checks. Everything typed or accepted before is cleared, so the same dialog can be used
// again.
void TUpPasswordBox::SetNowPassword(const QString& AValue) {
    FNowPassword = AValue;
    FPasswordEntry = !AValue.isEmpty();
    FNewPassword.clear();
    txtPasswordNow->clear();
    txtPasswordNew1->clear();
    txtPasswordNew2->clear();
    // Rows lie 34 apart: three at 24, 58 and 92 for a change, two at 42 and 76 for a first
    // setting, where the gap above and below is larger. The edit starts 4 above its label.
    const auto row = [](QLabel* label, QLineEdit* edit, int top) {
        label->setGeometry(scaled(12), scaled(top), scaled(150), scaled(22));
        edit->setGeometry(scaled(170), scaled(top - 4), scaled(170), scaled(24));
    };
    if (FPasswordEntry) {
        setWindowTitle(QStringLiteral("パスワードの変更"));
        Label1->setText(QStringLiteral("パスワードを変更します。"));
        row(lblNow, txtPasswordNow, 24);
        row(lblNew1, txtPasswordNew1, 58);
        row(lblNew2, txtPasswordNew2, 92);
    } else {
        setWindowTitle(QStringLiteral("パスワードの設定"));
        Label1->setText(QStringLiteral("パスワードを設定します。"));
        row(lblNew1, txtPasswordNew1, 42);
        row(lblNew2, txtPasswordNew2, 76);
    }
    lblNow->setVisible(FPasswordEntry);
    txtPasswordNow->setVisible(FPasswordEntry);
}

// The focus is set on showing and not in the constructor, because SetNowPassword can still change
// the mode in between.
void TUpPasswordBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    (FPasswordEntry ? txtPasswordNow : txtPasswordNew1)->setFocus();
}

// Returning true swallows the event, so a refused key never reaches the edit. Enter in the current
// password moves on to the next field; in the two new ones it is not turned into a move.
bool TUpPasswordBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!keyAllowed(key)) return true;
        if (watched == txtPasswordNow && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            focusNextChild();
            return true;
        }
    }
    // Characters typed through an input method never reach the edits either.
    if (event->type() == QEvent::InputMethod) return true;
    return QDialog::eventFilter(watched, event);
}

// The focus is set after the message is closed, so that the operator can type in the field
// concerned at once.
void TUpPasswordBox::warn(const QString& AText, QLineEdit* AFocus) {
    ShowMessageText(0, AText, {mbOK});
    AFocus->setFocus();
}

// Each failed check ends in warn and leaves the dialog open with Rejected as its result. The blank
// tests trim the text, but the comparisons take it exactly as typed, so upper and lower case
// differ.
void TUpPasswordBox::btnOkClick() {
    setResult(QDialog::Rejected);
    if (FPasswordEntry) {
        if (fnTrimZenkaku(txtPasswordNow->text()).isEmpty())
            return warn(QStringLiteral("現在のパスワードが入力されていません。"), txtPasswordNow);
        if (txtPasswordNow->text() != FNowPassword)
            return warn(QStringLiteral("現在のパスワードが入力されたパスワードと一致しません。"), txtPasswordNow);
    }
    if (fnTrimZenkaku(txtPasswordNew1->text()).isEmpty() || fnTrimZenkaku(txtPasswordNew2->text()).isEmpty())
        return warn(QStringLiteral("新しいパスワードが入力されていません。両方のボックスに入力して下さい。"), txtPasswordNew1);
    if (txtPasswordNew1->text() != txtPasswordNew2->text())
        return warn(QStringLiteral("入力されたパスワードは一致しません。"), txtPasswordNew1);
    // Set only here, after all checks and before accept, so FNewPassword stays empty when the
    // dialog is cancelled.
    FNewPassword = txtPasswordNew1->text();
    accept();
}

void TUpPasswordBox::keyPressEvent(QKeyEvent* e) {
    // Enter does not close the dialog: OK checks first.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        return;
    }
    // The other keys keep QDialog's handling, in which Escape rejects the dialog.
    QDialog::keyPressEvent(e);
}

// F12 does the same as the OK button, with the same checks, and does nothing while that button is
// disabled.
void TUpPasswordBox::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F12) {
        e->accept();
        if (btnOk->isEnabled()) btnOkClick();
        return;
    }
    QDialog::keyReleaseEvent(e);
}
