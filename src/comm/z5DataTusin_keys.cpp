// The communication form's function keys and the guard that keeps Esc away while an archive is
// packed or unpacked.
#include "comm/z5DataTusin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "comm/z5TusinSetteiPas.h"
#include "controls/xPlButton.h"

namespace {

// Swallows Esc, pressed or released, for the whole program while it is installed.
class TEscGuard : public QObject {
public:
    // Returning true stops the event before it reaches its target. ShortcutOverride is included
    // because Qt sends it ahead of the key press, and a shortcut could otherwise still act on Esc.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            const auto* k = static_cast<QKeyEvent*>(event);
            const Integer key = k->key() == Qt::Key_Escape ? 27 : 0;
            if (TfmDataTusin::KeyHookProc(0, key) == 1) return true;
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// One guard per program; empty when none is installed.
TEscGuard* KeyHookHandle = nullptr;

} // namespace

// Takes the thrown object's real class, not the static std::exception, so a
// std::runtime_error("x") gives "std::runtime_error error , with message : x". If demangling
// fails, the raw type name is used.
QString TusinExceptionText(const std::exception& e) {
    const char* raw = typeid(e).name();
    int status = 0;
    char* name = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    const QString className = QString::fromLatin1(status == 0 && name ? name : raw);
    // The demangled name is allocated with malloc and belongs to the caller; freeing null after a
    // failure does nothing.
    std::free(name);
    return className + QStringLiteral(" error , with message : ") + QString::fromUtf8(e.what());
}

Integer TfmDataTusin::KeyHookProc(Integer ACode, Integer AKey) { return ACode == 0 && AKey == 27 ? 1 : 0; }

// Installs are not counted: a second call does nothing, and a single KeyHookRemove ends the guard.
void TfmDataTusin::KeyHookInstall() {
    if (KeyHookHandle || !qApp) return;
    KeyHookHandle = new TEscGuard;
    qApp->installEventFilter(KeyHookHandle);
}

void TfmDataTusin::KeyHookRemove() {
    if (!KeyHookHandle) return;
    if (qApp) qApp->removeEventFilter(KeyHookHandle);
    delete KeyHookHandle;
    // Clearing the pointer makes KeyHookInstalled report false and lets a later install create a
    // new guard.
    KeyHookHandle = nullptr;
}

bool TfmDataTusin::KeyHookInstalled() { return KeyHookHandle != nullptr; }

void TfmDataTusin::FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) {
    // A key presses its button as a click would: a disabled button does nothing. The click runs
    // once the key's release has been delivered, so that a modal dialog it opens is not nested
    // in the key's delivery (such a dialog could not be closed).
    auto press = [this](TxPlButton* b) {
        if (!b || !b->isEnabled() || !b->OnClick) return;
        // The button is the timer's context, so the call is dropped if the button is destroyed
        // first. Its state is tested again because it may have been disabled in the meantime.
        QTimer::singleShot(0, b, [b] {
            if (b->isEnabled() && b->OnClick) b->OnClick(b);
        });
    };
    if (Key == VK_ESCAPE) {
        press(ESC);
        // The base handler still runs below but receives key 0. F1 to F8 keep their code and reach
        // it unchanged.
        Key = 0;
    } else if (Key >= VK_F1 && Key <= VK_F1 + 7) {
        // The order must follow the key codes: F1 gives index 0 and F8 gives 7, the last one the
        // range test admits.
        TxPlButton* const keys[] = {F1, F2, F3, F4, F5, F6, F7, F8};
        press(keys[Key - VK_F1]);
    } else if (Key == VK_F12) {
        // F12 is the form's own key, like Esc: the base handling does not see it.
        press(F12);
        Key = 0;
    }
    TBSDI::FormKeyUp(Sender, Key, Shift);
}

void TfmDataTusin::ESCClick(QObject* Sender) {
    // A caption of just "ESC:" means the button has no action at present, so the click is ignored.
    if (Sender == ESC && ESC->CaptionA().Caption() != QLatin1String("ESC:")) done(mrCancel);
}

void TfmDataTusin::btnShareDataClick(QObject* /*Sender*/) {}

// One handler serves several buttons and tells them apart by Sender. Captions are refreshed after
// each action except F12, where runMainAction does it on the paths that close the form.
void TfmDataTusin::F1Click(QObject* Sender) {
    const Integer row = cxgDt1Tbl1->FocusedRecordIndex();
    if (Sender == F1) {
        if (F1->CaptionA().Caption() != QLatin1String("F1:")) ShowHtmlHelp();
        Tusin_BtnCaption();
    } else if (Sender == F4) {
        if (FProcType >= 19) releaseSlot(row);
        Tusin_BtnCaption();
    } else if (Sender == F5) {
        if ((FProcType == 1 || FProcType == 2 || FProcType == 25 || FProcType == 26) && F5->isEnabled())
            Chukei_Sakujo();
        Tusin_BtnCaption();
    } else if (Sender == F12) {
        runMainAction(row);
    } else {
        Tusin_BtnCaption();
    }
}

