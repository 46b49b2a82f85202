// The communication tests' application: one QApplication for the whole test program, offscreen,
// with a Japanese font and the widget layer's services (message boxes and dialogs) installed.
#include "controls/ControlServices.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The offscreen platform reports what it cannot do for every window; that says nothing here.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    const QString line = qFormatLogMessage(type, context, message);
    if (!line.isEmpty()) fprintf(stderr, "%s\n", qPrintable(line));
}

class CommTestApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (QCoreApplication::instance()) return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietOffscreen);
        static int argc = 1;
        static char name[] = "comm_tests";
        static char* argv[] = {name, nullptr};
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
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kCommTestApplication =
    ::testing::AddGlobalTestEnvironment(new CommTestApplication);

} // namespace
