#include "controls/z5WindowHandle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include "core/uAccFunction2.h"

namespace {

const char* const HandleProperty = "ovrenWindowHandle";

QHash<qintptr, QPointer<QWidget>>& handles() {
    static QHash<qintptr, QPointer<QWidget>> table;
    return table;
}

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
    if (!AWidget) return 0;
    const QVariant v = AWidget->property(HandleProperty);
    if (v.isValid()) return v.value<qintptr>();
    static qintptr next = 0x1000;
    const qintptr h = next++;
    AWidget->setProperty(HandleProperty, QVariant::fromValue(h));
    handles().insert(h, AWidget);
    return h;
}

QWidget* WidgetOfHandle(qintptr AHandle) {
    if (AHandle == 0) return nullptr;
    auto it = handles().find(AHandle);
    if (it == handles().end()) return nullptr;
    if (it.value().isNull()) {
        handles().erase(it);
        return nullptr;
    }
    return it.value().data();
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
