// One QApplication for the whole test program: the backup worker's steps reach the user-interface
// thread through its event loop, and the dialogs need it. The data-selection dialog is registered
// under its process name, as the program's start-up does.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include "core/uAccClasses.h"
#include "datamgmt/z5DataSentaku.h"

#include <cstdio>

namespace {

void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    const QString line = qFormatLogMessage(type, context, message);
    if (!line.isEmpty()) fprintf(stderr, "%s\n", qPrintable(line));
}

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(quietMessages);
        static int argc = 1;
        static char name[] = "datamgmt_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        if (QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")))
            QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK JP"), 9));
        RegisterDataSentakuBox();
        // Closing a company writes its facts into its information file, as in the program.
        InstallDataInfomationAccess();
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace
