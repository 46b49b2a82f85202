#include "controls/DialogKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

// Sees the events that reach the dialog itself: a Return its focused button left unhandled, and
// the dialog's showing.
class DialogKeys final : public QObject {
public:
    explicit DialogKeys(QDialog* ADialog) : QObject(ADialog), FDialog(ADialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != FDialog) return false;
        if (event->type() == QEvent::Show) {
            FDialog->setAttribute(Qt::WA_KeyboardFocusChange);
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Push and tool buttons only: check boxes and radio buttons take Enter as a move on.
        QWidget* focused = FDialog->focusWidget();
        auto* button = qobject_cast<QAbstractButton*>(focused);
        if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))) return false;
        if (button->window() != FDialog || !button->isVisible() || !button->isEnabled()) return false;
        button->click();
        return true;
    }

private:
    QDialog* FDialog;
};

} // namespace

void InstallDialogKeys(QDialog* ADialog) {
    if (!ADialog) return;
    ADialog->installEventFilter(new DialogKeys(ADialog));
}
