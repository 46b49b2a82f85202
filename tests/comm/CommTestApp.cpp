// The communication tests' application: one QApplication for the whole test program.
#include "WidgetTestApplication.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kCommTestApplication =
    ::testing::AddGlobalTestEnvironment(new testsupport::WidgetTestApplication("comm_tests"));

} // namespace
