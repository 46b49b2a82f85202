#include "controls/ControlServices.h"

#include "controls/SDI.h"
#include "controls/WaitWindows.h"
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
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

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
    InstallWaitWindowWatch();

    installCommonDialogServices();
}

namespace {

// The few texts of Qt's own dialogs that Debian's Japanese catalogue lacks: the file dialogs' type
// column and the print dialog's range choice.
class MissingQtJapanese final : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        static const struct {
            const char* context;
            const char* source;
            const char* japanese;
        } texts[] = {
            {"QAbstractFileIconProvider", "Folder", "フォルダー"},
            {"QAbstractFileIconProvider", "File", "ファイル"},
            {"QAbstractFileIconProvider", "%1 File", "%1 ファイル"},
            {"QAbstractFileIconProvider", "Drive", "ドライブ"},
            {"QPrintSettingsOutput", "Pages", "ページ指定"},
        };
        if (!context || !sourceText) return QString();
        for (const auto& t : texts)
            if (std::strcmp(context, t.context) == 0 && std::strcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.japanese);
        return QString();
    }
};

// Qt's file dialogs open at the size of their contents, too narrow for the name, size, type and
// date columns of the detail view: each opens at least this large. It is resized before the
// dialog places itself over its parent (a move here would keep it at the screen's corner).
class FileDialogSizer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && dialog->isWindow()) enlarge(*dialog);
        return false;
    }

private:
    static void enlarge(QFileDialog& dialog) {
        QSize size = dialog.size().expandedTo(FileDialogSize);
        if (const QScreen* screen = dialog.screen()) size = size.boundedTo(screen->availableGeometry().size());
        if (size == dialog.size()) return;
        dialog.resize(size);
        // The detail view: the name takes the room, the type and the date columns are as wide as
        // their longest texts ("フォルダー", "2026/12/31 23:59").
        if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = view->header();
            const QFontMetrics metrics(view->font());
            const int pad = 3 * metrics.averageCharWidth();
            header->resizeSection(0, std::max(header->sectionSize(0), size.width() * 2 / 5));
            header->resizeSection(2, std::max(header->sectionSize(2), metrics.horizontalAdvance(QStringLiteral("フォルダー")) + pad));
            header->resizeSection(3, std::max(header->sectionSize(3),
                                              metrics.horizontalAdvance(QStringLiteral("0000/00/00 00:00")) + pad));
        }
    }
};

} // namespace

const QSize FileDialogSize(860, 520);

void setJapaneseLocaleForQt() {
    // Qt's dialogs take their dates and sizes from the system locale, which Qt reads from the
    // environment once; the program's own locale is Japanese whatever the shell's is. The shell's
    // settings are back in place once Qt has read them, for the programs this one starts.
    const char* names[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const char* name : names)
        saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv("LC_ALL", "ja_JP.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    (void)QLocale::system().name();
    for (const auto& [name, value] : saved) {
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
}

bool installQtJapanese() {
    // Qt's own dialogs and menus (file and print dialogs, the edit context menu) in Japanese,
    // from Debian's Qt translations; without them they stay English and the program runs on.
    static QTranslator translator;
    static MissingQtJapanese missing;
    static FileDialogSizer sizer;
    if (!translator.isEmpty()) return true;
    qApp->installEventFilter(&sizer);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const bool loaded =
        translator.load(QStringLiteral("qt_ja"), folder) || translator.load(QStringLiteral("qtbase_ja"), folder); // check-sources: outside data roots (the program's translations)
    if (loaded) QCoreApplication::installTranslator(&translator);
    // Installed last, asked first: it answers only for the texts the catalogue lacks.
    QCoreApplication::installTranslator(&missing);
    return loaded;
}
