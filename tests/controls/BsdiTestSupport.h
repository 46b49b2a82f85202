#pragma once
// Shared pieces of the base-form tests: the application object, a dialog derived from the base
// form, and waiting for the event loop to reach a state.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

#include "controls/SDI.h"

namespace bsditest {

// The widget tests need one application object; the first test that asks makes it.
inline QApplication* app() {
    if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return a;
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

// Runs the event loop until the condition holds or two seconds have passed.
inline bool processUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A dialog on the base form with an edit box and an OK button, as derived dialogs are built.
class SampleDialog : public TBSDI {
public:
    explicit SampleDialog(TFormBorderStyle border = bsDialog, bool init = true)
        : TBSDI(nullptr, border) {
        setObjectName(QStringLiteral("SampleDlg"));
        setWindowTitle(QStringLiteral("サンプル"));
        edit = new QLineEdit(this);
        edit->setGeometry(20, 20, 200, 24);
        ok = new QPushButton(QStringLiteral("OK"), this);
        ok->setGeometry(20, 60, 80, 28);
        QObject::connect(ok, &QPushButton::clicked, ok, [this] { ++okClicks; });
        hint = new QLabel(this);
        hint->setGeometry(20, 100, 400, 24);
        HintObject = hint;
        Child_OKButton = ok;
        InitFlg = init;
    }
    void FormClose(QObject* Sender, TCloseAction& Action) override {
        TBSDI::FormClose(Sender, Action);
        ++closes;
    }

    QLineEdit* edit = nullptr;
    QPushButton* ok = nullptr;
    QLabel* hint = nullptr;
    int okClicks = 0;
    int closes = 0;
};

} // namespace bsditest
