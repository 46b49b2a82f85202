#include "controls/ControlServices.h"

#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "core/uAccServices.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace {

// Window operations and screen metrics from the running application.
class ControlWindowService final : public IWindowService {
public:
    void forceForegroundWindow(TWindowHandle window) override {
        if (QWidget* w = findWidget(window)) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    }

    void clearInputMessages(TWindowHandle window) override {
        QWidget* w = findWidget(window);
        if (!w) return;
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::removePostedEvents(w, type);
    }

    TWindowHandle findWindow(const QString& className, const QString& windowName) override {
        if (className.compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) return 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!className.isEmpty() && QLatin1String(w->metaObject()->className()) != className)
                continue;
            if (!windowName.isEmpty() && w->windowTitle() != windowName) continue;
            if (className.isEmpty() && windowName.isEmpty()) continue;
            return TWindowHandle(w->winId());
        }
        return 0;
    }

    Integer pixelsPerInch() override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? Integer(std::lround(screen->logicalDotsPerInchY())) : 96;
    }

    Integer sizingFrameHeight() override {
        return Integer(QApplication::style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth));
    }

    Integer textWidth(const QString& text, const TFontInfo& font) override {
        return Integer(QFontMetrics(toQFont(font)).horizontalAdvance(text));
    }

private:
    static QWidget* findWidget(TWindowHandle window) {
        return window ? QWidget::find(WId(window)) : nullptr;
    }

    static QFont toQFont(const TFontInfo& info) {
        QFont f = QApplication::font();
        if (!info.Name.isEmpty()) f.setFamily(info.Name);
        // A negative height is the character height in pixels, as the stored fonts keep it.
        if (info.Height < 0) f.setPixelSize(-info.Height);
        else if (info.Size > 0) f.setPointSize(info.Size);
        f.setBold((info.Style & 1) != 0);
        f.setItalic((info.Style & 2) != 0);
        return f;
    }
};

} // namespace

void installControlServices() {
    static ControlWindowService windows;
    SetWindowService(&windows);

    SetFontListProvider([] { return QFontDatabase::families(); });

    installCommonDialogServices();
}
