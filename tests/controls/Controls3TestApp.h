#pragma once
// Answering modal dialogs from a zero-time timer, so that no test waits on one.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>

// Acts on the next modal widget as soon as the event loop runs it (a zero-time timer that
// retries until a modal widget is up), so that no test waits on a dialog.
inline void onNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act]() {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Answers the next message box with its default (or only) button and hands back its text.
inline void acceptNextMessage(QString* text = nullptr)
{
    onNextModal([text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (text)
                *text = box->text();
            QAbstractButton* b = box->button(QMessageBox::Ok);
            if (!b && !box->buttons().isEmpty())
                b = box->buttons().first();
            if (b)
                b->click();
            else
                box->reject();
        }
    });
}
