// The print library tests' application: one QApplication for the whole test program.
#include "WidgetTestApplication.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kPrintTestApplication =
    ::testing::AddGlobalTestEnvironment(new testsupport::WidgetTestApplication("print_tests"));

} // namespace
