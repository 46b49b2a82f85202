// The communication tests' application: one QApplication for the whole test program, and the
// program's writer of a closed company's facts into its information file.
#include "WidgetTestApplication.h"

#include "core/uAccClasses.h"

namespace {

class CommTestApplication : public testsupport::WidgetTestApplication {
public:
    using testsupport::WidgetTestApplication::WidgetTestApplication;
    void SetUp() override {
        testsupport::WidgetTestApplication::SetUp();
        InstallDataInfomationAccess();
    }
};

[[maybe_unused]] ::testing::Environment* const kCommTestApplication =
    ::testing::AddGlobalTestEnvironment(new CommTestApplication("comm_tests"));

} // namespace
