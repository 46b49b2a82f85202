/*
 * Watches input-method events through an event filter on the application and passes them to a list
 * of registered handlers. The list and the filter are independent, so listeners may register
 * before the hook is installed or stay registered after it is removed.
 */
#include "controls/z5IMEstartEnd.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "controls/z5WindowHandle.h"

namespace {

struct Listener {
    // Serves as a key for comparison and is not dereferenced.
    const void* owner;
    TIMEStartEndNotifyEvent handler;
};

std::vector<Listener>& listeners() {
    static std::vector<Listener> list;
    return list;
}

class ImeWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::InputMethod) {
            const auto* e = static_cast<QInputMethodEvent*>(event);
            // Stays 0 when the receiver is not a widget.
            qintptr wnd = 0;
            if (auto* w = qobject_cast<QWidget*>(watched)) wnd = WindowHandleOf(w->window());
            NotifyIMEStartEnd(wnd, !e->preeditString().isEmpty());
        }
        // False lets the event travel on to its receiver.
        return false;
    }
};

// The QPointer turns null when the application deletes its child, so a later removal finds nothing
// to do.
QPointer<ImeWatch>& watch() {
    static QPointer<ImeWatch> w;
    return w;
}

} // namespace

void AddIMEStartEndNotify(const void* AOwner, TIMEStartEndNotifyEvent AHandler) {
    // The first handler of an owner stays; a later one is dropped. To change it, remove the owner
    // first.
    for (const Listener& l : listeners())
        if (l.owner == AOwner) return;
    listeners().push_back({AOwner, std::move(AHandler)});
}

void RemoveIMEStartEndNotify(const void* AOwner) {
    auto& list = listeners();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->owner == AOwner) {
            list.erase(it);
            return;
        }
}

void NotifyIMEStartEnd(qintptr AWnd, bool AStart) {
    // A listener may remove itself; call a copy.
    const std::vector<Listener> list = listeners();
    for (const Listener& l : list) l.handler(AWnd, AStart);
}

int IMEStartEndNotifyCount() { return int(listeners().size()); }

void InstallIMEStartEndHook() {
    if (watch() || !qApp) return;
    watch() = new ImeWatch(qApp);
    qApp->installEventFilter(watch());
}

void RemoveIMEStartEndHook() {
    if (!watch()) return;
    qApp->removeEventFilter(watch());
    delete watch();
}
