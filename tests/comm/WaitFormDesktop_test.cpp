// The communication wait form on a display with a window manager, as the operator sees it: made by
// a hidden communication form (the cloud-share choice of the settings dialog), it stands above the
// window that started the wait, also a modal one, and stays above it when the operator clicks that
// window, while the service, which accepts the connection and never answers, keeps the wait going;
// it is a plain window, no title bar with the window manager's buttons, no program name for a
// title; and the error box that ends its wait never stands over it, and belongs to the window
// behind. Each row is its own program, on that display (the other communication tests run
// offscreen).
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "CoreTestServices.h"
#include "DesktopDisplay.h"
#include "TestServers.h"
#include "comm/z5DataTusin.h"
#include "comm/z5WaitMess.h"
#include "controls/ControlServices.h"
#include "platform/signals/ending_signals.h"

namespace {

// A death test's child on the desktop display, before it makes its application of g_argc, g_argv.
void onDesktop(const QString& ADisplay) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", ADisplay.toLocal8Bit());
    qunsetenv("XAUTHORITY");
}
int g_argc = 1;
char g_name[] = "comm_desktop_tests";
char* g_argv[] = {g_name, nullptr};

TEST(WaitFormDesktop, StandsAboveTheWindowThatStartedTheWaitWhileTheServiceSaysNothing) {
    const QString display = testsupport::desktopDisplay();
    ASSERT_FALSE(display.isEmpty());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&display] {
        onDesktop(display);
        QApplication app(g_argc, g_argv);
        if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
            QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 9));
        installControlServices();
        const coretest::MessageRecorder messages;
        testsupport::DesktopClient desktop(display);

        // Accepted by the system and never answered: the first request waits.
        const commtest::SilentPort silent(true);
        QDialog selection; // the window the settings dialog was opened from
        selection.setWindowTitle(QStringLiteral("データ選択"));
        selection.resize(1000, 700);
        selection.show();
        QDialog settings(&selection); // the modal dialog the operator works in
        settings.setWindowTitle(QStringLiteral("クラウドシェア設定"));
        settings.resize(520, 360);
        TfmDataTusin form; // hidden, as the settings dialog's own for the slot choice
        form.FService.Host = QStringLiteral("127.0.0.1");
        form.FService.Port = silent.port();
        form.FProcType = 25;
        platform::installEndingSignals();

        int looks = 0, afterClick = -1;
        bool above = false, owned = false, plain = false, stillAbove = true;
        QTimer look;
        look.setInterval(50);
        QObject::connect(&look, &QTimer::timeout, [&] {
            TWaitMessFrame* wait = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = dynamic_cast<TWaitMessFrame*>(w); f && f->isVisible()) wait = f;
            // A guard against a hang, not a measurement: the form never came up in the stack.
            if (++looks > 1200) ::kill(::getpid(), SIGTERM);
            if (!wait || !wait->windowHandle() || !wait->windowHandle()->isExposed()) return;
            const QList<unsigned long> stack = desktop.stacking();
            const qsizetype own = stack.indexOf(wait->winId()), starter = stack.indexOf(settings.winId());
            if (own < 0 || starter < 0) return;
            if (afterClick < 0) {
                above = own > starter;
                owned = desktop.transientFor(wait->winId()) == settings.winId();
                // No title bar (where the window manager puts its buttons), and no program name.
                const QList<unsigned long> frame = desktop.values(wait->winId(), "_NET_FRAME_EXTENTS");
                plain = frame.size() == 4 && frame[2] == 0 && desktop.title(wait->winId()).trimmed().isEmpty();
                // The operator clicks the dialog where the form does not cover it.
                const QRect covered = wait->frameGeometry();
                const QRect dialog = settings.frameGeometry().adjusted(8, 8, -8, -8);
                for (const QPoint p : {dialog.topLeft(), dialog.topRight(), dialog.bottomLeft(), dialog.bottomRight()})
                    if (!covered.contains(p)) {
                        desktop.click(p.x(), p.y());
                        afterClick = 0;
                        return;
                    }
                stillAbove = false; // no place to click: the test itself is wrong
            }
            // The window manager answers the click a moment later: the stack is looked at a few times.
            stillAbove = stillAbove && own > starter;
            if (afterClick >= 0 && ++afterClick < 10) return;
            std::fprintf(stderr, "stack:");
            for (const unsigned long w : stack) std::fprintf(stderr, " %s", qPrintable(desktop.title(w)));
            std::fprintf(stderr, "\n");
            look.stop();
            ::kill(::getpid(), SIGTERM); // the wait would last until the connection times out
        });
        QTimer::singleShot(0, &settings, [&] {
            look.start();
            form.Chukei_ListJyunbi();
            settings.reject();
        });
        settings.exec();
        std::fprintf(stderr, "above=%d owned=%d plain=%d stillAbove=%d looks=%d\n", int(above), int(owned), int(plain),
                     int(stillAbove), looks);
        std::fflush(stderr);
        std::_Exit(above && owned && plain && stillAbove && afterClick >= 10 ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "above=");
}

TEST(WaitFormDesktop, IsGoneBeforeTheErrorBoxThatEndsItsWaitShows) {
    const QString display = testsupport::desktopDisplay();
    ASSERT_FALSE(display.isEmpty());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&display] {
        onDesktop(display);
        QApplication app(g_argc, g_argv);
        installControlServices();
        testsupport::DesktopClient desktop(display);

        // Every connection refused: the wait ends at once with the error box.
        const commtest::SilentPort refused(false);
        QDialog settings;
        settings.setWindowTitle(QStringLiteral("クラウドシェア設定"));
        settings.resize(520, 360);
        TfmDataTusin form;
        form.FService.Host = QStringLiteral("127.0.0.1");
        form.FService.Port = refused.port();
        form.FProcType = 25;

        int boxes = 0, looks = 0;
        bool waiting = false, gone = false, owned = false;
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            // A guard against a hang, not a measurement.
            if (++looks > 3000) std::_Exit(2);
            // (The wait form is modal itself.)
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box || box == &settings || dynamic_cast<TWaitMessFrame*>(box) || !box->windowHandle() ||
                !box->windowHandle()->isExposed())
                return;
            const QList<unsigned long> stack = desktop.stacking();
            if (!stack.contains(box->winId())) return;
            if (boxes++ == 0) {
                // The box that ends the wait: the wait form is still there, hidden and unmapped.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* f = dynamic_cast<TWaitMessFrame*>(w)) {
                        waiting = true;
                        gone = !f->isVisible() && !stack.contains(f->winId());
                    }
                // It belongs to the dialog behind, not to the wait that gave way to it.
                owned = desktop.transientFor(box->winId()) == settings.winId();
                std::fprintf(stderr, "box: %s\n", qPrintable(desktop.title(box->winId())));
            }
            box->reject();
        });
        QTimer::singleShot(0, &settings, [&] {
            look.start();
            form.Chukei_ListJyunbi();
            settings.reject();
        });
        settings.exec();
        std::fprintf(stderr, "boxes=%d waiting=%d gone=%d owned=%d\n", boxes, int(waiting), int(gone), int(owned));
        std::fflush(stderr);
        std::_Exit(boxes > 0 && waiting && gone && owned ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "boxes=");
}

} // namespace
