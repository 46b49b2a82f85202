#include "controls/WindowManagerEvents.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include "platform/signals/ending_signals.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Watched {
    QPointer<QWidget> window;
    bool keepClose = false;
};

// Qt's own rule for a window that a modal window blocks: every window but the modal one and its
// transient children under an application-modal window; the modal one's transient ancestors under
// a window-modal one.
bool blockedByModal(const QWindow* AWindow) {
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || modal == AWindow) return false;
    for (const QWindow* p = AWindow->transientParent(); p; p = p->transientParent())
        if (p == modal) return false;
    if (modal->modality() == Qt::ApplicationModal) return true;
    for (const QWindow* p = modal->transientParent(); p; p = p->transientParent())
        if (p == AWindow) return true;
    return false;
}

class WindowManagerFilter : public QAbstractNativeEventFilter {
public:
    static WindowManagerFilter* instance() {
        // Only the X platform has these events; the filter is installed once, for good.
        static WindowManagerFilter* filter = [] {
            if (QGuiApplication::platformName() != QLatin1String("xcb")) return static_cast<WindowManagerFilter*>(nullptr);
            auto* f = new WindowManagerFilter;
            QCoreApplication::instance()->installNativeEventFilter(f);
            return f;
        }();
        return filter;
    }

    // Any window of ours destroyed from outside ends the program (EndWhenWindowsAreDestroyedFromOutside).
    bool FEndOnDestroy = false;

    Watched& watch(QWidget* AWindow) {
        std::erase_if(FWatched, [](const Watched& w) { return w.window.isNull(); });
        for (Watched& w : FWatched)
            if (w.window == AWindow) return w;
        FWatched.push_back({AWindow, false});
        return FWatched.back();
    }

    bool nativeEventFilter(const QByteArray& AType, void* AMessage, qintptr*) override {
        if (AType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(AMessage);
        switch (event->response_type & ~0x80) {
        case XCB_CLIENT_MESSAGE:
            return clientMessage(*reinterpret_cast<const xcb_client_message_event_t*>(event));
        case XCB_DESTROY_NOTIFY:
            destroyNotify(*reinterpret_cast<const xcb_destroy_notify_event_t*>(event));
            return false;
        default:
            return false;
        }
    }

private:
    // The window of a watched widget that Qt still has (a window Qt destroyed itself has no
    // handle any more by the time its destroy event arrives).
    Watched* watchedWindow(xcb_window_t AWindow) {
        for (Watched& w : FWatched) {
            if (!w.window) continue;
            const QWindow* handle = w.window->windowHandle();
            if (handle && handle->handle() && handle->winId() == AWindow) return &w;
        }
        return nullptr;
    }

    bool clientMessage(const xcb_client_message_event_t& AEvent) {
        if (AEvent.format != 32 || !atoms() || AEvent.type != FProtocols || AEvent.data.data32[0] != FDeleteWindow)
            return false;
        Watched* w = watchedWindow(AEvent.window);
        if (!w || !w->keepClose || !w->window->isVisible() || !blockedByModal(w->window->windowHandle())) return false;
        // Not inside the platform's dispatch: the close handling may run a step or a box.
        QTimer::singleShot(0, w->window.data(), [window = w->window] {
            if (window && window->isVisible()) window->close();
        });
        return true;
    }

    // A window of ours that Qt still has (one Qt destroyed itself has no handle any more by the
    // time its destroy event arrives) was destroyed by another program: the program cannot go on
    // with it, and ends as a close request from outside asks.
    void destroyNotify(const xcb_destroy_notify_event_t& AEvent) {
        if (!FEndOnDestroy) return;
        for (const QWindow* window : QGuiApplication::topLevelWindows())
            if (window->handle() && window->winId() == AEvent.window) {
                // Not inside the platform's dispatch: the request ends the loops.
                QTimer::singleShot(0, QCoreApplication::instance(), [] { platform::requestClose(); });
                return;
            }
    }

    bool atoms() {
        if (FProtocols != XCB_ATOM_NONE) return true;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection) return false;
        const auto atom = [connection](const char* AName) {
            const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(AName)), AName);
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
            const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return a;
        };
        FDeleteWindow = atom("WM_DELETE_WINDOW");
        FProtocols = atom("WM_PROTOCOLS");
        return FProtocols != XCB_ATOM_NONE;
    }

    std::vector<Watched> FWatched;
    xcb_atom_t FProtocols = XCB_ATOM_NONE;
    xcb_atom_t FDeleteWindow = XCB_ATOM_NONE;
};

} // namespace

void KeepWindowManagerClose(QWidget* AWindow) {
    if (WindowManagerFilter* f = WindowManagerFilter::instance(); f && AWindow) f->watch(AWindow).keepClose = true;
}

void EndWhenWindowsAreDestroyedFromOutside() {
    if (WindowManagerFilter* f = WindowManagerFilter::instance()) f->FEndOnDestroy = true;
}
