/*
 * During static initialisation, registers the tests' shared widget environment with GoogleTest.
 */
#include "support/WidgetEnvironment.h"

namespace {

const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::WidgetEnvironment("test_app_ui"));

} // namespace