// Acts only on a named row shown as 使用中. The service is asked first and the grid, Data_Share and
// keys follow only on success, so a refused or failed request leaves the display as it was.
void TfmDataTusin::releaseSlot(Integer ARow) {
    if (ARow < 0 || ARow >= SlotCount) return;
    const QString status = cxgDt1Tbl1->DisplayTexts(ARow, 1).trimmed();
    const QString name = cxgDt1Tbl1->DisplayTexts(ARow, 2).trimmed();
    if (name.isEmpty() || status != QStringLiteral("使用中")) return;
    const auto k = std::size_t(ARow);
    delete fmTusinSettiPas;
    fmTusinSettiPas = new TfmTusinSettiPas(this);
    fmTusinSettiPas->setWindowTitle(QStringLiteral("解除"));
    fmTusinSettiPas->SetKaijyo();
    fmTusinSettiPas->Label2->setText(Pas_Word[k]);
    const int answer = fmTusinSettiPas->exec();
    delete fmTusinSettiPas;
    fmTusinSettiPas = nullptr;
    if (answer != mrOk) return;
    // The request runs from the key's handler: what it throws (a lost connection) ends here.
    try {
        // Slots are numbered from 1 and rows from 0, so row 0 releases slot 1.
        if (!Cloud_ShareKousin(ARow + 1, 1)) return;
    } catch (const std::exception& e) {
        ShowMessageText(1, QStringLiteral("クラウドシェアデータ処理中にエラーになりました。\r\n") + TusinExceptionText(e), {mbOK});
        return;
    }
    cxgDt1Tbl1->SetValues(ARow, 1, QStringLiteral("未使用"));
    cxgDt1Tbl1->SetValues(ARow, 5, QStringLiteral("-"));
    cxgDt1Tbl1->SetValues(ARow, 6, Up_Day[k]);
    // Keeps the cached share state in step with the grid; the key flags below match what
    // cxgDt1Tbl1FocusedRecordChanged sets for "1".
    Data_Share[k] = QStringLiteral("1");
    F4Enabled = false;
    F5Enabled = true;
    ShowMessageText(2, QStringLiteral("使用中を解除しました。"), {mbYes});
}

// Type 1 sends, the other types below 25 except 8 receive, and from 25 on only a slot is chosen.
// For both transfers a true result means the form stays open and false closes it.
void TfmDataTusin::runMainAction(Integer ARow) {
    if (FProcType == 8) return;
    auto failure = [this](const char* AHead, const std::exception& e) {
        ShowMessageText(1, QString::fromUtf8(AHead) + TusinExceptionText(e), {mbOK});
        freeFtp();
        close();
        Tusin_BtnCaption();
    };
    if (FProcType == 1) {
        try {
            if (Chukei_Sousin()) return;
            close();
            Tusin_BtnCaption();
        } catch (const std::exception& e) {
            // An error may have escaped while the transfer had the form disabled; it must accept
            // input again before the message is shown.
            if (!isEnabled()) setEnabled(true);
            failure("送信処理中にエラーになりました。\r\n", e);
        }
        return;
    }
    if (FProcType < 25) {
        try {
            if (Chukei_Jyusin()) return;
            close();
            Tusin_BtnCaption();
        } catch (const std::exception& e) {
            if (!isEnabled()) {
                setEnabled(true);
                F12->setEnabled(true);
                F5->setEnabled(true);
            }
            failure("受信処理中にエラーになりました。\r\n", e);
        }
        return;
    }
    if (ARow < 0 || ARow >= SlotCount) return;
    // These three fields are filled before the checks, so a refused choice still changes them;
    // only FSentaku marks an accepted one.
    FShogou = cxgDt1Tbl1->DisplayTexts(ARow, 2).trimmed();
    FSKubun = cxgDt1Tbl1->DisplayTexts(ARow, 1).trimmed();
    FiLine = ARow + 1;
    // An empty row has no stored data whose password could differ, so only named rows are
    // compared.
    if (!FShogou.isEmpty() && Pas_Word[std::size_t(ARow)] != AccInf.PASWORD) {
        ShowMessageText(0, QStringLiteral("クラウド領域のデータと現在選択中のデータのパスワードが一致しません。"), {mbYes});
        return;
    }
    if (FProcType == 26) {
        if (!FShogou.isEmpty()) {
            ShowMessageText(2, QStringLiteral("翌年度更新処理中の場合は、空白行を選択してください。"), {mbYes});
            return;
        }
    } else if (FShogou.isEmpty()) {
        // This only informs; an empty row is a valid choice here and the code goes on to accept
        // it.
        ShowMessageText(2, QStringLiteral("お手元のデータをアップロードしてクラウドシェアを開始します。"), {mbOK});
    }
    FSentaku = true;
    close();
    Tusin_BtnCaption();
}
