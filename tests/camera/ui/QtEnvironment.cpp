/*
 * Registers the widget environment before main, as googletest needs; googletest owns it.
 */
#include "support/WidgetEnvironment.h"

namespace {

const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new testsupport::WidgetEnvironment("test_camera_ui"));

} // namespace
