/*
 * Gives the control tests a running offscreen Qt application and helpers for driving widgets. The
 * environment registers itself during static initialisation, so the application exists before the
 * first test and is deleted after the last. A test places its control in a FieldForm, which shows
 * and activates the window, and then sends it text through typeChars.
 */
#include "ControlsTestSupport.h"

#include "controls/ControlServices.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The offscreen platform reports what it cannot do for every window; that says nothing here.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    const QString line = qFormatLogMessage(type, context, message);
    if (!line.isEmpty()) fprintf(stderr, "%s\n", qPrintable(line));
}

// One QApplication for the whole test program, made before the first test.
class WidgetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Must be set before QApplication is constructed, which is when the platform plugin is
        // chosen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietMessages);
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "controls_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
            QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 9));
        installControlServices();
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// The variable exists only to make the registration run before main; googletest owns and deletes
// the environment.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

} // namespace

namespace controlstest {

void showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    // A failed ASSERT returns from this helper only, so the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void typeChars(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, char(c.unicode()));
            continue;
        }
        // keyClick takes a char, so other characters are sent as hand-made events carrying their
        // text.
        QKeyEvent press(QEvent::KeyPress, int(c.unicode()), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, int(c.unicode()), Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

FieldForm::FieldForm() {
    layout_ = new QVBoxLayout(this);
    before = new QLineEdit(this);
    before->setObjectName(QStringLiteral("before"));
    after = new QLineEdit(this);
    after->setObjectName(QStringLiteral("after"));
    layout_->addWidget(before);
    layout_->addWidget(after);
}

void FieldForm::place(QWidget* control) {
    control->setParent(this);
    // Index 1 lies between the two edits, and the tab order below follows the same sequence.
    layout_->insertWidget(1, control);
    QWidget::setTabOrder(before, control);
    QWidget::setTabOrder(control, after);
    showActive(this);
}

} // namespace controlstest
