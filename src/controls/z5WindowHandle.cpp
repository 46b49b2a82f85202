/*
 * Converts between widgets and native window ids, and keeps the main form and the replaceable
 * work-area function in function-local statics, each created on first use.
 */
#include "controls/z5WindowHandle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "core/uAccFunction2.h"

namespace {

// QPointer becomes null by itself when the form is destroyed, so MainForm() then answers nullptr
// rather than a dangling pointer.
QPointer<QWidget>& mainForm() {
    static QPointer<QWidget> form;
    return form;
}

TWorkAreaFunc& workArea() {
    static TWorkAreaFunc f;
    return f;
}

} // namespace

qintptr WindowHandleOf(QWidget* AWidget) {
    // The native window id, as the window service of the widget layer knows windows.
    return AWidget ? qintptr(AWidget->window()->winId()) : 0;
}

QWidget* WidgetOfHandle(qintptr AHandle) {
    if (AHandle == 0) return nullptr;
    QWidget* w = QWidget::find(WId(AHandle));
    // find() can also return a child widget that has a native id of its own; only top-level
    // windows pass.
    return w && w->isWindow() ? w : nullptr;
}

void SetMainForm(QWidget* AForm) { mainForm() = AForm; }
QWidget* MainForm() { return mainForm().data(); }

TWorkAreaFunc SetWorkAreaProvider(TWorkAreaFunc AFunc) {
    TWorkAreaFunc old = std::move(workArea());
    workArea() = std::move(AFunc);
    return old;
}

QRect DesktopWorkArea() {
    if (workArea()) return workArea()();
    if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry();
    return QRect(0, 0, 1024, 768);
}

Integer ScreenPixelsPerInch() {
    if (IWindowService* w = WindowService()) return w->pixelsPerInch();
    return 96;
}
