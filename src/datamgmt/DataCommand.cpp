/*
 * Runs the commands of data dialogs one at a time and routes the keys of selection dialogs.
 * CommandGate counts the running command in FDepth; while it is above zero, user input to the
 * dialog is dropped and a close request is remembered, then carried out when the command has
 * ended. RunDataCommand turns exceptions into messages, so a failed command still returns to the
 * gate.
 */
#include "datamgmt/DataCommand.h"

#include <QDialog>
#include <QKeyEvent>
#include <QWidget>

#include <exception>

#include "controls/SDI.h"

#include "core/uAccFunction.h"
#include "core/uAccMessage.h"
#include "platform/ibx/ibx.h"
#include "platform/signals/ending_signals.h"

void RunDataCommand(const QString& AContext, const std::function<void()>& ACommand) {
    try {
        ACommand();
    } catch (const platform::EndedBySignal&) {
        // A step stopped because the program ends: it undid what it began, and nothing is asked.
    } catch (const platform::ibx::EIBError& e) {
        HandleDbError(e, AContext, QStringLiteral("処理中にデータベースのエラーが発生しました。"), true);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        ShowMessageText(1, text.isEmpty() ? QStringLiteral("処理中にエラーが発生しました。") : text);
    } catch (...) {
        ShowMessageText(1, QStringLiteral("処理中にエラーが発生しました。"));
    }
}

bool CommandGate::isUserInput(QEvent::Type AType) {
    switch (AType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool CommandGate::run(QDialog* ADialog, const QString& AContext, const std::function<void()>& ACommand,
                      const std::function<void()>& AAfter) {
    // A command that processes events could otherwise start a second one inside itself.
    if (FDepth > 0) return false;
    ++FDepth;
    RunDataCommand(AContext, ACommand);
    --FDepth;
    // Runs after failed commands too, with the gate already open, and before a remembered close is
    // carried out.
    if (AAfter) AAfter();
    if (FCloseAfter) {
        // A close that arrived while the command ran (the close box, the program's end).
        FCloseAfter = false;
        ADialog->setProperty(platform::ClosesAfterCommand, false);
        if (ADialog->isVisible()) ADialog->reject();
        return false;
    }
    // True tells the caller that the dialog is still there to work with; the command itself may
    // have closed it.
    return ADialog->isVisible();
}

bool CommandGate::dropsInput(const QWidget* ADialog, QObject* AObject, const QEvent* AEvent) const {
    if (FDepth == 0 || !isUserInput(AEvent->type())) return false;
    auto* w = qobject_cast<QWidget*>(AObject);
    // Input for other windows passes, so a message box the command opens can still be answered.
    return w && w->window() == ADialog;
}

bool CommandGate::putOffClose(QWidget* ADialog, QEvent* AEvent) {
    if (FDepth == 0) return false;
    // run() reads this flag once the command has returned and then rejects the dialog.
    FCloseAfter = true;
    ADialog->setProperty(platform::ClosesAfterCommand, true);
    if (AEvent) AEvent->ignore();
    return true;
}


bool SelectionKeyEvent(const SelectionKeys& AKeys, QObject* AObject, QEvent* AEvent) {
    if (AKeys.Commands && AKeys.Commands->dropsInput(AKeys.Dialog, AObject, AEvent)) return true;
    if (AObject == AKeys.List && AEvent->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(AEvent);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            AKeys.Choose();
            return true;
        }
        const QString t = k->text();
        // Searches decides whether this key press may start a search; otherwise the key goes on to
        // Base.
        if (!t.isEmpty() && t.at(0).isPrint() && AKeys.Searches(*k)) {
            AKeys.Search(t);
            return true;
        }
    }
    if (AEvent->type() == QEvent::KeyRelease) {
        const int k = static_cast<QKeyEvent*>(AEvent)->key();
        auto* w = qobject_cast<QWidget*>(AObject);
        if ((k == Qt::Key_Escape || (k >= Qt::Key_F1 && k <= Qt::Key_F8) || k == Qt::Key_F12) && w &&
            w->window() == AKeys.Dialog) {
            AKeys.Base(AObject, AEvent);
            // Base handles these releases, but its answer is ignored and the event ends here.
            return true;
        }
    }
    return AKeys.Base(AObject, AEvent);
}

void SelectionFormKeyUp(Word& AKey, Qt::KeyboardModifiers AShift, const std::function<void()>& AEsc,
                        const std::function<void()>& AF12, const std::function<void(int)>& AFKey) {
    const bool plain = (AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) ==
                       Qt::NoModifier;
    if (AKey == TBSDI::VK_ESCAPE) {
        if (plain) AEsc();
        AKey = 0;
    } else if (AKey == TBSDI::VK_F12) {
        if (plain) AF12();
        // Cleared even with a modifier held, when AF12 is not called; Escape is treated the same
        // way.
        AKey = 0;
    } else if (plain && AKey >= TBSDI::VK_F1 && AKey <= TBSDI::VK_F1 + 7) {
        // Passes 1 for F1 up to 8 for F8 and leaves AKey as it was.
        AFKey(AKey - TBSDI::VK_F1 + 1);
    }
}
