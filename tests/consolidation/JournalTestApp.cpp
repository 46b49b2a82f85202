// One QApplication for the whole test program: the export hands its progress to widgets and lets
// the event loop run between rows.
#include <QApplication>

#include <gtest/gtest.h>

#include "core/uAccClasses.h"

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "consolidation_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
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

const auto* const environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace
