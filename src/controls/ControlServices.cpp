#include "controls/ControlServices.h"

#include "controls/SDI.h"
#include "controls/z5IMEstartEnd.h"
#include "controls/z5MessageDlg2.h"

#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "core/uAccServices.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>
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

// The message boxes of core shown as real dialogs.
class ControlMessageService final : public IMessageService {
public:
    Integer showMessageBox2(TMessage2InfoRec& rec) override { return ExecMessageBox2(rec); }

    // The simpler box is shown as a typed message box with the same buttons and agreement box.
    Integer showMessageBox(TMessageInfoRec& rec) override {
        TMessage2InfoRec box;
        InitMessage2InfoRec(4, box);
        box.Title = rec.WindowTitle;
        int line = 0;
        auto add = [&](const QString& text, TColor color) {
            if (line >= Message2LineCount) return;
            box.Caption[std::size_t(line)].Text = text;
            box.Caption[std::size_t(line)].Color = color;
            ++line;
        };
        if (!rec.MainCaption.isEmpty()) add(rec.MainCaption, rec.MainCaptionColor);
        for (const QString& text : rec.MessageCaption) add(text, clBlack);
        if (rec.MessageType == 1) {
            box.DlgButtons = {mbOK};
        } else {
            box.DlgButtons = {mbOK, mbCancel};
            box.DlgButtonFocusIdx = 1; // Cancel has the focus
        }
        if (rec.MessageType == 2 || rec.MessageType == 3) {
            box.Agree = rec.MessageType == 2 ? 1 : 2;
            // A box without caption would show no check box and leave OK enabled.
            box.AgreeCaption = rec.AgreeCaption.trimmed().isEmpty() ? QStringLiteral("同意する")
                                                                    : rec.AgreeCaption;
        }
        return ExecMessageBox2(box);
    }
};

} // namespace

void installControlServices() {
    static ControlMessageService messages;
    SetMessageService(&messages);

    static ControlWindowService windows;
    SetWindowService(&windows);

    SetFontListProvider([] { return QFontDatabase::families(); });

    // A dialog refused by its show check is closed by the data module's timer through its handle.
    SetWindowCloseHook(CloseDialogOfHandle);
    InstallIMEStartEndHook();

    installCommonDialogServices();
}

bool installQtJapanese() {
    // Qt's own dialogs and menus (file and print dialogs, the edit context menu) in Japanese,
    // from Debian's Qt translations; without them they stay English and the program runs on.
    static QTranslator translator;
    if (!translator.isEmpty()) return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator.load(QStringLiteral("qt_ja"), folder) && !translator.load(QStringLiteral("qtbase_ja"), folder))
        return false;
    return QCoreApplication::installTranslator(&translator);
}
