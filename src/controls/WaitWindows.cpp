#include "controls/WaitWindows.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QWidget>
#include <QWindow>

#include "platform/signals/ending_signals.h"

namespace {

QList<WaitWindow*>& waits() {
    static QList<WaitWindow*> list;
    return list;
}

// The boxes that wait windows gave way to; a wait comes back once none of them shows.
QList<QPointer<QWidget>>& boxes() {
    static QList<QPointer<QWidget>> list;
    return list;
}

void dropClosedBoxes() {
    boxes().removeIf([](const QPointer<QWidget>& box) { return !box || !box->isVisible(); });
}

} // namespace

// Sees every window that shows. The show event comes before the window system maps the window,
// so the wait is gone before the box is on the screen.
class WaitWindowWatch final : public QObject {
public:
    static WaitWindowWatch& instance() {
        static WaitWindowWatch watch;
        return watch;
    }

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        if (AEvent->type() != QEvent::Show || !AObject->isWidgetType()) return false;
        auto* shown = static_cast<QWidget*>(AObject);
        if (!shown->isWindow()) return false;
        if (WaitWindow* own = WaitWindow::of(shown)) {
            own->FHiddenByBox = false;
            return false;
        }
        if (!shown->isModal()) return false;
        bool gaveWay = false;
        // A copy: a wait's own handling may end another one.
        const QList<WaitWindow*> now = waits();
        for (WaitWindow* wait : now)
            if (waits().contains(wait) && wait->FWindow->isVisible()) {
                wait->giveWay();
                gaveWay = true;
            }
        if (gaveWay) {
            dropClosedBoxes();
            boxes().append(shown);
        }
        return false;
    }
};

WaitWindow::WaitWindow(QWidget* AWindow) : QObject(AWindow), FWindow(AWindow) { waits().append(this); }

WaitWindow::~WaitWindow() { waits().removeAll(this); }

void InstallWaitWindowWatch() {
    static QPointer<QCoreApplication> installedOn;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installedOn == app) return;
    app->installEventFilter(&WaitWindowWatch::instance());
    installedOn = app;
}

WaitWindow* WaitWindow::of(const QWidget* AWidget) {
    for (WaitWindow* wait : waits())
        if (wait->FWindow == AWidget) return wait;
    return nullptr;
}

void WaitWindow::giveWay() {
    FHiddenByBox = true;
    FWindow->hide();
    if (OnGiveWay) OnGiveWay();
}

bool WaitWindow::comeBack() {
    if (!FHiddenByBox) return FWindow->isVisible();
    dropClosedBoxes();
    if (!boxes().isEmpty() || platform::programEnding()) return false;
    if (OnComeBack) OnComeBack();
    FWindow->show();
    return FWindow->isVisible();
}

QWidget* WaitWindow::standsOver() const {
    if (const QWindow* handle = FWindow->windowHandle())
        if (const QWindow* over = handle->transientParent())
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->windowHandle() == over) return top;
    QWidget* parent = FWindow->parentWidget();
    return parent ? parent->window() : nullptr;
}

QWidget* BoxOwner() {
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) owner = QApplication::activeWindow();
    // A wait may stand over another one (a progress window over a step list).
    for (int hops = 0; owner && hops < 4; ++hops) {
        const WaitWindow* wait = WaitWindow::of(owner);
        if (!wait) return owner;
        owner = wait->standsOver();
    }
    return nullptr;
}
