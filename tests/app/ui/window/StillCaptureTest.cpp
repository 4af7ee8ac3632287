// A capture with still capture on: the still is taken on the GUI thread,
// which drives every camera, while the capture worker waits for it; what the
// user asks of the camera during the still's wait runs once it has come.
// Also run under ThreadSanitizer.
#include <algorithm>
#include <thread>

#include <QEventLoop>
#include <QTimer>

#include "app/ui/CaptureTestSupport.h"

namespace fakes {
namespace {

// How long the fake still keeps its caller in an event loop, as a camera
// switching to its still size does.
constexpr int kStillWaitMs = 300;

TEST_F(CaptureTest, ModeSwitchDuringTheStillWaitsForIt)
{
    PortraitCamera();
    StartWith(DeskWithPages(1));
    dlg->settings.StillCapture = true;  // start-up switched it off
    FakeController* doc = Fake(dlg->docCamera);
    const std::thread::id gui = std::this_thread::get_id();
    CLumicorDlg* window = dlg.get();
    doc->onStill = [window] {
        // The user presses "切换" while the camera takes its still.
        QTimer::singleShot(0, window, [window] { window->OnBnClickedSwitch(); });
        QEventLoop wait;
        QTimer::singleShot(kStillWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    };
    doc->calls.clear();
    dlg->OnBnClickedCapture();
    WaitIdle();

    EXPECT_EQ(doc->stillThread, gui);
    const auto& calls = doc->calls;
    const auto begin = std::find(calls.begin(), calls.end(), "GrabStill");
    const auto end = std::find(calls.begin(), calls.end(), "StillDone");
    ASSERT_TRUE(begin != calls.end() && end != calls.end());
    EXPECT_EQ(std::find_if(begin, end, [](const std::string& c) { return c == "Stop" || c == "Run"; }), end)
        << "the camera was driven during its still";
    // The switch ran once the still had come, and the capture was saved.
    EXPECT_EQ(dlg->settings.DeviceMode, 1);
    EXPECT_NE(std::find(end, calls.end(), "Stop"), calls.end());
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_EQ(dlg->counter, 2u);
}

} // namespace
} // namespace fakes
