#pragma once
// Shared pieces of the base-form tests (the application object is the test program's): a dialog
// derived from the base form, and waiting for the event loop to reach a state.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

#include "controls/SDI.h"

namespace bsditest {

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
