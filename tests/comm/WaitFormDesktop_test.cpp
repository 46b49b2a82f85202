// The communication wait form on a display with a window manager, as the operator sees it: made by
// a hidden communication form (the cloud-share choice of the settings dialog), it stands above the
// window that started the wait, also a modal one, and is on the screen while the service, which
// accepts the connection and never answers, keeps the wait going. Its own program, on that display
// (the other communication tests run offscreen).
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

TEST(WaitFormDesktop, StandsAboveTheWindowThatStartedTheWaitWhileTheServiceSaysNothing) {
    const QString display = testsupport::desktopDisplay();
    ASSERT_FALSE(display.isEmpty());
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [&display] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", display.toLocal8Bit());
        qunsetenv("XAUTHORITY");
        static int argc = 1;
        static char name[] = "comm_desktop_tests";
        static char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
            QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 9));
        installControlServices();
        const coretest::MessageRecorder messages;
        testsupport::DesktopClient desktop(display);

        // Accepted by the system and never answered: the first request waits.
        const commtest::SilentPort silent(true);
        QDialog settings; // the modal dialog the operator works in
        settings.setWindowTitle(QStringLiteral("クラウドシェア設定"));
        settings.resize(520, 360);
        TfmDataTusin form; // hidden, as the settings dialog's own for the slot choice
        form.FService.Host = QStringLiteral("127.0.0.1");
        form.FService.Port = silent.port();
        form.FProcType = 25;
        platform::installEndingSignals();

        int looks = 0;
        bool above = false, owned = false;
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
            above = own > starter;
            owned = desktop.transientFor(wait->winId()) == settings.winId();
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
        std::fprintf(stderr, "above=%d owned=%d looks=%d\n", int(above), int(owned), looks);
        std::fflush(stderr);
        std::_Exit(above && owned ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "above=");
}

} // namespace
