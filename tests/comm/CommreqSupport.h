#pragma once
// What the tests of the communication forms and requests need: answering a modal dialog from a
// zero-time timer, and the form pointed at the local service.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "TestServers.h"
#include "comm/z5DataTusin.h"

namespace commreqtest {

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

// Runs AAnswer with the first modal dialog of type T that shows, once the event loop runs it (the
// waits of a request before it keep the loop running, with the progress dialog modal meanwhile);
// gives up after many rounds, as answerModal does.
template <class T>
void answerModalOf(std::function<void(T*)> AAnswer) {
    auto* timer = new QTimer;
    timer->setInterval(0);
    // A deadline, not a count of rounds: the wait forms pump events while a request runs, so a
    // count would run out before the form comes up.
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(timer, &QTimer::timeout, [timer, since, AAnswer]() {
        T* w = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!w && since->elapsed() < 60000) return;
        timer->stop();
        timer->deleteLater();
        if (w) AAnswer(w);
    });
    timer->start();
}

// Points the form's requests at the local responder, trusted through its CA file.
inline void pointAtService(TfmDataTusin& AForm, const commtest::HttpsResponder& AService) {
    AForm.FService.Host = QStringLiteral("localhost");
    AForm.FService.Port = AService.port();
    AForm.FService.CAFile = AService.caFile();
}

} // namespace commreqtest
