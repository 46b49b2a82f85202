#pragma once
// One QApplication for a whole widget test program, offscreen, with a Japanese font and the
// widget layer's services (message boxes and dialogs) installed. A test program registers it once:
//   [[maybe_unused]] ::testing::Environment* const kApp =
//       ::testing::AddGlobalTestEnvironment(new testsupport::WidgetTestApplication("name_tests"));
// Header only: the program that includes it links the controls library.
#include "controls/ControlServices.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include <cstdio>

namespace testsupport {

class WidgetTestApplication : public ::testing::Environment {
public:
    explicit WidgetTestApplication(const char* AProgramName) : name_(AProgramName) {}

    void SetUp() override
    {
        if (QCoreApplication::instance()) return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietOffscreen);
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(name_), nullptr};
        app_ = new QApplication(argc, argv);
        if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
            QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 9));
        installControlServices();
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    // The offscreen platform reports what it cannot do for every window; that says nothing here.
    static void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.startsWith(QLatin1String("This plugin does not support"))) return;
        const QString line = qFormatLogMessage(type, context, message);
        if (!line.isEmpty()) fprintf(stderr, "%s\n", qPrintable(line));
    }

    const char* name_;
    QApplication* app_ = nullptr;
};

} // namespace testsupport
