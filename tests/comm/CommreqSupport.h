#pragma once
// What the tests of the communication forms need: one widget application (made here only when
// none exists yet) and answering a modal dialog from a zero-time timer.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace commreqtest {

inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "comm_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// Runs AAnswer with the first modal dialog that shows, once the event loop runs it; gives up
// after many rounds so that a dialog that never comes cannot leave a timer for a later test.
inline void answerModal(std::function<void(QWidget*)> AAnswer) {
    auto* timer = new QTimer;
    timer->setInterval(0);
    auto rounds = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, rounds, AAnswer]() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w && ++*rounds < 100000) return;
        timer->stop();
        timer->deleteLater();
        if (w) AAnswer(w);
    });
    timer->start();
}

} // namespace commreqtest
