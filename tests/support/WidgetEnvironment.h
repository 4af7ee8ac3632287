#pragma once
// One QApplication for a whole widget-test program, on the offscreen platform.
// Register it once per program:
//   AddGlobalTestEnvironment(new testsupport::WidgetEnvironment("name"));
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace testsupport {

class WidgetEnvironment : public ::testing::Environment {
public:
    explicit WidgetEnvironment(const char* programName) : m_name(programName) {}

    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(m_name), nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    const char* m_name;
    QApplication* m_app = nullptr;
};

} // namespace testsupport
