// The communication form's function keys and the guard that keeps Esc away while an archive is
// packed or unpacked.
#include "comm/z5DataTusin.h"

#include <QApplication>
#include <QKeyEvent>

#include "controls/xPlButton.h"

namespace {

// Swallows Esc, pressed or released, for the whole program while it is installed.
class TEscGuard : public QObject {
public:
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

Integer TfmDataTusin::KeyHookProc(Integer ACode, Integer AKey) { return ACode == 0 && AKey == 27 ? 1 : 0; }

void TfmDataTusin::KeyHookInstall() {
    if (KeyHookHandle || !qApp) return;
    KeyHookHandle = new TEscGuard;
    qApp->installEventFilter(KeyHookHandle);
}

void TfmDataTusin::KeyHookRemove() {
    if (!KeyHookHandle) return;
    if (qApp) qApp->removeEventFilter(KeyHookHandle);
    delete KeyHookHandle;
    KeyHookHandle = nullptr;
}

bool TfmDataTusin::KeyHookInstalled() { return KeyHookHandle != nullptr; }

void TfmDataTusin::FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) {
    // A key presses its button as a click would: a disabled button does nothing.
    auto press = [](TxPlButton* b) {
        if (b && b->isEnabled() && b->OnClick) b->OnClick(b);
    };
    if (Key == VK_ESCAPE) {
        press(ESC);
        Key = 0;
    } else if (Key >= VK_F1 && Key <= VK_F1 + 7) {
        TxPlButton* const keys[] = {F1, F2, F3, F4, F5, F6, F7, F8};
        press(keys[Key - VK_F1]);
    } else if (Key == VK_F12) {
        press(F12);
    }
    TBSDI::FormKeyUp(Sender, Key, Shift);
}

void TfmDataTusin::ESCClick(QObject* Sender) {
    if (Sender == ESC && ESC->CaptionA().Caption() != QLatin1String("ESC:")) done(mrCancel);
}

void TfmDataTusin::btnShareDataClick(QObject* /*Sender*/) {}

void TfmDataTusin::F1Click(QObject* Sender) {
    const Integer row = cxgDt1Tbl1->FocusedRecordIndex();
    (void)row;
    if (Sender == F1) {
        if (F1->CaptionA().Caption() != QLatin1String("F1:")) ShowHtmlHelp();
        Tusin_BtnCaption();
    } else {
        Tusin_BtnCaption();
    }
}
