#include "datamgmt/DataCommand.h"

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

bool SelectionKeyEvent(const SelectionKeys& AKeys, QObject* AObject, QEvent* AEvent) {
    if (AObject == AKeys.List && AEvent->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(AEvent);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            AKeys.Choose();
            return true;
        }
        const QString t = k->text();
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
        AKey = 0;
    } else if (plain && AKey >= TBSDI::VK_F1 && AKey <= TBSDI::VK_F1 + 7) {
        AFKey(AKey - TBSDI::VK_F1 + 1);
    }
}
